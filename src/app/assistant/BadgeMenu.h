#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace qvn::app {

// A short list of commands in a floating window of its own. Unlike a popup menu it grabs neither
// the keyboard nor the pointer and is never activated, so the application in front keeps its
// active window and its focused field (for the window manager and for assistive technology)
// while the person picks an item. A press anywhere outside it, or picking an item, closes it.
//
// While the keyboard is in the badge (its owner then holds the focus), Space, Return, Enter or
// Down on the owner opens the same items as a keyboard menu instead: a popup of the badge's own
// active window, walked with the arrows, picked with Return, closed with Escape, which leaves the
// focus on the owner.
class BadgeMenu : public QWidget {
  Q_OBJECT

 public:
  // `owner` keeps the menu (it goes with it); presses on the owner do not close the menu, so the
  // owner can toggle it.
  explicit BadgeMenu(QWidget* owner);
  ~BadgeMenu() override;

  // Titles show as given: an `&` stays an ampersand.
  void addItem(const QString& title, std::function<void()> action);
  void addSeparator();

  // Titles of the items in order; a separator reads as an empty string.
  QStringList titles() const;
  QPushButton* item(int index) const;

  // Shows the menu with its top-right corner at the owner's bottom-right corner, kept on the
  // owner's screen; hides it when it is showing.
  void toggle();
  void popup();
  // Opens the keyboard menu with its first item current; it goes when it closes.
  void popupForKeyboard();
  // The keyboard menu while it is open, else null.
  QMenu* keyboardMenu() const { return keyboardMenu_; }

 signals:
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchPointer();

  QPointer<QWidget> owner_;
  QVBoxLayout* column_ = nullptr;
  std::vector<QPushButton*> items_;  // null for separators
  QTimer watch_;
  bool hinted_ = false;
  QPointer<QMenu> keyboardMenu_;
};

}  // namespace qvn::app
