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
#include "desktop/Bridge.h"
#include "desktop/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>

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
    start(std::make_unique<desktop::LinuxAccessBackend>(), false);
  }

  // The assistant over this desktop backend, with the paste fallback on or off.
  void start(std::unique_ptr<desktop::LinuxAccessBackend> backend, bool pasteFallback) {
    assistant_.reset();
    model_.reset();
    bridge_.reset();
    backend_ = std::move(backend);
    bridge_ = std::make_unique<desktop::Bridge>(*backend_, scheduler_);
    Settings settings = Settings::defaults();
    settings.assist.pasteFallback = pasteFallback;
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
      engine->wrongWords = {QStringLiteral("teh")};
      engine->guessTable[QStringLiteral("teh")] = {QStringLiteral("the")};
      return engine;
    };
    parts.badgePanel = [] { return std::make_unique<RecordingBadgePanel>(); };
    assistant_ = std::make_unique<Assistant>(*model_, std::move(parts));
  }

  void TearDown() override {
    assistant_.reset();
    model_.reset();
  }

  // Ticks until the assistant watches the application's field and has checked it.
  bool checked(const FieldApp& app) {
    for (int i = 0; i < 60; ++i) {
      clock_.advance(std::chrono::milliseconds(600));
      drainEvents();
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
  start(std::make_unique<NoEditsInPlace>(), true);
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

INSTANTIATE_TEST_SUITE_P(Toolkits, AssistantDesktopTest,
                         ::testing::Values(Toolkit{"qt", QVN_FIELD_APP},
                                           Toolkit{"gtk", QVN_GTK_FIELD_APP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvn::app::test
