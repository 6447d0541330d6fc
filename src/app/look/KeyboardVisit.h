#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace qvn::app {

// One visit of the keyboard to a floating window that otherwise refuses it (see
// FloatingWindow::neverTakeFocus): while the visit lasts the window takes the focus; before and
// after it the window refuses it again, so the person's typing is never taken. Escape in the window
// asks to end the visit (`escape`, which hands the keyboard back); another window taking the focus
// ends it without activating anything and then tells `left`, on a later turn.
class KeyboardVisit : public QObject {
  Q_OBJECT

 public:
  KeyboardVisit(QWidget& window, std::function<void()> escape, std::function<void()> left);
  ~KeyboardVisit() override;

  // The window accepts the focus, comes to the front and is activated.
  void begin();
  // The window refuses the focus again, activating nothing.
  void end();
  bool active() const { return active_; }

  // The buttons inside `root` (and `root` itself when it is one) as the visit's stops: Tab stops
  // while `on`, never focused otherwise. With `on` the focus goes to the button named `keep` (its
  // accessible name, else its text), else to the first one inside `preferred`, else to the first
  // one (`root` last of all); with `off` a focus left inside `root` is cleared.
  static void offerButtons(QWidget& root, bool on, const QString& keep = QString(),
                           const QWidget* preferred = nullptr);
  // The name offerButtons keeps the focus by: that of the button inside `root` holding the focus
  // now, else empty.
  static QString focusedButton(const QWidget& root);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  std::function<void()> escape_;
  std::function<void()> left_;
  bool active_ = false;
};

}  // namespace qvn::app
