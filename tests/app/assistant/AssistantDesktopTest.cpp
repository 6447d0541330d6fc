// The writing assistant against real applications of our own (Qt and GTK 3) under a real X server
// with the accessibility bus: what it finds, writes and takes back goes through AT-SPI for real.
#include "AccessibilityCallCounter.h"
#include "ManualClock.h"
#include "RecordingBadgePanel.h"
#include "RecordingSpellEngine.h"
#include "Wait.h"
#include "app/assistant/Assistant.h"
#include "app/core/AppModel.h"
#include "app/core/CoreFixture.h"
#include "desktop/atspi/AccessThread.h"
#include "desktop/Bridge.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"
#include "qvnkit/checks/Insights.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <bit>
#include <iostream>

namespace qvn::app::test {
namespace {

using qvn::test::FieldApp;

struct Toolkit {
  const char* name;
  const char* program;
};

class AssistantDesktopTest : public ::testing::TestWithParam<Toolkit> {
 protected:
  AssistantDesktopTest()
      : folder_(dir_.path().toStdString()),
        store_(
            std::make_shared<Store>(folder_ / "support", folder_ / "managed.json", Environment{})),
        secrets_(std::make_shared<SecretStore>(folder_ / "support", "local.quorvane.mac",
                                               Environment{}, std::make_shared<MemoryKeyStore>())),
        island_(clock_) {}

  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
    }
    if (std::string_view(GetParam().program).empty()) GTEST_SKIP() << "not built here";
    start(false);
  }

  // The assistant over a new desktop backend of type `Backend`, with the paste fallback on or off.
  // The backend before ends first: libatspi drops an event registration by its callback alone, so
  // a backend ending after the next one registered would leave that one deaf to the desktop's
  // events (the watch would see typing only when its cached answers expire).
  template <class Backend = desktop::LinuxAccessBackend>
  void start(bool pasteFallback, const std::string& autopilot = "off") {
    stop();
    backend_ = std::make_unique<Backend>();
    bridge_ = std::make_unique<desktop::Bridge>(*backend_, scheduler_);
    startAssistant(pasteFallback, autopilot);
  }

  // The same with the desktop backend on an accessibility thread, as the application has it.
  void startOnAccessThread(bool pasteFallback, const std::string& autopilot = "off") {
    stop();
    desktop::LinuxAccessBackend::followScreens();
    access_ = std::make_unique<desktop::AccessThread>(
        [] { return std::make_unique<desktop::LinuxAccessBackend>(); });
    bridge_ = std::make_unique<desktop::Bridge>(*access_, scheduler_);
    startAssistant(pasteFallback, autopilot);
  }

  void stop() {
    assistant_.reset();
    model_.reset();
    bridge_.reset();
    access_.reset();
    backend_.reset();
  }

  // Lets the questions already asked on the accessibility thread be answered, and the answers
  // be taken.
  void settleReads() {
    if (access_) access_->call([](desktop::AccessBackend&) {});
    drainEvents();
  }

  void startAssistant(bool pasteFallback, const std::string& autopilot) {
    Settings settings = Settings::defaults();
    settings.assist.pasteFallback = pasteFallback;
    settings.assist.autopilot = autopilot;
    store_->save(settings);
    AppModelServices services;
    services.clock = &clock_;
    services.island = &island_;
    services.notifications = &notifications_;
    services.environment = Environment{};
    model_ = std::make_unique<AppModel>(store_, secrets_, *bridge_, services);
    AssistantParts parts;
    parts.diagnosticFile = QString();
    parts.spellEngine = [] {
      auto engine = std::make_unique<qvn::test::RecordingSpellEngine>();
      engine->wrongWords = {QStringLiteral("teh"), QStringLiteral("recieve")};
      engine->guessTable[QStringLiteral("teh")] = {QStringLiteral("the")};
      engine->guessTable[QStringLiteral("recieve")] = {QStringLiteral("receive")};
      return engine;
    };
    parts.badgePanel = [] { return std::make_unique<RecordingBadgePanel>(); };
    assistant_ = std::make_unique<Assistant>(*model_, std::move(parts));
  }

  void TearDown() override { stop(); }

