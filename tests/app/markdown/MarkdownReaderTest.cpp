/*
 * Pins down how message text is split and turned into HTML, in two separate stages. markdownBlocks
 * cuts the text into prose and code at fence lines, and inlineMarkdownHtml turns marks inside a
 * piece of text into tags, leaving headings, lists and quotes as typed. Most tests are tables of
 * input and exact output, with the case name printed on failure. The last one feeds very deep
 * nesting, where the reader must stop making tags yet keep the text.
 */
#include "app/markdown/InlineMarkdown.h"
#include "app/markdown/MarkdownBlocks.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <vector>

namespace qvn::app {
namespace {

using Blocks = std::vector<MarkdownBlock>;

// A fence is a line that begins with at least three backticks in the first column; a language name
// after them is dropped. Blank prose gives no block, but blank code inside a closed fence does. A
// fence left open runs to the end of the text, and gives no block if nothing follows it.
TEST(MarkdownReader, CutsBlocksAtFenceLines) {
  struct Case {
    const char* name;
    QString text;
    // The flag is true for code. Only the line break next to a fence is removed, so "x\r\n" before
    // one leaves "x\r", and indentation stays.
    Blocks expected;
  };
  const Case cases[] = {
      {"plain prose", "Hello\nworld", {{false, "Hello\nworld"}}},
      {"empty", "", {}},
      {"blank", "  \n\t\n", {}},
      {"code with language", "```swift\nlet x = 1\n```", {{true, "let x = 1"}}},
      {"empty code block", "```\n```", {{true, ""}}},
      {"blank code block kept", "```\n  \n```", {{true, "  "}}},
      {"unclosed fence",
       "Intro\n```\ncode 1\ncode 2",
       {{false, "Intro"}, {true, "code 1\ncode 2"}}},
      {"unclosed fence without code", "Intro\n```", {{false, "Intro"}}},
      {"blank between code blocks", "```\na\n```\n\n  \n```\nb\n```", {{true, "a"}, {true, "b"}}},
      {"indented fence is text", "a\n  ```\nb", {{false, "a\n  ```\nb"}}},
      {"four backticks fence", "````\ncode\n````", {{true, "code"}}},
      {"fence with carriage return",
       "x\r\n```\r\ny\r\n```\r\nz",
       {{false, "x\r"}, {true, "y\r"}, {false, "z"}}},
      {"indentation and edges kept",
       "\n  a  \n\n```\n\tb\n```",
       {{false, "\n  a  \n"}, {true, "\tb"}}},
      {"prose after code", "```\nc\n```\nafter", {{true, "c"}, {false, "after"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(markdownBlocks(c.text), c.expected) << c.name;
  }
}

TEST(MarkdownReader, ReadsInlineMarksOnly) {
  struct Case {
    const char* name;
    QString text;
    QString body;  // between the wrapper's tags
  };
  const Case cases[] = {
      {"emphasis", "an *easy* one", "an <i>easy</i> one"},
      {"underscore emphasis", "an _easy_ one", "an <i>easy</i> one"},
      {"strong", "a **bold** move", "a <b>bold</b> move"},
      {"strong underscores", "a __bold__ move", "a <b>bold</b> move"},
      {"strong and emphasis", "***both***", "<b><i>both</i></b>"},
      {"inline code keeps marks", "run `a*b*c` now", "run <code>a*b*c</code> now"},
      {"link", "see [the docs](https://x.example/a?b=1&c=2)",
       "see <a href=\"https://x.example/a?b=1&amp;c=2\">the docs</a>"},
      {"link with emphasis", "[*x*](https://x.example)",
       "<a href=\"https://x.example\"><i>x</i></a>"},
      {"autolink", "<https://x.example>", "<a href=\"https://x.example\">https://x.example</a>"},
      {"heading stays", "# Title", "# Title"},
      {"list stays", "- one\n- two", "- one\n- two"},
      {"quote stays", "> said", "&gt; said"},
      {"line breaks and spaces kept", "a  b\n\nc", "a  b\n\nc"},
      {"html is text", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"unpaired marks are literal", "2 * 3 and a*", "2 * 3 and a*"},
      {"snake_case is not emphasis", "snake_case_name", "snake_case_name"},
      {"escaped star", "\\*not\\*", "*not*"},
      {"unclosed code", "a `b", "a `b"},
  };
  // The wrapper's pre-wrap style makes the display keep double spaces and line breaks, which HTML
  // would otherwise collapse.
  const QString open = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
  const QString close = QStringLiteral("</div>");
  for (const Case& c : cases) {
    const auto html = inlineMarkdownHtml(c.text);
    // Stops the test here, because the next line reads the value and an empty optional has none.
    ASSERT_TRUE(html.has_value()) << c.name;
    EXPECT_EQ(*html, open + c.body + close) << c.name;
  }
  // Half of a surrogate pair is not valid UTF-16, whichever half it is, and gives no result at
  // all. The emoji below is a complete pair and passes.
  EXPECT_EQ(inlineMarkdownHtml(QString(QChar(0xD800)) + "x"), std::nullopt);
  EXPECT_EQ(inlineMarkdownHtml(QString("x") + QChar(0xDC00)), std::nullopt);
  EXPECT_TRUE(inlineMarkdownHtml(QString::fromUtf8("emoji 😀 *ok*")).has_value());
}

// Links may sit inside links here, which CommonMark does not allow, so link depth needs a bound
// just as emphasis does. At most 16 levels become tags.
TEST(MarkdownReader, HostileNestingStaysTextPastABoundedDepth) {
  const QString open = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
  const QString close = QStringLiteral("</div>");
  {
    SCOPED_TRACE("20,000 nested links");
    QString nested;
    for (int n = 0; n < 20000; ++n) nested += QStringLiteral("[");
    nested += QStringLiteral("x");
    for (int n = 0; n < 20000; ++n) nested += QStringLiteral("](https://x.example)");
    const auto html = inlineMarkdownHtml(nested);
    ASSERT_TRUE(html.has_value());
    const qsizetype links = html->count(QStringLiteral("<a href="));
    EXPECT_GT(links, 0);
    EXPECT_LE(links, 16);
    // Nothing is lost: every bracket not read as a link stays as text.
    EXPECT_EQ(html->count(QLatin1Char('[')), 20000 - links);
  }
  {
    SCOPED_TRACE("20,000 nested emphasis marks");
    QString nested;
    // Each opening mark touches a letter on its right and each closing mark one on its left, so
    // all of them could pair up. Switching between star and underscore makes every level a
    // different mark from its neighbours.
    for (int n = 0; n < 20000; ++n) nested += n % 2 ? QStringLiteral("*a ") : QStringLiteral("_b ");
    nested += QStringLiteral("x");
    // Counts down so that the marks close in reverse order, innermost first.
    for (int n = 19999; n >= 0; --n)
      nested += n % 2 ? QStringLiteral(" a*") : QStringLiteral(" b_");
    const auto html = inlineMarkdownHtml(nested);
    ASSERT_TRUE(html.has_value());
    EXPECT_LE(html->count(QStringLiteral("<i>")), 16);
  }
  // Within the bound nesting reads as before.
  EXPECT_EQ(
      inlineMarkdownHtml("[a [b](https://b.example) c](https://a.example)"),
      open + "<a href=\"https://a.example\">a <a href=\"https://b.example\">b</a> c</a>" + close);
  // Unmatched marks of every kind stay literal.
  const struct {
    const char* name;
    QString text;
    QString body;
  } cases[] = {
      {"brackets", "[[[a] [b", "[[[a] [b"},
      {"bracket without target", "[a] (b)", "[a] (b)"},
      {"target never closed", "[a](b [c](d", "[a](b [c](d"},
      {"angles", "<<a: <b", "&lt;&lt;a: &lt;b"},
      {"backtick runs", "` `` ``` `` x", "` <code> ``` </code> x"},
      {"backtick runs unmatched", "`` ``` ```` x", "`` ``` ```` x"},
      {"target across a line", "[a](x\ny) [b](z)", "[a](x\ny) <a href=\"z\">b</a>"},
      {"target with a bad title", "[a](x y) [b](z \"t\")", "[a](x y) <a href=\"z\">b</a>"},
      {"autolink with a space", "<ab: c> <ab:c>", "&lt;ab: c&gt; <a href=\"ab:c\">ab:c</a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed opening must not swallow what follows: after "[a](x y)" is rejected, the next link
    // is still read, and its title is dropped. A backtick run closes only on a run of equal
    // length, so the double pair encloses the triple one and the single one stays text.
    EXPECT_EQ(inlineMarkdownHtml(c.text), open + c.body + close);
  }
}

}  // namespace
}  // namespace qvn::app
