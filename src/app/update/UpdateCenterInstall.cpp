#include "app/core/AppModel.h"
#include "app/core/Background.h"
#include "app/update/BundleSwap.h"
#include "app/update/UpdateCenter.h"
#include "qvnkit/release/Updates.h"

namespace qvn::app {

namespace fs = std::filesystem;

void UpdateCenter::install() {
  if (phase_ != UpdatePhase::ready || !file_ || !update_) return;
  if (auto refused = refusedAddress(update_->downloadURL)) {
    fail(*refused);
    return;
  }
  if (!Updates::verify(*file_, update_->file)) {
    file_.reset();
    fail("The downloaded file changed on disk; download it again.");
    return;
  }
  if (!(inPlace_ && update_->file.ext == Updates::inPlaceExt)) {
    // The package goes to the desktop, which opens it with the person's installer; the phase
    // stays ready so that the button can open it again.
    services_.openFile(file_->string());
    return;
  }
  setPhase(UpdatePhase::installing);
  model_.activity().flush();
  runInBackground(
      this,
      [archive = *file_, current = executable_.parent_path(),
       name = executable_.filename().string(),
       moves = services_.moves] { return swapBundle(archive, current, name, moves); },
      [this](SwapResult result) { finishSwap(std::move(result)); });
}

void UpdateCenter::finishSwap(SwapResult result) {
  if (const auto* failure = std::get_if<UpdateFailure>(&result)) {
    fail(failure->why);
    return;
  }
  const SwapDone done = std::get<SwapDone>(result);
  log("update: installed " + done.installed.string());
  const fs::path program = done.installed / executable_.filename();
  if (services_.launch(program.string(), {"--updated"})) {
    // The new copy runs: the old one is no longer needed, and this process ends.
    runInBackground(
        this, [aside = done.setAside] { return removeCopy(aside); },
        [this, done](bool removed) {
          if (!removed) log("update: the previous version was left at " + done.setAside.string());
          services_.quit();
        });
    return;
  }
  // Quitting now would leave the person without a running application, and a copy that does not
  // start should not stay in the place the person starts it from.
  runInBackground(
      this, [done, moves = services_.moves] { return restoreBundle(done, moves); },
      [this](std::optional<std::string> where) {
        if (!where) {
          fail(
              "The new version could not be started, so the previous version was put back. "
              "Keep using this one and try again later.");
          return;
        }
        fail("The new version could not be started. " + *where);
      });
}

}  // namespace qvn::app
