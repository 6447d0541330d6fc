#pragma once

#include "qvnkit/checks/Insight.h"
#include "qvnkit/checks/PiiType.h"
#include "qvnkit/writing/WritingFinding.h"

#include <QString>

#include <vector>

namespace qvn::app {

// Everything the badge's controls can ask for. The running badge forwards each to the writing
// assistant (and its model); tests record them. Operations that write into the field return at
// once; the badge never waits for them and never disables a control meanwhile.
class BadgeActions {
 public:
  virtual ~BadgeActions() = default;

  virtual void setExpanded(bool expanded) = 0;
  // Writes one finding as it is (the primary "Fix") or with a chosen correction.
  virtual void apply(const WritingFinding& finding) = 0;
  virtual void applyAll() = 0;
  virtual void undo() = 0;
  virtual void ignore(const WritingFinding& finding) = 0;
  virtual void dismiss(const Insight& insight) = 0;
  virtual void redact(const std::vector<PiiType>& types, const Insight& insight) = 0;
  virtual void ask(const QString& prompt) = 0;
  virtual void route() = 0;
  virtual void improve() = 0;
  // Stops checking this application for good; the assistant then hides the badge.
  virtual void neverCheck(const QString& app) = 0;
  // Opens the settings window.
  virtual void openSettings() = 0;
  // Switches the writing assistant off in the saved settings.
  virtual void turnOff() = 0;
};

}  // namespace qvn::app
