#pragma once

#include "app/look/Chip.h"
#include "qvnkit/core/Decision.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <vector>

namespace qvn::app {

// One chip of a decision row, before it is drawn.
struct DecisionChipItem {
  QString text;
  std::optional<Symbol> icon;
  Chip::Tone tone = Chip::Tone::plain;
  bool mono = false;

  bool operator==(const DecisionChipItem&) const = default;
};

// The confidence as a whole percentage, halves away from zero ("70%"); a value that has no whole
// percentage (not a number, infinite, out of range) reads "—%".
QString confidencePercent(double confidence);

// The chips that stand for one routing decision, in their fixed order.
std::vector<DecisionChipItem> decisionChipItems(const Decision& decision);

// The row of chips under an answer, ending in a link to the request's trace when there is one.
class DecisionChips : public QWidget {
  Q_OBJECT
 public:
  DecisionChips(const Decision& decision, std::optional<QUrl> traceUrl, QWidget* parent = nullptr);

  static inline const QString traceHelp = QStringLiteral("Open the trace in the dashboard");

  const std::vector<Chip*>& chips() const { return chips_; }
  QWidget* traceLink() const { return traceLink_; }

 private:
  std::vector<Chip*> chips_;
  QWidget* traceLink_ = nullptr;
};

}  // namespace qvn::app
