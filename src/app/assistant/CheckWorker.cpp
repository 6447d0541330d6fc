/*
 * Runs text checks and guess lookups on one background thread and posts each result back through
 * the worker object's event loop. Submitting fills a one-place slot under the mutex and wakes the
 * loop, which takes one job at a time and runs it with the lock released. A check merges
 * dictionary and rule findings, filters them by kind and leaves the guesses to a later request.
 */
#include "app/assistant/CheckWorker.h"

#include "app/assistant/CachedSpellEngine.h"
#include "app/assistant/SystemSpell.h"
#include "desktop/spell/EnchantSpellEngine.h"
#include "qvnkit/checks/Insights.h"
#include "qvnkit/writing/Writing.h"

#include <QMetaObject>
#include <QTextBoundaryFinder>

#include <map>
#include <utility>

namespace qvn::app {

namespace {

bool passesKindFilter(const WritingFinding& finding, const AssistSettings& assist) {
  switch (finding.kind) {
    case WritingFinding::Kind::spelling:
      return assist.spelling;
    case WritingFinding::Kind::grammar:
      return assist.grammar;
    case WritingFinding::Kind::style:
      return assist.style;
  }
  return false;
}

// Counts the segments that end a word item and hold at least one letter, so "room 12" gives 1.
std::int64_t wordCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  std::int64_t words = 0;
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
      for (qsizetype i = start; i < end; ++i) {
        if (text.at(i).isLetter()) {
          ++words;
          break;
        }
      }
    }
    start = end;
  }
  return words;
}

QStringList toQStringList(const std::vector<std::string>& words) {
  QStringList out;
  for (const std::string& word : words) out << QString::fromStdString(word);
  return out;
}

}  // namespace

CheckWorker::CheckWorker(std::function<std::unique_ptr<desktop::SpellEngine>()> makeEngine,
                         QObject* parent, std::chrono::milliseconds openAfter)
    : QObject(parent), makeEngine_(std::move(makeEngine)), openAfter_(openAfter) {
  if (!makeEngine_) {
    makeEngine_ = [] { return std::make_unique<desktop::EnchantSpellEngine>(); };
  }
  // Started last, because the loop reads makeEngine_ without the lock and needs it set.
  thread_ = std::thread([this] { loop(); });
}

CheckWorker::~CheckWorker() {
  {
    // Setting the flag under the mutex keeps the loop from missing it between testing its
    // condition and going to sleep. A job already running is finished before the join returns.
    std::lock_guard guard(mutex_);
    stopping_ = true;
    waiting_.reset();
  }
  wake_.notify_all();
  thread_.join();
}

void CheckWorker::submit(CheckRequest request, std::function<void(CheckResult)> done) {
  {
    std::lock_guard guard(mutex_);
    // Overwrites a check still waiting, whose callback is then never called.
    waiting_ = Job{std::move(request), std::move(done)};
  }
  wake_.notify_all();
}

void CheckWorker::guess(GuessRequest request,
                        std::function<void(std::vector<WritingFinding>)> done) {
  {
    std::lock_guard guard(mutex_);
    // Guesses have their own slot, so this replaces only an earlier waiting guess request and
    // leaves a waiting check alone.
    guessing_ = GuessJob{std::move(request), std::move(done)};
  }
  wake_.notify_all();
}

void CheckWorker::loop() {
  // Local to the loop, so the checker is created, used and destroyed on this thread.
  std::unique_ptr<SystemSpell> spell;
  const auto open = [&] {
    if (!spell) {
      spell = std::make_unique<SystemSpell>(std::make_unique<CachedSpellEngine>(makeEngine_()));
    }
  };
  for (;;) {
    Job job;
    std::optional<GuessJob> guessJob;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [this] {
        return stopping_ || waiting_.has_value() || guessing_.has_value();
      };
      if (spell) {
        wake_.wait(lock, ready);
      } else if (!wake_.wait_for(lock, openAfter_, ready)) {
        // Time ran out with no job. The lock is released while the dictionary opens so that submit
        // and guess do not block; starting over then picks up whatever arrived meanwhile.
        lock.unlock();
        open();
        continue;
      }
      // Tested before the slots, because the destructor leaves a waiting guess in place and
      // stopping must win over it.
      if (stopping_) return;
      // Guesses first: a card or the autopilot waits for them.
      if (guessing_) {
        guessJob = std::move(guessing_);
        // A moved-from optional still holds a value; without the reset the loop would take the
        // emptied job again.
        guessing_.reset();
      } else {
        job = std::move(*waiting_);
        waiting_.reset();
      }
    }
    open();
    if (guessJob) {
      std::vector<WritingFinding> guessed = runGuesses(*spell, guessJob->request);
      QMetaObject::invokeMethod(
          this,
          [done = std::move(guessJob->done), guessed = std::move(guessed)]() mutable {
            done(std::move(guessed));
          },
          Qt::QueuedConnection);
      // A check that waited beside the guess is still in its slot, so the next round takes it
      // without sleeping.
      continue;
    }
    CheckResult result = run(*spell, job.request);
    // Posted to the worker object, which lives on the main thread and outlives this thread.
    QMetaObject::invokeMethod(
        this,
        [done = std::move(job.done), result = std::move(result)]() mutable {
          done(std::move(result));
        },
        Qt::QueuedConnection);
  }
}

CheckResult CheckWorker::run(SystemSpell& spell, const CheckRequest& request) {
  const AssistSettings& assist = request.assist;
  const std::string text = request.text.toStdString();
  CheckResult result;
  result.generation = request.generation;

  const std::vector<WritingFinding> dictionary = spell.checkLeavingGuesses(
      request.text, assist.spelling, assist.grammar, QString::fromStdString(assist.language),
      toQStringList(assist.ignore));
  std::int64_t misspelled = 0;
  for (const WritingFinding& finding : dictionary) {
    if (finding.kind == WritingFinding::Kind::spelling) ++misspelled;
  }
  const std::int64_t words = wordCount(request.text);
  // Fewer than half of the words may be misspelled: of 10 words, 4 pass (8 < 10) and 5 do not (10
  // < 10). The count is taken before the merge and the filters below, so it includes findings that
  // are not published.
  result.dictionaryFits = words > 0 && misspelled * 2 < words;

  Writing::Options options;
  options.casual = false;
  // The rule engine's own misspelling list stands in only while the dictionary is off, and the
  // kind filter below then removes its findings too.
  options.spelling = !assist.spelling;
  options.longSentence = assist.style ? 40 : 0;
  const std::vector<WritingFinding> rules = Writing::check(text, options);
  // The dictionary knows no addresses and no keys: what it says inside one is never published,
  // so "Fix all" cannot write into a secret.
  for (WritingFinding& finding :
       Writing::outsideProtected(text, Writing::merge(rules, dictionary, assist.ignore))) {
    if (passesKindFilter(finding, assist)) result.findings.push_back(std::move(finding));
  }
  // Guesses are asked later, and only for the words published: a word in an address or a path
  // asks for none.
  result.guessesLeft = SystemSpell::needsGuesses(result.findings);
  result.insights = Insights::analyze(text, request.surface);
  return result;
}

std::vector<WritingFinding> CheckWorker::runGuesses(SystemSpell& spell,
                                                    const GuessRequest& request) {
  std::vector<WritingFinding> findings = request.findings;
  // The language is set again because another check may have changed it on this engine since the
  // findings were made.
  spell.addGuesses(findings, QString::fromStdString(request.assist.language));
  return findings;
}

}  // namespace qvn::app
