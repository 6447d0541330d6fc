#include "app/look/DecisionChips.h"

#include "app/links/LinkPolicy.h"
#include "app/look/PlainToolTip.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"
#include "app/look/WidgetKit.h"
#include "qvnkit/core/Format.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QToolButton>

#include <cmath>

namespace qvn::app {

QString confidencePercent(double confidence) {
  const double percent = std::round(confidence * 100.0);
  // Beyond ±2^62 a double no longer names a percentage anyone could read, and the cast below would
  // be undefined for values outside the integer range.
  constexpr double limit = 4611686018427387904.0;
  if (!std::isfinite(percent) || std::fabs(percent) >= limit) return QStringLiteral("—%");
  return QString::number(static_cast<long long>(percent)) + QLatin1Char('%');
}

std::vector<DecisionChipItem> decisionChipItems(const Decision& decision) {
  std::vector<DecisionChipItem> items;
  items.push_back(
      {QString::fromStdString(decision.target), Symbol("cpu"), Chip::Tone::balanced, true});
  // The threshold reads the raw confidence: 0.699 shows "70%" yet stays a warning.
  items.push_back({confidencePercent(decision.confidence), std::nullopt,
                   decision.confidence >= 0.7 ? Chip::Tone::ok : Chip::Tone::warn, false});
  if (decision.costUsd) {
    items.push_back({QString::fromStdString(Format::usd(*decision.costUsd)), std::nullopt,
                     Chip::Tone::plain, true});
  }
  if (decision.latencyMs) {
    items.push_back({QString::fromStdString(Format::ms(*decision.latencyMs)), std::nullopt,
                     Chip::Tone::fast, true});
  }
  if (decision.fallback) {
    items.push_back(
        {QStringLiteral("fallback"), Symbol("arrow.triangle.branch"), Chip::Tone::warn, false});
  }
  if (decision.tokensSaved) {
    items.push_back({QString::fromStdString(Format::count(*decision.tokensSaved)) +
                         QStringLiteral(" tokens saved"),
                     Symbol("leaf"), Chip::Tone::ok, false});
  }
  if (decision.provider) {
    items.push_back(
        {QString::fromStdString(*decision.provider), std::nullopt, Chip::Tone::plain, true});
  }
  return items;
}

DecisionChips::DecisionChips(const Decision& decision, std::optional<QUrl> traceUrl,
                             QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const DecisionChipItem& item : decisionChipItems(decision)) {
    auto* chip = new Chip(item.text, item.icon, item.tone, item.mono, this);
    chips_.push_back(chip);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  if (traceUrl) {
    auto* link = new QToolButton(this);
    link->setAutoRaise(true);
    link->setCursor(Qt::PointingHandCursor);
    const int side = QFontMetrics(Typography::caption2()).height();
    // Drawn in the colour of the surface it stands on, and again when that changes.
    WidgetKit::setSymbol(link, Symbol("waveform.path.ecg"));
    link->setIconSize(QSize(side, side));
    setPlainToolTip(link, traceHelp);
    link->setAccessibleName(traceHelp);
    // The address is built from the router address a person typed, which may name any scheme;
    // only a web or mail address is handed to the desktop, as with the links in an answer.
    const QUrl url = *traceUrl;
    connect(link, &QToolButton::clicked, link, [url] { openLinkSafely(url); });
    traceLink_ = link;
    row->addWidget(link, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  setAccessibleName(QStringLiteral("Decision: ") + QString::fromStdString(decision.summary()));
}

}  // namespace qvn::app
