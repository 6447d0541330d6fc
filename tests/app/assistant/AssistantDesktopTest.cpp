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

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iostream>
#include <tuple>
#include <vector>

namespace qvn::app::test {
namespace {

using qvn::test::FieldApp;

struct Toolkit {
  const char* name;
  const char* program;
};

void PrintTo(const Toolkit& toolkit, std::ostream* out) { *out << toolkit.name; }

// The assistant over the desktop, watching the field application of one toolkit.
class AssistantDesktopBase : public ::testing::Test {
 protected:
  AssistantDesktopBase()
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
    if (std::string_view(toolkit().program).empty()) GTEST_SKIP() << "not built here";
    start(false);
  }

  // The assistant over a new desktop backend of type `Backend`, with the paste fallback on or off.
  // The backend before ends first: libatspi drops an event registration by its callback alone, so
  // a backend ending after the next one registered would leave that one deaf to the desktop's
  // events (the watch would see typing only when its cached answers expire).
  virtual const Toolkit& toolkit() const = 0;

  template <class Backend = desktop::LinuxAccessBackend>
  void start(bool pasteFallback, const std::string& autopilot = "off") {
    stop();
    backend_ = std::make_unique<Backend>();
    bridge_ = std::make_unique<desktop::Bridge>(*backend_, scheduler_);
    startAssistant(pasteFallback, autopilot);
  }

