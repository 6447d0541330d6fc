/*
 * Checks how a decision becomes a row of chips, at two levels. decisionChipItems gives plain data,
 * so texts, tones, symbols and order are compared there without a widget. The later tests build a
 * DecisionChips row from the same kind of decision and look at its chips, trace link, accessible
 * name and fit at a given width.
 */
#include "app/look/DecisionChips.h"

#include "qvnkit/core/Format.h"

#include <QDesktopServices>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvn::app {
namespace {

using Tone = Chip::Tone;

// Only the target and confidence are set. The other fields keep their defaults, which add no
// chips, so a test sets just the ones it is about.
Decision decision(std::string target, double confidence) {
  Decision d;
  d.target = std::move(target);
  d.confidence = confidence;
  return d;
}

TEST(DecisionChips, ConfidenceThresholdAndText) {
  struct Case {
    double confidence;
    const char* text;
    Tone tone;
  };
  // Text and tone are derived separately, so they can seem to disagree. Infinity has no percentage
  // to show but lies above the 0.7 threshold, hence a dash with the ok tone; NaN fails every
  // comparison and gets warn. -0.004 rounds to zero and must not show a minus sign. 1e300 is
  // finite yet also shows the dash, so a check for finiteness alone is not enough.
  const Case cases[] = {
      {0.9, "90%", Tone::ok},
      {0.699, "70%", Tone::warn},  // the tone reads the raw value, not the rounded percentage
      {0.7, "70%", Tone::ok},
      {0.005, "1%", Tone::warn},  // halves away from zero
      {0.0, "0%", Tone::warn},
      {1.0, "100%", Tone::ok},
      {-0.004, "0%", Tone::warn},
      {std::nan(""), "—%", Tone::warn},
      {std::numeric_limits<double>::infinity(), "—%", Tone::ok},
      {-std::numeric_limits<double>::infinity(), "—%", Tone::warn},
      {1e300, "—%", Tone::ok},
  };
  for (const Case& c : cases) {
    const auto items = decisionChipItems(decision("m", c.confidence));
    // Stops here if the confidence item is missing, since the lines below index it.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[1].text, QString::fromUtf8(c.text)) << c.confidence;
    EXPECT_EQ(items[1].tone, c.tone) << c.confidence;
    EXPECT_FALSE(items[1].mono);
    EXPECT_EQ(items[1].icon, std::nullopt);
  }
}

TEST(DecisionChips, ItemsInOrderAndOnlyWhenPresent) {
  using Items = std::vector<DecisionChipItem>;
  const DecisionChipItem target{"gpt-4o-mini", Symbol("cpu"), Tone::balanced, true};

  Decision full = decision("gpt-4o-mini", 0.88);
  // Zero is a value, not an absence: cost and savings of 0 must still give "$0" and "0 tokens
  // saved". A test for non-zero in place of a test for presence would drop both chips.
  full.costUsd = 0;
  full.latencyMs = 1500;
  full.fallback = true;
  full.tokensSaved = 0;
  full.provider = "openai";

  Decision savings = decision("gpt-4o-mini", 0.88);
  savings.tokensSaved = 1234;

  struct Case {
    const char* name;
    Decision decision;
    Items expected;
  };
  const Case cases[] = {
      {"target and confidence only", decision("gpt-4o-mini", 0.9),
       Items{target, {"90%", std::nullopt, Tone::ok, false}}},
      {"every field, zeros included", full,
       Items{target,
             {"88%", std::nullopt, Tone::ok, false},
             {"$0", std::nullopt, Tone::plain, true},
             {"1.5 s", std::nullopt, Tone::fast, true},
             {"fallback", Symbol("arrow.triangle.branch"), Tone::warn, false},
             {"0 tokens saved", Symbol("leaf"), Tone::ok, false},
             {"openai", std::nullopt, Tone::plain, true}}},
      {"savings are counted", savings,
       Items{target,
             {"88%", std::nullopt, Tone::ok, false},
             {QString::fromStdString(Format::count(1234)) + " tokens saved", Symbol("leaf"),
              Tone::ok, false}}},
  };
  for (const Case& c : cases) {
    const Items items = decisionChipItems(c.decision);
    // The loop indexes the expected list by the actual list's positions, so the sizes must match
    // first.
    ASSERT_EQ(items.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].text, c.expected[i].text) << c.name << " #" << i;
      EXPECT_EQ(items[i].icon, c.expected[i].icon) << c.name << " #" << i;
      EXPECT_EQ(items[i].tone, c.expected[i].tone) << c.name << " #" << i;
      EXPECT_EQ(items[i].mono, c.expected[i].mono) << c.name << " #" << i;
    }
  }
}