  // Ticks until the assistant watches the application's field and has checked it. Ticks come
  // a tenth of a second apart at least: the desktop's answers about the focus stand for a few
  // seconds of real time, and an application just started may report its focus late.
  bool checked(const FieldApp& app) {
    for (int i = 0; i < 60; ++i) {
      if (i > 0) {
        QDeadlineTimer apart(100);
        waitUntil([&] { return apart.hasExpired(); });
      }
      clock_.advance(std::chrono::milliseconds(600));
      settleReads();
      const auto kind = assistant_->status().kind;
      if (kind == Assistant::Status::Kind::checking) {
        waitUntil([&] { return assistant_->status().kind != Assistant::Status::Kind::checking; },
                  5000);
      }
      if (assistant_->field() && assistant_->field()->app.pid == app.pid() &&
          (assistant_->status().kind == Assistant::Status::Kind::issues ||
           assistant_->status().kind == Assistant::Status::Kind::clean)) {
        return true;
      }
    }
    return false;
  }

  template <class Operation>
  void await(Operation operation) {
    bool done = false;
    operation([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  }

  QTemporaryDir dir_;
  std::filesystem::path folder_;
  std::shared_ptr<Store> store_;
  std::shared_ptr<SecretStore> secrets_;
  ManualClock clock_;
  IslandCenter island_;
  NotificationCenter notifications_;
  desktop::QtScheduler scheduler_;
  std::unique_ptr<desktop::LinuxAccessBackend> backend_;
  std::unique_ptr<desktop::AccessThread> access_;
  std::unique_ptr<desktop::Bridge> bridge_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<Assistant> assistant_;
};

TEST_P(AssistantDesktopTest, AMisspellingAfterAnEmojiIsFixedInPlaceWithTheCaretKeptAndUndone) {
  // The emoji takes two UTF-16 units and one code point: GTK's offsets differ from ours.
  const QString text = QString::fromUtf8("We \xF0\x9F\x98\x80 saw teh cat at noon.");
  FieldApp app({"--text", text, "--multiline", "--select", "0,0"}, GetParam().program);
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(checked(app)) << assistant_->diagnostic().toStdString();
  ASSERT_EQ(assistant_->findings().size(), 1u);
  EXPECT_EQ(assistant_->findings()[0].start, 10);

  ASSERT_TRUE(bridge_->restoreSelection(*assistant_->field(), {19, 19}));  // after "cat"
  await([&](auto done) { assistant_->applyAll(done); });
  EXPECT_EQ(assistant_->status(),
            Assistant::Status::applied(desktop::EditOutcome::written, 1, false));
  EXPECT_EQ(app.text(), QString::fromUtf8("We \xF0\x9F\x98\x80 saw the cat at noon."));
  EXPECT_EQ(bridge_->selection(*assistant_->field()), (desktop::TextSpan{19, 19}));

  await([&](auto done) { assistant_->undo(done); });
  EXPECT_EQ(app.text(), text);
  EXPECT_FALSE(assistant_->canUndo());
}

TEST_P(AssistantDesktopTest, ASecretIsRedactedInTheField) {
  const QString text = QStringLiteral(
      "Use the key sk-proj-abcdefghijklmnopqrstuvwxyz0123456789 for the demo today.");
  FieldApp app({"--text", text, "--multiline"}, GetParam().program);
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(checked(app)) << assistant_->diagnostic().toStdString();
  std::optional<Insight> secret;
  for (const Insight& insight : assistant_->insights()) {
    if (insight.kind == Insight::Kind::secret) secret = insight;
  }
  ASSERT_TRUE(secret);
  await([&](auto done) {
    assistant_->redact(std::get<Insight::Redact>(secret->action).types, *secret, done);
  });
  EXPECT_EQ(assistant_->status().outcome, desktop::EditOutcome::written);
  const std::optional<QString> after = app.text();
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->contains(QStringLiteral("sk-proj"))) << after->toStdString();
  EXPECT_TRUE(after->startsWith(QStringLiteral("Use the key ")));
}

TEST_P(AssistantDesktopTest, AnUnchangedFieldIsNotReadAgainOnEveryTick) {
  FieldApp app({"--text", QStringLiteral("A calm sentence to watch."), "--multiline"},
               GetParam().program);
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(checked(app));
  // Nothing changes: over ten ticks (6 s) only the safety read every 3 s asks for the text, and
  // no check starts again.
  const auto status = assistant_->status();
  int ticksThatRead = 0;
  for (int i = 0; i < 10; ++i) {
    const std::int64_t reads = qvn::test::textReads.load();
    clock_.advance(std::chrono::milliseconds(600));
    drainEvents();
    if (qvn::test::textReads.load() > reads) ++ticksThatRead;
  }
  EXPECT_LE(ticksThatRead, 2);
  EXPECT_EQ(assistant_->status(), status);
  EXPECT_TRUE(backend_->changeSerial(assistant_->field()->element).has_value());
}

// In a field that takes edits in place the secret is replaced; in one that ignores them no paste
// may stand in (it would select the secret first), and the card says why.
TEST_P(AssistantDesktopTest, ARedactedSecretIsNeverOfferedAsThePrimarySelection) {
  const QString text = QStringLiteral(
      "Use the key sk-proj-abcdefghijklmnopqrstuvwxyz0123456789 for the demo today.");
  const QString caret = QString::number(text.size());
  for (const bool inert : {false, true}) {
    SCOPED_TRACE(inert ? "a field that ignores edits" : "a field that takes edits");
    start(true);
    QStringList arguments{"--text", text, "--multiline", "--select", caret + "," + caret};
    if (inert) arguments << QStringLiteral("--inert-edits");
    FieldApp app(arguments, GetParam().program);
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(checked(app)) << assistant_->diagnostic().toStdString();
    std::optional<Insight> secret;
    for (const Insight& insight : assistant_->insights()) {
      if (insight.kind == Insight::Kind::secret) secret = insight;
    }
    ASSERT_TRUE(secret);
    // As a clipboard manager watches: every change of the primary selection's owner.
    int offered = 0;
    QObject watching;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, &watching,
                     [&] { ++offered; });
    await([&](auto done) {
      assistant_->redact(std::get<Insight::Redact>(secret->action).types, *secret, done);
    });
    QDeadlineTimer later(500);
    waitUntil([&] { return later.hasExpired(); });
    if (inert) {
      EXPECT_EQ(assistant_->status(),
                Assistant::Status::applied(desktop::EditOutcome::failed, 0, false,
                                           desktop::WriteFailure::ignoresEdits));
      EXPECT_EQ(app.text(), text);
      EXPECT_EQ(bridge_->selection(*assistant_->field()),
                (desktop::TextSpan{text.size(), text.size()}));
    } else {
      EXPECT_EQ(assistant_->status().outcome, desktop::EditOutcome::written);
      EXPECT_FALSE(app.text().value_or(QString()).contains(QStringLiteral("sk-proj")));
    }
    EXPECT_EQ(offered, 0) << "the field took the primary selection during the redaction";
  }
}

