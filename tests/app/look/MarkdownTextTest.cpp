#include "app/look/MarkdownText.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTextDocument>

#include <memory>

namespace qvn::app {
namespace {

// A plain rich-text label showing what `prose` shows, the way a label shows an answer's prose.
std::unique_ptr<QLabel> proseTwin(const QLabel& prose) {
  auto twin = std::make_unique<QLabel>();
  twin->setTextFormat(Qt::RichText);
  twin->setWordWrap(true);
  twin->setTextInteractionFlags(Qt::TextBrowserInteraction);
  twin->setFont(prose.font());
  twin->setPalette(prose.palette());
  twin->setText(prose.text());
  return twin;
}

// A label inside a window is grabbed with an alpha channel, one of its own without.
QImage pixels(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(MarkdownText, DrawsCodeBoxesAndProse) {
  const QString bad = QString("broken ") + QChar(0xD800) + " *text*";
  MarkdownText view("Say **hi**\n- item\n```py\nprint('*x*')\n```\n" + bad);
  view.resize(400, 300);
  view.show();
  ASSERT_EQ(view.blocks().size(), 3u);
  ASSERT_EQ(view.blockLabels().size(), 3u);

  QLabel* prose = view.blockLabels()[0];
  EXPECT_EQ(prose->textFormat(), Qt::RichText);
  EXPECT_TRUE(prose->wordWrap());
  EXPECT_TRUE(prose->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(prose->text().contains("<b>hi</b>"));
  EXPECT_TRUE(prose->text().contains("- item"));

  QLabel* code = view.blockLabels()[1];
  EXPECT_EQ(code->textFormat(), Qt::PlainText);
  EXPECT_EQ(code->text(), QStringLiteral("print('*x*')")) << "code is verbatim";
  EXPECT_TRUE(code->font().fixedPitch() || QFontInfo(code->font()).fixedPitch());
  EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(code->contentsMargins(), QMargins(10, 10, 10, 10));

  QLabel* fallback = view.blockLabels()[2];
  EXPECT_EQ(fallback->textFormat(), Qt::PlainText) << "an unreadable block shows as plain text";
  EXPECT_EQ(fallback->text(), bad);

  // Blocks stack 8 apart in order.
  EXPECT_EQ(view.blockWidgets()[1]->y(), view.blockWidgets()[0]->geometry().bottom() + 1 + 8);

  MarkdownText empty("```\n```");
  empty.show();
  ASSERT_EQ(empty.blockLabels().size(), 1u);
  EXPECT_TRUE(empty.blockLabels()[0]->text().isEmpty());
  EXPECT_GT(empty.blockWidgets()[0]->height(), 0) << "an empty code block is still a box";
}

TEST(MarkdownText, GrowsChunkByChunkAsIfDrawnAtOnce) {
  const QString texts[] = {
      "Intro line\n\nSecond *para*graph\nwith two lines\n\n\n  \nThird",
      "Before\n```py\nprint(1)\n\nprint(2)\n```\nAfter **bold**\n\nEnd",
      "```\n```\ntext after an empty box",
      "Unclosed\n```\ncode 1\ncode 2",
      "a [link](https://x.example/a) and `code`\r\n\r\nnext",
  };
  for (const QString& text : texts) {
    for (const int step : {1, 3, 17}) {
      MarkdownText grown;
      grown.show();
      std::vector<QWidget*> settled;
      for (qsizetype at = 0; at < text.size(); at += step) {
        grown.append(text.mid(at, step));
        // Blocks once settled keep their widgets for good.
        for (std::size_t i = 0; i < settled.size(); ++i) {
          ASSERT_EQ(grown.blockWidgets()[i], settled[i]) << text.toStdString() << " at " << at;
        }
        settled.assign(
            grown.blockWidgets().begin(),
            grown.blockWidgets().begin() + static_cast<std::ptrdiff_t>(grown.settledBlocks()));
      }
      MarkdownText whole(text);
      EXPECT_EQ(grown.text(), text);
      EXPECT_EQ(grown.blocks(), whole.blocks()) << text.toStdString() << " step " << step;
      ASSERT_EQ(grown.blockLabels().size(), whole.blockLabels().size());
      for (std::size_t i = 0; i < whole.blockLabels().size(); ++i) {
        EXPECT_EQ(grown.blockLabels()[i]->text(), whole.blockLabels()[i]->text());
        EXPECT_TRUE(grown.blockWidgets()[i]->isVisible()) << "a block added on screen shows";
      }
    }
  }

  // Paragraphs stand apart as blocks of their own, so a chunk redraws only the last one.
  MarkdownText paragraphs("one\n\ntwo\n\nthree");
  ASSERT_EQ(paragraphs.blocks().size(), 3u);
  EXPECT_EQ(paragraphs.blocks()[0].body, QStringLiteral("one"));
  EXPECT_EQ(paragraphs.settledBlocks(), 2u);

  // Text that does not extend the shown one replaces it.
  MarkdownText replaced("first\n\n```\ncode\n```\n");
  replaced.setText(QStringLiteral("other"));
  ASSERT_EQ(replaced.blocks().size(), 1u);
  EXPECT_EQ(replaced.blocks()[0], (MarkdownBlock{false, "other"}));
  replaced.setText(QStringLiteral("other and more"));
  EXPECT_EQ(replaced.blocks()[0].body, QStringLiteral("other and more"));
}

// An answer's prose is measured and drawn as a plain label with the same text would be, at any
// width, before and after more text arrives, and with a selection in it.
TEST(MarkdownText, ProseLooksAndMeasuresAsALabelWould) {
  const QString opening = QStringLiteral(
      "A paragraph with **strong** and *soft* words, `inline code`, a "
      "[link](https://example.com/docs) and a line\nbreak kept");
  MarkdownText view(opening);
  QFont font = view.font();
  font.setPointSizeF(font.pointSizeF() * 14 / 13.0);
  view.setFont(font);
  view.resize(360, 400);
  view.show();
  ASSERT_EQ(view.blockLabels().size(), 1u);
  QLabel* prose = view.blockLabels()[0];

  const auto expectAlike = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto twin = proseTwin(*prose);
    for (const int width : {90, 181, 240, 333, 600}) {
      EXPECT_EQ(prose->heightForWidth(width), twin->heightForWidth(width)) << "at " << width;
    }
    twin->resize(prose->size());
    EXPECT_EQ(pixels(prose), pixels(twin.get()));
  };
  expectAlike("drawn at once");

  view.append(QStringLiteral(" and *more* words streamed in after the first ones were shown"));
  ASSERT_EQ(view.blockLabels().size(), 1u);
  ASSERT_EQ(view.blockLabels()[0], prose);
  expectAlike("grown");

  view.resize(250, 400);
  expectAlike("narrowed");

  prose->setSelection(4, 12);
  ASSERT_TRUE(prose->hasSelectedText());
  const auto twin = proseTwin(*prose);
  twin->resize(prose->size());
  twin->setSelection(4, 12);
  EXPECT_EQ(pixels(prose), pixels(twin.get())) << "the selection shows";
}

// A paragraph far longer than a screen, streamed in small chunks, is drawn and measured as a
// plain label with its whole text would be: while it grows (its marks still open or closed only
// at the end), once grown, and after the width changes.
TEST(MarkdownText, LongStreamedProseLooksAsALabelWould) {
  const auto sentences = [](int count, const QString& join) {
    static const char* words[] = {"The",
                                  "router",
                                  "**picks**",
                                  "a",
                                  "model",
                                  "that",
                                  "fits",
                                  "each",
                                  "*task*",
                                  "and",
                                  "keeps",
                                  "`costs`",
                                  "low,",
                                  "while",
                                  "the",
                                  "[bar]",
                                  "shows",
                                  "why.",
                                  "2 * 3",
                                  "a_b_c",
                                  "<https://example.com/a>",
                                  "x<y",
                                  "[doc](https://example.com/doc)",
                                  "\\*not*",
                                  "well-known"};
    QString text;
    for (int i = 0; i < count; ++i) {
      text += QString::fromUtf8(words[(i * 7) % (sizeof words / sizeof *words)]);
      text += (i % 37 == 36) ? join : QStringLiteral(" ");
    }
    return text;
  };
  const QString texts[] = {
      sentences(900, QStringLiteral(" ")),
      sentences(900, QStringLiteral("\n- ")),
      sentences(700, QStringLiteral("\n")) + QStringLiteral("\n  \\\nlast\n"),
      // A mark open from the start, closed at the very end, and one never closed.
      QStringLiteral("*") + sentences(600, QStringLiteral(" ")) + QStringLiteral("end*"),
      sentences(600, QStringLiteral(" ")) + QStringLiteral(" `unclosed ") +
          sentences(200, QStringLiteral(" ")),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.left(60).toStdString());
    MarkdownText view;
    view.resize(320, 200);
    view.show();
    const auto expectAlike = [&](const char* when) {
      SCOPED_TRACE(when);
      ASSERT_EQ(view.blockLabels().size(), 1u);
      QLabel* prose = view.blockLabels()[0];
      const auto twin = proseTwin(*prose);
      for (const int width : {prose->width(), 201, 420}) {
        EXPECT_EQ(prose->heightForWidth(width), twin->heightForWidth(width)) << "at " << width;
      }
      prose->resize(prose->width(), prose->heightForWidth(prose->width()));
      twin->resize(prose->size());
      EXPECT_EQ(pixels(prose), pixels(twin.get()));
    };
    for (qsizetype at = 0; at < text.size(); at += 23) {
      view.append(text.mid(at, 23));
      if (at % (23 * 150) == 0 && at > 0) expectAlike("growing");
    }
    ASSERT_EQ(view.text(), text);
    EXPECT_EQ(view.blockLabels()[0]->text(), MarkdownText(text).blockLabels()[0]->text());
    expectAlike("grown");
    view.resize(250, 200);
    expectAlike("narrowed");
    view.append(QStringLiteral(" and a few more words after the width changed"));
    expectAlike("grown after narrowing");
  }
}

// A long code block streamed line by line (its fence still open) is drawn and measured as a plain
// selectable label with its whole text would be, and so is it once its closing fence arrives.
TEST(MarkdownText, LongStreamedCodeLooksAsALabelWould) {
  QString code;
  for (int i = 0; i < 400; ++i) {
    code +=
        QStringLiteral("  total += item.price * %1;\t// line %2%3\n")
            .arg(i % 97)
            .arg(i)
            .arg(i % 50 == 0 ? QStringLiteral(" with a longer tail than the others") : QString());
  }
  const QString text = QStringLiteral("```cpp\n") + code + QStringLiteral("```\nafter");
  MarkdownText view;
  view.resize(360, 300);
  view.show();
  const auto expectAlike = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_FALSE(view.blockLabels().empty());
    QLabel* shown = view.blockLabels()[0];
    QLabel twin;
    twin.setTextFormat(Qt::PlainText);
    twin.setFont(shown->font());
    twin.setTextInteractionFlags(shown->textInteractionFlags());
    twin.setContentsMargins(shown->contentsMargins());
    twin.setPalette(shown->palette());
    twin.setText(shown->text());
    EXPECT_EQ(shown->sizeHint(), twin.sizeHint());
    EXPECT_EQ(shown->minimumSizeHint(), twin.minimumSizeHint());
    twin.resize(shown->size());
    EXPECT_EQ(pixels(shown), pixels(&twin));
  };
  for (qsizetype at = 0; at < text.size(); at += 17) {
    view.append(text.mid(at, 17));
    if (at % (17 * 200) == 0 && at > 1000) expectAlike("growing");
  }
  ASSERT_EQ(view.blocks().size(), 2u);
  EXPECT_EQ(view.blockLabels()[0]->text(), code.chopped(1));
  expectAlike("closed");
}

// A code block of one line that never ends, streamed in small chunks, is drawn and measured as a
// plain selectable label with its whole text would be, and each chunk lays out only the end of the
// line however long it has grown. The lines mix what must not be cut apart (marks, pairs,
// joined emoji), text that reads right to left (which ends the cutting of its line), and tabs
// (which line up only in a line laid out whole).
TEST(MarkdownText, OneLongStreamedCodeLineLooksAsALabelWouldAndLaysOutOnlyItsEnd) {
  const QString unit = QStringLiteral(
      "x = f(a, b) + 42; // caf\u0065\u0301 \u6f22\u5b57 \U0001F600 \U0001F468\u200D\U0001F469 ");
  const auto repeated = [&](int count) {
    QString text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
  };
  const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd ");
  struct Case {
    const char* name;
    QString line;
    qsizetype most;  // the most characters a chunk may lay out
  };
  const qsizetype end = 1200;  // a thousand characters or so, and the chunk
  const Case cases[] = {
      {"left to right", repeated(120), end},
      {"a tab before the first cut", QStringLiteral("\tindented ") + repeated(120), end},
      // Cut up to the first letter that reads right to left, laid out whole from there.
      {"right to left after cuts", repeated(60) + hebrew + repeated(60),
       end + hebrew.size() + repeated(60).size()},
      // Laid out whole.
      {"a tab after cuts", repeated(60) + QStringLiteral("\tafter ") + repeated(20), -1},
      {"right to left first", hebrew + repeated(60), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = QStringLiteral("```\n") + c.line;
    MarkdownText view;
    view.resize(360, 300);
    view.show();
    const auto expectAlike = [&](const char* when) {
      SCOPED_TRACE(when);
      ASSERT_EQ(view.blockLabels().size(), 1u);
      QLabel* shown = view.blockLabels()[0];
      QLabel twin;
      twin.setTextFormat(Qt::PlainText);
      twin.setFont(shown->font());
      twin.setTextInteractionFlags(shown->textInteractionFlags());
      twin.setContentsMargins(shown->contentsMargins());
      twin.setPalette(shown->palette());
      twin.setText(shown->text());
      EXPECT_EQ(shown->sizeHint(), twin.sizeHint());
      twin.resize(shown->size());
      EXPECT_EQ(pixels(shown), pixels(&twin));
    };
    qsizetype longest = 0;
    for (qsizetype at = 0; at < text.size(); at += 13) {
      view.append(text.mid(at, 13));
      if (view.blockLabels().empty()) continue;
      if (const auto* live = view.blockLabels()[0]->findChild<QTextDocument*>("live code")) {
        longest = std::max<qsizetype>(longest, live->characterCount());
      }
      if (at % (13 * 300) == 0 && at > 2000) expectAlike("growing");
    }
    EXPECT_EQ(view.blockLabels()[0]->text(), c.line);
    expectAlike("grown");
    if (c.most > 0) {
      EXPECT_LT(longest, c.most) << "a chunk laid out " << longest << " characters";
    } else {
      EXPECT_GE(longest, c.line.size() - 13) << "the line is laid out whole";
    }
  }
}

}  // namespace
}  // namespace qvn::app
