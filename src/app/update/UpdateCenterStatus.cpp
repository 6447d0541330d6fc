/*
 * Puts the updater's state into words and turns a press of the button into the step that the phase
 * allows. `line` and `action` only read members, while `act` starts or stops work. `action` and
 * `act` switch over the same phase, so a change to one needs the same change in the other: where
 * the title is empty, the press does nothing.
 */
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

#include "app/update/UpdateCenter.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/release/Updates.h"

namespace qvn::app {
namespace {

// The download's share in whole percent, halves away from zero.
std::string percent(double progress) {
  // Clamping would let NaN through, and rounding it gives no defined number.
  if (!std::isfinite(progress)) return "0";
  // 0.125 becomes 12.5 and shows as 13; 1.2 is clamped and shows as 100.
  return std::to_string(std::lround(std::clamp(progress, 0.0, 1.0) * 100.0));
}

// Hours and minutes in the person's locale and time zone.
std::string shortTime(Instant instant) {
  const double ms = unixSeconds(instant) * 1000.0;
  // The bound keeps the value well inside what `llround` can return; beyond it the time is left
  // empty.
  if (!std::isfinite(ms) || std::fabs(ms) > 1e15) return "";
  const QDateTime moment = QDateTime::fromMSecsSinceEpoch(std::llround(ms)).toLocalTime();
  return QLocale().toString(moment.time(), QLocale::ShortFormat).toStdString();
}

}  // namespace

std::string UpdateCenter::line() const {
  const std::string version = update_ ? update_->version.description() : "";
  const std::string size = update_ ? update_->sizeLabel() : "";
  switch (phase_) {
    case UpdatePhase::idle:
      if (feed_ == "off") return "Update checks are off for this run.";
      // A development build given another feed does check, so it falls through to the last text.
      if (version_ == "dev" && feed_ == Updates::defaultFeed) {
        return "A development build never updates.";
      }
      return "Not checked yet.";
    case UpdatePhase::checking:
      return "Looking for a newer build…";
    case UpdatePhase::upToDate: {
      std::string text = "You have the latest build (" + version_ + ").";
      if (checkedAt_) text += " Checked " + shortTime(*checkedAt_) + ".";
      return text;
    }
    case UpdatePhase::available:
      return "Version " + version + " is available (" + size + ").";
    case UpdatePhase::downloading:
      return "Downloading version " + version + "… " + percent(progress_) + "%";
    case UpdatePhase::ready:
      if (inPlace_) {
        return "Version " + version +
               " is ready. Installing replaces the app and opens it again; your settings and key "
               "stay.";
      }
      return "Version " + version + " is downloaded. The package opens: install it over the old " +
             "copy, then open " + std::string(Brand::name) + " again.";
    case UpdatePhase::installing:
      return "Installing… the app will close and come back.";
    case UpdatePhase::failed:
      // An empty problem text counts as none, so the line is never blank here.
      return problem_ && !problem_->empty() ? *problem_ : "The update did not complete.";
  }
  return "Not checked yet.";
}

std::string UpdateCenter::action() const {
  switch (phase_) {
    case UpdatePhase::idle:
    case UpdatePhase::upToDate:
    case UpdatePhase::failed:
      return "Check for updates";
    case UpdatePhase::available:
      // The phase and the offer are separate members, so the offer is tested before its size is
      // read.
      return "Download " + (update_ ? update_->sizeLabel() : std::string());
    case UpdatePhase::downloading:
      return "Cancel";
    case UpdatePhase::ready:
      return inPlace_ ? "Install and relaunch" : "Open the package";
    case UpdatePhase::checking:
    case UpdatePhase::installing:
      return "";
  }
  return "";
}

void UpdateCenter::act() {
  switch (phase_) {
    case UpdatePhase::idle:
    case UpdatePhase::upToDate:
    case UpdatePhase::failed:
      // Kept before the work starts, so that a later press can stop it. After a failure the press
      // checks anew instead of repeating the failed step.
      task_ = newTask();
      check(task_, {});
      return;
    case UpdatePhase::available:
      task_ = newTask();
      download(task_, {});
      return;
    case UpdatePhase::downloading:
      // Only asks: the phase stays `downloading` until the transfer has ended and its result is
      // handled.
      if (task_) task_->stop.request_stop();
      return;
    case UpdatePhase::ready:
      install();
      return;
    case UpdatePhase::checking:
    case UpdatePhase::installing:
      return;
  }
}

}  // namespace qvn::app