// Fields that behave as some applications were seen to, from the field applications' modes.
TEST_P(AssistantDesktopTest, AFieldThatReportsEditsDoneAndChangesNothingGetsAPasteOrNoUndo) {
  const QString text = QStringLiteral("We recieve teh mail today.");
  for (const bool paste : {false, true}) {
    SCOPED_TRACE(paste ? "paste fallback on" : "paste fallback off");
    start(paste);
    FieldApp app({"--text", text, "--multiline", "--inert-edits", "--select", "26,26"},
                 GetParam().program);
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(checked(app)) << assistant_->diagnostic().toStdString();
    ASSERT_EQ(assistant_->findings().size(), 2u);
    await([&](auto done) { assistant_->applyAll(done); });
    if (paste) {
      EXPECT_EQ(assistant_->status(),
                Assistant::Status::applied(desktop::EditOutcome::pasted, 2, false));
      EXPECT_EQ(app.text(), QStringLiteral("We receive the mail today."));
      EXPECT_TRUE(assistant_->canUndo());
    } else {
      EXPECT_EQ(assistant_->status(),
                Assistant::Status::applied(desktop::EditOutcome::failed, 0, false,
                                           desktop::WriteFailure::ignoresEdits));
      EXPECT_EQ(app.text(), text);
      EXPECT_FALSE(assistant_->canUndo());
    }
    // Nothing is left selected for the next key to replace: the caret is where the person left it.
    EXPECT_EQ(bridge_->selection(*assistant_->field()), (desktop::TextSpan{26, 26}));
  }
}

