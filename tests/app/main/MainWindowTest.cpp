/*
 * Drives the whole main window against the fake platform and checks what the person sees together
 * with what was requested. A test starts the window, shows it so that the workspace loads, then
 * acts through the sidebar, posted commands, menus or keys. Selection, section, detail page and
 * chat session must agree afterwards, and the recorded requests show whether something was loaded,
 * renamed or deleted. Work in the background is allowed to settle before requests are counted,
 * since a late one would otherwise go unnoticed.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>

#include "MainFixture.h"
#include "app/look/Colors.h"
#include "app/look/GlassSurface.h"
#include "app/main/ConversationView.h"
#include "app/main/MainSidebar.h"
#include "app/main/ModelsView.h"
#include "app/main/OverviewView.h"
#include "app/main/RenameSheet.h"
#include "app/main/UsageView.h"
#include "app/main/WorkspaceFooter.h"
#include "support/FocusWalk.h"

namespace qvn::app::test {
namespace {

using namespace std::chrono_literals;
using qvn::test::FakeResponse;
using qvn::test::RecordedRequest;

// Adds shorthands for acting on the sidebar and for reading the window's state in forms that
// compare easily.
class MainWindowTest : public MainFixture {
 protected:
  // Picks the row the way a click does: through the list's selection.
  void click(const MainSection& section) {
    // The position is looked up at each click, because rows move as conversations are added,
    // renamed or deleted.
    const auto row = window_->sidebar()->rows()->rowOf(section);
    ASSERT_TRUE(row.has_value());
    QListView* list = window_->sidebar()->list();
    list->selectionModel()->setCurrentIndex(list->model()->index(*row, 0),
                                            QItemSelectionModel::ClearAndSelect);
  }

  std::optional<QString> highlighted() {
    QListView* list = window_->sidebar()->list();
    const auto selected = list->selectionModel()->selectedIndexes();
    // No value means that no row is selected, which tests must be able to tell from a row with an
    // empty key. Keys are words such as "overview" and "new", or "conversation:" followed by the
    // id.
    if (selected.isEmpty()) return std::nullopt;
    return selected.front().data(SidebarModel::KeyRole).toString();
  }

  std::vector<std::string> texts(const std::vector<Message>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.content);
    return out;
  }

  void post(const QVariant& object) {
    // Takes the same route as a command from elsewhere in the application. Draining the events
    // afterwards lets queued reactions finish, so a test can check the window right after the
    // call.
    notifications_.post(QString::fromLatin1(qvnCommand), object);
    drainEvents();
  }

  std::size_t loadsOf(const std::string& id) {
    // Counts the fetches of one conversation's content, which distinguishes a real reload from a
    // pane that merely kept what it had.
    return platform_.requestsTo("GET", "/api/v1/conversations/" + id).size();
  }
};

TEST_F(MainWindowTest, OpensOnTheOverviewWithItsLimitsAndLoadsTheWorkspaceWhenShown) {
  start();
  EXPECT_EQ(window_->section(), MainSection::overview());
  EXPECT_EQ(window_->detail(), window_->overviewView());
  EXPECT_EQ(highlighted(), QStringLiteral("overview"));
  EXPECT_TRUE(window_->session().messages().empty());
  EXPECT_TRUE(platform_.requests().empty());  // nothing loads before the window is on screen

  showAndLoad();
  // Exactly one: building the window and showing it must not each start a load.
  EXPECT_EQ(platform_.requestsTo("GET", "/api/v1/models").size(), 1u);
  EXPECT_EQ(window_->minimumWidth(), 860);
  EXPECT_EQ(window_->minimumHeight(), 560);
  EXPECT_EQ(window_->sidebar()->minimumWidth(), 220);
  EXPECT_EQ(window_->splitter()->sizes().front(), 260);
  EXPECT_FALSE(window_->splitter()->childrenCollapsible());
  EXPECT_EQ(window_->windowTitle(), "Overview");

  // Each time it comes on screen again (closed, then opened from the tray), it loads afresh.
  for (std::size_t shown = 2; shown <= 3; ++shown) {
    // The variable is the running total of model requests: the first showing made one, so the two
    // passes wait for two and then three. The hiding is processed before the window is shown
    // again, so that the two do not merge into no change.
    window_->hide();
    drainEvents();
    window_->show();
    ASSERT_TRUE(
        waitUntil([&] { return platform_.requestsTo("GET", "/api/v1/models").size() == shown; }));
    settleBackground();
  }
}

TEST_F(MainWindowTest, SectionChangesResetLoadOrLeaveTheConversation) {
  start();
  showAndLoad();

  // A new conversation in progress survives a visit to a page.
  click(MainSection::conversation());
  window_->session().setDraft("half a thought");
  // The messages are placed directly, without a send, so the session has no conversation id. That
  // is what makes it a conversation still in progress, which going back to "New conversation"
  // leaves alone.
  window_->session().setMessages({Message{"m1", "user", "kept", std::nullopt}});
  click(MainSection::models());
  EXPECT_EQ(window_->detail(), window_->modelsView());
  click(MainSection::conversation());
  EXPECT_EQ(window_->session().draft(), "half a thought");
  EXPECT_EQ(texts(window_->session().messages()), std::vector<std::string>{"kept"});

  // A workspace conversation loads; the same row again does not reload it.
  click(MainSection::conversation("conv_sql_window"));
  // The stored conversation has a question and an answer, so two messages mean the load has
  // arrived.
  ASSERT_TRUE(waitUntil([this] { return window_->session().messages().size() == 2; }));
  drainEvents();
  EXPECT_EQ(window_->session().conversationId(), "conv_sql_window");
  // The title comes from the first question in the loaded messages; the sidebar calls the same
  // conversation "Window functions in SQL".
  EXPECT_EQ(window_->title(), "How do I compute a running total per customer in SQL?");
  EXPECT_EQ(window_->windowTitle(), window_->title());
  click(MainSection::conversation("conv_sql_window"));
  // A second request would be sent in the background, so it is given time to show up before the
  // count.
  settleBackground();
  EXPECT_EQ(loadsOf("conv_sql_window"), 1u);

  // A page and back loads it afresh.
  click(MainSection::usage());
  EXPECT_EQ(window_->windowTitle(), "Usage");
  click(MainSection::conversation("conv_sql_window"));
  ASSERT_TRUE(waitUntil([this] { return loadsOf("conv_sql_window") == 2; }));
  settleBackground();

  // "New conversation" over a workspace conversation empties the pane.
  click(MainSection::conversation());
  EXPECT_TRUE(window_->session().messages().empty());
  EXPECT_FALSE(window_->session().conversationId().has_value());
  drainEvents();
  EXPECT_EQ(window_->windowTitle(), "New conversation");
}

TEST_F(MainWindowTest, ASignOutEndsTheConversationAndTheNextAccountStartsItsOwn) {
  // The two accounts get different keys, so the authorization header later tells which of them a
  // request was sent for.
  AuthState first = sampleAuth("qvn_key_of_acme");
  start(false);
  // The call returns a value when it fails, so an empty result means the account is in use.
  ASSERT_FALSE(model_->useAuth(first).has_value());
  showAndLoad();
  post(QStringLiteral("new-chat"));
  ChatSession& session = window_->session();
  session.send("Plans for the Acme merger", std::nullopt, true);
  ASSERT_TRUE(waitUntil([&] { return !session.running(); }));
  ASSERT_TRUE(session.conversationId().has_value());
  // Copied now because signing out clears the session's id, and the checks below need the old one.
  const std::string acmeConversation = *session.conversationId();
  session.setDraft("half a thought");

  // The checks follow without waiting or draining events: the transcript must be gone by the time
  // the sign-out returns, leaving no moment in which the next account could send it.
  model_->signOut();
  EXPECT_TRUE(session.messages().empty()) << "the transcript is gone with the account";
  EXPECT_FALSE(session.conversationId().has_value());
  EXPECT_EQ(session.draft(), "half a thought") << "the person's own draft stays";

  AuthState second = sampleAuth("qvn_key_of_globex");
  second.workspace = AuthState::Workspace{"ws_2", "Globex", "team"};
  ASSERT_FALSE(model_->useAuth(second).has_value());
  settleBackground();
  // Drops the first account's requests, so that the one chat request found below must be the
  // second account's.
  platform_.clearRequests();
  session.send("Hello from Globex", std::nullopt, true);
  ASSERT_TRUE(waitUntil([&] { return !session.running(); }));
  const auto chats = platform_.requestsTo("POST", "/v1/chat/completions");
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].header("Authorization"), "Bearer qvn_key_of_globex");
  const nlohmann::json body = chats[0].json();
  // The body is searched as one text, so the earlier question or id would be found in whichever
  // field it travelled. The first search proves that the body does hold the new message.
  EXPECT_NE(body.dump().find("Hello from Globex"), std::string::npos);
  EXPECT_EQ(body.dump().find("Acme merger"), std::string::npos);
  EXPECT_EQ(body.dump().find(acmeConversation), std::string::npos)
      << "Globex's workspace must not continue Acme's conversation";
  ASSERT_TRUE(session.conversationId().has_value());
  EXPECT_NE(*session.conversationId(), acmeConversation);
}

// A send from "New conversation" makes a conversation of the workspace: the sidebar then marks
// its row, without loading it again, and "New conversation" starts another.
TEST_F(MainWindowTest, AfterTheFirstAnswerTheSidebarMarksTheNewConversation) {
  start();
  showAndLoad();
  click(MainSection::conversation());
  EXPECT_EQ(highlighted(), "new");
  ChatSession& session = window_->session();
  session.send("Summarise this terminal", std::nullopt, true);
  ASSERT_TRUE(waitUntil([&] { return !session.running(); }));
  // The new row appears once the list has been refreshed after the answer, so the selection is
  // checked after that work.
  settleBackground();
  ASSERT_TRUE(session.conversationId().has_value());
  const std::string id = *session.conversationId();
  EXPECT_EQ(window_->section(), MainSection::conversation(id));
  EXPECT_EQ(highlighted(), QStringLiteral("conversation:") + QString::fromStdString(id));
  // The session already holds the question and the answer, so moving the selection to the new row
  // must not fetch them. A load here would replace the transcript the person is reading.
  EXPECT_EQ(loadsOf(id), 0u);
  EXPECT_EQ(session.messages().size(), 2u);

  click(MainSection::conversation());
  EXPECT_EQ(highlighted(), "new");
  EXPECT_TRUE(session.messages().empty());
}

TEST_F(MainWindowTest, NothingSelectedShowsTheOverviewWithNoRowHighlighted) {
  start();
  // No section is a state of its own: the overview is displayed as a fallback, but its row must
  // not look chosen.
  window_->setSection(std::nullopt);
  EXPECT_EQ(window_->detail(), window_->overviewView());
  EXPECT_FALSE(highlighted().has_value());
  EXPECT_EQ(window_->title(), "Overview");
}

TEST_F(MainWindowTest, CommandTable) {
  start();
  showAndLoad();
  post(QStringLiteral("models"));
  EXPECT_EQ(window_->section(), MainSection::models());
  EXPECT_EQ(highlighted(), QStringLiteral("models"));
  post(QStringLiteral("usage"));
  EXPECT_EQ(window_->section(), MainSection::usage());
  EXPECT_EQ(window_->detail(), window_->usageView());
  post(QStringLiteral("overview"));
  EXPECT_EQ(window_->section(), MainSection::overview());

  // "new-chat" empties the pane even when the new-conversation row is already chosen.
  post(QStringLiteral("new-chat"));
  EXPECT_EQ(window_->section(), MainSection::conversation());
  // Gives the command something to clear. The section is the same before and after, so the
  // emptying cannot depend on a change of section.
  window_->session().setMessages({Message{"m1", "user", "draft turn", std::nullopt}});
  post(QStringLiteral("new-chat"));
  EXPECT_TRUE(window_->session().messages().empty());

  // Showing the window has already loaded the models, so the refresh is measured against the count
  // so far.
  const auto modelsBefore = platform_.requestsTo("GET", "/api/v1/models").size();
  post(QStringLiteral("refresh"));
  ASSERT_TRUE(waitUntil(
      [&] { return platform_.requestsTo("GET", "/api/v1/models").size() == modelsBefore + 1; }));
  settleBackground();

  // Other words and objects that are not words change nothing.
  window_->session().setMessages({Message{"m2", "user", "stays", std::nullopt}});
  // The message serves as a marker: if one of these objects were taken for "new-chat", the pane
  // would be empty afterwards. The three stand for an unknown word, a number and no value.
  for (const QVariant& object : {QVariant(QStringLiteral("settings")), QVariant(42), QVariant()}) {
    post(object);
    EXPECT_EQ(window_->section(), MainSection::conversation());
    EXPECT_EQ(window_->session().messages().size(), 1u);
  }
}

TEST_F(MainWindowTest, ASlowEarlierLoadNeverReplacesALaterOne) {
  start();
  showAndLoad();
  // The delay makes the first request's answer come after the second's, the order in which a
  // careless load would overwrite the newer conversation.
  platform_.on("GET", "/api/v1/conversations/slow", [](const RecordedRequest&) {
    return FakeResponse::json(
               {{"id", "slow"},
                {"turns_list", {{{"seq", 1}, {"role", "user"}, {"content", "old"}}}}})
        .after(400ms);
  });
  // This id is in no sidebar row, so a click could not find it; the section is set directly.
  window_->setSection(MainSection::conversation("slow"));
  click(MainSection::conversation("conv_trip_plan"));
  // Makes sure the slow request really went out. Otherwise the test could pass without two loads
  // having competed.
  ASSERT_TRUE(waitUntil(
      [this] { return !platform_.requestsTo("GET", "/api/v1/conversations/slow").empty(); }));
  settleBackground();
  EXPECT_EQ(window_->session().conversationId(), "conv_trip_plan");
  ASSERT_EQ(window_->session().messages().size(), 2u);
  EXPECT_EQ(window_->session().messages().front().content,
            "Plan three relaxed days in Lisbon with good food.");
}

TEST_F(MainWindowTest, ARefreshKeepsTheSelectionWithoutChoosingAgain) {
  start();
  showAndLoad();
  click(MainSection::conversation("conv_trip_plan"));
  ASSERT_TRUE(waitUntil([this] { return window_->session().messages().size() == 2; }));
  settleBackground();
  int chosen = 0;
  // Counts the choices the sidebar reports. A refresh rebuilds the list and has to restore the
  // highlight, and doing that must not look like a click, or the conversation would load a second
  // time.
  QObject::connect(window_->sidebar(), &MainSidebar::chosen, [&chosen] { ++chosen; });
  window_->sidebar()->refreshButton()->click();
  // The first showing made one request for the list, so the second is the refresh.
  ASSERT_TRUE(waitUntil(
      [this] { return platform_.requestsTo("GET", "/api/v1/conversations").size() >= 2; }));
  settleBackground();
  EXPECT_EQ(highlighted(), QStringLiteral("conversation:conv_trip_plan"));
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(loadsOf("conv_trip_plan"), 1u);
}

TEST_F(MainWindowTest, SidebarRowsFollowTheSignInAndTheList) {
  start();
  showAndLoad();
  const auto& rows = window_->sidebar()->rows()->rows();
  std::vector<QString> titles;
  for (const auto& row : rows) titles.push_back(row.title);
  EXPECT_EQ(titles, (std::vector<QString>{"Overview", "Models", "Usage", "Conversations",
                                          "New conversation", "Release notes for 2.4",
                                          "Window functions in SQL", "Three days in Lisbon"}));
  // The three pages, the heading and "New conversation" take rows 0 to 4, so conversations start
  // at row 5.
  EXPECT_EQ(rows[5].meta, "2 turns \u00B7 swift-mini");  // this app's own client is not named
  // This client has no display name, so it appears as the platform sent it, in lower case.
  EXPECT_EQ(rows[7].meta, "web 2 turns \u00B7 atlas-large");
  ASSERT_NE(window_->sidebar()->refreshButton(), nullptr);
  EXPECT_EQ(window_->sidebar()->refreshButton()->accessibleName(), "Refresh conversations");

  // Signed in without conversations: the explanation under "New conversation".
  platform_.on("GET", "/api/v1/conversations",
               FakeResponse::json({{"items", nlohmann::json::array()}}));
  // The changed answer takes effect with the next request, so the list is asked for again.
  model_->refreshConversations();
  ASSERT_TRUE(waitUntil([this] { return model_->conversations().empty(); }));
  drainEvents();
  EXPECT_EQ(window_->sidebar()->rows()->rows().back().kind, SidebarRow::Kind::footer);

  // Signed out: no explanation, no refresh button.
  model_->signOut();
  drainEvents();
  EXPECT_EQ(window_->sidebar()->rows()->rows().back().kind, SidebarRow::Kind::newConversation);
  // The button is absent, not hidden: the getter returns null, so callers must ask for it afresh
  // after the sign-in changes.
  EXPECT_EQ(window_->sidebar()->refreshButton(), nullptr);
}

TEST_F(MainWindowTest, TheFooterShowsTheSignInAndPostsSettings) {
  // Connected before the window exists, so that no command posted from the start on is missed.
  recordPosts();
  start(false);
  WorkspaceFooter* footer = window_->sidebar()->footer();
  EXPECT_FALSE(footer->signedInLook());
  EXPECT_EQ(footer->routerLabel()->text(), "Router on this machine");  // the fake is not hosted
  EXPECT_FALSE(footer->signInButton()->isHidden());
  EXPECT_TRUE(footer->settingsButton()->isHidden());
  footer->signInButton()->click();
  // The footer does not open the settings itself. It posts a word for another part of the
  // application, and the window, which hears it too, stays on its section.
  EXPECT_EQ(postedCommands(), std::vector<QString>{"settings"});
  EXPECT_EQ(window_->section(), MainSection::overview());

  // The footer is read without draining events, so it must change its look while the sign-in is
  // being applied.
  ASSERT_FALSE(model_->useAuth(sampleAuth()).has_value());
  EXPECT_TRUE(footer->signedInLook());
  EXPECT_EQ(footer->routerLabel()->text(),
            QString::fromStdString(sampleAuth().label()) + QStringLiteral(" \u00B7 on-premises"));
  EXPECT_TRUE(footer->signInButton()->isHidden());
  EXPECT_FALSE(footer->settingsButton()->isHidden());
  EXPECT_EQ(footer->settingsButton()->accessibleName(), "Settings");
  settleBackground();
}

// How many pixels of the menu item's area are drawn in (about) this colour.
int pixelsOf(const QImage& image, const QRect& area, const QColor& color) {
  int found = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // The three channel differences are added up, so the tolerance is shared: 19 in each makes
      // 57 and counts, 20 in each makes 60 and does not. The area must lie within the image, as
      // the loops do not clip it.
      const int distance = std::abs(pixel.red() - color.red()) +
                           std::abs(pixel.green() - color.green()) +
                           std::abs(pixel.blue() - color.blue());
      if (distance < 60) ++found;
    }
  }
  return found;
}

TEST_F(MainWindowTest, DeleteReadsInTheDangerColourAlsoWhenHighlighted) {
  start();
  showAndLoad();
  QMenu* menu = window_->sidebar()->menuFor(model_->conversations().front(), window_.get());
  ASSERT_EQ(menu->actions().size(), 2);
  QAction* rename = menu->actions()[0];
  QAction* remove = menu->actions()[1];
  menu->popup(window_->mapToGlobal(QPoint(40, 40)));
  drainEvents();
  const QColor danger = Colors::brandDanger(menu->palette());
  // Action geometry is in logical pixels, the grabbed image in device pixels. At a ratio of 2, an
  // item at (0, 24) of 100 by 20 is found in the image at (0, 48) with 200 by 40.
  const auto scale = [](const QRect& area, qreal ratio) {
    return QRect((QPointF(area.topLeft()) * ratio).toPoint(), area.size() * ratio);
  };
  QPixmap shot = menu->grab();
  QImage image = shot.toImage();
  // Not highlighted, the colour appears in the thin strokes of the text, so a few pixels are
  // enough; "Rename" above must have none of it.
  EXPECT_GT(pixelsOf(image, scale(menu->actionGeometry(remove), shot.devicePixelRatio()), danger),
            10);
  EXPECT_EQ(pixelsOf(image, scale(menu->actionGeometry(rename), shot.devicePixelRatio()), danger),
            0);
  // Highlighted, the danger colour fills the item.
  menu->setActiveAction(remove);
  drainEvents();
  shot = menu->grab();
  image = shot.toImage();
  const QRect item = scale(menu->actionGeometry(remove), shot.devicePixelRatio());
  // More than half the item is asked for, not all of it, since the text on top is drawn in a
  // different colour. Coloured text alone would stay below that.
  EXPECT_GT(pixelsOf(image, item, danger), item.width() * item.height() / 2);
  menu->close();
  settleBackground();
}

TEST_F(MainWindowTest, RenameSendsTheTitleTrimmedOfSpacesAndTabs) {
  start();
  showAndLoad();
  QMenu* menu = window_->sidebar()->menuFor(model_->conversations().front(), window_.get());
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Rename\u2026");
  EXPECT_EQ(menu->actions()[1]->text(), "Delete");
  menu->actions()[0]->trigger();
  RenameSheet* sheet = window_->renameSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->field()->text(), "Release notes for 2.4");
  // As the default button it answers the Enter key, so its enabled state also decides whether
  // Enter renames.
  EXPECT_TRUE(sheet->renameButton()->isDefault());

  struct Case {
    QString typed;
    bool enabled;
  };
  const Case cases[] = {
      {QString(), false},
      {QStringLiteral("   "), false},
      {QStringLiteral("\t\u00A0\u2003"), false},
      {QStringLiteral("\n"), true},  // a line break is not among the trimmed characters
      {QStringLiteral(" x "), true},
  };
  // The button follows each change of the text and is enabled when something is left after
  // trimming, which keeps blank titles from being sent.
  for (const Case& c : cases) {
    sheet->field()->setText(c.typed);
    EXPECT_EQ(sheet->renameButton()->isEnabled(), c.enabled) << c.typed.toStdString();
  }
  // Mixes a tab, an em space, plain spaces and a no-break space around the title; the space
  // between the two words has to survive.
  sheet->field()->setText(QStringLiteral("\t\u2003 Sync notes \u00A0"));
  sheet->renameButton()->click();
  // Waits on the model's own list, which shows the new title after the rename has gone through;
  // the renamed conversation stays first.
  ASSERT_TRUE(waitUntil([this] { return model_->conversations().front().title == "Sync notes"; }));
  const auto renames = platform_.requestsTo("PATCH", "/api/v1/conversations/conv_release_notes");
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames.front().json()["title"], "Sync notes");
}

TEST_F(MainWindowTest, CancellingTheSheetSendsNothingAndEscCancels) {
  start();
  showAndLoad();
  window_->rename(model_->conversations().front());
  RenameSheet* sheet = window_->renameSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->field()->setText("Other");
  // Sent straight to the sheet, so the test does not depend on which widget has the keyboard
  // focus.
  pressKey(sheet, Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(window_->renameSheet(), nullptr);
  // Gives a wrongly sent rename time to arrive before its absence is checked.
  settleBackground();
  EXPECT_TRUE(platform_.requestsTo("PATCH", "/api/v1/conversations/conv_release_notes").empty());
}

TEST_F(MainWindowTest, DeletingTheSelectedConversationMovesToANewOneEvenWhenItFails) {
  start();
  showAndLoad();
  // The passes use different conversations, because the first one is really gone after its pass.
  // The failure is set up for the second path alone.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "succeeding");
    const std::string id = fails ? "conv_trip_plan" : "conv_sql_window";
    if (fails) {
      platform_.on("DELETE", "/api/v1/conversations/" + id,
                   FakeResponse::json({{"detail", "no"}}, 500));
    }
    click(MainSection::conversation(id));
    ASSERT_TRUE(waitUntil([this] { return window_->session().messages().size() == 2; }));
    settleBackground();
    // A copy, not a reference into the model's list, because that list changes while the deletion
    // runs.
    RemoteConversation doomed;
    for (const auto& c : model_->conversations()) {
      if (c.id == id) doomed = c;
    }
    window_->remove(doomed);
    // The move to a new conversation is expected in both passes, so the wait does not depend on
    // the platform's answer.
    ASSERT_TRUE(waitUntil([this] { return window_->section() == MainSection::conversation(); }));
    EXPECT_TRUE(window_->session().messages().empty());
    EXPECT_EQ(highlighted(), QStringLiteral("new"));
    const bool listed = std::any_of(model_->conversations().begin(), model_->conversations().end(),
                                    [&](const auto& c) { return c.id == id; });
    // After a failure the conversation is still in the list although the pane has left it, so the
    // person can choose it again.
    EXPECT_EQ(listed, fails);
  }
  // Only the one conversation was ever asked to go.
  EXPECT_TRUE(platform_.requestsTo("DELETE", "/api/v1/conversations").empty());
}

TEST_F(MainWindowTest, DeletingAnotherConversationLeavesTheSelection) {
  start();
  showAndLoad();
  click(MainSection::models());
  window_->remove(model_->conversations().front());
  // The demo workspace starts with three conversations, so two left means the deletion is done.
  ASSERT_TRUE(waitUntil([this] { return model_->conversations().size() == 2; }));
  settleBackground();
  EXPECT_EQ(window_->section(), MainSection::models());
  EXPECT_EQ(highlighted(), QStringLiteral("models"));
}

TEST_F(MainWindowTest, ArrowsWalkTheSidebarPastNewConversationAndItsFocusShows) {
  start();
  showAndLoad();
  // Keys go through the window as from a keyboard, so the window has to be active before the list
  // can take and show the focus.
  qvn::test::activate(window_.get());
  QListView* list = window_->sidebar()->list();
  list->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(qvn::test::focusShows(list)) << "the row the arrows are on is marked";
  // Models, Usage, the conversations' header, then New conversation.
  for (int i = 0; i < 4; ++i) qvn::test::typeKey(window_.get(), Qt::Key_Down);
  EXPECT_EQ(window_->section(), MainSection::conversation());
  // Choosing a section with the arrows must not hand the focus to the page's input field, or the
  // next Down would go there and the walk would end.
  EXPECT_TRUE(list->hasFocus()) << qvn::test::describe(QApplication::focusWidget()).toStdString();
  qvn::test::typeKey(window_.get(), Qt::Key_Down);
  ASSERT_FALSE(model_->conversations().empty());
  EXPECT_EQ(window_->section(), MainSection::conversation(model_->conversations().front().id));
}

// On a conversation of the sidebar, Shift+F10 opens its menu, F2 renames it and Delete asks
// whether to delete it, as in file managers and mail clients.
TEST_F(MainWindowTest, TheKeysOfAConversationRowOpenItsMenuRenameAndAskToDelete) {
  start();
  showAndLoad();
  qvn::test::activate(window_.get());
  // A copy, since the last pass deletes this conversation from the list it came from.
  const RemoteConversation conversation = model_->conversations().front();
  click(MainSection::conversation(conversation.id));
  settleBackground();
  QListView* list = window_->sidebar()->list();
  // The menu, the sheet and the question each take the focus, so before each key the window is
  // made active again and the list focused. The check of the current row ensures that the key acts
  // on the intended conversation.
  const auto onTheRow = [&] {
    qvn::test::activate(window_.get());
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list->currentIndex().data(SidebarModel::KeyRole).toString(),
              QString::fromStdString("conversation:" + conversation.id));
  };

  onTheRow();
  qvn::test::typeKey(window_.get(), Qt::Key_F10, Qt::ShiftModifier);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "Shift+F10 opens the row's menu";
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Rename\u2026");
  // The menu's position is global while the row's rectangle is in the viewport's coordinates, so
  // the point is mapped first. Opened by a key, the menu has no mouse position to appear at and
  // uses the row.
  EXPECT_TRUE(
      list->visualRect(list->currentIndex()).contains(list->viewport()->mapFromGlobal(menu->pos())))
      << "beside the row";
  menu->close();
  drainEvents();

  onTheRow();
  qvn::test::typeKey(window_.get(), Qt::Key_F2);
  RenameSheet* sheet = window_->renameSheet();
  ASSERT_NE(sheet, nullptr) << "F2 renames";
  EXPECT_EQ(sheet->field()->text(), QString::fromStdString(conversation.title));
  // Closes the sheet without renaming, so the title is unchanged when the question quotes it
  // below.
  sheet->reject();
  drainEvents();

  const std::string path = "/api/v1/conversations/" + conversation.id;
  // Cancel goes first because the conversation must still be there for the second pass to delete.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Delete" : "Cancel");
    onTheRow();
    qvn::test::typeKey(window_.get(), Qt::Key_Delete);
    auto* question = window_->findChild<QMessageBox*>();
    ASSERT_NE(question, nullptr) << "Delete asks first";
    EXPECT_TRUE(question->isVisible());
    EXPECT_TRUE(question->text().contains(QString::fromStdString(conversation.title)));
    EXPECT_TRUE(platform_.requestsTo("DELETE", path).empty()) << "nothing goes before the answer";
    QAbstractButton* answer = nullptr;
    for (QAbstractButton* button : question->buttons()) {
      // Picks a button by its role, not its text: the destructive one when the answer is yes, one
      // of the others when it is no.
      if ((question->buttonRole(button) == QMessageBox::DestructiveRole) == yes) answer = button;
    }
    ASSERT_NE(answer, nullptr);
    answer->click();
    drainEvents();
    settleBackground();
    // The count runs over both passes: none after Cancel, and exactly one after Delete.
    EXPECT_EQ(platform_.requestsTo("DELETE", path).size(), yes ? 1u : 0u);
    // After Cancel the question must be destroyed, not just hidden; otherwise the next pass could
    // find the old one.
    if (!yes) EXPECT_EQ(window_->findChild<QMessageBox*>(), nullptr);
  }
}

// The arrows stop on the "Conversations" heading on their way down; the ring shows them there.
TEST_F(MainWindowTest, TheConversationsHeadingShowsTheFocusWhenTheArrowsAreOnIt) {
  start();
  showAndLoad();
  qvn::test::activate(window_.get());
  QListView* list = window_->sidebar()->list();
  list->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 3; ++i) qvn::test::typeKey(window_.get(), Qt::Key_Down);
  // Starting from Overview, three steps pass Models and Usage and reach the heading. The kind is
  // asserted first, so the focus check cannot pass on a different row.
  ASSERT_EQ(list->currentIndex().data(SidebarModel::KindRole).toInt(),
            static_cast<int>(SidebarRow::Kind::header));
  EXPECT_TRUE(qvn::test::focusShows(list));
}

TEST_F(MainWindowTest, EveryTabStopOfTheOverviewShowsItsFocus) {
  start();
  showAndLoad();
  qvn::test::activate(window_.get());
  window_->sidebar()->list()->setFocus(Qt::TabFocusReason);
  // The stops are gathered before the loop, so checking the focus of one does not alter which are
  // visited.
  const std::vector<QWidget*> stops = qvn::test::tabStops(window_.get());
  int cards = 0;
  for (QWidget* stop : stops) {
    SCOPED_TRACE(qvn::test::describe(stop).toStdString());
    EXPECT_TRUE(qvn::test::focusShows(stop));
    // A card is recognised by its build: a push button inside the overview with a glass surface in
    // it. Plain buttons on the page lack the surface and are not counted.
    if (qobject_cast<QPushButton*>(stop) && window_->overviewView()->isAncestorOf(stop) &&
        stop->findChild<GlassSurface*>()) {
      ++cards;
    }
  }
  EXPECT_EQ(cards, 2) << "both Next cards are stops";
  // Accepts whichever stop lies inside the footer, since signed in and signed out offer different
  // buttons there.
  const auto footer = std::find_if(stops.begin(), stops.end(), [this](QWidget* stop) {
    return window_->sidebar()->footer()->isAncestorOf(stop);
  });
  EXPECT_NE(footer, stops.end()) << "the settings at the sidebar's foot are reached";
}

}  // namespace
}  // namespace qvn::app::test
