/*
 * Pins down the chip's tone table, the way its colours follow the palette, and its one-line
 * layout. The tone and colour tests call static functions with a palette passed in, so they need
 * no widget. The layout tests build real chips, take the size hint as the width a chip asks for,
 * and read back the text that fits.
 */
#include "app/look/Chip.h"

#include "app/look/Colors.h"

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

TEST(Chip, ToneColourOpacityAndName) {
  QPalette palette;
  struct Case {
    Chip::Tone tone;
    const char* name;
    QColor color;
    double opacity;
  };
  const Case cases[] = {
      {Chip::Tone::plain, "plain", Colors::secondaryText(palette), 0.08},
      {Chip::Tone::fast, "fast", Colors::brandCyan(palette), 0.14},
      {Chip::Tone::balanced, "balanced", Colors::brandBlue(palette), 0.14},
      {Chip::Tone::reasoning, "reasoning", Colors::brandViolet(palette), 0.14},
      {Chip::Tone::ok, "ok", Colors::brandSuccess(palette), 0.14},
      {Chip::Tone::warn, "warn", Colors::brandWarning(palette), 0.14},
      {Chip::Tone::danger, "danger", Colors::brandDanger(palette), 0.14},
  };
  // Names are checked in both directions, so toString and chipToneFromString have to change
  // together when a tone is renamed.
  for (const Case& c : cases) {
    EXPECT_EQ(Chip::color(c.tone, palette), c.color) << c.name;
    EXPECT_DOUBLE_EQ(Chip::backgroundOpacity(c.tone), c.opacity) << c.name;
    EXPECT_STREQ(toString(c.tone), c.name);
    EXPECT_EQ(chipToneFromString(c.name), c.tone);
  }
  // The lookup is case-sensitive, and an unknown name gives no tone rather than falling back to
  // plain.
  EXPECT_EQ(chipToneFromString("Plain"), std::nullopt);
}

TEST(Chip, ColoursFollowTheAppearance) {
  QPalette light;
  // The two palettes differ only in their Window colour, so that role alone has to decide light or
  // dark and, through it, the brand colours.
  light.setColor(QPalette::Window, QColor(250, 250, 250));
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  EXPECT_FALSE(Colors::isDark(light));
  EXPECT_TRUE(Colors::isDark(dark));
  EXPECT_NE(Colors::brandBlue(light), Colors::brandBlue(dark));
  EXPECT_NE(Colors::brandDanger(light), Colors::brandDanger(dark));
  light.setColor(QPalette::Highlight, QColor(10, 20, 30));
  EXPECT_EQ(Colors::clay(light), QColor(10, 20, 30)) << "clay is the desktop's accent";
}

TEST(Chip, FixedHeightOneLineAndIcon) {
  // Both chips share text, tone and font flag, so only the symbol can account for a difference in
  // width.
  Chip withIcon(QStringLiteral("gpt-4o-mini"), Symbol("cpu"), Chip::Tone::balanced, true);
  Chip bare(QStringLiteral("gpt-4o-mini"), std::nullopt, Chip::Tone::balanced, true);
  EXPECT_EQ(withIcon.sizeHint().height(), 22);
  EXPECT_GT(withIcon.sizeHint().width(), bare.sizeHint().width()) << "the symbol takes room";
  EXPECT_TRUE(bare.mono());
}

TEST(Chip, AtItsOwnWidthTheWholeTextShowsAndNarrowerItEndsInAnEllipsis) {
  for (const bool icon : {false, true}) {
    SCOPED_TRACE(icon ? "with a symbol" : "without a symbol");
    const QString text = QStringLiteral("Selection from Mousepad · 18 characters");
    Chip chip(text, icon ? std::optional(Symbol("text.cursor")) : std::nullopt, Chip::Tone::plain,
              false);
    chip.resize(chip.sizeHint());
    chip.show();
    EXPECT_EQ(chip.shownText(), text) << "never cut at the width the chip asked for";

    chip.resize(chip.sizeHint().width() / 2, Chip::chipHeight);
    const QString cut = chip.shownText();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…"))) << cut.toStdString();
    // Chopping one character removes the ellipsis; what is left must be a prefix of the full text.
    EXPECT_TRUE(text.startsWith(cut.chopped(1))) << "the start of the text stays";
    EXPECT_FALSE(cut.contains(QLatin1Char('\n')));
    EXPECT_EQ(chip.height(), Chip::chipHeight) << "still one line";
    EXPECT_GE(chip.width(), chip.minimumSizeHint().width());
  }
}

}  // namespace
}  // namespace qvn::app