TEST_P(AssistantDesktopTest, AFixAfterAnEmojiLandsInAFieldThatCountsUtf16WhateverItsToolkit) {
  if (std::string_view(GetParam().name) != "gtk") GTEST_SKIP() << "a mode of the GTK application";
  const QString text = QString::fromUtf8("\xF0\x9F\x98\x80 I recieve teh mail.");
  FieldApp app({"--text", text, "--multiline", "--utf16-offsets", "--select", "0,0"},
               GetParam().program);
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(checked(app)) << assistant_->diagnostic().toStdString();
  ASSERT_EQ(assistant_->findings().size(), 2u);
  await([&](auto done) { assistant_->applyAll(done); });
  EXPECT_EQ(assistant_->status(),
            Assistant::Status::applied(desktop::EditOutcome::written, 2, false));
  EXPECT_EQ(app.text(), QString::fromUtf8("\xF0\x9F\x98\x80 I receive the mail."));
  EXPECT_EQ(bridge_->selection(*assistant_->field()), (desktop::TextSpan{0, 0}));
  await([&](auto done) { assistant_->undo(done); });
  EXPECT_EQ(app.text(), text);
}

// An application whose fields take no edits in place, as many do: fixes are pasted.
class NoEditsInPlace : public desktop::LinuxAccessBackend {
 public:
  desktop::InPlaceEdit replaceText(const desktop::ElementRef&, std::int64_t, std::int64_t,
                                   const QString&) override {
    return desktop::InPlaceEdit::refused;
  }
};

// Keys typed with the desktop's own tool go to the window in front.
void type(const char* keys) {
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                QStringLiteral("1"), QString::fromLatin1(keys)});
}

TEST_P(AssistantDesktopTest, KeysTypedDuringAPastedFixStayInPlaceAndInOrder) {
  start<NoEditsInPlace>(true);
  const QString text = QStringLiteral("We saw teh cat at noon.");
  // The person's caret at the end of the text.
  FieldApp app({"--text", text, "--multiline", "--select", "23,23"}, GetParam().program);
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(checked(app)) << assistant_->diagnostic().toStdString();
  ASSERT_EQ(assistant_->findings().size(), 1u);

  bool done = false;
  assistant_->applyAll([&] { done = true; });
  // The fix is pasted, and the clipboard not yet back: the person types on.
  ASSERT_TRUE(waitUntil([&] { return app.text().value_or(QString()).contains("the cat"); }, 5000));
  type("xy");
  ASSERT_TRUE(waitUntil([&] { return app.text().value_or(QString()).contains("y"); }, 5000));
  ASSERT_FALSE(done) << "the keys came after the write had ended";
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  EXPECT_EQ(assistant_->status(),
            Assistant::Status::applied(desktop::EditOutcome::pasted, 1, false));
  // And after the write, more keys.
  type("z");
  ASSERT_TRUE(waitUntil([&] { return app.text().value_or(QString()).contains("z"); }, 5000));

  const QString after = app.text().value_or(QString());
  // Every key, in the order typed, one after the other; the fixed word right around them.
  EXPECT_TRUE(after.contains(QStringLiteral("xyz"))) << after.toStdString();
  EXPECT_EQ(QString(after).remove(QStringLiteral("xyz")).toStdString(), "We saw the cat at noon.");
}

// The person keeps typing at the end of the text while the assistant writes into the field. Each
// kind of write starts at several moments of the typing; afterwards the field holds every typed
// key once and in order, the text before them is the original with some of the write's words
// changed and nothing else, and the card counts exactly the words that changed.
enum class WriteKind { fixAll, oneFix, autopilot, redaction, undo, undoAfterTypedFix };

const char* nameOf(WriteKind kind) {
  switch (kind) {
    case WriteKind::fixAll:
      return "Fix all";
    case WriteKind::oneFix:
      return "one Fix";
    case WriteKind::autopilot:
      return "autopilot";
    case WriteKind::redaction:
      return "redaction";
    case WriteKind::undo:
      return "undo";
    case WriteKind::undoAfterTypedFix:
      return "undo of a fix made while typing";
  }
  return "";
}

// How the person and the field behave in one run.
struct RaceMode {
  const char* name;
  QStringList flags;          // the field application's, beside the text and the caret
  bool home = false;          // Home first: the keys go before the text
  bool pause = false;         // the typist pauses a moment halfway and resumes
  bool gtkOnly = false;       // a mode only the GTK application has
  bool accessThread = false;  // the desktop backend on an accessibility thread
};

