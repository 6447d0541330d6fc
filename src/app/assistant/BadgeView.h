#pragma once

#include "app/assistant/BadgePlacement.h"
#include "app/assistant/BadgeRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QEnterEvent;

namespace qvn::app {

class Assistant;
class BadgeActions;
class GlassSurface;

// The badge's content: the pill, or the card while the assistant is expanded with something to
// list or undo, on the shared glass inside a 6-point margin. It rebuilds from the assistant's
// state whenever that changes, reports its laid-out size so the window fits it exactly, and opens
// the card when the pointer enters a badge with items. Its window names it for a screen reader,
// so the view says no name of its own.
class BadgeView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int outerInset = 6;
  static constexpr double cornerRadius = 14;

  // A view of this state acting through these actions; `refresh()` reads the state again.
  BadgeView(std::function<BadgeState()> read, std::shared_ptr<BadgeActions> actions,
            QWidget* parent = nullptr);
  // The running badge: the assistant's state and operations (the assistant may be null: an idle
  // pill that does nothing).
  explicit BadgeView(Assistant* assistant, QWidget* parent = nullptr);
  ~BadgeView() override;

  // Rebuilds when the state differs from the one shown.
  void refresh();

  // The pill or the card now shown.
  QWidget* shown() const { return shown_; }
  bool hovering() const { return hovering_; }
  // Everything, glass and outer margin included, at its ideal size.
  BadgePlacement::Size measure() const;

  // The keyboard's way in. On: the card opens when there are items, every control takes the focus
  // by Tab, and the first control of the list (else of the badge) takes it now; after a rebuild the
  // control of the same name keeps it. Off: no control takes the focus.
  void setKeyboard(bool on);
  bool keyboard() const { return keyboard_; }

 signals:
  // The laid-out size changed (glass and outer margin included).
  void measured(BadgePlacement::Size size);

 protected:
  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void rebuild(const BadgeState& state);
  void report();
  // Gives the shown controls the focus policy of the keyboard mode, and the focus to the control
  // named `focused` (else the first one) when the mode is on.
  void applyKeyboard(const QString& focused);

  std::function<BadgeState()> read_;
  std::shared_ptr<BadgeActions> actions_;
  GlassSurface* glass_ = nullptr;
  QWidget* shown_ = nullptr;
  std::optional<BadgeState> built_;
  std::optional<BadgePlacement::Size> reported_;
  bool hovering_ = false;
  bool keyboard_ = false;
};

}  // namespace qvn::app
