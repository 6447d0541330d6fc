#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/look/Symbol.h"

#include <optional>
#include <string_view>

namespace qvn::app {

// A small capsule label for a short fact (a model, a cost, a latency, a count).
class Chip : public QWidget {
  Q_OBJECT
 public:
  enum class Tone { plain, fast, balanced, reasoning, ok, warn, danger };

  static constexpr int chipHeight = 22;

  Chip(QString text, std::optional<Symbol> icon, Tone tone, bool mono, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  const std::optional<Symbol>& icon() const { return icon_; }
  Tone tone() const { return tone_; }
  bool mono() const { return mono_; }
  QColor color() const { return color(tone_, palette()); }
  // The tone's colour as the text and icon are drawn: made darker (or lighter) where it would
  // not read on its capsule over the window's colour.
  QColor textColor() const;

  // The tone's colour, and the opacity of the capsule behind the text (a plain chip is fainter).
  static QColor color(Tone tone, const QPalette& palette);
  static double backgroundOpacity(Tone tone);

  // The text as it is drawn at the chip's present width: whole, or cut with an ellipsis.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;
  QFont iconFont() const;
  int iconSide() const;

  QString text_;
  std::optional<Symbol> icon_;
  Tone tone_;
  bool mono_;
};

const char* toString(Chip::Tone tone);
std::optional<Chip::Tone> chipToneFromString(std::string_view text);

}  // namespace qvn::app
