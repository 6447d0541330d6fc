#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include "app/island/IslandController.h"

namespace qvn::app {

class IslandView;
class KeyboardVisit;

// The island's window: frameless, kept above other windows, on every workspace, out of the task
// bar and the pager. It never takes the keyboard and is shown without activating, so a click on
// it leaves the application in front where it was; only the island key lets the keyboard in.
// Without a compositor it is cut to the island's shape. It tells the controller where the pointer
// is while the pointer is over it, from the window system's own enter, motion and leave events:
// nothing asks the X server where the pointer is.
class IslandWindow : public QWidget, public IslandPanel {
  Q_OBJECT

 public:
  explicit IslandWindow(IslandController& island);
  ~IslandWindow() override;

  IslandView* view() const { return view_; }

  bool isShown() const override;
  ScreenRect frame() const override;
  void setFrame(const ScreenRect& frame) override;
  void orderFront() override;
  void orderOut() override;
  void takeKeyboard() override;
  void releaseKeyboard() override;
  bool hasKeyboard() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void reshape();

  IslandController& island_;
  IslandView* view_ = nullptr;
  // Around the island's frame, for its shadow, as of the last placement.
  QMargins room_;
  bool hinted_ = false;
  bool watching_ = false;
  KeyboardVisit* keyboard_ = nullptr;
};

}  // namespace qvn::app
