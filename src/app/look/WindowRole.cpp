#include "app/look/WindowRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>
#include <QMetaObject>
#include <QWidget>

namespace qvn::app::WindowRole {
namespace {

// The nearest of Qt's own classes the widget is made of: ours live in a namespace, Qt's do not.
QLatin1StringView nearestQtClass(const QObject& object) {
  for (const QMetaObject* meta = object.metaObject(); meta; meta = meta->superClass()) {
    const QLatin1StringView name(meta->className());
    if (!name.contains(QLatin1StringView("::"))) return name;
  }
  return {};
}

QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  // Asked once per class of the object, most derived first: only the first asking decides.
  if (className != QLatin1StringView(object->metaObject()->className())) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (!widget->isWindow()) return nullptr;
  // Only the plain containers a window of ours is built from; any other class keeps Qt's
  // interface, which says more than a window would.
  const QLatin1StringView base = nearestQtClass(*object);
  if (base != QLatin1StringView("QWidget") && base != QLatin1StringView("QFrame") &&
      base != QLatin1StringView("QTabWidget")) {
    return nullptr;
  }
  switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Tool:
      return new QAccessibleWidget(widget, QAccessible::Window);
    case Qt::Dialog:
    case Qt::Sheet:
      return new QAccessibleWidget(widget, QAccessible::Dialog);
    default:
      return nullptr;  // pop-ups, tooltips, splash screens and the desktop stay as Qt has them
  }
}

}  // namespace

void install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&windowInterface);
}

}  // namespace qvn::app::WindowRole
