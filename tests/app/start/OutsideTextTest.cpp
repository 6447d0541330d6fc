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

#include "app/assistant/BadgeView.h"
#include "app/assistant/RecordingBadgeActions.h"
#include "app/bar/BarView.h"
#include "app/bar/BarViewHeader.h"
#include "app/island/IslandFixture.h"
#include "app/island/IslandView.h"
#include "app/main/MainWindow.h"
#include "app/main/UsageChart.h"
#include "app/settings/SettingsView.h"
#include "app/settings/WelcomeView.h"

namespace qvn::app {
namespace {

using nlohmann::json;
using qvn::test::FakeResponse;
using qvn::test::RecordedRequest;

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

class OutsideTextTest : public test::IslandFixture {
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
  std::string markup(const std::string& seed) const {
    return "<b>" + seed + "</b> &amp; <img src=\"" + (pictures_ / "picture.png").string() +
           "\"><img src=\"file://" + (pictures_ / "probe.png").string() + "\">";
  }

  // The workspace, its models, usage, requests, conversations and memory, every text markup.
  void serveMarkupWorkspace() {
    const std::string prefix = "/api/v1";
    const double now = clock_.now().time_since_epoch().count();
    platform_.on("GET", prefix + "/me",
                 FakeResponse::json({{"account", {{"id", "ws_1"}, {"name", markup("workspace")}}},
                                     {"user", {{"email", markup("mail")}, {"name", markup("ada")}}},
                                     {"key", {{"id", "key_1"}}}}));
    json models = json::array();
    for (const char* id : {"m1", "m2"}) {
      models.push_back({{"id", markup(id)},
                        {"name", markup(std::string("model ") + id)},
                        {"vendor_name", markup("vendor")},
                        {"latency_ms", 400},
                        {"model", {{"reasoning", true}, {"input_usd_per_1m", 1.0}}},
                        {"capabilities", {{"context_window", 128000}}},
                        {"stats", {{"requests", 10}, {"cost_usd", 0.5}}}});
    }
    platform_.on("GET", prefix + "/models", FakeResponse::json({{"items", models}}));
    json daily = json::array();
    for (int day = 0; day < 7; ++day) {
      daily.push_back({{"day", markup("day " + std::to_string(day))},
                       {"requests", 10 + day},
                       {"ok", 10 + day},
                       {"tokens", 1000},
                       {"cost_usd", 0.01},
                       {"mean_latency_ms", 500.0}});
    }
    platform_.on(
        "GET", prefix + "/usage",
        FakeResponse::json(
            {{"days", 7},
             {"total", 91},
             {"today", 16},
             {"daily", daily},
             {"by_app", json::array({{{"app", markup("client")}, {"requests", 91}, {"ok", 91}}})},
             {"by_target",
              json::array({{{"target_id", markup("target")}, {"requests", 91}, {"ok", 91}}})}}));
    json rows = json::array();
    for (int i = 0; i < 3; ++i) {
      rows.push_back({{"id", i},
                      {"ts", now - 60.0 * i},
                      {"endpoint", markup("endpoint")},
                      {"target_id", markup("target")},
                      {"ok", i != 1},
                      {"status", i != 1 ? 200 : 502},
                      {"latency_ms", 300.0},
                      {"cost_usd", 0.001},
                      {"request_id", "req_" + std::to_string(i)},
                      {"app", markup("client")}});
    }
    platform_.on("GET", prefix + "/activity", FakeResponse::json({{"items", rows}}));
    const json header = {{"id", "c1"},
                         {"title", markup("title")},
                         {"client", markup("client")},
                         {"turns", 2},
                         {"last_target", markup("target")},
                         {"created_at", now - 100},
                         {"updated_at", now - 50}};
    platform_.on("GET", prefix + "/conversations", FakeResponse::json({{"items", {header}}}));
    json full = header;
    full["turns_list"] = json::array(
        {{{"seq", 1}, {"role", "user"}, {"content", markup("question")}, {"created_at", now - 100}},
         {{"seq", 2},
          {"role", "assistant"},
          {"content", markup("answer")},
          {"target", markup("target")},
          {"request_id", "req_1"},
          {"cost_usd", 0.002},
          {"created_at", now - 50}}});
    platform_.on("GET", prefix + "/conversations/c1", FakeResponse::json(full));
    platform_.on("GET", prefix + "/memory",
                 FakeResponse::json({{"enabled", true},
                                     {"items", json::array({{{"id", "mem_1"},
                                                             {"kind", markup("kind")},
                                                             {"content", markup("memory")},
                                                             {"updated_at", now - 10}}})}}));
    platform_.on("POST", "/v1/chat/completions",
                 FakeResponse::json({{"detail", markup("router error")}}, 500));
  }

