/*
 * Turns the sign-in state and the workspace's conversations into a flat list of keyed rows, shows
 * them in a list view with its own painting, and reports what the person picks, renames or deletes
 * as signals. A change in the app model leads to a rebuild, which derives the rows anew, resets
 * the list only when they differ, puts the header's widget back and highlights the remembered
 * section again. Choices travel the other way, from the view's current row to a signal. Both
 * directions move the same current row, so a flag marks the changes made by code and keeps them
 * from being announced as choices.
 */
#include "app/main/MainSidebar.h"

#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/Menu.h"
#include "app/look/PlainToolTip.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"
#include "app/look/WidgetKit.h"
#include "app/main/WorkspaceFooter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qvn::app {
namespace {

using namespace WidgetKit;

const QString footerText =
    QStringLiteral("The workspace keeps every conversation you hold here or in another client.");

// Used both when painting and when measuring the footer: the two have to agree, or the text would
// wrap at another width than its height was computed for.
constexpr int rowInset = 8;

// The identity of a section in the list. The prefix keeps a conversation whose id happens to be
// "usage" apart from the usage page: its key is "conversation:usage". A conversation without an id
// shares the single key "new".
QString sectionKey(const MainSection& section) {
  switch (section.kind) {
    case MainSection::Kind::overview:
      return QStringLiteral("overview");
    case MainSection::Kind::models:
      return QStringLiteral("models");
    case MainSection::Kind::usage:
      return QStringLiteral("usage");
    case MainSection::Kind::conversation:
      return section.id ? QStringLiteral("conversation:") + QString::fromStdString(*section.id)
                        : QStringLiteral("new");
  }
  return {};
}

// Lays the text out line by line without painting it, adds up the line heights and rounds up, so
// that a fraction of a pixel doesn't cut the last line.
int wrappedHeight(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line has its text and height only once its width is set. The lower bound of 20 keeps a
    // very narrow, or even negative, width from reaching the layout.
    line.setLineWidth(std::max(width, 20));
    height += line.height();
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(height));
}

}  // namespace

// The order here is the order on screen: the pages take rows 0 to 2, the header row 3, the new
// conversation row 4, and conversations follow from row 5 in the order given. Only rows with a
// section can be chosen; the header and the footer leave it empty.
std::vector<SidebarRow> sidebarRows(bool signedIn, const std::vector<RemoteConversation>& list) {
  std::vector<SidebarRow> rows;
  const auto page = [&rows](MainSection section, const char* title, Symbol symbol) {
    SidebarRow row;
    row.kind = SidebarRow::Kind::page;
    row.key = sectionKey(section);
    row.title = QString::fromLatin1(title);
    row.symbol = symbol;
    row.section = section;
    rows.push_back(row);
  };
  page(MainSection::overview(), "Overview", "square.grid.2x2");
  page(MainSection::models(), "Models", "cpu");
  page(MainSection::usage(), "Usage", "chart.bar");

  SidebarRow header;
  header.kind = SidebarRow::Kind::header;
  header.key = QStringLiteral("header");
  header.title = QStringLiteral("Conversations");
  rows.push_back(header);

  SidebarRow fresh;
  fresh.kind = SidebarRow::Kind::newConversation;
  fresh.section = MainSection::conversation();
  fresh.key = sectionKey(*fresh.section);
  fresh.title = QStringLiteral("New conversation");
  fresh.symbol = Symbol("plus.bubble");
  rows.push_back(fresh);

  for (const RemoteConversation& conversation : list) {
    SidebarRow row;
    row.kind = SidebarRow::Kind::conversation;
    row.section = MainSection::conversation(conversation.id);
    row.key = sectionKey(*row.section);
    row.title = MainRules::conversationTitle(conversation);
    row.meta = MainRules::conversationMeta(conversation);
    // The row carries its own copy, which the context menu and the keys later act on.
    row.conversation = conversation;
    rows.push_back(row);
  }
  // The explanation fills the empty list of a signed-in person. Signed out, an empty list simply
  // ends after the new-conversation row.
  if (signedIn && list.empty()) {
    SidebarRow footer;
    footer.kind = SidebarRow::Kind::footer;
    footer.key = QStringLiteral("footer");
    footer.title = footerText;
    rows.push_back(footer);
  }
  return rows;
}

