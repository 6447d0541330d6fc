#pragma once

#include <QMenu>

class QStyleOptionMenuItem;

namespace qvn::app {

// A menu whose destructive actions (a deletion that cannot be undone) read in the danger colour,
// also while highlighted, so the person sees what the action does before choosing it.
class Menu : public QMenu {
  Q_OBJECT
 public:
  using QMenu::QMenu;

  // Marks the action as destructive (property "qvnDestructive").
  static void setDestructive(QAction* action);
  static bool isDestructive(const QAction* action);

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}  // namespace qvn::app
