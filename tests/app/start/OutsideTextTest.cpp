// Every window filled with text from outside (the platform's answers, another application's
// field, its name and selection) where every text is markup: no picture is loaded and each text
// shows as the very characters it holds.

#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main/UsageChart.h"
#include "app/start/EveryWindow.h"

namespace qvn::app {
namespace {


// Opens of the files in one folder, as the kernel reports them.
class FileOpens {
 public:
  explicit FileOpens(const std::filesystem::path& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~FileOpens() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  bool watching() const { return fd_ >= 0; }

  // The names opened or read since the last call.
  std::set<std::string> take() {
    std::set<std::string> names;
    alignas(inotify_event) std::array<char, 8192> buffer{};
    for (;;) {
      const ssize_t size = ::read(fd_, buffer.data(), buffer.size());
      if (size <= 0) break;
      for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        if (event->len > 0) names.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

// What a label or a tooltip with this text and format shows, read the way Qt reads it.
QString shownText(const QString& text, Qt::TextFormat format) {
  const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
  if (!rich) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

// A button's title as drawn: "&&" is one ampersand, a single one marks the shortcut letter.
QString shownTitle(const QString& title) {
  QString shown;
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title[i] == QLatin1Char('&')) {
      if (i + 1 < title.size() && title[i + 1] == QLatin1Char('&')) {
        shown += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    shown += title[i];
  }
  return shown;
}

class OutsideTextTest : public test::EveryWindowFixture {
 protected:
  OutsideTextTest() : pictures_(folder_ / "pictures") {
    std::filesystem::create_directories(pictures_);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString((pictures_ / "picture.png").string()));
    picture.save(QString::fromStdString((pictures_ / "probe.png").string()));
    opens_ = std::make_unique<FileOpens>(pictures_);
  }

  // Text from outside: markup through and through, `seed` keeping each one apart.
  std::string outside(const std::string& seed) const override {
    return "<b>" + seed + "</b> &amp; <img src=\"" + (pictures_ / "picture.png").string() +
           "\"><img src=\"file://" + (pictures_ / "probe.png").string() + "\">";
  }

  // Draws the window and shows every tooltip under it, then checks that nothing was read from
  // the pictures' folder and that every text naming a picture shows literally.
  void walk(QWidget& window, const std::string& name) {
    SCOPED_TRACE(name);
    window.show();
    drainEvents();
    (void)window.grab();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (!widget->toolTip().contains(QStringLiteral("<img"))) continue;
      QToolTip::showText(widget->mapToGlobal(QPoint(1, 1)), widget->toolTip(), widget);
      drainEvents();
      EXPECT_TRUE(shownText(widget->toolTip(), Qt::AutoText).contains(QStringLiteral("<img src=")))
          << "tooltip of " << widget->metaObject()->className() << ": "
          << widget->toolTip().toStdString();
      QToolTip::hideText();
    }
    helpEveryItem(window);
    EXPECT_EQ(opens_->take(), std::set<std::string>{}) << "pictures read by " << name;
    int checked = 0;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      if (!label->text().contains(QStringLiteral("<img"))) continue;
      ++checked;
      EXPECT_TRUE(shownText(label->text(), label->textFormat()).contains(QStringLiteral("<b>")))
          << label->metaObject()->className() << " " << label->objectName().toStdString() << ": "
          << label->text().toStdString();
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      if (!button->text().contains(QStringLiteral("<img"))) continue;
      ++checked;
      EXPECT_TRUE(shownTitle(button->text()).contains(QStringLiteral("&amp;")))
          << "button " << button->objectName().toStdString() << ": "
          << button->text().toStdString();
    }
    // A line edit shows its text as it is, whatever it holds: outside text there is shown safely.
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
      if (edit->text().contains(QStringLiteral("<img"))) ++checked;
    }
    EXPECT_GT(checked, 0) << "outside text reached " << name;
    window.hide();
    drainEvents();
  }

  // Item views show an item's tooltip (and its "What's this?") through the same reader as a
  // widget's: each item with markup in one of them is hovered, and must show it literally.
  void helpEveryItem(QWidget& window) {
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
      if (!view->isVisible() || view->model() == nullptr) continue;
      const QAbstractItemModel& model = *view->model();
      for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
        for (int column = 0; column < model.columnCount(view->rootIndex()); ++column) {
          const QModelIndex index = model.index(row, column, view->rootIndex());
          for (const int role : {Qt::ToolTipRole, Qt::WhatsThisRole, Qt::StatusTipRole}) {
            // Outside text names a picture, whether it comes raw or escaped.
            const QString help = index.data(role).toString();
            if (!help.contains(QStringLiteral("img src"))) continue;
            const QString shown = shownText(help, Qt::AutoText);
            EXPECT_TRUE(shown.contains(QStringLiteral("<img src=")))
                << view->metaObject()->className() << " row " << row << " column " << column
                << " role " << role << ": " << help.toStdString();
            itemHelp_.insert(shown);
          }
          view->scrollTo(index);
          const QRect cell = view->visualRect(index);
          if (!cell.isValid() || !view->viewport()->rect().intersects(cell)) continue;
          const QPoint at = cell.center();
          QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
          QApplication::sendEvent(view->viewport(), &help);
          drainEvents();
          if (QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("img src"))) {
            EXPECT_TRUE(
                shownText(QToolTip::text(), Qt::AutoText).contains(QStringLiteral("<img src=")))
                << "tooltip shown by " << view->metaObject()->className() << ": "
                << QToolTip::text().toStdString();
          }
          QToolTip::hideText();
        }
      }
    }
  }