// Keys typed at a person's pace into the window in front, while the test goes on: after Home
// when asked, and with a pause of `pauseMs` halfway when it is not zero.
class Typist {
 public:
  explicit Typist(const QString& keys, bool home = false, int pauseMs = 0) {
    auto type = [](const QString& part) {
      return QStringLiteral("xdotool type --delay 30 '") + part + QStringLiteral("'");
    };
    QString script = home ? QStringLiteral("xdotool key Home; ") : QString();
    if (pauseMs > 0) {
      const qsizetype half = keys.size() / 2;
      script += type(keys.left(half)) + QStringLiteral("; sleep ") +
                QString::number(pauseMs / 1000.0) + QStringLiteral("; ") + type(keys.mid(half));
    } else {
      script += type(keys);
    }
    process_.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
  }
  ~Typist() { process_.waitForFinished(20000); }
  bool done() const { return process_.state() == QProcess::NotRunning; }

 private:
  QProcess process_;
};

// `text` with the words at their first place after `from` replaced as `which` says (bit i for
// word pair i).
QString withWords(QString text, const std::vector<std::pair<QString, QString>>& words,
                  unsigned which) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!(which & (1u << i))) continue;
    const qsizetype at = text.indexOf(words[i].first);
    if (at >= 0) text.replace(at, words[i].first.size(), words[i].second);
  }
  return text;
}

class AssistantRaceTest : public AssistantDesktopTest {
 protected:
  // One run; true when the field and the card came out right. `why` says what went wrong.
  bool run(WriteKind kind, int delayMs, std::string& why) {
    return run(kind, delayMs, RaceMode{"multi-line", {QStringLiteral("--multiline")}}, why);
  }

