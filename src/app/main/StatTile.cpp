/*
 * Builds a card from a large figure and a caption, whose texts setTexts() replaces in place, so a
 * page can keep one tile and feed it new figures.
 */
#include "app/main/StatTile.h"

#include "app/look/GlassSurface.h"
#include "app/look/WidgetKit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qvn::app {

using namespace WidgetKit;

Tile::Tile(const QString& value, const QString& label, QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(4);
  // The desktop's sans fonts draw digits at one width, so figures of the same length line up.
  const QFont figure = semibold(systemSize(22));
  // The parameter `label` hides the helper of the same name, hence the namespace.
  value_ = WidgetKit::label(QString(), figure, content);
  // QLabel would otherwise treat text that looks like HTML as markup.
  value_->setTextFormat(Qt::PlainText);
  label_ = WidgetKit::label(QString(), caption(), content);
  label_->setTextFormat(Qt::PlainText);
  setTextColor(label_, secondary(this));
  column->addWidget(value_);
  column->addWidget(label_);
  card_ = new GlassSurface(content, 14, std::nullopt, false, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
  // Takes the width offered but keeps the height of its content.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setTexts(value, label);
}

void Tile::setTexts(const QString& value, const QString& label) {
  value_->setText(value);
  label_->setText(label);
}

}  // namespace qvn::app