  std::filesystem::path pictures_;
  std::unique_ptr<FileOpens> opens_;
  std::set<QString> itemHelp_;  // every item help met that holds outside text
};

TEST_F(OutsideTextTest, EveryWindowShowsMarkupAsTextAndLoadsNoPicture) {
  ASSERT_TRUE(opens_->watching());
  startSignedIn();
  EXPECT_EQ(opens_->take(), std::set<std::string>{}) << "nothing was read while starting";

  forEachWindow([this](QWidget& window, const std::string& name) {
    if (name == "usage") {
      // The chart's help for each bar.
      window.show();
      drainEvents();
      auto* chart = window.findChild<UsageChartView*>();
      ASSERT_NE(chart, nullptr);
      bool helped = false;
      for (int x = 0; x < chart->width(); x += 4) {
        const QPoint at(x, chart->height() * 3 / 4);
        QHelpEvent help(QEvent::ToolTip, at, chart->mapToGlobal(at));
        QApplication::sendEvent(chart, &help);
        if (!QToolTip::isVisible()) continue;
        helped = true;
        EXPECT_TRUE(
            shownText(QToolTip::text(), Qt::AutoText).contains(QStringLiteral("<img src=")))
            << QToolTip::text().toStdString();
        QToolTip::hideText();
      }
      EXPECT_TRUE(helped) << "no bar gave its help";
    }
    if (name.starts_with("settings tab ")) {
      // Outside text reaches some tabs only: each is looked at, the whole window walked after.
      SCOPED_TRACE(name);
      auto& settings = static_cast<QTabWidget&>(window);
      settings.show();
      drainEvents();
      (void)settings.grab();
      for (QWidget* widget : settings.currentWidget()->findChildren<QWidget*>()) {
        if (!widget->toolTip().contains(QStringLiteral("<img"))) continue;
        EXPECT_TRUE(
            shownText(widget->toolTip(), Qt::AutoText).contains(QStringLiteral("<img src=")))
            << widget->toolTip().toStdString();
      }
      for (const QLabel* label : settings.currentWidget()->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<img"))) continue;
        EXPECT_TRUE(shownText(label->text(), label->textFormat()).contains(QStringLiteral("<b>")))
            << label->objectName().toStdString() << ": " << label->text().toStdString();
      }
      EXPECT_EQ(opens_->take(), std::set<std::string>{}) << "pictures read by " << name;
      return;
    }
    walk(window, name);
  });

  // The outside texts item views give as help: the models' ids and the conversations' titles.
  for (const char* seed : {"m1", "m2", "title"}) {
    const QString bold = QStringLiteral("<b>%1</b>").arg(QLatin1String(seed));
    EXPECT_TRUE(std::any_of(itemHelp_.begin(), itemHelp_.end(),
                            [&](const QString& help) { return help.contains(bold); }))
        << seed << " reached no item's help";
  }
}

}  // namespace
}  // namespace qvn::app
