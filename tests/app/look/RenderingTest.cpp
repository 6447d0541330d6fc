/*
 * Checks the rule for flat rendering on given inputs, then the probe that reads such inputs from
 * the running process. The second test needs the offscreen platform and changes the process
 * environment, putting it back at its end.
 */
#include "app/look/Rendering.h"

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

TEST(Rendering, DecidesFlatFromVariablePlatformAndCompositor) {
  struct Case {
    const char* name;
    std::optional<QString> variable;
    QString platform;
    bool compositor;
    bool flat;
  };
  // Only the exact text 1 forces flat; " 1" with its space does not. The other values leave the
  // choice to platform and compositor: 0 gives false on composited xcb, true without a compositor.
  const Case cases[] = {
      {"forced on a composited desktop", QStringLiteral("1"), "xcb", true, true},
      {"zero ignored", QStringLiteral("0"), "xcb", true, false},
      {"true ignored", QStringLiteral("true"), "xcb", true, false},
      {"yes ignored", QStringLiteral("yes"), "xcb", true, false},
      {"empty ignored", QStringLiteral(""), "xcb", true, false},
      {"padded one ignored", QStringLiteral(" 1"), "xcb", true, false},
      {"unset on a composited desktop", std::nullopt, "xcb", true, false},
      {"no compositing manager", std::nullopt, "xcb", false, true},
      {"offscreen platform", std::nullopt, "offscreen", true, true},
      {"zero does not undo a missing compositor", QStringLiteral("0"), "xcb", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rendering::decide({c.variable, c.platform, c.compositor}), c.flat) << c.name;
  }
}

TEST(Rendering, ProbeReadsTheRunningProcess) {
  EXPECT_TRUE(Rendering::flat()) << "the offscreen platform is flat";
  EXPECT_EQ(Rendering::probe().platformName, QStringLiteral("offscreen"));

  const QByteArray saved = qgetenv("QVN_MAC_FLAT");
  // qgetenv returns an empty array for an unset variable and an empty one alike, so this flag
  // tells them apart when restoring.
  const bool wasSet = qEnvironmentVariableIsSet("QVN_MAC_FLAT");
  qputenv("QVN_MAC_FLAT", "1");
  EXPECT_EQ(Rendering::probe().flatVariable, std::optional<QString>(QStringLiteral("1")));
  qunsetenv("QVN_MAC_FLAT");
  EXPECT_EQ(Rendering::probe().flatVariable, std::nullopt);
  if (wasSet) qputenv("QVN_MAC_FLAT", saved);
}

}  // namespace
}  // namespace qvn::app
