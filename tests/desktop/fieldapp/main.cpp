// A small application with one text field, for tests that drive another application's field
// through the desktop. It takes its text and selection from its arguments and prints the field's
// text when asked on standard input ("text") and when it ends ("quit", window closed, SIGTERM).
//
//   qvn-field-app [--text T] [--select START,END] [--multiline] [--password] [--extra]
//                 [--inert-edits]
//
// --inert-edits makes the text area behave as some applications were seen to: every insert,
// delete and replacement asked over accessibility is reported done and changes nothing.
//
// --extra adds a second, empty line field below the first, so the focus can move inside the
// application; "extra" prints its text the same way. Lines it prints: "ready" once the window is
// shown, and "text:" followed by the text as a JSON array of one string.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

// Carries SIGTERM into the event loop: the handler writes to the second end and a notifier in
// main() watches the first. It is global because a signal handler is given no context.
int signalPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions. write() is one; printing or calling Qt here
// could deadlock or corrupt state.
void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Compact JSON escapes line breaks, so a text of several lines still prints as one line. The flush
// matters because stdout is fully buffered when it is a pipe, and a waiting test would see
// nothing.
void printText(const QString& text) {
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  std::printf("text:%s\n", json.constData());
  std::fflush(stdout);
}

// The text area's accessible object in --inert-edits: it reads, selects and moves the caret as the
// toolkit's own does, and takes edits without making them.
class InertTextArea : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
 public:
  explicit InertTextArea(QWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

  // Each base class lies at its own address inside the object, and the caller casts the void
  // pointer straight back to the interface it asked for. Returning plain this would hand out the
  // wrong address.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }
  // Only the value is answered from the live document; the name and the rest come from the base
  // class.
  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Value) return area()->toPlainText();
    return QAccessibleWidget::text(which);
  }

  // A text cursor holds at most one selection, so any index but 0, or no selection, reports 0,0.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    const QTextCursor cursor = area()->textCursor();
    if (index == 0 && cursor.hasSelection()) {
      *start = cursor.selectionStart();
      *end = cursor.selectionEnd();
    }
  }
  int selectionCount() const override { return area()->textCursor().hasSelection() ? 1 : 0; }
  // With room for one selection only, adding replaces the one there is.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override {
    QTextCursor cursor = area()->textCursor();
    cursor.clearSelection();
    area()->setTextCursor(cursor);
  }
  // The anchor goes to the start and the caret to the end: 2,5 selects three units with the caret
  // at 5. textCursor() returns a copy, so nothing moves until it is set back.
  void setSelection(int, int start, int end) override {
    QTextCursor cursor = area()->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    area()->setTextCursor(cursor);
  }
  int cursorPosition() const override { return area()->textCursor().position(); }
  // Moving without KeepAnchor also drops the selection.
  void setCursorPosition(int position) override {
    QTextCursor cursor = area()->textCursor();
    cursor.setPosition(position);
    area()->setTextCursor(cursor);
  }
  // The end is exclusive: 2,5 gives the three UTF-16 units from 2 to 4.
  QString text(int start, int end) const override {
    return area()->toPlainText().mid(start, end - start);
  }
  int characterCount() const override { return int(area()->toPlainText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // These return nothing, so the caller gets no sign of failure and finds out only by reading the
  // text again.
  void deleteText(int, int) override {}
  void insertText(int, const QString&) override {}
  void replaceText(int, int, const QString&) override {}

 private:
  // The cast holds because inertTextAreas() makes this object for QPlainTextEdit only.
  QPlainTextEdit* area() const { return static_cast<QPlainTextEdit*>(widget()); }
};

// Returning null leaves an object to Qt's other factories, so other widgets keep their usual
// accessibility.
QAccessibleInterface* inertTextAreas(const QString& className, QObject* object) {
  if (className == QLatin1String("QPlainTextEdit") && object->isWidgetType()) {
    return new InertTextArea(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QApplication is constructed, which is when the platform's accessibility
  // support starts up.
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qvn-field-app"));
  QApplication::setDesktopFileName(QStringLiteral("qvn-field-app"));

  QCommandLineParser parser;
  parser.addOption({QStringLiteral("text"), QStringLiteral("Initial text."), QStringLiteral("T")});
  parser.addOption({QStringLiteral("select"), QStringLiteral("Selection in UTF-16 units."),
                    QStringLiteral("START,END")});
  parser.addOption({QStringLiteral("multiline"), QStringLiteral("A text area.")});
  parser.addOption({QStringLiteral("password"), QStringLiteral("A password field.")});
  parser.addOption({QStringLiteral("extra"), QStringLiteral("A second field below the first.")});
  parser.addOption(
      {QStringLiteral("inert-edits"),
       QStringLiteral("The text area takes edits over accessibility and ignores them.")});
  parser.process(app);
  // Installed before the widgets exist, because Qt caches an object's interface once it is made.
  // Without --multiline there is no text area and the option changes nothing.
  if (parser.isSet(QStringLiteral("inert-edits"))) QAccessible::installFactory(inertTextAreas);

  QWidget window;
  window.setWindowTitle(QStringLiteral("Field"));
  auto* layout = new QVBoxLayout(&window);
  // Exactly one of these two is set below; the text lambda and the selection code rely on that.
  QLineEdit* line = nullptr;
  QPlainTextEdit* area = nullptr;
  const QString initial = parser.value(QStringLiteral("text"));
  if (parser.isSet(QStringLiteral("multiline"))) {
    area = new QPlainTextEdit(&window);
    area->setPlainText(initial);
    area->setAccessibleName(QStringLiteral("Notes"));
    layout->addWidget(area);
  } else {
    line = new QLineEdit(&window);
    line->setText(initial);
    line->setAccessibleName(QStringLiteral("Message"));
    // Hides the text on screen only: text() still returns, and the program still prints, the real
    // characters.
    if (parser.isSet(QStringLiteral("password"))) line->setEchoMode(QLineEdit::Password);
    layout->addWidget(line);
  }
  QLineEdit* extra = nullptr;
  if (parser.isSet(QStringLiteral("extra"))) {
    extra = new QLineEdit(&window);
    extra->setAccessibleName(QStringLiteral("Extra"));
    layout->addWidget(extra);
  }
  auto text = [&] { return line ? line->text() : area->toPlainText(); };

  if (parser.isSet(QStringLiteral("select"))) {
    const QStringList parts = parser.value(QStringLiteral("select")).split(QLatin1Char(','));
    // A missing or unreadable number becomes 0, so "3" alone means 3,0.
    const int start = parts.value(0).toInt();
    const int end = parts.value(1).toInt();
    if (line) {
      // A line edit takes a length, not an end: 2,5 becomes start 2 and length 3.
      line->setSelection(start, end - start);
    } else {
      QTextCursor cursor = area->textCursor();
      cursor.setPosition(start);
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      area->setTextCursor(cursor);
    }
  }

  window.resize(420, area ? 240 : 120);
  window.move(100, 100);
  window.show();
  window.activateWindow();
  QWidget* field = line ? static_cast<QWidget*>(line) : area;
  // Focus given without a Tab or shortcut reason doesn't select all, so the selection made above
  // survives.
  field->setFocus();

  // Shared by finish() and the end of main(), so the closing text is printed once whichever way
  // the program ends.
  bool printedAtExit = false;
  auto finish = [&] {
    if (!printedAtExit) printText(text());
    printedAtExit = true;
    QApplication::quit();
  };

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
    if (n <= 0) {
      // At end of input the descriptor stays readable, and an enabled notifier would fire without
      // pause. The window stays open and SIGTERM still works.
      input.setEnabled(false);
      return;
    }
    // One read may bring several commands: "text" and "quit" sent together are handled in order,
    // and the empty piece after the last newline matches nothing.
    const QList<QByteArray> commands = QByteArray(buffer, int(n)).split('\n');
    for (const QByteArray& command : commands) {
      if (command.trimmed() == "text") printText(text());
      // Without --extra this prints an empty string, so the asker still gets its line.
      if (command.trimmed() == "extra") printText(extra ? extra->text() : QString());
      if (command.trimmed() == "quit") finish();
    }
  });

  // The pipe comes before the handler, so a signal never finds it unmade.
  if (::pipe(signalPipe) == 0) {
    std::signal(SIGTERM, onTerminate);
  }
  QSocketNotifier terminate(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&terminate, &QSocketNotifier::activated, finish);

  // Runs only once the event loop is turning, so a test that waits for "ready" can send commands
  // at once.
  QTimer::singleShot(0, [] {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  const int status = app.exec();
  // Closing the window ends the loop without passing through finish(), so the text is printed
  // here.
  if (!printedAtExit) printText(text());
  return status;
}
