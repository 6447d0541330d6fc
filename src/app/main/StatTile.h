#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace qvn::app {

class GlassSurface;

// The small figure card of the main window's pages: a large figure over a short caption, both
// finished texts of the caller, on a glass card that stretches to the width it is offered.
class Tile : public QWidget {
  Q_OBJECT
 public:
  Tile(const QString& value, const QString& label, QWidget* parent = nullptr);

  void setTexts(const QString& value, const QString& label);
  QLabel* valueLabel() const { return value_; }
  QLabel* captionLabel() const { return label_; }
  GlassSurface* card() const { return card_; }

 private:
  GlassSurface* card_ = nullptr;
  QLabel* value_ = nullptr;
  QLabel* label_ = nullptr;
};

}  // namespace qvn::app