  // The same with the desktop backend on an accessibility thread, as the application has it.
  template <class Backend = desktop::LinuxAccessBackend>
  void startOnAccessThread(bool pasteFallback, const std::string& autopilot = "off") {
    stop();
    desktop::LinuxAccessBackend::followScreens();
    access_ = std::make_unique<desktop::AccessThread>([] { return std::make_unique<Backend>(); });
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

class AssistantDesktopTest : public AssistantDesktopBase,
                             public ::testing::WithParamInterface<Toolkit> {
 protected:
  const Toolkit& toolkit() const override { return GetParam(); }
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

// The person keeps typing while the assistant writes into the field. Each kind of write starts at
// several moments of the typing, in fields and with typists of several kinds. Afterwards the field
// holds every typed key once, in order, where the person's caret was; the text around them is the
// original with some of the write's words changed and nothing else; and the card counts exactly
// the words that changed.
enum class WriteKind { oneFix, fixAll, autopilot, redaction, undo, undoAfterTypedFix, wholeRewrite };

constexpr WriteKind everyWrite[] = {WriteKind::oneFix,       WriteKind::fixAll,
                                    WriteKind::autopilot,    WriteKind::redaction,
                                    WriteKind::undo,         WriteKind::undoAfterTypedFix,
                                    WriteKind::wholeRewrite};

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
    case WriteKind::wholeRewrite:
      return "whole rewrite";
  }
  return "";
}

// How the person and the field behave in one run, and the moments (ms after the typing started)
// the write starts at.
struct RaceMode {
  const char* name;           // letters only: it names the test
  QStringList flags;          // the field application's, beside the text and the caret
  std::vector<int> delays;
  bool home = false;          // the caret to the start first: the keys go before the text
  bool pause = false;         // the typist pauses 350-600 ms halfway and resumes
  bool gtkOnly = false;       // a mode only the GTK application has
  bool accessThread = false;  // the desktop backend on an accessibility thread
};

const RaceMode raceModes[] = {
    {.name = "TypingAtTheEnd",
     .flags = {QStringLiteral("--multiline")},
     .delays = {0, 50, 100, 150, 200, 250, 300, 350, 400}},
    {.name = "PauseAndResume",
     .flags = {QStringLiteral("--multiline")},
     .delays = {0, 125, 250},
     .pause = true},
    {.name = "ToTheStartThenTypingBeforeTheText",
     .flags = {QStringLiteral("--multiline")},
     .delays = {0, 250},
     .home = true},
    {.name = "SingleLine", .flags = {}, .delays = {0, 250}},
    // Fields where in-place edits do nothing, so every fix is pasted over a selection, one of
    // them making the selection a moment after it reports it made, as browsers do.
    {.name = "EditsIgnored",
     .flags = {QStringLiteral("--multiline"), QStringLiteral("--inert-edits")},
     .delays = {0, 250}},
    {.name = "EditsIgnoredLateSelection",
     .flags = {QStringLiteral("--multiline"), QStringLiteral("--inert-edits"),
               QStringLiteral("--late-selection")},
     .delays = {0, 250},
     .gtkOnly = true},
    // A field that makes a selection or caret asked while the keys are held without reporting
    // it, and reports the caret a paste left late, as a browser's text field does; the typist
    // pauses, so writes come both while the keys come and between them.
    {.name = "EditsIgnoredUnreportedSelection",
     .flags = {QStringLiteral("--multiline"), QStringLiteral("--inert-edits"),
               QStringLiteral("--unreported-selection")},
     .delays = {0, 250},
     .pause = true,
     .gtkOnly = true},
    // An application that holds its own main loop 0.8 s every 2 s, answering nothing meanwhile,
    // watched from the accessibility thread as the application does.
    {.name = "StallingApplication",
     .flags = {QStringLiteral("--multiline"), QStringLiteral("--stall")},
     .delays = {0, 250},
     .gtkOnly = true,
     .accessThread = true},
};

void PrintTo(const RaceMode& mode, std::ostream* out) { *out << mode.name; }

// An application whose fields take neither edits of a range nor a selection of one: every fix
// goes in with the whole text, by its value or by a paste over all of it.
class WholeTextOnly : public desktop::LinuxAccessBackend {
 public:
  desktop::InPlaceEdit replaceText(const desktop::ElementRef&, std::int64_t, std::int64_t,
                                   const QString&) override {
    return desktop::InPlaceEdit::refused;
  }
  bool selectRange(const desktop::ElementRef&, std::int64_t, std::int64_t) override {
    return false;
  }
};

// Keys typed at a person's pace into the window in front, while the test goes on: from the start
// of the text when asked (Ctrl+Home: a long line wraps, and Home goes to the start of the line
// as it shows), and with a pause of `pauseMs` halfway when it is not zero.
class Typist {
 public:
  explicit Typist(const QString& keys, bool home = false, int pauseMs = 0) {
    auto type = [](const QString& part) {
      return QStringLiteral("xdotool type --delay 30 '") + part + QStringLiteral("'");
    };
    QString script = home ? QStringLiteral("xdotool key ctrl+Home; ") : QString();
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

// `text` with the words at their first place replaced as `which` says (bit i for word pair i).
QString withWords(QString text, const std::vector<std::pair<QString, QString>>& words,
                  unsigned which) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!(which & (1u << i))) continue;
    const qsizetype at = text.indexOf(words[i].first);
    if (at >= 0) text.replace(at, words[i].first.size(), words[i].second);
  }
  return text;
}

// The fewest characters to insert, delete or replace to make `a` into `b`.
qsizetype editDistance(const QString& a, const QString& b) {
  std::vector<qsizetype> row(b.size() + 1);
  for (qsizetype j = 0; j <= b.size(); ++j) row[j] = j;
  for (qsizetype i = 1; i <= a.size(); ++i) {
    qsizetype diagonal = row[0];
    row[0] = i;
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const qsizetype above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What one run left. Keys are counted in characters: `lost` are missing from the field, `doubled`
// are there twice, `moved` stand elsewhere than where they were typed (half the characters out of
// place, beyond the ones lost or doubled).
struct RaceRun {
  bool ran = false;
  qsizetype lost = 0;
  qsizetype doubled = 0;
  qsizetype moved = 0;
  bool cardTrue = false;
  std::string why;

  bool good() const { return ran && lost == 0 && doubled == 0 && moved == 0 && cardTrue; }

  // The field as `after`, against the texts it may rightly hold: the nearest one tells.
  void measure(const QString& after, const std::vector<QString>& rightly) {
    qsizetype nearest = -1;
    for (const QString& right : rightly) {
      const qsizetype distance = editDistance(after, right);
      if (nearest >= 0 && distance >= nearest) continue;
      nearest = distance;
      const qsizetype shorter = right.size() - after.size();
      lost = std::max<qsizetype>(shorter, 0);
      doubled = std::max<qsizetype>(-shorter, 0);
      moved = (distance - std::abs(shorter) + 1) / 2;
    }
  }
};

// One cell of the race table: the runs of one kind of write in one mode.
struct RaceCell {
  int runs = 0;
  int notRun = 0;
  qsizetype lost = 0;
  qsizetype doubled = 0;
  qsizetype moved = 0;
  int cardUntrue = 0;

  void add(const RaceRun& run) {
    if (!run.ran) {
      ++notRun;
      return;
    }
    ++runs;
    lost += run.lost;
    doubled += run.doubled;
    moved += run.moved;
    cardUntrue += run.cardTrue ? 0 : 1;
  }
};

class AssistantRaceTest : public AssistantDesktopBase,
                          public ::testing::WithParamInterface<std::tuple<Toolkit, RaceMode>> {
 protected:
  const Toolkit& toolkit() const override { return std::get<0>(GetParam()); }

  void begin(WriteKind kind, const RaceMode& mode) {
    const std::string autopilot = kind == WriteKind::autopilot ? "spelling" : "off";
    if (kind == WriteKind::wholeRewrite) {
      mode.accessThread ? startOnAccessThread<WholeTextOnly>(true, autopilot)
                        : start<WholeTextOnly>(true, autopilot);
    } else {
      mode.accessThread ? startOnAccessThread(true, autopilot) : start(true, autopilot);
    }
  }

  RaceRun run(WriteKind kind, int delayMs, const RaceMode& mode) {
    RaceRun result;
    std::string& why = result.why;
    const bool automatic = kind == WriteKind::autopilot;
    begin(kind, mode);
    const QString secret = QStringLiteral("sk-proj-abcdefghijklmnopqrstuvwxyz0123456789");
    QString original = kind == WriteKind::redaction
                           ? QStringLiteral("Use the key ") + secret + QStringLiteral(" for it")
                       : automatic ? QStringLiteral("We got the mail")
                                   : QStringLiteral("We recieve teh mail today");
    const QString tail = QStringLiteral(" and this tail keeps coming 0123456789");
    // Typed before the text, the keys end in a space that parts them from it. The
    // autopilot's run types a misspelt word first.
    const QString words = automatic ? QStringLiteral("teh note") + tail : tail.mid(1);
    const QString typed =
        mode.home ? QStringLiteral("So ") + words + QStringLiteral(" ") : QStringLiteral(" ") + words;
    const QString caret = QString::number(original.size());
    QStringList arguments{"--text", original, "--select", caret + "," + caret};
    arguments += mode.flags;
    FieldApp app(arguments, toolkit().program);
    // The assistant finds the field as the application starts, whatever the toolkit reports
    // focused on the way (a Qt text area's view reports the focus a moment before the area),
    // also when a busy application reports its focus only after the assistant stopped asking.
    if (!app.ready() || !checked(app)) {
      why = "the field was not checked: " + assistant_->diagnostic().toStdString();
      return result;
    }
    // The words the write may change, each way round, in the text as it will stand.
    std::vector<std::pair<QString, QString>> changes;
    if (kind == WriteKind::redaction) {
      std::optional<Insight> insight;
      for (const Insight& i : assistant_->insights()) {
        if (i.kind == Insight::Kind::secret) insight = i;
      }
      if (!insight) {
        why = "no secret found";
        return result;
      }
      const std::vector<PiiType> types = std::get<Insight::Redact>(insight->action).types;
      const std::string text = original.toStdString();
      const QString redacted =
          QString::fromStdString(Insights::apply(text, Insights::redactionEdits(text, types)));
      changes = {{secret, redacted.mid(12, redacted.size() - 12 - 7)}};
    } else if (automatic) {
      changes = {{QStringLiteral("teh"), QStringLiteral("the")}};
    } else if (kind == WriteKind::oneFix) {
      changes = {{QStringLiteral("recieve"), QStringLiteral("receive")}};
    } else {
      changes = {{QStringLiteral("recieve"), QStringLiteral("receive")},
                 {QStringLiteral("teh"), QStringLiteral("the")}};
    }
    if (kind == WriteKind::undo) {
      bool fixed = false;
      assistant_->applyAll([&] { fixed = true; });
      if (!waitUntil([&] { return fixed; }, 10000) || !assistant_->canUndo()) {
        why = "the fixes before the undo did not land";
        return result;
      }
      original = withWords(original, changes, 3);
      for (auto& pair : changes) std::swap(pair.first, pair.second);
    }

    if (kind == WriteKind::oneFix) {
      // The person picks a fix from the open card, which asks the dictionary for its guesses.
      assistant_->setExpanded(true);
      if (!waitUntil([&] { return !assistant_->guessing(); }, 5000) ||
          !assistant_->findings().at(0).replacement) {
        why = "the card's guesses did not arrive";
        return result;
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
    result.ran = true;
    bool done = false;
    const auto finished = [&] { done = true; };
    std::optional<Insight> insight;
    switch (kind) {
      case WriteKind::fixAll:
      case WriteKind::undoAfterTypedFix:
      case WriteKind::wholeRewrite:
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
          settleReads();
          clock_.advance(std::chrono::milliseconds(2000));
          settleReads();
          waitUntil([&] { return assistant_->status().kind != Assistant::Status::Kind::checking; },
                    5000);
          // The autopilot asks the dictionary for its guesses before it writes; a tick on the
          // test's clock must not start the next check before they are in.
          waitUntil([&] { return !assistant_->guessing(); }, 5000);
          waitUntil([&] { return !bridge_->busy(); }, 15000);
          settleReads();
        }
        done = assistant_->status().kind == Assistant::Status::Kind::applied;
        break;
    }
    const bool ended = waitUntil([&] { return done && typist.done(); }, 20000);
    const QString before = mode.home ? typed + original : original + typed;
    std::vector<QString> rightly;
    for (unsigned which = 0; which < (1u << changes.size()); ++which) {
      rightly.push_back(withWords(before, changes, which));
    }
    // The last keys reach the field: on a busy machine the window system hands them over well
    // after the typist ended, and they must not reach the next run's field instead.
    const qsizetype least =
        std::min_element(rightly.begin(), rightly.end(), [](const QString& a, const QString& b) {
          return a.size() < b.size();
        })->size();
    waitUntil([&] { return app.text().value_or(QString()).size() >= least; }, 15000);
    QDeadlineTimer settle(300);
    waitUntil([&] { return settle.hasExpired(); });
    if (kind == WriteKind::undoAfterTypedFix && ended) {
      // The person stopped; whatever of the fix landed is taken back where it stands now.
      const bool offered = assistant_->canUndo();
      if (offered) {
        bool undone = false;
        assistant_->undo([&] { undone = true; });
        if (!waitUntil([&] { return undone; }, 20000)) why = "the undo did not end";
      }
      const QString after = app.text().value_or(QStringLiteral("(no answer)"));
      result.measure(after, {before});
      result.cardTrue = why.empty() &&
                        !(offered && assistant_->status().outcome == desktop::EditOutcome::failed);
      if (after != before) {
        why = "after the undo the field holds \"" + after.toStdString() + "\"";
      } else if (!result.cardTrue && why.empty()) {
        why = "the undo put everything back and the card says it failed";
      }
      return result;
    }
    const QString after = app.text().value_or(QStringLiteral("(no answer)"));
    result.measure(after, rightly);
    if (!ended) {
      why = "the write or the typing did not end";
      return result;
    }
    const auto status = assistant_->status();
    for (unsigned which = 0; which < rightly.size(); ++which) {
      if (rightly[which] != after) continue;
      const int changed = std::popcount(which);
      const int all = static_cast<int>(changes.size());
      bool card = status.kind == Assistant::Status::Kind::applied;
      if (kind == WriteKind::undo) {
        // An undo reports whether it took everything back.
        card = card && (status.outcome != desktop::EditOutcome::failed) == (changed == all);
      } else {
        card = card && status.count == changed &&
               (status.outcome == desktop::EditOutcome::failed) == (changed == 0);
      }
      result.cardTrue = card;
      if (!card) {
        why = "the card says " + std::string(desktop::toString(status.outcome)) + " " +
              std::to_string(status.count) + " for " + std::to_string(changed) +
              " word(s) changed";
      }
      return result;
    }
    why = "the field holds \"" + after.toStdString() + "\"";
    return result;
  }
};

// Every kind of write at every moment of the mode, one test per mode and toolkit. The table it
// prints has a line per kind of write: runs, keys lost, doubled and moved, cards untrue, and runs
// that never started (the field was not found).
TEST_P(AssistantRaceTest, TypingOnWhileEveryKindOfWriteLandsLosesAndMovesNothing) {
  const RaceMode& mode = std::get<1>(GetParam());
  if (mode.gtkOnly && std::string_view(toolkit().name) != "gtk") {
    GTEST_SKIP() << "a mode of the GTK application";
  }
  std::string table;
  for (WriteKind kind : everyWrite) {
    RaceCell cell;
    for (int delay : mode.delays) {
      const RaceRun run = this->run(kind, delay, mode);
      EXPECT_TRUE(run.good()) << mode.name << ", " << nameOf(kind) << ", " << delay
                              << " ms after the typing started: " << run.why;
      cell.add(run);
    }
    table += std::string("race | ") + toolkit().name + " | " + mode.name + " | " + nameOf(kind) +
             " | runs " + std::to_string(cell.runs) + " | lost " + std::to_string(cell.lost) +
             " | doubled " + std::to_string(cell.doubled) + " | moved " +
             std::to_string(cell.moved) + " | card untrue " + std::to_string(cell.cardUntrue) +
             " | not run " + std::to_string(cell.notRun) + "\n";
  }
  std::cout << table << std::flush;
}

INSTANTIATE_TEST_SUITE_P(Race, AssistantRaceTest,
                         ::testing::Combine(::testing::Values(Toolkit{"qt", QVN_FIELD_APP},
                                                              Toolkit{"gtk", QVN_GTK_FIELD_APP}),
                                            ::testing::ValuesIn(raceModes)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Toolkits, AssistantDesktopTest,
                         ::testing::Values(Toolkit{"qt", QVN_FIELD_APP},
                                           Toolkit{"gtk", QVN_GTK_FIELD_APP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvn::app::test
