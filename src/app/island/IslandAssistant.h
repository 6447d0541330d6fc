#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "qvnkit/checks/Insight.h"
#include "qvnkit/checks/PiiType.h"
#include "qvnkit/writing/WritingFinding.h"

namespace qvn::app {

// What the island reads of the writing assistant and the operations its buttons call. The island
// depends on this alone; the launch hands it an adapter to the real assistant. Operations that
// write into a field call `done` once they have ended, whatever their result.
class IslandAssistant : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~IslandAssistant() override = default;

  virtual std::vector<Insight> insights() const = 0;
  virtual std::vector<WritingFinding> findings() const = 0;
  virtual bool canUndo() const = 0;
  // "Fix all" has something to write: a finding with a replacement, or one whose replacement
  // `applyAll` asks for first.
  virtual bool offersFixes() const {
    for (const WritingFinding& finding : findings()) {
      if (finding.replacement) return true;
    }
    return false;
  }

  virtual void applyAll(std::function<void()> done) = 0;
  virtual void undo(std::function<void()> done) = 0;
  virtual void redact(std::vector<PiiType> types, const Insight& insight,
                      std::function<void()> done) = 0;
  virtual void ask(const QString& prompt) = 0;
  virtual void route() = 0;
  virtual void improve() = 0;

 signals:
  // Any of the values above changed.
  void changed();
};

// The island's assistant while none is wired in: nothing to show, nothing to do.
class NoIslandAssistant final : public IslandAssistant {
 public:
  using IslandAssistant::IslandAssistant;

  std::vector<Insight> insights() const override { return {}; }
  std::vector<WritingFinding> findings() const override { return {}; }
  bool canUndo() const override { return false; }
  void applyAll(std::function<void()> done) override { finish(done); }
  void undo(std::function<void()> done) override { finish(done); }
  void redact(std::vector<PiiType>, const Insight&, std::function<void()> done) override {
    finish(done);
  }
  void ask(const QString&) override {}
  void route() override {}
  void improve() override {}

 private:
  static void finish(const std::function<void()>& done) {
    if (done) done();
  }
};

}  // namespace qvn::app
