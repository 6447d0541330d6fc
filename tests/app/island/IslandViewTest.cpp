#include "IslandFixture.h"

#include <QAbstractButton>
#include <QLabel>

#include "app/island/IslandView.h"
#include "app/look/Rendering.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using Mode = IslandController::Mode;
using test::IslandFixture;

class IslandViewTest : public IslandFixture {
 protected:
  void build() {
    startIsland();
    view_ = std::make_unique<IslandView>(*controller_);
    drainEvents();
  }
  void TearDown() override { view_.reset(); }

  // The text of the shown label of that name; the layout replaced last waits for deletion.
  QString text(const char* name) const {
    for (auto* label : view_->findChildren<QLabel*>(QString::fromLatin1(name))) {
      if (label->isVisibleTo(view_.get())) return label->text();
    }
    return {};
  }
  template <class Widget>
  Widget* shown(const char* name = nullptr) const {
    const auto all = name ? view_->findChildren<Widget*>(QString::fromLatin1(name))
                          : view_->findChildren<Widget*>();
    for (auto* widget : all) {
      if (widget->isVisibleTo(view_.get())) return widget;
    }
    return nullptr;
  }
  std::vector<QString> buttons() const {
    std::vector<QString> titles;
    for (auto* button : view_->findChildren<IslandButton*>()) {
      if (!button->isVisibleTo(view_.get())) continue;
      titles.push_back(button->text().isEmpty() ? button->accessibleName() : button->text());
    }
    return titles;
  }
  IslandButton* button(const QString& title) const {
    for (auto* b : view_->findChildren<IslandButton*>()) {
      if (b->isVisibleTo(view_.get()) && (b->text() == title || b->accessibleName() == title)) {
        return b;
      }
    }
    return nullptr;
  }
  void expand() {
    controller_->setHovering(true);
    drainEvents();
  }

  std::unique_ptr<IslandView> view_;
};

TEST_F(IslandViewTest, FoldedIsTheSmallBlockAtTheTopOfTheWorkArea) {
  build();
  EXPECT_EQ(controller_->mode(), Mode::folded);
  EXPECT_EQ(view_->size(), QSize(160, 10));
  EXPECT_EQ(controller_->size(), (IslandController::Size{160, 10}));
  EXPECT_EQ(islandPanel_->current, (ScreenRect{640, 865, 160, 10}));
  EXPECT_EQ(view_->accessibleName(), QStringLiteral("Quorvane island"));
}

TEST_F(IslandViewTest, TheCompactStrip) {
  build();
  struct Case {
    const char* name;
    std::optional<IslandEvent> event;
    QString line;
    QString cost;
    bool spinner;
  };
  Decision d;
  d.target = "swift-mini";
  d.confidence = 0.88;
  d.costUsd = 0.002;
  Decision free = d;
  free.costUsd.reset();
  const Case cases[] = {
      {"an answer with its cost", IslandEvent::answered(d, "p"),
       QStringLiteral("swift-mini \u00B7 88%"), QStringLiteral("$0.0020"), false},
      {"an answer without a cost", IslandEvent::answered(free, "p"),
       QStringLiteral("swift-mini \u00B7 88%"), QStringLiteral("$0"), false},
      {"a notice", IslandEvent::notice("Saved", "checkmark"), QStringLiteral("Saved"), QString(),
       false},
      {"work under way", IslandEvent::routing("q"), QStringLiteral("Routing\u2026"), QString(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    post(*c.event);
    ASSERT_EQ(controller_->mode(), Mode::compact);
    EXPECT_EQ(view_->height(), 36);
    EXPECT_EQ(text("islandLine"), c.line);
    EXPECT_EQ(text("islandCost"), c.cost);
    EXPECT_EQ(shown<IslandSpinner>() != nullptr, c.spinner);
  }
  // Nothing turns on the flat look: no step of the spinner waits on the clock.
  ASSERT_TRUE(Rendering::flat());
  for (auto delay : clock_.pendingDelays()) EXPECT_NE(delay, 80ms);

  // Without an event the strip names the router.
  island_.setCurrent(std::nullopt);
  drainEvents();
  controller_->setMode(Mode::compact);
  drainEvents();
  EXPECT_EQ(text("islandLine"), QStringLiteral("Acme \u00B7 on-premises"));
  EXPECT_NE(shown<QWidget>("islandMark"), nullptr);
}

TEST_F(IslandViewTest, TheCompactStripNeverOutgrowsTheWorkArea) {
  islandScreens_ = {{{0, 0, 320, 480}, {0, 0, 320, 460}}};
  build();
  post(IslandEvent::notice(std::string(400, 'w'), "checkmark"));
  EXPECT_LE(view_->width(), 320);
  EXPECT_LE(islandPanel_->current.width, 320);
  EXPECT_GE(islandPanel_->current.x, 0);
  auto* line = shown<ElidedLabel>("islandLine");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), QString(400, QLatin1Char('w')));  // whole, the drawing elides it
}

