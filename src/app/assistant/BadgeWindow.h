#pragma once

#include "app/assistant/BadgePanel.h"

#include <QPointer>
#include <QWidget>

namespace qvn::app {

class Assistant;
class BadgeController;
class BadgeView;
class KeyboardVisit;

// The badge's window: a managed, frameless tool window above the others, on every workspace, out
// of the task bar and the pager, that never takes the keyboard (it refuses focus and is shown
// without activation). It is translucent where a compositor runs and cut to its rounded shape
// where none does. Made once, then only hidden.
class BadgeWindow : public QWidget, public BadgePanel {
  Q_OBJECT

 public:
  // The glass sits this far inside the window on every side, with these rounded corners.
  static constexpr double outerInset = 6;
  static constexpr double cornerRadius = 14;

  // Hosts the assistant's badge view.
  BadgeWindow(Assistant* assistant, BadgeController& controller);
  // Hosts the given view (the window takes it), whose measurements reach the controller.
  BadgeWindow(BadgeView* view, BadgeController& controller);
  ~BadgeWindow() override;

  // The hosted badge view.
  QWidget* content() const { return content_; }

  bool isShown() const override;
  ScreenRect frame() const override;
  void setFrame(const ScreenRect& frame) override;
  void orderFront() override;
  void orderOut() override;
  std::vector<ScreenSpace::Screen> screens() const override;
  std::optional<std::size_t> mainScreen() const override;
  bool pointerInside() const override { return pointerInside_; }
  void takeKeyboard() override;
  void releaseKeyboard() override;
  bool hasKeyboard() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* content_ = nullptr;
  BadgeController& controller_;
  bool hinted_ = false;
  bool pointerInside_ = false;
  KeyboardVisit* keyboard_ = nullptr;
};

}  // namespace qvn::app
