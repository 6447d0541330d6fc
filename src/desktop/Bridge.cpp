/*
 * Gives the application one entry point to other applications and forwards the work: questions go
 * to a FieldReader, writes to the ThreadedWriter, the rest straight to the backend. The
 * constructor chooses the mode for good. Without an accessibility thread everything handed to
 * offThread or onThread runs in the caller with `reader_`; with one, it runs there with
 * `threadReader_`, and only the returned follow-up comes back. The checks made here refuse bad
 * pids, fields without an element and bad offsets before the backend is asked.
 */
#include "desktop/Bridge.h"

#include "desktop/AccessRoles.h"
#include "desktop/atspi/AccessThread.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace qvn::desktop {

Bridge::Bridge(AccessBackend& backend, Scheduler& scheduler)
    : backend_(backend), scheduler_(scheduler), writer_(backend, scheduler), reader_(backend) {}

// `backend_` is declared before `writer_` and `reader_`, so it is bound when they take it. The
// second reader is built over the thread's local backend, and is shared so that posted work can
// keep it alive.
Bridge::Bridge(AccessThread& thread, Scheduler& scheduler)
    : thread_(&thread),
      backend_(thread.backend()),
      scheduler_(scheduler),
      writer_(backend_, scheduler),
      reader_(backend_),
      threadReader_(std::make_shared<FieldReader>(thread.local())) {}

void Bridge::offThread(QObject* receiver, Reading read) {
  if (!thread_) {
    // Taken before `read` runs, because the read itself may destroy the receiver. With a null
    // receiver the read still runs, but its follow-up is dropped.
    const QPointer<QObject> alive(receiver);
    std::function<void()> then = read(reader_);
    if (alive && then) then();
    return;
  }
  // The job captures this copy and the shared reader instead of `this`, so it does not touch the
  // bridge if it runs after the bridge is gone.
  AccessThread* thread = thread_;
  thread_->post([thread, reader = threadReader_, alive = QPointer<QObject>(receiver),
                 read = std::move(read)](AccessBackend&) mutable {
    std::function<void()> then = read(*reader);
    if (!then) return;
    thread->toMain([alive = std::move(alive), then = std::move(then)] {
      // The receiver is tested only here, back on the main thread and right before use; the
      // accessibility thread merely carries the pointer.
      if (alive) then();
    });
  });
}

Bridge::~Bridge() = default;

bool Bridge::trusted() {
  return backend_.trusted();
}

void Bridge::requestTrust() {
  backend_.requestTrust();
}

// ---- text rules --------------------------------------------------------------------------------

QString Bridge::trimmed(const QString& text) {
  return text.trimmed();
}

// Counts grapheme clusters, not UTF-16 units: "e" followed by a combining accent has size 2 but
// counts as 1. An empty text counts as 0.
qsizetype Bridge::characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QString Bridge::firstCharacters(const QString& text, qsizetype count) {
  if (count <= 0) return QString();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype seen = 0;
  qsizetype end = 0;
  while (seen < count) {
    const qsizetype next = finder.toNextBoundary();
    // The text has fewer characters than asked for, so all of it is returned.
    if (next == -1) return text;
    end = next;
    ++seen;
  }
  // `end` is in UTF-16 units and lies on a cluster boundary, so no character is split. For "e", a
  // combining accent and "x", a count of 1 gives `end` 2 and keeps the accent.
  return text.left(end);
}

QString Bridge::uniformLineBreaks(const QString& text) {
  QString out = text;
  // Pairs go first; otherwise the "\r" of each "\r\n" would become a second line break. The result
  // can be shorter than the input, so offsets into one do not fit the other.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QChar(u'\r'), QChar(u'\n'));
  return out;
}

// Turns a top-left origin into a bottom-left one: on a screen 1080 high, a frame at y 100 with
// height 50 gets y 930. Applying it again gives back 100.
ScreenRect Bridge::flipFrame(QPointF position, QSizeF size, double firstScreenHeight) {
  return ScreenRect{position.x(), firstScreenHeight - position.y() - size.height(), size.width(),
                    size.height()};
}

// ---- applications, selection, clipboard -------------------------------------------------------

std::optional<std::int32_t> Bridge::frontPid() {
  return reader_.frontPid();
}

void Bridge::activate(std::int32_t pid) {
  if (pid <= 0 || pid == backend_.ownPid()) return;
  backend_.activate(pid);
}

std::optional<FrontApp> Bridge::frontApp() {
  return reader_.frontApp();
}

std::optional<QString> Bridge::selectedText(const FrontApp& app) {
  return selectedText(app, selectionSource(app));
}

