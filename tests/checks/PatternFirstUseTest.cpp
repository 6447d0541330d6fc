#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvnkit/checks/Insights.h"
#include "qvnkit/checks/Redaction.h"

#include "checks/CheckPrinters.h"

namespace qvn {
namespace {

// Many threads reach the compiled pattern tables for the first time together; each must see the
// whole table and get the same answers.
TEST(PatternFirstUse, ConcurrentFirstUseGivesTheSameAnswers) {
  const std::string text = "mail ann@example.com, key qvn_ABCDEFGHIJKLMNOPQRST, ip 10.0.0.1?";
  const std::vector<PiiFinding> expected{
      {PiiType::secret, 1}, {PiiType::email, 1}, {PiiType::ip, 1}};
  constexpr int kThreads = 16;
  std::atomic<int> waiting{kThreads};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      const bool odd = i % 2 == 1;
      if (odd) {
        const auto insights =
            Insights::analyze("Could you check " + text, WritingSurface::aiPrompt);
        if (insights.size() != 3) wrong.fetch_add(1);
      }
      for (int round = 0; round < 20; ++round) {
        if (findPii(text) != expected) wrong.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qvn
