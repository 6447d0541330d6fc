#include "app/look/Menu.h"

#include "app/look/Colors.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace qvn::app {
namespace {

constexpr const char* destructiveProperty = "qvnDestructive";

}  // namespace

void Menu::setDestructive(QAction* action) {
  action->setProperty(destructiveProperty, true);
}

bool Menu::isDestructive(const QAction* action) {
  return action != nullptr && action->property(destructiveProperty).toBool();
}

void Menu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  if (!isDestructive(action) || !action->isEnabled()) return;
  const QColor danger = Colors::brandDanger(option->palette);
  // Styles draw an item's text from one of these roles; a highlighted item turns the danger
  // colour into its background.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
      option->palette.setColor(group, role, danger);
    }
    option->palette.setColor(group, QPalette::Highlight, danger);
    option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
  }
}

}  // namespace qvn::app