// Stands in for the browser. QDesktopServices finds the handler by its method name through the
// meta-object, so the class needs Q_OBJECT and a slot, and the moc output is included at the end
// of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

TEST(DecisionChips, RowEndsWithTraceLinkAndReadsAsOneSummary) {
  Decision d = decision("claude-haiku", 0.699);
  d.latencyMs = 850;

  DecisionChips bare(d, std::nullopt);
  // The three chips are target, confidence and latency; without a URL there is no link widget at
  // all.
  EXPECT_EQ(bare.chips().size(), 3u);
  EXPECT_EQ(bare.traceLink(), nullptr);
  EXPECT_EQ(bare.accessibleName(),
            QStringLiteral("Decision: ") + QString::fromStdString(d.summary()));

  UrlCatcher catcher;
  // Must be registered before the click, or the link would open in the desktop's own browser.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  const QUrl trace(
      QStringLiteral("https://router.example/platform/dashboard/activity?request_id=r1"));
  DecisionChips linked(d, trace);
  linked.show();
  auto* link = qobject_cast<QToolButton*>(linked.traceLink());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->toolTip(), QStringLiteral("Open the trace in the dashboard"));
  EXPECT_EQ(link->accessibleName(), QStringLiteral("Open the trace in the dashboard"));
  EXPECT_FALSE(link->icon().isNull());
  EXPECT_GT(link->x(), linked.chips().back()->x()) << "the link comes after the last chip";
  link->click();
  // The handler is process-wide and points at a local object, so it is removed before the ASSERT
  // below, which can leave the test early.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened.front(), trace);
}

TEST(DecisionChips, NonFiniteConfidenceStillDraws) {
  for (double confidence : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
    DecisionChips row(decision("m", confidence), std::nullopt);
    row.show();
    ASSERT_EQ(row.chips().size(), 2u);
    EXPECT_EQ(row.chips()[1]->text(), QStringLiteral("—%"));
    // Grabbing renders the row, so the paint code runs with these values too.
    EXPECT_FALSE(row.grab().isNull());
  }
}

// Numbers from the router as large as a double holds still leave the model's name whole in a row
// as wide as the bar's.
TEST(DecisionChips, HugeNumbersLeaveTheModelNameWhole) {
  Decision d = decision("swift-mini", 0.9);
  d.costUsd = 1e308;
  d.latencyMs = std::numeric_limits<double>::max();
  DecisionChips row(d, std::nullopt);
  row.resize(560, row.sizeHint().height());
  row.show();
  ASSERT_EQ(row.chips().size(), 4u);
  for (const Chip* chip : row.chips()) {
    // Caps the length of the formatted numbers: written out in full, 1e308 alone would take over
    // 300 digits and squeeze the other chips.
    EXPECT_LE(chip->text().size(), 16) << chip->text().toStdString();
    // Equal texts mean that nothing was cut to an ellipsis at this width.
    EXPECT_EQ(chip->shownText(), chip->text()) << chip->text().toStdString();
  }
  EXPECT_EQ(row.chips()[0]->shownText(), QStringLiteral("swift-mini"));
}

}  // namespace
}  // namespace qvn::app

#include "DecisionChipsTest.moc"