SelectionSource Bridge::selectionSource(const FrontApp& app) {
  return reader_.selectionSource(app);
}

std::optional<QString> Bridge::selectedText(const FrontApp& app, const SelectionSource& source) {
  return reader_.selectedText(app, source);
}

std::optional<FrontApp> Bridge::frontNamed() {
  // Without a thread, asking the application directly is the normal road. With one, there is no
  // answer until answerFrontHere has supplied the question.
  if (!thread_) return reader_.frontApp();
  if (!frontHere_) return std::nullopt;
  return reader_.named(frontHere_());
}

void Bridge::answerFrontHere(std::function<std::optional<WindowApp>()> ask) {
  frontHere_ = std::move(ask);
}

void Bridge::onThread(Reading read) {
  std::function<void()> then;
  if (!thread_) {
    then = read(reader_);
  } else {
    // Capturing by reference is sound only because `call` waits for the work. The follow-up then
    // runs in the caller, after the accessibility thread has finished with it.
    thread_->call([&](AccessBackend&) { then = read(*threadReader_); });
  }
  if (then) then();
}

std::optional<QString> Bridge::clipboardText() {
  const std::optional<QString> raw = backend_.clipboardText();
  if (!raw) return std::nullopt;
  const QString text = trimmed(*raw);
  // Too long a text is refused whole, not cut as a selection is. The length is taken after
  // trimming, and exactly `contextLimit` characters still pass.
  if (text.isEmpty() || characterCount(text) > contextLimit) return std::nullopt;
  return text;
}

void Bridge::key(int keyCode, std::uint64_t flags) {
  backend_.keySender().press(keyCode, flags);
}

// ---- paste ------------------------------------------------------------------------------------

void Bridge::paste(const QString& text, const FrontApp& app, std::function<void(bool)> done) {
  writer_.pasteBack(text, app, std::move(done));
}

void Bridge::pasteOverSelection(const QString& text, const FrontApp& app,
                                std::function<void(bool)> done) {
  writer_.pasteOverSelection(text, app.pid, std::move(done));
}

// ---- focused field ----------------------------------------------------------------------------

std::optional<FocusedField> Bridge::focusedField(std::int64_t maxChars) {
  std::optional<FocusedField> field = focusedFieldWithoutText();
  // The result is ignored on purpose: a field whose text was not read is still returned.
  if (field) readText(*field, maxChars);
  return field;
}

std::optional<FocusedField> Bridge::focusedFieldWithoutText() {
  return reader_.focusedFieldWithoutText();
}

std::optional<FocusedField> Bridge::focusedFieldWithoutText(const FocusedField& known) {
  return reader_.focusedFieldWithoutText(known);
}

bool Bridge::readText(FocusedField& field, std::int64_t maxChars) {
  return reader_.readText(field, maxChars);
}

std::optional<std::uint64_t> Bridge::changeSerial(const FocusedField& field) {
  return reader_.changeSerial(field);
}

bool Bridge::watchFocus(std::function<void()> changed) {
  return backend_.watchFocus(std::move(changed));
}

bool Bridge::watchField(const FocusedField& field, std::uint64_t serial,
                        std::function<void()> changed) {
  if (!field.element) return false;
  return backend_.watchField(field.element, serial, std::move(changed));
}

std::optional<TextSpan> Bridge::selection(const FocusedField& field) {
  if (!field.element) return std::nullopt;
  return backend_.selection(field.element);
}

bool Bridge::restoreSelection(const FocusedField& field, const TextSpan& span) {
  if (!field.element || span.start < 0 || span.end < span.start) return false;
  // An empty span is a caret and is set as one. Otherwise the end becomes a length: {3, 8} selects
  // 5 units from 3, and {4, 4} puts the caret at 4.
  if (span.start == span.end) return backend_.setCaret(field.element, span.start);
  return backend_.selectRange(field.element, span.start, span.end - span.start);
}

bool Bridge::selectRange(const FocusedField& field, std::int64_t start, std::int64_t length) {
  if (!backend_.trusted() || !field.element || start < 0 || length < 0) return false;
  return backend_.selectRange(field.element, start, length);
}

void Bridge::setText(const QString& text, const FocusedField& field, bool allowPaste,
                     std::function<void(EditOutcome)> done) {
  writer_.setText(text, field, allowPaste, std::move(done));
}

void Bridge::replaceRange(const FocusedField& field, std::int64_t start, std::int64_t end,
                          const QString& original, const QString& replacement, bool allowPaste,
                          std::function<void(EditOutcome)> done) {
  writer_.replaceRange(field, start, end, original, replacement, allowPaste, std::move(done));
}

}  // namespace qvn::desktop
