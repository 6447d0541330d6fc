/*
 * Checks how HotkeyCenter turns a preset's name into a grabbed key, using a fake grabber that
 * refuses the keys in its taken set and logs grabs and ungrabs. Each test keeps a raw pointer to
 * the fake before moving it into the center, then uses it to set up refusals, send presses or read
 * the log. That pointer is good only while the center lives.
 */
#include "desktop/HotkeyCenter.h"

#include "desktop/fake/FakeKeyGrabber.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

namespace qvn::desktop {
namespace {

using fake::FakeKeyGrabber;

constexpr std::uint32_t kSpace = 0x20;
constexpr std::uint16_t kCtrlShift = 4 | 1;
constexpr std::uint16_t kCtrlAlt = 4 | 8;

// Log lines give key/modifiers in decimal: 32 is 0x20, 5 is 4 | 1 and 12 is 4 | 8.
const std::string kAskedOk = "grab 32/5 ok";
const std::string kAskedRefused = "grab 32/5 refused";
const std::string kFallbackOk = "grab 32/12 ok";
const std::string kFallbackRefused = "grab 32/12 refused";

TEST(HotkeyCenterTest, RegistrationAndFallback) {
  struct Case {
    const char* what;
    const char* preset;
    std::set<std::pair<std::uint32_t, std::uint16_t>> taken;
    // Empty when no shortcut could be registered; otherwise the preset in force, which after a
    // fallback differs from the one asked for.
    std::optional<std::string_view> result;
    bool fellBack;
    bool nothingGrabbed;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"asked preset", "cmd-shift-space", {}, "cmd-shift-space", false, false, {kAskedOk}},
      {"unknown id is the default, no fallback",
       "nonsense",
       {},
       "cmd-shift-space",
       false,
       false,
       {kAskedOk}},
      {"taken key falls back",
       "cmd-shift-space",
       {{kSpace, kCtrlShift}},
       "cmd-option-space",
       true,
       false,
       {kAskedRefused, kFallbackOk}},
      {"both taken",
       "cmd-shift-space",
       {{kSpace, kCtrlShift}, {kSpace, kCtrlAlt}},
       std::nullopt,
       false,
       true,
       {kAskedRefused, kFallbackRefused}},
      {"fallback asked and taken: no second attempt",
       "cmd-option-space",
       {{kSpace, kCtrlAlt}},
       std::nullopt,
       false,
       true,
       {kFallbackRefused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto grabber = std::make_unique<FakeKeyGrabber>();
    FakeKeyGrabber* keys = grabber.get();
    keys->taken = c.taken;
    HotkeyCenter center([] {}, std::move(grabber));
    const std::optional<Hotkey> result = center.registerPreset(c.preset);
    EXPECT_EQ(result.has_value(), c.result.has_value());
    if (result && c.result) {
      EXPECT_EQ(result->preset, *c.result);
    }
    EXPECT_EQ(center.active(), result);
    EXPECT_EQ(center.fellBack(), c.fellBack);
    EXPECT_EQ(center.nothingGrabbed(), c.nothingGrabbed);
    // Comparing the whole log also catches an attempt too many, such as a second grab after the
    // fallback preset itself was refused.
    EXPECT_EQ(*keys->log, c.log);
  }
}

TEST(HotkeyCenterTest, RegisteringAgainReleasesFirst) {
  auto grabber = std::make_unique<FakeKeyGrabber>();
  FakeKeyGrabber* keys = grabber.get();
  keys->taken = {{kSpace, kCtrlShift}};
  HotkeyCenter center([] {}, std::move(grabber));
  ASSERT_TRUE(center.registerPreset("cmd-shift-space"));
  EXPECT_TRUE(center.fellBack());
  // A later success with another preset is no fallback.
  ASSERT_TRUE(center.registerPreset("cmd-shift-k"));
  EXPECT_FALSE(center.fellBack());
  EXPECT_EQ(center.active()->preset, "cmd-shift-k");
  // A failed registration does not bring back the earlier shortcut.
  keys->taken.insert({kSpace, kCtrlAlt});
  EXPECT_FALSE(center.registerPreset("cmd-option-space"));
  EXPECT_FALSE(center.active());
  EXPECT_FALSE(keys->holding);
  // 107 is the letter k. The second and third registrations each start with an ungrab because a
  // key is held by then; the refused first grab held nothing, so no ungrab stands between it and
  // the fallback.
  EXPECT_EQ(*keys->log, (std::vector<std::string>{kAskedRefused, kFallbackOk, "ungrab",
                                                  "grab 107/5 ok", "ungrab", kFallbackRefused}));
}

TEST(HotkeyCenterTest, EachPressFiresOnceOnTheMainThreadAfterTheEvent) {
  auto grabber = std::make_unique<FakeKeyGrabber>();
  FakeKeyGrabber* keys = grabber.get();
  int fired = 0;
  bool onMain = true;
  HotkeyCenter center(
      [&] {
        ++fired;
        // Once false, onMain stays false, so a single call on another thread fails the test.
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
      },
      std::move(grabber));
  ASSERT_TRUE(center.registerPreset("ctrl-space"));
  keys->press();
  keys->press();
  EXPECT_EQ(fired, 0);  // queued, not run inside the event handler
  // Both presses wait in the event queue until here; two calls show that they are not merged into
  // one.
  QCoreApplication::processEvents();
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(onMain);
}

TEST(HotkeyCenterTest, ReleaseUngrabs) {
  auto grabber = std::make_unique<FakeKeyGrabber>();
  auto* keys = grabber.get();
  // keys dangles once the center has destroyed the grabber, so the log is read through a copy of
  // its pointer taken beforehand.
  const auto log = keys->log;
  {
    HotkeyCenter center([] {}, std::move(grabber));
    center.registerPreset("cmd-shift-o");
  }
  EXPECT_EQ(*log, (std::vector<std::string>{"grab 111/5 ok", "ungrab"}));
}

}  // namespace
}  // namespace qvn::desktop
