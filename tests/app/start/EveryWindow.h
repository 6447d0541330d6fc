#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/assistant/BadgeView.h"
#include "app/assistant/RecordingBadgeActions.h"
#include "app/bar/BarView.h"
#include "app/bar/BarViewHeader.h"
#include "app/island/IslandFixture.h"
#include "app/island/IslandView.h"
#include "app/look/WindowRole.h"
#include "app/main/MainWindow.h"
#include "app/settings/SettingsView.h"
#include "app/settings/WelcomeView.h"
#include "app/update/UpdateCenter.h"

namespace qvn::app::test {

// Every window of the application as a person signed in to a workspace meets it, each filled with
// text from outside: the workspace's models, usage, requests, conversations and memory, another
// application's name and selection, the router's error and a field's findings. Tests that look at
// every window walk them through forEachWindow().
class EveryWindowFixture : public IslandFixture {
 protected:
  // Text from outside, `seed` keeping each one apart.
  virtual std::string outside(const std::string& seed) const { return seed; }

  // The workspace, its models, usage, requests, conversations and memory.
  void serveWorkspace() {
    using nlohmann::json;
    const std::string prefix = "/api/v1";
    const double now = clock_.now().time_since_epoch().count();
    platform_.on("GET", prefix + "/me",
                 qvn::test::FakeResponse::json(
                     {{"account", {{"id", "ws_1"}, {"name", outside("workspace")}}},
                      {"user", {{"email", outside("mail")}, {"name", outside("ada")}}},
                      {"key", {{"id", "key_1"}}}}));
    json models = json::array();
    for (const char* id : {"m1", "m2"}) {
      models.push_back({{"id", outside(id)},
                        {"name", outside(std::string("model ") + id)},
                        {"vendor_name", outside("vendor")},
                        {"latency_ms", 400},
                        {"model", {{"reasoning", true}, {"input_usd_per_1m", 1.0}}},
                        {"capabilities", {{"context_window", 128000}}},
                        {"stats", {{"requests", 10}, {"cost_usd", 0.5}}}});
    }
    platform_.on("GET", prefix + "/models", qvn::test::FakeResponse::json({{"items", models}}));
    json daily = json::array();
    for (int day = 0; day < 7; ++day) {
      daily.push_back({{"day", outside("day " + std::to_string(day))},
                       {"requests", 10 + day},
                       {"ok", 10 + day},
                       {"tokens", 1000},
                       {"cost_usd", 0.01},
                       {"mean_latency_ms", 500.0}});
    }
    platform_.on(
        "GET", prefix + "/usage",
        qvn::test::FakeResponse::json(
            {{"days", 7},
             {"total", 91},
             {"today", 16},
             {"daily", daily},
             {"by_app", json::array({{{"app", outside("client")}, {"requests", 91}, {"ok", 91}}})},
             {"by_target",
              json::array({{{"target_id", outside("target")}, {"requests", 91}, {"ok", 91}}})}}));
    json rows = json::array();
    for (int i = 0; i < 3; ++i) {
      // Rated helpful, not rated, rated unhelpful.
      const json outcome = i == 1 ? json::object() : json{{"reports", 1}, {"success", i == 0}};
      rows.push_back({{"id", i},
                      {"outcome", outcome},
                      {"ts", now - 60.0 * i},
                      {"endpoint", outside("endpoint")},
                      {"target_id", outside("target")},
                      {"ok", i != 1},
                      {"status", i != 1 ? 200 : 502},
                      {"latency_ms", 300.0},
                      {"cost_usd", 0.001},
                      {"request_id", "req_" + std::to_string(i)},
                      {"app", outside("client")}});
    }
    platform_.on("GET", prefix + "/activity", qvn::test::FakeResponse::json({{"items", rows}}));
    const json header = {{"id", "c1"},
                         {"title", outside("title")},
                         {"client", outside("client")},
                         {"turns", 2},
                         {"last_target", outside("target")},
                         {"created_at", now - 100},
                         {"updated_at", now - 50}};
    platform_.on("GET", prefix + "/conversations",
                 qvn::test::FakeResponse::json({{"items", {header}}}));
    json full = header;
    full["turns_list"] = json::array({{{"seq", 1},
                                       {"role", "user"},
                                       {"content", outside("question")},
                                       {"created_at", now - 100}},
                                      {{"seq", 2},
                                       {"role", "assistant"},
                                       {"content", outside("answer")},
                                       {"target", outside("target")},
                                       {"request_id", "req_1"},
                                       {"cost_usd", 0.002},
                                       {"created_at", now - 50}}});
    platform_.on("GET", prefix + "/conversations/c1", qvn::test::FakeResponse::json(full));
    platform_.on(
        "GET", prefix + "/memory",
        qvn::test::FakeResponse::json({{"enabled", true},
                                       {"items", json::array({{{"id", "mem_1"},
                                                               {"kind", outside("kind")},
                                                               {"content", outside("memory")},
                                                               {"updated_at", now - 10}}})}}));
    platform_.on("POST", "/v1/chat/completions",
                 qvn::test::FakeResponse::json({{"detail", outside("router error")}}, 500));
  }

