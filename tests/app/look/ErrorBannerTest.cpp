/*
 * Checks which errors offer a recovery button, what pressing it does, and how the banner lays out
 * short and long messages. Both tests build their errors with failure() and read the result back
 * through the banner's label and button.
 */
#include "app/look/Colors.h"
#include "app/look/ErrorBanner.h"

#include <QLayout>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

using Code = PlatformError::Code;

PlatformError failure(Code code, std::string message = "Something went wrong.") {
  PlatformError error;
  error.code = code;
  error.message = std::move(message);
  // Status and request id are the same for every code, so differences between banners in the
  // matrix come from the code alone.
  error.status = 500;
  error.requestId = "req-1";
  return error;
}

TEST(ErrorBanner, LabelAndActionMatrix) {
  struct Case {
    Code code;
    std::optional<QString> label;
  };
  const Case cases[] = {
      {Code::network, "Try again"},
      {Code::rateLimit, "Try again"},
      {Code::upstream, "Try again"},
      {Code::server, "Try again"},
      {Code::authentication, "Open Settings"},
      {Code::permission, std::nullopt},
      {Code::notFound, std::nullopt},
      {Code::validation, std::nullopt},
      {Code::api, std::nullopt},
      {Code::cancelled, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string name(toString(c.code));
    EXPECT_EQ(ErrorBanner::recoveryLabel(c.code), c.label) << name;

    int calls = 0;
    ErrorBanner withAction(failure(c.code), [&calls] { ++calls; });
    EXPECT_EQ(withAction.messageLabel()->text(), QStringLiteral("Something went wrong.")) << name;
    if (c.label) {
      // The button is dereferenced next, so a missing one ends the test here instead of crashing
      // it.
      ASSERT_NE(withAction.recoveryButton(), nullptr) << name;
      EXPECT_EQ(withAction.recoveryButton()->text(), *c.label) << name;
      EXPECT_NE(withAction.recoveryButton()->palette().color(QPalette::Button),
                Colors::clay(withAction.palette()))
          << "the recovery button is never prominent";
      withAction.recoveryButton()->click();
      EXPECT_EQ(calls, 1) << name;
    } else {
      EXPECT_EQ(withAction.recoveryButton(), nullptr) << name;
    }

    // A label alone is not enough: without a callback even a network error gets no button.
    ErrorBanner withoutAction(failure(c.code), nullptr);
    EXPECT_EQ(withoutAction.recoveryButton(), nullptr) << name;
  }
}

TEST(ErrorBanner, LongMessageWrapsAndTheBannerGrows) {
  ErrorBanner shortOne(failure(Code::network, "Offline."), [] {});
  std::string words;
  // Eighty words of 12 characters make 960, far more than one line holds at the width set below.
  for (int i = 0; i < 80; ++i) words += "unreachable ";
  ErrorBanner longOne(failure(Code::network, words), [] {});
  for (ErrorBanner* banner : {&shortOne, &longOne}) {
    // The width is fixed before adjustSize(), because the height of a wrapped message depends on
    // it.
    banner->setFixedWidth(360);
    banner->show();
    banner->adjustSize();
  }
  EXPECT_TRUE(longOne.messageLabel()->wordWrap());
  EXPECT_EQ(longOne.messageLabel()->textFormat(), Qt::PlainText);
  EXPECT_GT(longOne.height(), shortOne.height() * 2);
  // Equal tops rule out a button centred against the tall message.
  EXPECT_EQ(longOne.recoveryButton()->y(), longOne.messageLabel()->y())
      << "the button stays on the first line";
  EXPECT_EQ(longOne.layout()->contentsMargins(), QMargins(10, 10, 10, 10));
}

}  // namespace
}  // namespace qvn::app
