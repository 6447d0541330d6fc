/*
 * Forwards calls from two narrow interfaces to one writing assistant and passes its change signal
 * back the other way. Each adapter holds the assistant weakly and may outlive it: queries then
 * answer empty or false, and actions have no effect, though those given a callback still run it.
 * Nothing is cached, so a reader asks again after each change signal.
 */
#include "app/start/AssistantLinks.h"

#include "app/assistant/Assistant.h"
#ifdef QVN_HAVE_ISLAND
#include "app/island/IslandAssistant.h"
#endif
#ifdef QVN_HAVE_SETTINGS_WINDOW
#include "app/settings/WritingStatus.h"
#endif

#include <QPointer>

namespace qvn::app::AssistantLinks {
namespace {

#ifdef QVN_HAVE_ISLAND
class IslandLink final : public IslandAssistant {
 public:
  IslandLink(Assistant& assistant, QObject* owner)
      : IslandAssistant(owner), assistant_(&assistant) {
    // Qt drops this signal-to-signal connection when either end is destroyed.
    connect(&assistant, &Assistant::changed, this, &IslandAssistant::changed);
  }

  std::vector<Insight> insights() const override {
    return assistant_ ? assistant_->insights() : std::vector<Insight>{};
  }
  std::vector<WritingFinding> findings() const override {
    return assistant_ ? assistant_->findings() : std::vector<WritingFinding>{};
  }
  bool canUndo() const override { return assistant_ && assistant_->canUndo(); }
  bool offersFixes() const override { return assistant_ && assistant_->offersFixes(); }

  // The early return matters: `done` has been moved from by then. With the assistant gone, `done`
  // runs before this returns, so a waiting caller is not left hanging; an empty one is skipped,
  // since calling it would throw.
  void applyAll(std::function<void()> done) override {
    if (assistant_) return assistant_->applyAll(std::move(done));
    if (done) done();
  }
  void undo(std::function<void()> done) override {
    if (assistant_) return assistant_->undo(std::move(done));
    if (done) done();
  }
  void redact(std::vector<PiiType> types, const Insight& insight,
              std::function<void()> done) override {
    if (assistant_) return assistant_->redact(std::move(types), insight, std::move(done));
    if (done) done();
  }
  void ask(const QString& prompt) override {
    if (assistant_) assistant_->ask(prompt);
  }
  void route() override {
    if (assistant_) assistant_->route();
  }
  void improve() override {
    if (assistant_) assistant_->improve();
  }

 private:
  // Becomes null when the assistant is destroyed, hence the test in each method.
  QPointer<Assistant> assistant_;
};
#endif

#ifdef QVN_HAVE_SETTINGS_WINDOW
class SettingsLink final : public WritingStatus {
 public:
  SettingsLink(Assistant& assistant, QObject* owner)
      : WritingStatus(owner), assistant_(&assistant) {
    connect(&assistant, &Assistant::changed, this, &WritingStatus::changed);
  }

  // False also when the assistant is gone.
  bool visible() const override { return assistant_ && assistant_->visible(); }
  QString diagnostic() const override { return assistant_ ? assistant_->diagnostic() : QString(); }

 private:
  QPointer<Assistant> assistant_;
};
#endif

}  // namespace

#ifdef QVN_HAVE_ISLAND
IslandAssistant* forIsland(Assistant& assistant, QObject* owner) {
  // With a null owner, the caller would have to delete the link.
  return new IslandLink(assistant, owner);
}
#endif

#ifdef QVN_HAVE_SETTINGS_WINDOW
WritingStatus* forSettings(Assistant& assistant, QObject* owner) {
  return new SettingsLink(assistant, owner);
}
#endif

}  // namespace qvn::app::AssistantLinks