  // The person's settings with words of their own, and a sign-in whose names come from outside.
  void startSignedIn() {
    serveWorkspace();
    Settings settings = platformSettings();
    settings.island = true;
    settings.assist.ignore = {outside("word")};
    AuthState auth = sampleAuth();
    auth.workspace = AuthState::Workspace{"ws_1", outside("workspace"), outside("plan")};
    auth.user = AuthState::User{outside("mail"), outside("ada")};
    settings.logActivity = true;
    model_ = makeSignedInModel(settings, auth);
    bar_ = std::make_unique<BarController>(*model_, desk());
    controller_ = std::make_unique<IslandController>(*model_, *bar_, &assistant_, islandDesk());
    drainEvents();
  }

  // Builds each window in turn, in each of its states worth a look, and hands it to `visit` under
  // its name: "bar", "island line", "island dashboard", "badge", the main window's "overview",
  // "models", "usage" and "conversation", the "rename sheet" over it, "settings tab <title>" for
  // each tab and then "settings", and "welcome". The visitor shows the window; it is gone once the
  // visitor returns.
  void forEachWindow(const std::function<void(QWidget& window, const std::string& name)>& visit) {
    // As the application's delegate does before it builds a window.
    WindowRole::install();
    // The command bar: another application's name and selection, and the router's error.
    backend_.front = desktop::WindowApp{QString::fromStdString(outside("editor")),
                                        QStringLiteral("editor"), editorPid};
    {
      BarViewOptions options;
      BarView bar(*bar_, options);
      bar.resize(676, 600);
      bar_->session().setDraft("hello");
      bar_->send();
      ASSERT_TRUE(waitUntil([&] { return bar_->session().error().has_value(); }));
      bar_->setContext(QString::fromStdString(outside("selection")),
                       QString::fromStdString(outside("editor")));
      drainEvents();
      ASSERT_NE(bar.header()->contextChip(), nullptr);
      visit(bar, "bar");
    }

    // The island: the router's error on the compact line, then the dashboard.
    {
      IslandView island(*controller_);
      post(IslandEvent::failed(PlatformError::forStatus(500, outside("island error"))));
      visit(island, "island line");
      island_.setCurrent(std::nullopt);
      controller_->setHovering(true);
      drainEvents();
      visit(island, "island dashboard");
    }

    // The badge over a field, open, with several findings of each control and an insight.
    {
      BadgeState state;
      state.status = Assistant::Status::issues();
      state.expanded = true;
      state.appName = QString::fromStdString(outside("field app"));
      state.headline = QString::fromStdString(outside("headline"));
      for (const std::string& seed : {std::string("1"), std::string("2")}) {
        state.findings.push_back(WritingFinding(
            "rule", WritingFinding::Kind::spelling, 0, 5, outside("original " + seed),
            outside("replacement " + seed), {outside("choice " + seed)}, outside("message")));
        state.findings.push_back(WritingFinding(
            "rule", WritingFinding::Kind::spelling, 10, 15, outside("word " + seed),
            outside("first " + seed), {outside("first " + seed), outside("second " + seed)},
            outside("message")));
        state.findings.push_back(WritingFinding("rule", WritingFinding::Kind::style, 20, 25,
                                                outside("advice " + seed), std::nullopt, {},
                                                outside("message")));
      }
      Insight insight;
      insight.kind = Insight::Kind::tone;
      insight.title = outside("insight");
      insight.detail = outside("detail");
      state.insights = {insight};
      BadgeView badge([state] { return state; }, std::make_shared<RecordingActions>());
      badge.refresh();
      visit(badge, "badge");
    }

    // The main window's pages.
    {
      MainWindow window(*model_, MainWindowOptions{});
      window.resize(1080, 700);
      window.show();
      ASSERT_TRUE(waitUntil([&] { return !model_->conversations().empty(); }));
      settleBackground();
      window.setSection(MainSection::overview());
      visit(window, "overview");
      window.setSection(MainSection::models());
      settleBackground();
      visit(window, "models");
      window.setSection(MainSection::usage());
      settleBackground();
      window.show();
      drainEvents();
      visit(window, "usage");
      window.setSection(MainSection::conversation("c1"));
      settleBackground();
      visit(window, "conversation");
      // The sidebar's rename sheet over it.
      window.rename(model_->conversations().front());
      ASSERT_NE(window.renameSheet(), nullptr);
      visit(*window.renameSheet(), "rename sheet");
    }

    // Every tab of the settings, and the welcome window.
    {
      UpdateCenter::Services services;
      services.clock = &clock_;
      services.island = &island_;
      services.environment = Environment{{"HOME", (folder_ / "home").string()}};
      services.version = "1.3.0";
      services.launch = [](const std::string&, const std::vector<std::string>&) { return false; };
      services.openFile = [](const std::string&) {};
      services.quit = [] {};
      UpdateCenter updates(*model_, platform_.baseUrl(), services);
      SettingsParts parts;
      parts.updates = &updates;
      parts.openUrl = [](const QUrl&) {};
      parts.spellLanguages = [] { return QStringList{QStringLiteral("en_US")}; };
      SettingsView settings(*model_, std::move(parts));
      for (int tab = 0; tab < settings.count(); ++tab) {
        settings.setCurrentIndex(tab);
        settleBackground();
        visit(settings, "settings tab " + settings.tabText(tab).toStdString());
      }
      visit(settings, "settings");
    }
    {
      WelcomeView welcome(*model_, WelcomeView::Parts{}, [] {});
      visit(welcome, "welcome");
    }
  }
};

}  // namespace qvn::app::test