// ---- model ----

void SidebarModel::setRows(std::vector<SidebarRow> rows) {
  // A full reset makes attached views drop their current row, selection and index widgets, so the
  // caller has to restore the highlight and the header afterwards.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Compares by key, not by position, so the answer holds after rows have moved. Rows without a
// section are passed over, which keeps the header's and footer's keys from standing for anything
// selectable.
std::optional<int> SidebarModel::rowOf(const MainSection& section) const {
  const QString key = sectionKey(section);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].section && rows_[i].key == key) return static_cast<int>(i);
  }
  return std::nullopt;
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const SidebarRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.title;
    case Qt::ToolTipRole:
      // A title is outside text (often the model's own words), and the view shows this role
      // through the tooltip, which reads markup.
      return row.kind == SidebarRow::Kind::conversation ? QVariant(plainToolTip(row.title))
                                                        : QVariant();
    case KindRole:
      // Handed out as a plain integer; the delegate casts it back to the enum to choose how to
      // paint and measure the row.
      return static_cast<int>(row.kind);
    case KeyRole:
      return row.key;
    case MetaRole:
      return row.meta;
    case SymbolRole:
      return row.symbol ? QVariant(row.symbol->text()) : QVariant();
    default:
      return {};
  }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const SidebarRow& row = rows_[static_cast<std::size_t>(index.row())];
  // The header and the footer stay enabled but can't be selected. They may still become the
  // current row, which is why the handler of currentChanged checks for a section itself.
  if (!row.section) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- delegate ----

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const auto kind = static_cast<SidebarRow::Kind>(index.data(SidebarModel::KindRole).toInt());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // Takes 4 pixels off each side and 1 off top and bottom, which leaves a gap between the
  // highlights of neighbouring rows. Those 4 + 4 are the 8 that sizeHint subtracts from the
  // footer's width.
  const QRect area = option.rect.adjusted(4, 1, -4, -1);
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  // The list holds the keyboard's focus: the row the arrows are on is ringed.
  const auto ring = [&] {
    if (!(option.state & QStyle::State_HasFocus)) return;
    QPainterPath path;
    // The pen is 2 wide and centred on the path, so an inset of 1 keeps the ring inside the row's
    // area.
    path.addRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), 6, 6);
    painter->strokePath(path, QPen(palette.color(QPalette::Active, QPalette::Highlight), 2));
  };
  if (kind == SidebarRow::Kind::header) {
    // The header's own widget draws its title and button.
    ring();
    painter->restore();
    return;
  }
  // Selection wins over hovering, so the two tints don't add up. The footer gets no hover tint,
  // since it can't be chosen.
  if (selected) {
    QPainterPath path;
    path.addRoundedRect(QRectF(area), 6, 6);
    painter->fillPath(path, Colors::withOpacity(Colors::clay(palette), 0.22));
  } else if (option.state & QStyle::State_MouseOver && kind != SidebarRow::Kind::footer) {
    QPainterPath path;
    path.addRoundedRect(QRectF(area), 6, 6);
    painter->fillPath(path, Colors::withOpacity(palette.color(QPalette::Text), 0.06));
  }
  ring();
  const QColor text = palette.color(QPalette::Text);
  const QColor muted = Colors::secondaryText(palette);
  const QRect inner = area.adjusted(rowInset, 0, -rowInset, 0);
  const QString title = index.data(Qt::DisplayRole).toString();

  if (kind == SidebarRow::Kind::footer) {
    painter->setFont(Typography::caption2());
    painter->setPen(muted);
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
  } else if (kind == SidebarRow::Kind::conversation) {
    const QFont body = Typography::body();
    const QFont small = Typography::caption2();
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics smallMetrics(small);
    // With a body height of 17 and a caption height of 13, sizeHint gives 17 + 13 + 12 = 42. The
    // area starts at 1, the title at 5, the meta line at 5 + 17 + 2 = 24 and ends at 37, leaving 5
    // below. Changing an offset here means changing the 12 there.
    const int top = inner.top() + 4;
    painter->setFont(body);
    painter->setPen(text);
    painter->drawText(QRect(inner.left(), top, inner.width(), bodyMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      bodyMetrics.elidedText(title, Qt::ElideRight, inner.width()));
    painter->setFont(small);
    painter->setPen(muted);
    const QString meta = index.data(SidebarModel::MetaRole).toString();
    painter->drawText(
        QRect(inner.left(), top + bodyMetrics.height() + 2, inner.width(), smallMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        smallMetrics.elidedText(meta, Qt::ElideRight, inner.width()));
  } else {
    const int side = 16;
    // The symbol crosses the model as text and is looked up again by name. Without a match no icon
    // is drawn, and the title keeps its place, 24 pixels in.
    const auto symbol =
        Symbol::named(index.data(SidebarModel::SymbolRole).toString().toStdString());
    if (symbol) {
      Symbols::icon(*symbol, Colors::clay(palette))
          .paint(painter, QRect(inner.left(), inner.center().y() - side / 2, side, side));
    }
    painter->setFont(Typography::body());
    painter->setPen(text);
    painter->drawText(inner.adjusted(side + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
  }
  painter->restore();
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const auto kind = static_cast<SidebarRow::Kind>(index.data(SidebarModel::KindRole).toInt());
  // An option without a rectangle yet is measured as if the row were 240 wide.
  const int width = option.rect.width() > 0 ? option.rect.width() : 240;
  switch (kind) {
    case SidebarRow::Kind::conversation:
      return {width, QFontMetrics(Typography::body()).height() +
                         QFontMetrics(Typography::caption2()).height() + 12};
    case SidebarRow::Kind::header:
      return {width, 34};
    case SidebarRow::Kind::footer:
      // Wraps at the width paint leaves for the text: for a row of 240 that is 240 - 8 - 16 = 216.
      // The 8 added to the height covers the inset above and the room below.
      return {width, wrappedHeight(index.data(Qt::DisplayRole).toString(), Typography::caption2(),
                                   width - 8 - 2 * rowInset) +
                         8};
    default:
      return {width, std::max(28, QFontMetrics(Typography::body()).height() + 10)};
  }
}

// ---- sidebar ----

MainSidebar::MainSidebar(AppModel& model, std::function<QWidget*(QWidget*)> mark, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  rows_ = new SidebarModel(this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("sidebarList"));
  list_->setAccessibleName(QStringLiteral("Sidebar"));
  list_->setModel(rows_);
  // A view doesn't take ownership of its delegate, so the list is made its parent.
  list_->setItemDelegate(new SidebarDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFrameShape(QFrame::NoFrame);
  // Conversation rows hold two lines and the footer wraps, so the view has to measure each row
  // instead of reusing one size.
  list_->setUniformItemSizes(false);
  list_->setMouseTracking(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setResizeMode(QListView::Adjust);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->viewport()->setAutoFillBackground(false);
  column->addWidget(list_, 1);

  footer_ = new WorkspaceFooter(model_, std::move(mark), this);
  column->addWidget(footer_);

  // Has to come after setModel, which gives the view the selection model connected to here.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // While the flag is up, the current row is being moved by select or rebuild, not by
            // the person.
            if (syncing_ || !current.isValid()) return;
            const auto& row = rows_->rows()[static_cast<std::size_t>(current.row())];
            // Passing over the header or the footer leaves the last choice in place, and coming
            // back to the row already chosen announces nothing.
            if (!row.section || row.section == selected_) return;
            selected_ = row.section;
            // A row reached by arrow keeps the focus in the list, so the rows below it stay
            // reachable; the page it opens (a new conversation's composer) would take it.
            const bool byKey = list_->hasFocus() && QGuiApplication::mouseButtons() == Qt::NoButton;
            // The choice is stored before the signal goes out, so a receiver that causes a rebuild
            // gets the new row highlighted, not the old one.
            emit chosen(selected_);
            if (byKey && !list_->hasFocus()) list_->setFocus(Qt::OtherFocusReason);
          });
  connect(list_, &QListView::customContextMenuRequested, this,
          [this](const QPoint& at) { openMenu(list_->indexAt(at), at); });
  // Watches the list itself, which holds the keyboard focus, so the keys are seen before the list
  // handles them.
  list_->installEventFilter(this);
  connect(&model_, &AppModel::conversationsChanged, this, &MainSidebar::rebuild);
  connect(&model_, &AppModel::authChanged, this, &MainSidebar::rebuild);
  // Nothing is selected yet: this first run fills the list without a highlight.
  rebuild();
}

// The caller shows the menu and sees to its end; until then it belongs to the given parent. Delete
// here emits the signal at once, without the question the Delete key asks.
QMenu* MainSidebar::menuFor(const RemoteConversation& conversation, QWidget* parent) {
  auto* menu = new Menu(parent);
  // Each action keeps the copy of the conversation taken now.
  menu->addAction(QStringLiteral("Rename\u2026"), this,
                  [this, conversation] { emit renameRequested(conversation); });
  QAction* remove = menu->addAction(QStringLiteral("Delete"), this,
                                    [this, conversation] { emit deleteRequested(conversation); });
  Menu::setDestructive(remove);
  return menu;
}

// The pointer leads into the model's rows and is good only until the next setRows. Whatever
// outlives the call, such as a menu or a dialog, needs a copy.
const RemoteConversation* MainSidebar::conversationAt(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  const auto& row = rows_->rows()[static_cast<std::size_t>(index.row())];
  return row.conversation ? &*row.conversation : nullptr;
}

void MainSidebar::openMenu(const QModelIndex& index, QPoint at) {
  const RemoteConversation* conversation = conversationAt(index);
  if (conversation == nullptr) return;
  QMenu* menu = menuFor(*conversation, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The position is in the viewport's coordinates, both from the context-menu signal and from
  // visualRect. popup returns at once, so the menu deletes itself on closing.
  menu->popup(list_->viewport()->mapToGlobal(at));
}

bool MainSidebar::eventFilter(QObject* watched, QEvent* event) {
  // Returning true below swallows the key. Returning false lets the list go on with it, so arrows
  // and the other keys work as usual.
  if (watched != list_ || event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  // The keys of file managers and mail clients act on the conversation the arrows are on.
  const auto* key = static_cast<QKeyEvent*>(event);
  const QModelIndex current = list_->currentIndex();
  const RemoteConversation* conversation = conversationAt(current);
  if (conversation == nullptr) return false;
  // Keys on the number pad carry an extra modifier. Without removing it, the pad's Delete would
  // fail the comparison with no modifier; Shift, Control and the like still count.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
    // Beside the row, where the Menu key opens it too.
    openMenu(current, list_->visualRect(current).center());
    return true;
  }
  if (key->key() == Qt::Key_F2 && modifiers == Qt::NoModifier) {
    emit renameRequested(*conversation);
    return true;
  }
  if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
    askToDelete(*conversation);
    return true;
  }
  return false;
}

void MainSidebar::askToDelete(const RemoteConversation& conversation) {
  // A key is pressed by mistake more easily than a menu item is chosen: the key asks first.
  const QModelIndex current = list_->currentIndex();
  const QString title = current.isValid() ? current.data(Qt::DisplayRole).toString() : QString();
  auto* question = new QMessageBox(window());
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setWindowModality(Qt::WindowModal);
  question->setIcon(QMessageBox::Warning);
  question->setWindowTitle(QStringLiteral("Delete conversation"));
  // The title is outside text: as plain text, any markup in it is shown literally.
  question->setTextFormat(Qt::PlainText);
  question->setText(QStringLiteral("Delete \u201C") + title + QStringLiteral("\u201D?"));
  question->setInformativeText(
      QStringLiteral("The conversation is deleted from the workspace, for every client."));
  QPushButton* remove = question->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
  QPushButton* cancel = question->addButton(QMessageBox::Cancel);
  // Cancel answers both Enter and Escape, so a second key pressed by mistake deletes nothing.
  question->setDefaultButton(cancel);
  question->setEscapeButton(cancel);
  // Holds a copy, because the dialog doesn't block: the rows may be rebuilt while the question is
  // open.
  connect(remove, &QPushButton::clicked, this,
          [this, conversation] { emit deleteRequested(conversation); });
  question->open();
}

void MainSidebar::select(const std::optional<MainSection>& section) {
  // Remembered even when no row stands for it. A conversation not listed yet shows no highlight
  // now and gets one from the rebuild that lists it.
  selected_ = section;
  syncing_ = true;
  const std::optional<int> row = section ? rows_->rowOf(*section) : std::nullopt;
  if (row) {
    list_->selectionModel()->setCurrentIndex(rows_->index(*row),
                                             QItemSelectionModel::ClearAndSelect);
  } else {
    list_->selectionModel()->clearSelection();
    // Clearing the selection leaves the current row where it was, so that is unset too; otherwise
    // the keys would go on acting on the old conversation.
    list_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
  }
  // A plain flag, not a counter: a caller that has raised it must not rely on it after select
  // returns. For that reason rebuild lowers it first and calls select last.
  syncing_ = false;
}

void MainSidebar::rebuild() {
  const bool signedIn = model_.auth().has_value();
  auto next = sidebarRows(signedIn, model_.conversations());
  syncing_ = true;
  // Rows are compared field by field, so a new title or turn count counts as a change. Equal rows
  // skip the reset, and the list keeps its state.
  const bool changed = next != rows_->rows();
  if (changed) {
    refresh_ = nullptr;  // the list's reset takes the header's widget with it
    rows_->setRows(std::move(next));
  }
  // Signing in with conversations already listed leaves the rows equal, yet the refresh button is
  // missing. Comparing the button's presence with the sign-in state catches that case and the
  // reverse one.
  if (changed || (refresh_ != nullptr) != signedIn) placeHeader();
  syncing_ = false;
  // The same section is highlighted again by its key; no choice is announced.
  select(selected_);
}

void MainSidebar::placeHeader() {
  const auto& rows = rows_->rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind != SidebarRow::Kind::header) continue;
    auto* header = new QWidget;
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(12, 8, 8, 2);
    QLabel* title = label(rows[i].title, semibold(caption()), header);
    setTextColor(title, secondary(this));
    line->addWidget(title);
    line->addStretch(1);
    // Cleared first, so that signed out the member stays null and doesn't point at the button of
    // the header about to be replaced.
    refresh_ = nullptr;
    if (model_.auth()) {
      refresh_ = iconButton(Symbol("arrow.clockwise"), QStringLiteral("Refresh conversations"),
                            QStringLiteral("Refresh conversations"), header);
      connect(refresh_, &QToolButton::clicked, this, [this] { model_.refreshConversations(); });
      line->addWidget(refresh_);
    }
    // The view takes ownership of the widget, which was created without a parent, and deletes the
    // one it showed on this row before.
    list_->setIndexWidget(rows_->index(static_cast<int>(i)), header);
    return;
  }
}

}  // namespace qvn::app
