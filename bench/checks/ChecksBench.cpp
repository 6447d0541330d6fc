// Verdict plus insights over drafts of realistic size: this runs on every check of the focused
// field and on every keystroke of the command bar, so it must stay far below a frame.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "qvnkit/checks/Insights.h"
#include "qvnkit/checks/Verdict.h"

namespace {

constexpr std::array<const char*, 48> kWords{
    "the",       "report", "shows",   "that",      "our",      "team",    "delivered", "every",
    "feature",   "on",     "time",    "and",       "within",   "budget",  "although",  "several",
    "customers", "asked",  "for",     "changes",   "late",     "in",      "the",       "quarter",
    "we",        "should", "review",  "how",       "requests", "reach",   "engineers", "before",
    "planning",  "starts", "because", "surprises", "cost",     "more",    "than",      "careful",
    "estimates", "a",      "short",   "meeting",   "with",     "product", "owners",    "helps"};

constexpr std::array<const char*, 6> kFindings{"ann.lee@example.com", "+1 415 555 0100",
                                               "10.0.0.12",           "4111 1111 1111 1111",
                                               "123-45-6789",         "mark@example.org"};

// Words joined into sentences of 12 words; every `every` words one finding takes a word's place.
std::string document(int words, int every) {
  std::string text;
  std::uint32_t state = 12345;
  int finding = 0;
  for (int i = 0; i < words; ++i) {
    state = state * 1103515245u + 12345u;
    const bool sentenceStart = i % 12 == 0;
    if (i > 0) text += sentenceStart ? ". " : " ";
    if (every > 0 && i % every == every / 2) {
      text += kFindings[finding++ % kFindings.size()];
      continue;
    }
    std::string word = kWords[(state >> 16) % kWords.size()];
    if (sentenceStart) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    text += word;
  }
  text += ".";
  return text;
}

void runChecks(benchmark::State& state, const std::string& text, qvn::WritingSurface surface) {
  for (auto _ : state) {
    const auto verdict = qvn::Verdict::of(text);
    const auto insights = qvn::Insights::analyze(text, surface);
    benchmark::DoNotOptimize(verdict);
    benchmark::DoNotOptimize(insights);
  }
  state.counters["chars"] = static_cast<double>(text.size());
  state.counters["findings"] = static_cast<double>([&] {
    std::int64_t n = 0;
    for (const auto& f : qvn::Verdict::of(text).findings) n += f.count;
    return n;
  }());
}

void BM_Checks5000WordsMail(benchmark::State& state) {
  static const std::string text = document(5000, 250);
  runChecks(state, text, qvn::WritingSurface::mail);
}
BENCHMARK(BM_Checks5000WordsMail)->Unit(benchmark::kMillisecond);

void BM_Checks5000WordsPrompt(benchmark::State& state) {
  static const std::string text = document(5000, 250);
  runChecks(state, text, qvn::WritingSurface::aiPrompt);
}
BENCHMARK(BM_Checks5000WordsPrompt)->Unit(benchmark::kMillisecond);

void BM_Checks20000CharsClean(benchmark::State& state) {
  static const std::string text = document(3400, 0).substr(0, 20000);
  runChecks(state, text, qvn::WritingSurface::chat);
}
BENCHMARK(BM_Checks20000CharsClean)->Unit(benchmark::kMillisecond);

// One long token without blanks, as a pasted blob of base64 would be.
void BM_Checks20000CharsOneWord(benchmark::State& state) {
  static const std::string text(20000, 'a');
  runChecks(state, text, qvn::WritingSurface::chat);
}
BENCHMARK(BM_Checks20000CharsOneWord)->Unit(benchmark::kMillisecond);

// Drafts built to be slow for the patterns: runs of secret openings that never complete, address
// and number shapes that almost match. Each at 10 kB and 100 kB; the time per kB must not grow.
std::string repeated(const std::string& unit, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += unit;
  return text;
}

const std::pair<const char*, std::string> kHostileUnits[] = {
    {"web_token_openings", "-eyJ"},
    {"web_token_first_parts", "-eyJaaaaaaaaaaaa."},
    {"key_openings", "sk-"},
    {"chat_token_openings", "xoxb-"},
    {"at_signs", "a@"},
    {"address_without_dot", "ann@example-"},
    {"digit_punctuation", "1(-"},
    {"dotted_numbers", "1.2."},
};

void BM_ChecksHostile(benchmark::State& state) {
  const auto& [name, unit] = kHostileUnits[state.range(0)];
  const std::string text = repeated(unit, static_cast<std::size_t>(state.range(1)));
  state.SetLabel(name);
  for (auto _ : state) {
    const auto verdict = qvn::Verdict::of(text);
    benchmark::DoNotOptimize(verdict);
  }
  state.counters["per_kB"] = benchmark::Counter(
      static_cast<double>(text.size()) / 1024.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChecksHostile)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {10 * 1024, 100 * 1024}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
