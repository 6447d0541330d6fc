#pragma once

#include "app/look/Symbol.h"
#include "app/main/MainRules.h"
#include "qvnkit/core/RemoteConversation.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QListView;
class QMenu;
class QToolButton;

namespace qvn::app {

class AppModel;
class WorkspaceFooter;

// One row of the sidebar, keyed by a text that names what it stands for ("overview",
// "conversation:<id>", ...), so a selection survives a rebuild of the list.
struct SidebarRow {
  enum class Kind { page, header, newConversation, conversation, footer };

  Kind kind = Kind::page;
  QString key;
  QString title;
  QString meta;                  // conversation rows: the client, turns and last model
  std::optional<Symbol> symbol;  // page rows and the new-conversation row
  std::optional<MainSection> section;
  std::optional<RemoteConversation> conversation;

  bool operator==(const SidebarRow&) const = default;
};

// The rows the sidebar lists for the sign-in state and the workspace's conversations.
std::vector<SidebarRow> sidebarRows(bool signedIn, const std::vector<RemoteConversation>& list);

// The sidebar's rows for one list view.
class SidebarModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { KindRole = Qt::UserRole + 1, KeyRole, MetaRole, SymbolRole };

  using QAbstractListModel::QAbstractListModel;

  void setRows(std::vector<SidebarRow> rows);
  const std::vector<SidebarRow>& rows() const { return rows_; }
  // The row standing for the section, if listed.
  std::optional<int> rowOf(const MainSection& section) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<SidebarRow> rows_;
};

// Paints the rows: symbol and text for pages, title over a meta line for conversations, the
// section's explanation in small type.
class SidebarDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The main window's left column: the three pages, the workspace's conversations with their
// refresh button and context menus, and the workspace footer at the bottom.
class MainSidebar : public QWidget {
  Q_OBJECT
 public:
  MainSidebar(AppModel& model, std::function<QWidget*(QWidget*)> mark, QWidget* parent = nullptr);

  // Highlights the section's row without announcing a choice; nothing for none or an unlisted one.
  void select(const std::optional<MainSection>& section);

  QListView* list() const { return list_; }
  SidebarModel* rows() const { return rows_; }
  // The refresh button of the conversations' header; none while signed out.
  QToolButton* refreshButton() const { return refresh_; }
  WorkspaceFooter* footer() const { return footer_; }
  // The context menu of a conversation row.
  QMenu* menuFor(const RemoteConversation& conversation, QWidget* parent);
  // Asks the person whether the conversation is to go; deleteRequested follows a yes.
  void askToDelete(const RemoteConversation& conversation);

 signals:
  // The person chose a row.
  void chosen(const std::optional<MainSection>& section);
  void renameRequested(const RemoteConversation& conversation);
  void deleteRequested(const RemoteConversation& conversation);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void rebuild();
  void placeHeader();
  const RemoteConversation* conversationAt(const QModelIndex& index) const;
  // Opens the conversation's menu at `at` in the list's viewport; nothing on another row.
  void openMenu(const QModelIndex& index, QPoint at);

  AppModel& model_;
  QListView* list_ = nullptr;
  SidebarModel* rows_ = nullptr;
  QToolButton* refresh_ = nullptr;
  WorkspaceFooter* footer_ = nullptr;
  std::optional<MainSection> selected_;
  bool syncing_ = false;
};

}  // namespace qvn::app