  // The person's settings with words of their own, and a sign-in whose names are markup.
  void startSignedIn() {
    serveMarkupWorkspace();
    Settings settings = platformSettings();
    settings.island = true;
    settings.assist.ignore = {markup("word")};
    AuthState auth = test::sampleAuth();
    auth.workspace = AuthState::Workspace{"ws_1", markup("workspace"), markup("plan")};
    auth.user = AuthState::User{markup("mail"), markup("ada")};
    settings.logActivity = true;
    model_ = makeSignedInModel(settings, auth);
    bar_ = std::make_unique<BarController>(*model_, desk());
    controller_ = std::make_unique<IslandController>(*model_, *bar_, &assistant_, islandDesk());
    drainEvents();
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

  // The command bar: another application's name and selection, and the router's error.
  backend_.front = desktop::WindowApp{QString::fromStdString(markup("editor")),
                                      QStringLiteral("editor"), editorPid};
  {
    BarViewOptions options;
    BarView bar(*bar_, options);
    bar.resize(676, 600);
    bar_->session().setDraft("hello");
    bar_->send();
    ASSERT_TRUE(test::waitUntil([&] { return bar_->session().error().has_value(); }));
    bar_->setContext(QString::fromStdString(markup("selection")),
                     QString::fromStdString(markup("editor")));
    drainEvents();
    ASSERT_NE(bar.header()->contextChip(), nullptr);
    walk(bar, "bar");
  }

  // The island: the router's error on the compact line, then the dashboard.
  {
    IslandView island(*controller_);
    post(IslandEvent::failed(PlatformError::forStatus(500, markup("island error"))));
    walk(island, "island line");
    island_.setCurrent(std::nullopt);
    controller_->setHovering(true);
    drainEvents();
    walk(island, "island dashboard");
  }

  // The badge over a field whose every text is markup.
  {
    BadgeState state;
    state.status = Assistant::Status::issues();
    state.expanded = true;
    state.appName = QString::fromStdString(markup("field app"));
    state.headline = QString::fromStdString(markup("headline"));
    state.findings = {WritingFinding("rule", WritingFinding::Kind::spelling, 0, 5,
                                     markup("original"), markup("replacement"), {markup("choice")},
                                     markup("message"))};
    Insight insight;
    insight.kind = Insight::Kind::tone;
    insight.title = markup("insight");
    insight.detail = markup("detail");
    state.insights = {insight};
    BadgeView badge([state] { return state; }, std::make_shared<test::RecordingActions>());
    badge.refresh();
    walk(badge, "badge");
  }

  // The main window's pages.
  {
    MainWindow window(*model_, MainWindowOptions{});
    window.resize(1080, 700);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return !model_->conversations().empty(); }));
    settleBackground();
    window.setSection(MainSection::overview());
    walk(window, "overview");
    window.setSection(MainSection::models());
    settleBackground();
    walk(window, "models");
    window.setSection(MainSection::usage());
    settleBackground();
    window.show();
    drainEvents();
    // The chart's help for each bar.
    auto* chart = window.findChild<UsageChartView*>();
    ASSERT_NE(chart, nullptr);
    bool helped = false;
    for (int x = 0; x < chart->width(); x += 4) {
      const QPoint at(x, chart->height() * 3 / 4);
      QHelpEvent help(QEvent::ToolTip, at, chart->mapToGlobal(at));
      QApplication::sendEvent(chart, &help);
      if (!QToolTip::isVisible()) continue;
      helped = true;
      EXPECT_TRUE(shownText(QToolTip::text(), Qt::AutoText).contains(QStringLiteral("<img src=")))
          << QToolTip::text().toStdString();
      QToolTip::hideText();
    }
    EXPECT_TRUE(helped) << "no bar gave its help";
    walk(window, "usage");
    window.setSection(MainSection::conversation("c1"));
    settleBackground();
    walk(window, "conversation");
    // The outside texts item views give as help: the models' ids and the conversations' titles.
    for (const char* seed : {"m1", "m2", "title"}) {
      const QString bold = QStringLiteral("<b>%1</b>").arg(QLatin1String(seed));
      EXPECT_TRUE(std::any_of(itemHelp_.begin(), itemHelp_.end(),
                              [&](const QString& help) { return help.contains(bold); }))
          << seed << " reached no item's help";
    }
  }

  // Every tab of the settings, and the welcome window.
  {
    SettingsParts parts;
    parts.openUrl = [](const QUrl&) {};
    parts.spellLanguages = [] { return QStringList{QStringLiteral("en_US")}; };
    SettingsView settings(*model_, std::move(parts));
    for (int tab = 0; tab < settings.count(); ++tab) {
      settings.setCurrentIndex(tab);
      settleBackground();
      const std::string name = "settings tab " + settings.tabText(tab).toStdString();
      SCOPED_TRACE(name);
      settings.show();
      drainEvents();
      (void)settings.grab();
      for (QWidget* widget : settings.widget(tab)->findChildren<QWidget*>()) {
        if (!widget->toolTip().contains(QStringLiteral("<img"))) continue;
        EXPECT_TRUE(
            shownText(widget->toolTip(), Qt::AutoText).contains(QStringLiteral("<img src=")))
            << widget->toolTip().toStdString();
      }
      for (const QLabel* label : settings.widget(tab)->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<img"))) continue;
        EXPECT_TRUE(shownText(label->text(), label->textFormat()).contains(QStringLiteral("<b>")))
            << label->objectName().toStdString() << ": " << label->text().toStdString();
      }
      EXPECT_EQ(opens_->take(), std::set<std::string>{}) << "pictures read by " << name;
    }
    walk(settings, "settings");
  }
  {
    WelcomeView welcome(*model_, WelcomeView::Parts{}, [] {});
    walk(welcome, "welcome");
  }
}

}  // namespace
}  // namespace qvn::app
