// Every control of every window as a screen reader meets it: each has a name, and a control that
// shows words is called by them.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QRegularExpression>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/assistant/BadgeController.h"
#include "app/assistant/BadgeWindow.h"
#include "app/bar/CommandBarPanel.h"
#include "app/island/IslandWindow.h"
#include "app/start/EveryWindow.h"

namespace qvn::app {
namespace {

// What a screen reader says a widget is called.
QString accessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Name) : QString();
}

// Widgets a person operates: each needs a name of its own to be told apart.
bool isControl(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (!face) return false;
  switch (face->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
      return true;
    default:
      return false;
  }
}

// A button's title as a person reads it: without the shortcut marks.
QString shownTitle(QString title) {
  title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  title.remove(QLatin1Char('&'));
  title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return title.trimmed();
}

std::string describe(QWidget* widget) {
  std::string path;
  for (QWidget* at = widget; at; at = at->parentWidget()) {
    const QString name = at->objectName();
    path = std::string(at->metaObject()->className()) +
           (name.isEmpty() ? "" : "#" + name.toStdString()) + (path.empty() ? "" : " > " + path);
  }
  return path;
}

// What a screen reader says labels the widget: the labels it is tied to, in order.
QString accessibleLabel(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  QStringList labels;
  if (face) {
    for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
      labels.append(label->text(QAccessible::Name));
    }
  }
  return labels.join(QLatin1Char(' '));
}

// A symbol's name as the look knows it ("hand.thumbsup"): words of ours, never for a person.
bool looksLikeSymbolName(const QString& text) {
  static const QRegularExpression symbol(QStringLiteral("^[a-z]+(\\.[a-z]+)+$"));
  return symbol.match(text.trimmed()).hasMatch();
}

class AccessibleNameTest : public test::EveryWindowFixture {
 protected:
  // Each window in each of its states, shown while `look` reads it.
  void forEachShownWindow(const std::function<void(QWidget& window)>& look) {
    forEachWindow([&](QWidget& window, const std::string& name) {
      SCOPED_TRACE(name);
      window.show();
      drainEvents();
      look(window);
      window.hide();
      drainEvents();
    });
  }
};

TEST_F(AccessibleNameTest, EveryWindowIsSaidToBeAWindowOrADialog) {
  startSignedIn();
  forEachShownWindow([&](QWidget& window) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->role() == QAccessible::Window || face->role() == QAccessible::Dialog)
        << "role " << face->role() << ": " << describe(&window);
  });
}

TEST_F(AccessibleNameTest, EveryDropDownIsLabelledByMoreThanItsValue) {
  startSignedIn();
  forEachShownWindow([&](QWidget& window) {
    for (auto* box : window.findChildren<QComboBox*>()) {
      if (!box->isVisibleTo(&window)) continue;
      // Qt on this desktop names a drop-down by its value; its label says what it sets.
      const QString label = accessibleLabel(box);
      EXPECT_FALSE(label.trimmed().isEmpty() || label == box->currentText())
          << "labelled \"" << label.toStdString() << "\", shows \""
          << box->currentText().toStdString() << "\": " << describe(box);
    }
  });
}

TEST_F(AccessibleNameTest, EveryTableCellIsSaidInWords) {
  startSignedIn();
  int cells = 0;
  forEachShownWindow([&](QWidget& window) {
    for (auto* view : window.findChildren<QTableView*>()) {
      if (!view->isVisibleTo(&window) || view->model() == nullptr) continue;
      QAccessibleTableInterface* table =
          QAccessible::queryAccessibleInterface(view)->tableInterface();
      ASSERT_NE(table, nullptr) << describe(view);
      for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
          QAccessibleInterface* cell = table->cellAt(row, column);
          if (cell == nullptr) continue;
          ++cells;
          const QString said = cell->text(QAccessible::Name);
          EXPECT_FALSE(looksLikeSymbolName(said))
              << "cell " << row << "," << column << " is called \"" << said.toStdString()
              << "\": " << describe(view);
        }
      }
    }
  });
  EXPECT_GT(cells, 0) << "the walk met no table cell";
}

