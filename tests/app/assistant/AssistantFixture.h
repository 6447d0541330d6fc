#pragma once

#include "RecordingBadgePanel.h"
#include "RecordingSpellEngine.h"
#include "app/assistant/Assistant.h"
#include "app/assistant/BadgeController.h"
#include "app/bar/BarFixture.h"

#include <algorithm>
#include <QFile>
#include <QStringList>

#include <atomic>

#include <chrono>
#include <memory>
#include <mutex>

namespace qvn::app::test {

// The scripted engine, counting the words it was asked to guess for (on the checks' thread).
class CountingSpellEngine : public qvn::test::RecordingSpellEngine {
 public:
  explicit CountingSpellEngine(std::atomic<int>& asked) : asked_(asked) {}
  QStringList guesses(const QString& word, const std::optional<QString>& language) override {
    ++asked_;
    return RecordingSpellEngine::guesses(word, language);
  }

 private:
  std::atomic<int>& asked_;
};

// A writing assistant over the scripted desktop, the test clock and a spell engine that calls
// the words it is told misspelled. The field's application is "Scribe", a plain writing
// application (kind other) with pid 50.
class AssistantFixture : public BarFixture {
 protected:
  static constexpr std::int32_t scribePid = 50;

  AssistantFixture() {
    backend_.running.insert(scribePid);
    diagFile_ = QString::fromStdString((folder_ / "diag.log").string());
  }

  ~AssistantFixture() override { assistant_.reset(); }

  // Words the spell engine calls misspelled, with their suggestions.
  void misspell(const QString& word, QStringList guesses) {
    std::lock_guard guard(spellMutex_);
    wrongWords_ << word;
    guesses_[word] = std::move(guesses);
  }

  void startAssistant(Settings settings, bool signedIn = true) {
    start(std::move(settings), signedIn);
    AssistantParts parts;
    parts.ownPid = backend_.own;
    parts.diagnosticFile = diagFile_;
    parts.spellEngine = [this] {
      auto engine = std::make_unique<CountingSpellEngine>(guessesAsked_);
      std::lock_guard guard(spellMutex_);
      engine->wrongWords = wrongWords_;
      engine->guessTable = guesses_;
      return engine;
    };
    parts.badgePanel = [this] {
      auto panel = std::make_unique<RecordingBadgePanel>();
      badgePanel_ = panel.get();
      return panel;
    };
    assistant_ = std::make_unique<Assistant>(*model_, std::move(parts));
    assistant_->setBar(bar_.get());
  }
  void startAssistant() { startAssistant(platformSettings()); }

  // Words the dictionary was asked to guess for.
  std::atomic<int> guessesAsked_{0};

  // The person's settings with one change, saved, and the notification delivered.
  template <class Change>
  void changeSettings(Change change) {
    Settings settings = model_->settings();
    change(settings.assist);
    model_->save(settings);
    drainEvents();
  }

  // Focuses a fresh element in an application, holding `text`.
  std::shared_ptr<desktop::fake::FakeElement> focusField(
      const QString& text, int id = 11, std::int32_t pid = scribePid,
      const QString& app = QStringLiteral("Scribe"),
      const QString& appId = QStringLiteral("scribe"),
      const QString& role = QStringLiteral("AXTextArea")) {
    backend_.front = desktop::WindowApp{app, appId, pid};
    backend_.activePid = pid;
    auto element = backend_.focus(pid, id);
    element->attributes[desktop::Attribute::role] = role;
    element->attributes[desktop::Attribute::title] = QStringLiteral("Message");
    element->settable = true;
    element->hasRange = true;
    element->reportsChanges = true;
    element->position = QPointF(100, 200);
    element->size = QSizeF(400, 120);
    element->type(text);
    element->changes = 0;
    return element;
  }

  // One or more ticks of the watch loop: the test clock moves by the tick interval each time.
  void ticks(int count = 1) {
    for (int i = 0; i < count; ++i) {
      clock_.advance(std::chrono::milliseconds(600));
      settleReads();
    }
  }

  // Moves time on in steps of 0.1 s while the loop waits, checking after each step that its only
  // timer is the next look: no tick is left waiting.
  void waitWithOnlyTheLookPending(std::chrono::milliseconds span) {
    for (std::chrono::milliseconds at{100}; at <= span; at += std::chrono::milliseconds(100)) {
      clock_.advance(std::chrono::milliseconds(100));
      const auto delays = clock_.pendingDelays();
      ASSERT_EQ(std::count(delays.begin(), delays.end(), Assistant::kTickInterval), 0)
          << "after " << at.count() << " ms";
      ASSERT_EQ(std::count(delays.begin(), delays.end(), Assistant::kParkedLook), 1);
    }
  }

  // Over an accessibility thread: lets the questions already asked there be answered and the
  // answers be taken.
  void settleReads() {
    if (!access_) return;
    access_->call([](desktop::AccessBackend&) {});
    drainEvents();
  }

  // Lets a running check hand its result back.
  bool checkArrives() {
    return waitUntil(
        [this] { return assistant_->status().kind != Assistant::Status::Kind::checking; });
  }

  // Ticks until a check has started and its result is in. A result for a text the field no
  // longer holds is dropped, so the loop keeps ticking until one lands.
  void tickUntilChecked(int most = 12) {
    for (int i = 0; i < most; ++i) {
      ticks();
      if (assistant_->status().kind == Assistant::Status::Kind::checking) {
        waitUntil([this] { return assistant_->status().kind != Assistant::Status::Kind::checking; },
                  2000);
      }
      const auto kind = assistant_->status().kind;
      if (kind != Assistant::Status::Kind::idle && kind != Assistant::Status::Kind::checking)
        return;
    }
    ADD_FAILURE() << "no check result arrived";
  }

  // Lets the bridge's waits run and their answers come back.
  void settleWrites() {
    // "Fix all" and the autopilot ask for the dictionary's guesses before they write.
    waitUntil([this] { return !assistant_->guessing(); }, 5000);
    scheduler_.runAll();
    drainEvents();
  }

  // Opens the badge's card, as the person does before picking a fix, and waits for the
  // dictionary's guesses it shows.
  void openCard() {
    assistant_->setExpanded(true);
    waitUntil([this] { return !assistant_->guessing(); }, 5000);
  }

  QStringList diagnosticLines() const {
    QFile file(diagFile_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      // Without the time stamp.
      lines << QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
    }
    return lines;
  }

  std::vector<IslandEvent> islandEvents() const { return posted_; }

  void recordIsland() {
    QObject::connect(&island_, &IslandCenter::posted,
                     [this](const IslandEvent& event) { posted_.push_back(event); });
  }

  QString diagFile_;
  std::mutex spellMutex_;
  QStringList wrongWords_;
  std::map<QString, QStringList> guesses_;
  std::vector<IslandEvent> posted_;
  RecordingBadgePanel* badgePanel_ = nullptr;
  std::unique_ptr<Assistant> assistant_;
};

}  // namespace qvn::app::test