TEST_F(IslandViewTest, TheExpandedCard) {
  build();
  expand();
  ASSERT_EQ(controller_->mode(), Mode::expanded);
  EXPECT_EQ(view_->width(), 420);
  // Without an event: the dashboard, "Ask" and "Workspace".
  EXPECT_NE(shown<QWidget>("islandDashboard"), nullptr);
  EXPECT_EQ(text("islandRouter"), QStringLiteral("Acme \u00B7 on-premises"));
  EXPECT_EQ(text("islandAssistant"), QStringLiteral("Assistant on"));
  // The dashboard follows the settings at once.
  Settings off = model_->settings();
  off.assist.enabled = false;
  ASSERT_FALSE(model_->save(off).has_value());
  EXPECT_EQ(text("islandAssistant"), QStringLiteral("Assistant off"));
  EXPECT_EQ(shown<QLabel>("islandAssistantIcon")->property("symbol").toString(),
            QStringLiteral("text.badge.xmark"));
  EXPECT_EQ(buttons(), (std::vector<QString>{QStringLiteral("Ask"), QStringLiteral("Workspace")}));
  ASSERT_NE(button(QStringLiteral("Ask")), nullptr);
  EXPECT_EQ(button(QStringLiteral("Ask"))->toolTip(),
            QStringLiteral("Open the command bar (Ctrl+Shift+Space)"));

  // With an event: its row and buttons, then the three of the action row.
  post(IslandEvent::answering("swift-mini"));
  EXPECT_EQ(controller_->mode(), Mode::expanded);
  EXPECT_EQ(text("islandTitle"), QStringLiteral("Answering with swift-mini"));
  EXPECT_EQ(text("islandDetail"), QStringLiteral("Streaming into the bar. Ctrl+. stops it."));
  EXPECT_EQ(buttons(),
            (std::vector<QString>{QStringLiteral("Stop"), QStringLiteral("Ask"),
                                  QStringLiteral("Workspace"), QStringLiteral("Dismiss")}));

  // A row without a second line.
  post(IslandEvent::notice("Copied", "doc.on.doc"));
  EXPECT_EQ(text("islandTitle"), QStringLiteral("Copied"));
  EXPECT_EQ(shown<QLabel>("islandDetail"), nullptr);

  // Dismiss clears the hub's event and folds the island; nothing else opens.
  std::vector<QString> commands;
  notifications_.observe(QString::fromLatin1(qvnCommand), view_.get(),
                         [&](const QVariant& object) { commands.push_back(object.toString()); });
  button(QStringLiteral("Dismiss"))->click();
  drainEvents();
  EXPECT_FALSE(island_.current().has_value());
  EXPECT_EQ(controller_->mode(), Mode::folded);
  EXPECT_TRUE(commands.empty());
}

TEST_F(IslandViewTest, ButtonsFollowTheAssistant) {
  build();
  post(IslandEvent::assistant("Two slips", 2, "Mail"));
  expand();
  EXPECT_EQ(buttons(),
            (std::vector<QString>{QStringLiteral("Improve"), QStringLiteral("Ask"),
                                  QStringLiteral("Workspace"), QStringLiteral("Dismiss")}));
  WritingFinding fixable;
  fixable.replacement = "their";
  assistant_.findingList = {fixable};
  emit assistant_.changed();
  drainEvents();
  EXPECT_EQ(buttons(), (std::vector<QString>{QStringLiteral("Fix all"), QStringLiteral("Improve"),
                                             QStringLiteral("Ask"), QStringLiteral("Workspace"),
                                             QStringLiteral("Dismiss")}));
  EXPECT_TRUE(button(QStringLiteral("Fix all"))->prominent());
  button(QStringLiteral("Fix all"))->click();
  drainEvents();
  EXPECT_EQ(assistant_.calls, std::vector<std::string>{"applyAll"});
  EXPECT_FALSE(island_.current().has_value());
}

TEST_F(IslandViewTest, AskFoldsTheIslandAndOpensTheBarOverTheApplicationInFront) {
  build();
  frontEditor();
  expand();
  button(QStringLiteral("Ask"))->click();
  drainEvents();
  EXPECT_EQ(controller_->mode(), Mode::folded);
  ASSERT_NE(panel_, nullptr);
  EXPECT_TRUE(panel_->shown);
  ASSERT_TRUE(bar_->frontApp().has_value());
  EXPECT_EQ(bar_->frontApp()->name, QStringLiteral("Visual Studio Code"));
}

}  // namespace
}  // namespace qvn::app