  bool run(WriteKind kind, int delayMs, const RaceMode& mode, std::string& why) {
    const bool automatic = kind == WriteKind::autopilot;
    if (mode.accessThread) {
      startOnAccessThread(true, automatic ? "spelling" : "off");
    } else {
      start(true, automatic ? "spelling" : "off");
    }
    const QString secret = QStringLiteral("sk-proj-abcdefghijklmnopqrstuvwxyz0123456789");
    QString original = kind == WriteKind::redaction
                           ? QStringLiteral("Use the key ") + secret + QStringLiteral(" for it")
                       : automatic ? QStringLiteral("We got the mail")
                                   : QStringLiteral("We recieve teh mail today");
    const QString tail = QStringLiteral(" and this tail keeps coming 0123456789");
    // Typed before the text after Home, the keys end in a space that parts them from it.
    const QString typed = automatic   ? QStringLiteral(" teh note") + tail
                          : mode.home ? QStringLiteral("So ") + tail.mid(1) + QStringLiteral(" ")
                                      : tail;
    const QString caret = QString::number(original.size());
    QStringList arguments{"--text", original, "--select", caret + "," + caret};
    arguments += mode.flags;
    FieldApp app(arguments, GetParam().program);
    // A cold application on a busy machine may take a while to show its field. The Qt one may
    // also report a group focused at its start, and its field's focus only later; an assistant
    // started again over the running application finds the field.
    bool seen = app.ready() && checked(app);
    for (int i = 0; i < 3 && app.ready() && !seen; ++i) {
      QDeadlineTimer later(1000);
      waitUntil([&] { return later.hasExpired(); });
      start(true, automatic ? "spelling" : "off");
      seen = checked(app);
    }
    if (!seen) {
      why = "the field was not checked";
      return false;
    }
    // The words the write may change, each way round, in the text as it will stand.
    std::vector<std::pair<QString, QString>> words;
    if (kind == WriteKind::redaction) {
      std::optional<Insight> insight;
      for (const Insight& i : assistant_->insights()) {
        if (i.kind == Insight::Kind::secret) insight = i;
      }
      if (!insight) {
        why = "no secret found";
        return false;
      }
      const std::vector<PiiType> types = std::get<Insight::Redact>(insight->action).types;
      const std::string text = original.toStdString();
      const QString redacted =
          QString::fromStdString(Insights::apply(text, Insights::redactionEdits(text, types)));
      words = {{secret, redacted.mid(12, redacted.size() - 12 - 7)}};
    } else if (automatic) {
      words = {{QStringLiteral("teh"), QStringLiteral("the")}};
    } else if (kind == WriteKind::oneFix) {
      words = {{QStringLiteral("recieve"), QStringLiteral("receive")}};
    } else {
      words = {{QStringLiteral("recieve"), QStringLiteral("receive")},
               {QStringLiteral("teh"), QStringLiteral("the")}};
    }
    if (kind == WriteKind::undo) {
      bool fixed = false;
      assistant_->applyAll([&] { fixed = true; });
      if (!waitUntil([&] { return fixed; }, 10000) || !assistant_->canUndo()) {
        why = "the fixes before the undo did not land";
        return false;
      }
      original = withWords(original, words, 3);
      for (auto& pair : words) std::swap(pair.first, pair.second);
    }

    if (kind == WriteKind::oneFix) {
      // The person picks a fix from the open card, which asks the dictionary for its guesses.
      assistant_->setExpanded(true);
      if (!waitUntil([&] { return !assistant_->guessing(); }, 5000) ||
          !assistant_->findings().at(0).replacement) {
        why = "the card's guesses did not arrive";
        return false;
      }
    }

    // A pause long enough for a write to take its turn, and the typing goes on while it lands.
    const int pauseMs = mode.pause ? 350 + (delayMs * 7) % 251 : 0;
    Typist typist(typed, mode.home, pauseMs);
    if (automatic) {
      // The misspelt word is typed first; the check that finds it starts `delayMs` later.
      waitUntil([&] { return app.text().value_or(QString()).contains(QStringLiteral("teh n")); },
                5000);
    }
    QDeadlineTimer startAt(delayMs);
    waitUntil([&] { return startAt.hasExpired(); });
    bool done = false;
    const auto finished = [&] { done = true; };
    std::optional<Insight> insight;
    switch (kind) {
      case WriteKind::fixAll:
      case WriteKind::undoAfterTypedFix:
        assistant_->applyAll(finished);
        break;
      case WriteKind::oneFix:
        assistant_->apply({assistant_->findings().at(0)}, false, finished);
        break;
      case WriteKind::redaction:
        for (const Insight& i : assistant_->insights()) {
          if (i.kind == Insight::Kind::secret) insight = i;
        }
        assistant_->redact(std::get<Insight::Redact>(insight->action).types, *insight, finished);
        break;
      case WriteKind::undo:
        assistant_->undo(finished);
        break;
      case WriteKind::autopilot:
        // Two ticks with no key between them: the text read, then the pause taken as over.
        for (int i = 0; i < 100 && assistant_->status().kind != Assistant::Status::Kind::applied;
             ++i) {
          clock_.advance(std::chrono::milliseconds(600));
          drainEvents();
          clock_.advance(std::chrono::milliseconds(2000));
          drainEvents();
          waitUntil([&] { return assistant_->status().kind != Assistant::Status::Kind::checking; },
                    5000);
          // The autopilot asks the dictionary for its guesses before it writes; a tick on the
          // test's clock must not start the next check before they are in.
          waitUntil([&] { return !assistant_->guessing(); }, 5000);
          waitUntil([&] { return !bridge_->busy(); }, 15000);
          drainEvents();
        }
        done = assistant_->status().kind == Assistant::Status::Kind::applied;
        break;
    }
    if (!waitUntil([&] { return done && typist.done(); }, 20000)) {
      why = "the write or the typing did not end";
      return false;
    }
    // The last keys reach the field.
    QDeadlineTimer settle(300);
    waitUntil([&] { return settle.hasExpired(); });
    const QString before = mode.home ? typed + original : original + typed;
    if (kind == WriteKind::undoAfterTypedFix) {
      // The person stopped; whatever of the fix landed is taken back where it stands now.
      const bool offered = assistant_->canUndo();
      if (offered) {
        bool undone = false;
        assistant_->undo([&] { undone = true; });
        if (!waitUntil([&] { return undone; }, 20000)) {
          why = "the undo did not end";
          return false;
        }
      }
      const QString after = app.text().value_or(QStringLiteral("(no answer)"));
      if (after != before) {
        why = "after the undo the field holds \"" + after.toStdString() + "\"";
        return false;
      }
      if (offered && assistant_->status().outcome == desktop::EditOutcome::failed) {
        why = "the undo put everything back and the card says it failed";
        return false;
      }
      return true;
    }
    const QString after = app.text().value_or(QStringLiteral("(no answer)"));
    const auto status = assistant_->status();
    for (unsigned which = 0; which < (1u << words.size()); ++which) {
      if (withWords(before, words, which) != after) continue;
      const int changed = std::popcount(which);
      const int all = static_cast<int>(words.size());
      bool card = status.kind == Assistant::Status::Kind::applied;
      if (kind == WriteKind::undo) {
        // An undo reports whether it took everything back.
        card = card && (status.outcome != desktop::EditOutcome::failed) == (changed == all);
      } else {
        card = card && status.count == changed &&
               (status.outcome == desktop::EditOutcome::failed) == (changed == 0);
      }
      if (card) return true;
      why = "the card says " + std::string(desktop::toString(status.outcome)) + " " +
            std::to_string(status.count) + " for " + std::to_string(changed) + " word(s) changed";
      return false;
    }
    why = "the field holds \"" + after.toStdString() + "\"";
    return false;
  }
};

