/*
 * Checks how money, durations, prices and counts are turned into text, and which of them follow
 * the C locale. The fixture makes German and American locales available once for the suite through
 * LOCPATH, and each test switches the process to the ones it needs. The fixed-point tables run
 * again under every locale and must give the same text, while counts must follow the locale's
 * grouping. The locale is process-wide state, so it is put back to "C" after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "qvnkit/core/Format.h"

namespace qvn {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Real C locales, compiled by the build; should they be gone, the test compiles its own into a
// temporary folder.
class FormatTest : public ::testing::Test {
 protected:
  // Both locales must be in the prepared folder for it to be used. Returning early leaves folder_
  // empty, which tells the teardown that there is nothing to delete.
  static void SetUpTestSuite() {
    if (std::filesystem::exists(std::filesystem::path(QVN_TEST_LOCALES) / "de_DE.UTF-8") &&
        std::filesystem::exists(std::filesystem::path(QVN_TEST_LOCALES) / "en_US.UTF-8")) {
      ::setenv("LOCPATH", QVN_TEST_LOCALES, 1);
      return;
    }
    // The process id keeps test processes running at the same time from sharing, and later
    // deleting, the same folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("qvn-format-locales-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    for (const char* name : {"de_DE", "en_US"}) {
      std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " +
                            (folder_ / (std::string(name) + ".UTF-8")).string() +
                            " >/dev/null 2>&1";
      // A failure here leaves the function at once, before LOCPATH is pointed at an incomplete
      // folder.
      ASSERT_EQ(std::system(command.c_str()), 0) << "localedef failed for " << name;
    }
    ::setenv("LOCPATH", folder_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  static void useLocale(const char* name) {
    // A fatal check in a helper ends just the helper, so the calling test goes on under the
    // previous locale and reports further failures.
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
  }

  static inline std::filesystem::path folder_;
};

// Every locale-independent table, checked under each locale in force.
void expectFixedTables() {
  struct Case {
    double value;
    const char* expected;
  };
  // The number of decimals is chosen from the unrounded value: four below 0.01, three below 1, two
  // from 1, and an exponent from 1e9. So 0.0099999 stays in the four-decimal band as "$0.0100",
  // and 0.9996 gives "$1.000". Negative amounts count as below 0.01, hence "$-2.5000". Zero of
  // either sign is plain "$0".
  const Case usd[] = {
      {0, "$0"},
      {-0.0, "$0"},
      {0.0042, "$0.0042"},
      {0.00001, "$0.0000"},
      {0.0099999, "$0.0100"},
      {0.01, "$0.010"},
      {0.5, "$0.500"},
      {0.9994, "$0.999"},
      {0.9996, "$1.000"},
      {1, "$1.00"},
      {1234.5, "$1234.50"},
      {-2.5, "$-2.5000"},
      {-0.00001, "$-0.0000"},
      {inf, "$inf"},
      {-inf, "$-inf"},
      {1234567.891, "$1234567.89"},
      {999999999.994, "$999999999.99"},
      {1e9, "$1.00e9"},
      {1.2345e12, "$1.23e12"},
      {1e308, "$1.00e308"},
      {-2.5e300, "$-2.50e300"},
  };
  for (const Case& c : usd) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Format::usd(c.value), c.expected);
  }
  // Only the prefix is checked, since the text for NaN may differ between C libraries.
  EXPECT_EQ(Format::usd(std::nan("")).substr(0, 1), "$");

  // The unit is also chosen before rounding: 999.5 is still under 1000 and gives "1000 ms", while
  // 1000 itself gives "1.0 s". Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
  // Negative durations stay in milliseconds whatever their size.
  const Case ms[] = {
      {0, "0 ms"},        {0.4, "0 ms"},     {-0.4, "0 ms"},     {0.5, "1 ms"},
      {1.5, "2 ms"},      {2.5, "3 ms"},     {-0.5, "-1 ms"},    {-2.5, "-3 ms"},
      {412.49, "412 ms"}, {999.4, "999 ms"}, {999.5, "1000 ms"}, {1000, "1.0 s"},
      {1049.9, "1.0 s"},  {1500, "1.5 s"},   {12345, "12.3 s"},  {-2000, "-2000 ms"},
      {inf, "inf s"},     {1e12, "1.00e9 s"}, {1e308, "1.00e305 s"}, {-1e300, "-1.00e300 ms"},
  };
  for (const Case& c : ms) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Format::ms(c.value), c.expected);
  }
  // No whole-number form: still a text, and the program goes on.
  EXPECT_FALSE(Format::ms(std::nan("")).empty());
  EXPECT_FALSE(Format::ms(-inf).empty());

  // Two decimals below 100 and none from there on. 99.996 is below the border and so gives
  // "$100.00/M", whereas 100 gives "$100/M".
  const Case perMillion[] = {
      {0, "$0.00/M"},        {0.15, "$0.15/M"}, {3.456, "$3.46/M"},  {99.994, "$99.99/M"},
      {99.996, "$100.00/M"}, {100, "$100/M"},   {1250.7, "$1251/M"}, {-3, "$-3.00/M"},
      {inf, "$inf/M"},       {-inf, "$-inf/M"}, {2.5e9, "$2.50e9/M"}, {1e308, "$1.00e308/M"},
  };
  for (const Case& c : perMillion) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Format::perMillion(c.value), c.expected);
  }
  EXPECT_EQ(Format::perMillion(std::nullopt), "\u2014");
}

TEST_F(FormatTest, FixedPointTextsIgnoreTheLocale) {
  // German writes a comma as the decimal sign, so a formatter that followed the locale would fail
  // on the last entry.
  for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    useLocale(locale);
    expectFixedTables();
  }
}

TEST_F(FormatTest, CountGroupsAsTheCurrentLocale) {
  struct Case {
    const char* locale;
    std::int64_t value;
    std::string expected;
  };
  // The smallest 64-bit value has no positive counterpart, so code that negates before grouping
  // would overflow on it.
  const Case cases[] = {
      {"en_US.UTF-8", 0, "0"},
      {"en_US.UTF-8", 999, "999"},
      {"en_US.UTF-8", 1234567, "1,234,567"},
      {"en_US.UTF-8", -42, "-42"},
      {"en_US.UTF-8", std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
      {"de_DE.UTF-8", 1234567, "1.234.567"},
      {"de_DE.UTF-8", -1234, "-1.234"},
      // The C locale groups nothing.
      {"C", 1234567, "1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.value));
    useLocale(c.locale);
    EXPECT_EQ(Format::count(c.value), c.expected);
  }
}

}  // namespace
}  // namespace qvn
