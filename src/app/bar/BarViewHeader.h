#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace qvn::app {

class BarController;

// The bar's top row: the product mark, the context chip (or the application the bar was opened
// over), the routing preference menu, and the history, pin, new-chat and close buttons.
class BarViewHeader : public QWidget {
  Q_OBJECT

 public:
  BarViewHeader(BarController& bar, const std::function<QWidget*(QWidget*)>& mark,
                QWidget* parent = nullptr);

  // Rebuilds what changed since the last call.
  void refresh();

  QWidget* contextChip() const { return chip_; }
  QToolButton* preferButton() const { return prefer_; }
  QToolButton* historyButton() const { return history_; }
  QToolButton* pinButton() const { return pin_; }
  QToolButton* newChatButton() const { return newChat_; }
  QToolButton* closeButton() const { return close_; }

 private:
  void rebuildContext();
  void rebuildPrefer();

  BarController& bar_;
  QHBoxLayout* contextSlot_ = nullptr;
  QWidget* chip_ = nullptr;
  QToolButton* prefer_ = nullptr;
  QMenu* preferMenu_ = nullptr;
  QToolButton* history_ = nullptr;
  QToolButton* pin_ = nullptr;
  QToolButton* newChat_ = nullptr;
  QToolButton* close_ = nullptr;
};

}  // namespace qvn::app
