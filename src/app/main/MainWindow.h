#pragma once

#include "app/main/MainRules.h"
#include "app/main/RenameSheet.h"
#include "qvnkit/core/RemoteConversation.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QSplitter;
class QStackedWidget;

namespace qvn::app {

class AppModel;
class ChatSession;
class ConversationView;
class MainSidebar;
class ModelsView;
class OverviewView;
class UsageView;

// What the application gives the main window from outside it.
struct MainWindowOptions {
  // The product mark for the sidebar's footer, made with the given parent.
  std::function<QWidget*(QWidget* parent)> mark;
  // Replaces the clipboard's content by this text (the copy button); the desktop's when not given.
  std::function<void(const QString&)> putOnClipboard;
  // Opens a web address; only web and mail addresses are opened when not given.
  std::function<void(const QUrl&)> openUrl;
};

// The workspace window's content: the sidebar of pages and conversations beside the page or the
// conversation chosen there. It owns the window's chat session for its whole life, loads the
// workspace data each time it comes on screen and follows the commands posted to it.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(AppModel& model, MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  const std::optional<MainSection>& section() const { return section_; }
  // The selection changes as if chosen in the sidebar: the same section changes nothing, another
  // one resets or loads the conversation pane as its rules say.
  void setSection(const std::optional<MainSection>& section);
  // A command word as posted on the notification centre.
  void handleCommand(const QVariant& object);

  // The context menu's actions on a conversation.
  void rename(const RemoteConversation& conversation);
  void remove(const RemoteConversation& conversation);

  ChatSession& session() const { return *session_; }
  QString title() const { return title_; }
  QSplitter* splitter() const { return splitter_; }
  MainSidebar* sidebar() const { return sidebar_; }
  QWidget* detail() const;
  ConversationView* conversationView() const { return conversation_; }
  OverviewView* overviewView() const { return overview_; }
  ModelsView* modelsView() const { return models_; }
  // The usage page while it is shown; a new one each time the section turns to usage.
  UsageView* usageView() const { return usage_; }
  RenameSheet* renameSheet() const { return renaming_; }

 signals:
  void titleChanged(const QString& title);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showDetail();
  void updateTitle();
  void followNewConversation();

  AppModel& model_;
  MainWindowOptions options_;
  std::unique_ptr<ChatSession> session_;
  std::optional<MainSection> section_ = MainSection::overview();
  QSplitter* splitter_ = nullptr;
  MainSidebar* sidebar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  OverviewView* overview_ = nullptr;
  ModelsView* models_ = nullptr;
  ConversationView* conversation_ = nullptr;
  UsageView* usage_ = nullptr;
  QPointer<RenameSheet> renaming_;
  QString title_;
};

}  // namespace qvn::app