// The same race where the person pauses and resumes, types before the text, and in a single-line
// field. Fewer moments each, to keep the suite short.
TEST_P(AssistantRaceTest, TypingInEveryModeWhileWritesLandLosesAndMovesNothing) {
  const bool gtk = std::string_view(GetParam().name) == "gtk";
  const RaceMode modes[] = {
      {"pause and resume", {QStringLiteral("--multiline")}, false, true},
      {"Home, then typing before the text", {QStringLiteral("--multiline")}, true},
      {"single-line", {}},
      // Fields where in-place edits do nothing, so every fix is pasted over a selection, one of
      // them making the selection a moment after it reports it made, as browsers do.
      {"edits ignored", {QStringLiteral("--multiline"), QStringLiteral("--inert-edits")}},
      {"edits ignored, late selection",
       {QStringLiteral("--multiline"), QStringLiteral("--inert-edits"),
        QStringLiteral("--late-selection")},
       false,
       false,
       true},
      // An application that holds its own main loop 0.8 s every 2 s, answering nothing meanwhile,
      // watched from the accessibility thread as the application does.
      {"stalling application",
       {QStringLiteral("--multiline"), QStringLiteral("--stall")},
       false,
       false,
       true,
       true},
  };
  std::string table = std::string("\n") + GetParam().name + ": mode, write, delay ms, good\n";
  for (const RaceMode& mode : modes) {
    if (mode.gtkOnly && !gtk) continue;
    std::vector<WriteKind> kinds{WriteKind::fixAll, WriteKind::oneFix, WriteKind::undo,
                                 WriteKind::undoAfterTypedFix};
    if (mode.flags.contains(QStringLiteral("--inert-edits"))) kinds.push_back(WriteKind::redaction);
    for (WriteKind kind : kinds) {
      for (int delay : {0, 250}) {
        std::string why;
        const bool ok = run(kind, delay, mode, why);
        EXPECT_TRUE(ok) << mode.name << ", " << nameOf(kind) << ", " << delay
                        << " ms after the typing started: " << why;
        table += std::string("  ") + mode.name + ", " + nameOf(kind) + ", " +
                 std::to_string(delay) + ", " + (ok ? "yes" : "NO: " + why) + "\n";
      }
    }
  }
  std::cout << table << std::flush;
}

TEST_P(AssistantRaceTest, TypingOnWhileEachKindOfWriteLandsLosesAndMovesNothing) {
  std::string table = std::string("\n") + GetParam().name + ": write, runs, all good\n";
  for (WriteKind kind : {WriteKind::fixAll, WriteKind::oneFix, WriteKind::autopilot,
                         WriteKind::redaction, WriteKind::undo}) {
    int runs = 0;
    int good = 0;
    for (int delay = 0; delay <= 400; delay += 50) {
      std::string why;
      const bool ok = run(kind, delay, why);
      ++runs;
      good += ok ? 1 : 0;
      EXPECT_TRUE(ok) << nameOf(kind) << " " << delay << " ms after the typing started: " << why;
    }
    table += std::string("  ") + nameOf(kind) + ", " + std::to_string(runs) + ", " +
             std::to_string(good) + "\n";
  }
  std::cout << table << std::flush;
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AssistantRaceTest,
                         ::testing::Values(Toolkit{"qt", QVN_FIELD_APP},
                                           Toolkit{"gtk", QVN_GTK_FIELD_APP}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Toolkits, AssistantDesktopTest,
                         ::testing::Values(Toolkit{"qt", QVN_FIELD_APP},
                                           Toolkit{"gtk", QVN_GTK_FIELD_APP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvn::app::test
