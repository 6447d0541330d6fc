#pragma once

#include "app/bar/BarPanel.h"

#include <QPointer>
#include <QWidget>

namespace qvn::app {

class BarController;

// The command bar's window: frameless, stay-on-top, left out of the task bar and the pager,
// sticky on every workspace, translucent where a compositor allows it. It takes the keyboard when
// shown and is only ever hidden, never closed.
class CommandBarPanel : public QWidget, public BarPanel {
  Q_OBJECT

 public:
  static constexpr int initialHeight = 140;

  explicit CommandBarPanel(BarController* controller);
  ~CommandBarPanel() override;

  // Hosts the bar's content; the panel owns it. Replaces nothing once set.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  bool isShown() const override;
  bool isKey() const override;
  ScreenRect frame() const override;
  void setFrame(const ScreenRect& frame) override;
  void present() override;
  void takeFocus() override;
  void orderOut() override;
  // Makes the window, lays it out and draws it once off screen, so the first showing finds its
  // styles, fonts, icons and the card's shadow ready.
  void prepare() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<BarController> controller_;
  QWidget* content_ = nullptr;
  bool wasActive_ = false;
};

}  // namespace qvn::app