TEST_F(AccessibleNameTest, EveryControlOfEveryWindowIsNamedAsAPersonSeesIt) {
  startSignedIn();
  int controls = 0;
  forEachWindow([&](QWidget& window, const std::string& name) {
    SCOPED_TRACE(name);
    window.show();
    drainEvents();
    // What the window shows in this state; the states worth a look each come as a visit.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(&window) || !isControl(widget)) continue;
      ++controls;
      const QString said = accessibleName(widget);
      EXPECT_FALSE(said.trimmed().isEmpty()) << "no name: " << describe(widget);
      const auto* button = qobject_cast<QAbstractButton*>(widget);
      if (button && !shownTitle(button->text()).isEmpty()) {
        EXPECT_TRUE(said.contains(shownTitle(button->text()), Qt::CaseInsensitive))
            << "called \"" << said.toStdString() << "\", shows \"" << button->text().toStdString()
            << "\": " << describe(widget);
      }
    }
    window.hide();
    drainEvents();
  });
  EXPECT_GT(controls, 0) << "the walk met no control";
}

// A list whose rows each carry the same controls ("Fix", "Dismiss") names each control after its
// row, so a screen reader tells them apart.
TEST_F(AccessibleNameTest, ControlsOfTheBadgesRowsAreToldApart) {
  startSignedIn();
  bool walked = false;
  forEachWindow([&](QWidget& window, const std::string& name) {
    if (name != "badge") return;
    walked = true;
    window.show();
    drainEvents();
    std::map<QString, std::vector<std::string>> named;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(&window) || !isControl(widget)) continue;
      named[accessibleName(widget)].push_back(describe(widget));
    }
    for (const auto& [said, widgets] : named) {
      EXPECT_EQ(widgets.size(), 1U) << "\"" << said.toStdString() << "\" names " << widgets.size()
                                    << " controls, the first " << widgets.front();
    }
    window.hide();
    drainEvents();
  });
  EXPECT_TRUE(walked);
}

// Everything a screen reader finds inside `face`, at every depth, with the names it says.
void collectNames(QAccessibleInterface* face, std::vector<QString>& names, int depth = 0) {
  if (face == nullptr || depth > 40) return;
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    if (child == nullptr) continue;
    names.push_back(child->text(QAccessible::Name));
    collectNames(child, names, depth + 1);
  }
}

// The floating windows as the application shows them, their views inside: the window says its
// name, and nothing inside says it again (a screen reader would read it twice on entering).
TEST_F(AccessibleNameTest, EachFloatingWindowIsNamedOnce) {
  startSignedIn();
  WindowRole::install();
  const auto check = [](QWidget& window, const QString& expected) {
    SCOPED_TRACE(expected.toStdString());
    window.show();
    drainEvents();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Window);
    EXPECT_EQ(face->text(QAccessible::Name), expected);
    std::vector<QString> inside;
    collectNames(face, inside);
    EXPECT_FALSE(inside.empty());
    EXPECT_EQ(std::count(inside.begin(), inside.end(), expected), 0)
        << "the name is said again inside the window";
    window.hide();
    drainEvents();
  };

  CommandBarPanel bar(bar_.get());
  bar.setContent(new BarView(*bar_, BarViewOptions{}));
  check(bar, QStringLiteral("Quorvane command bar"));

  IslandWindow island(*controller_);
  check(island, QStringLiteral("Quorvane island"));

  BadgeState state;
  state.status = Assistant::Status::issues();
  state.expanded = true;
  state.findings = {WritingFinding("rule", WritingFinding::Kind::spelling, 0, 3, "teh", "the", {},
                                   "Possible typo")};
  BadgeController badges(nullptr, [] { return nullptr; });
  BadgeWindow badge(
      new BadgeView([state] { return state; }, std::make_shared<test::RecordingActions>()), badges);
  check(badge, QStringLiteral("Writing assistant"));
}

}  // namespace
}  // namespace qvn::app
