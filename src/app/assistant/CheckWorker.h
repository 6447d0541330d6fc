#pragma once

#include "qvnkit/checks/Insight.h"
#include "qvnkit/checks/WritingSurface.h"
#include "qvnkit/settings/AssistSettings.h"
#include "qvnkit/writing/WritingFinding.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qvn::desktop {
class SpellEngine;
}

namespace qvn::app {

class SystemSpell;

// One check of a field's text: what goes in and what comes out.
struct CheckRequest {
  QString text;
  AssistSettings assist;
  WritingSurface surface = WritingSurface::other;
  std::uint64_t generation = 0;
};

struct CheckResult {
  std::vector<WritingFinding> findings;
  std::vector<Insight> insights;
  // The dictionary in use accepts most words of the text, so its spelling fixes are trustworthy
  // enough to be written without asking.
  bool dictionaryFits = false;
  // Some spelling findings still lack the dictionary's guesses (replacement, choices and the
  // "did you mean" of the message): they are asked for with `CheckWorker::guess` when needed.
  bool guessesLeft = false;
  std::uint64_t generation = 0;
};

// The dictionary's guesses for spelling findings of a finished check.
struct GuessRequest {
  std::vector<WritingFinding> findings;
  AssistSettings assist;
};

// Runs the writing checks (spell checker, rules, insights) as one job on a thread of its own: the
// spell checker is not thread-safe, so every call into it comes from that one thread. The latest
// request wins: one waiting behind a running check replaces an earlier waiting one. Results come
// back on the main thread; none arrives after the worker is gone.
//
// Opening a dictionary takes tens of milliseconds (a hundred on a busy machine), which the first
// check would otherwise wait for: the thread opens it on its own `openAfter` its start (a moment
// after the application's, so start-up does not pay for it), or at the first request if sooner.
class CheckWorker : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kOpenAfter{1500};

  explicit CheckWorker(std::function<std::unique_ptr<desktop::SpellEngine>()> makeEngine,
                       QObject* parent = nullptr, std::chrono::milliseconds openAfter = kOpenAfter);
  ~CheckWorker() override;

  void submit(CheckRequest request, std::function<void(CheckResult)> done);
  // Completes the spelling findings with the dictionary's guesses; `done` gets them back with
  // the rest unchanged. Runs before a check that waits beside it.
  void guess(GuessRequest request, std::function<void(std::vector<WritingFinding>)> done);

  // The whole check on the calling thread, leaving the dictionary's guesses out (a guess costs
  // the dictionary tens of milliseconds per word, the rest of the check a few for the whole
  // text); `spell` belongs to it.
  static CheckResult run(SystemSpell& spell, const CheckRequest& request);
  // The guesses for the spelling findings, on the calling thread.
  static std::vector<WritingFinding> runGuesses(SystemSpell& spell, const GuessRequest& request);

 private:
  void loop();

  std::function<std::unique_ptr<desktop::SpellEngine>()> makeEngine_;
  std::chrono::milliseconds openAfter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  struct Job {
    CheckRequest request;
    std::function<void(CheckResult)> done;
  };
  std::optional<Job> waiting_;
  struct GuessJob {
    GuessRequest request;
    std::function<void(std::vector<WritingFinding>)> done;
  };
  std::optional<GuessJob> guessing_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qvn::app
