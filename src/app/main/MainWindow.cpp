/*
 * Ties the sidebar, a stack of pages and one chat session to a single value, section_. Sidebar
 * choices and the commands that pick a section go through setSection, which marks the sidebar,
 * swaps the page, resets or loads the session as MainRules decides, and then updates the title.
 * The one other way section_ changes is the session gaining an id for a new conversation. Renames
 * and deletions run in the background and come back by refreshing the conversation list.
 */
#include "app/main/MainWindow.h"

#include "app/core/AppModel.h"
#include "app/core/Background.h"
#include "app/core/ChatSession.h"
#include "app/links/LinkPolicy.h"
#include "app/main/ConversationView.h"
#include "app/main/MainSidebar.h"
#include "app/main/ModelsView.h"
#include "app/main/OverviewView.h"
#include "app/main/RenameSheet.h"
#include "app/main/UsageView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace qvn::app {

MainWindow::MainWindow(AppModel& model, MainWindowOptions options, QWidget* parent)
    : QWidget(parent), model_(model), options_(std::move(options)) {
  // Filled in before the pages are built, because they are handed these functions below; calling
  // an empty std::function would throw.
  if (!options_.putOnClipboard) {
    options_.putOnClipboard = [](const QString& text) {
      QGuiApplication::clipboard()->clear();
      QGuiApplication::clipboard()->setText(text);
    };
  }
  if (!options_.openUrl) options_.openUrl = [](const QUrl& url) { openLinkSafely(url); };
  session_ = std::make_unique<ChatSession>(
      model_, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());

  setMinimumSize(MainRules::minimumWidth, MainRules::minimumHeight);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  outer->addWidget(splitter_);

  sidebar_ = new MainSidebar(model_, options_.mark, splitter_);
  sidebar_->setMinimumWidth(MainRules::sidebarMinimum);
  splitter_->addWidget(sidebar_);

  stack_ = new QStackedWidget(splitter_);
  overview_ = new OverviewView(model_, options_.openUrl, stack_);
  models_ = new ModelsView(model_, stack_);
  conversation_ = new ConversationView(model_, *session_, options_.putOnClipboard, stack_);
  stack_->addWidget(overview_);
  stack_->addWidget(models_);
  stack_->addWidget(conversation_);
  splitter_->addWidget(stack_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // The splitter scales these sizes to its real width. The stretch factors above then give width
  // gained later to the pages and leave the sidebar as it is.
  splitter_->setSizes({MainRules::sidebarStart, 1080 - MainRules::sidebarStart});

  connect(sidebar_, &MainSidebar::chosen, this, &MainWindow::setSection);
  connect(sidebar_, &MainSidebar::renameRequested, this, &MainWindow::rename);
  connect(sidebar_, &MainSidebar::deleteRequested, this, &MainWindow::remove);
  connect(conversation_, &ConversationView::titleChanged, this, &MainWindow::updateTitle);
  connect(session_.get(), &ChatSession::conversationIdChanged, this,
          &MainWindow::followNewConversation);
  model_.notifications().observe(QString::fromLatin1(qvnCommand), this,
                                 [this](const QVariant& object) { handleCommand(object); });

  // setSection would return early here, since section_ already starts as the overview, so the
  // first page is shown by these direct steps, without a session step.
  sidebar_->select(section_);
  showDetail();
  updateTitle();
}

// Members are destroyed before the QWidget base deletes its children, so session_ would otherwise
// go before the pages that refer to it. Deleting the splitter takes the sidebar and the pages
// along and detaches it from this window, so the base does not delete it again.
MainWindow::~MainWindow() {
  // The pages read the session while they go; it goes after them.
  delete splitter_;
  splitter_ = nullptr;
}

QWidget* MainWindow::detail() const {
  return stack_->currentWidget();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateTitle();
  // Opened again after a close: the workspace may have changed meanwhile. A window the desktop
  // maps back (out of a minimised state) is not opened again.
  if (!event->spontaneous()) model_.refreshAll();
}

void MainWindow::setSection(const std::optional<MainSection>& section) {
  // Choosing the current section again only restores the sidebar's mark; a conversation in
  // progress is neither reset nor reloaded.
  if (section == section_) {
    sidebar_->select(section_);
    return;
  }
  section_ = section;
  sidebar_->select(section_);
  showDetail();
  switch (MainRules::sessionStep(section_, session_->conversationId().has_value())) {
    case MainRules::SessionStep::reset:
      session_->reset();
      break;
    // Both section_ and its id are dereferenced below, so sessionStep may answer load only for a
    // section that carries an id.
    case MainRules::SessionStep::load:
      // A later choice supersedes this load inside the session; only the newest fills the pane.
      session_->load(*section_->id);
      break;
    case MainRules::SessionStep::nothing:
      break;
  }
  updateTitle();
}

void MainWindow::followNewConversation() {
  // The first answer of a new conversation names it in the workspace: from then on the pane shows
  // that conversation, and the sidebar marks its row (once the list holds it) instead of "New
  // conversation". The session already holds it, so nothing is loaded again.
  const auto& id = session_->conversationId();
  // Acts only while the unnamed new conversation is chosen. Loading "a" from the sidebar has
  // already put "a" into section_, so the id change it causes stops here.
  if (!id || section_ != MainSection::conversation()) return;
  section_ = MainSection::conversation(*id);
  sidebar_->select(section_);
  updateTitle();
}

void MainWindow::handleCommand(const QVariant& object) {
  const MainRules::Command command = MainRules::command(object);
  switch (command.kind) {
    case MainRules::Command::Kind::none:
      return;
    case MainRules::Command::Kind::select:
      setSection(command.section);
      return;
    case MainRules::Command::Kind::newChat:
      setSection(command.section);
      // If the command's section is already chosen, setSection returns before its session step, so
      // this call is what clears the session.
      session_->reset();
      return;
    case MainRules::Command::Kind::refresh:
      model_.refreshAll();
      return;
  }
}

void MainWindow::showDetail() {
  const MainSection::Kind kind = section_ ? section_->kind : MainSection::Kind::overview;
  // The usage page lives only while shown. removeWidget does not delete it, deleteLater waits for
  // the event loop, and the pointer is cleared at once so that the next visit builds a new page.
  if (kind != MainSection::Kind::usage && usage_ != nullptr) {
    stack_->removeWidget(usage_);
    usage_->deleteLater();
    usage_ = nullptr;
  }
  switch (kind) {
    case MainSection::Kind::overview:
      stack_->setCurrentWidget(overview_);
      break;
    case MainSection::Kind::models:
      stack_->setCurrentWidget(models_);
      break;
    case MainSection::Kind::usage:
      if (usage_ == nullptr) {
        usage_ = new UsageView(model_, stack_);
        stack_->addWidget(usage_);
      }
      stack_->setCurrentWidget(usage_);
      break;
    case MainSection::Kind::conversation:
      stack_->setCurrentWidget(conversation_);
      break;
  }
}

void MainWindow::updateTitle() {
  const QString title = MainRules::pageTitle(section_, conversation_->title());
  // Set even when the text is unchanged, because window() may by now be another top-level widget;
  // only the signal depends on a real change.
  window()->setWindowTitle(title);
  if (title == title_) return;
  title_ = title;
  emit titleChanged(title_);
}

void MainWindow::rename(const RemoteConversation& conversation) {
  if (renaming_) renaming_->reject();
  auto* sheet = new RenameSheet(conversation, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  renaming_ = sheet;
  connect(sheet, &QDialog::accepted, this, [this, sheet] {
    // Read while the sheet still exists: it deletes itself on closing, and the background call
    // works on these copies.
    const QString title = sheet->trimmedTitle();
    const std::string id = sheet->conversation().id;
    if (title.isEmpty()) return;
    auto client = model_.client();
    QPointer<MainWindow> self(this);
    runInBackground(
        this,
        [client = std::move(client), id, title = title.toStdString()] {
          return client.renameConversation(id, title);
        },
        // The list shows the workspace's state either way, the old title after a failure.
        [self](PlatformResult<void>) {
          if (self) self->model_.refreshConversations();
        });
  });
  sheet->open();
}

void MainWindow::remove(const RemoteConversation& conversation) {
  auto client = model_.client();
  const std::string id = conversation.id;
  QPointer<MainWindow> self(this);
  runInBackground(
      this, [client = std::move(client), id] { return client.deleteConversation(id); },
      [self, id](PlatformResult<void>) {
        if (!self) return;
        // After the list came back, whatever the deletion's outcome, and with the selection as it
        // is by then.
        self->model_.refreshConversations([self, id] {
          // The window may have gone during the refresh, so self is tested again. If "a" was
          // deleted but "b" has been chosen meanwhile, the selection stays on "b".
          if (self && self->section_ == MainSection::conversation(id)) {
            self->setSection(MainSection::conversation());
          }
        });
      });
}

}  // namespace qvn::app
