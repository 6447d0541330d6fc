// The full rule check over a 5,000-word English document of varied prose with a realistic density
// of mistakes (about one in every thirty words), the size of a long e-mail or a short report.

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <vector>

#include "qvnkit/writing/Writing.h"
#include "support/Prose.h"

namespace {

const std::vector<std::string>& sentencesWithMistakes() {
  static const std::vector<std::string> s{
      "I think their is a better way to handle the the backlog.",
      "We recieved a lot of feedback,most of it positive.",
      "It was an useful session, and i learned alot from it.",
      "The team dont have the numbers yet , so we should of waited.",
      "Its not clear wich option the client prefers.",
      "See you on monday, when we can discuss the calender.",
      "Thanks for your help!!  We definately owe you one.",
      "the next step is to seperate the two budgets.",
  };
  return s;
}

// Varied prose with a sentence of common mistakes after about every fourth sentence.
std::string document(int targetWords) {
  const std::string text = qvn::bench::prose(targetWords);
  std::string out;
  std::size_t mistaken = 0;
  int sentences = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if ((text[i] == '.' || text[i] == '?') && i + 1 < text.size() && text[i + 1] == ' ' &&
        ++sentences % 4 == 0) {
      out += ' ' + sentencesWithMistakes()[mistaken++ % sentencesWithMistakes().size()];
    }
  }
  return out;
}

void BM_CheckDocument(benchmark::State& state) {
  const std::string text = document(5000);
  const qvn::Writing::Options options{.casual = true};
  std::size_t findings = 0;
  for (auto _ : state) {
    auto result = qvn::Writing::check(text, options);
    findings = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CheckDocument)->Unit(benchmark::kMillisecond);

// Texts built to be slow for the rules: one long token joined from short pieces (a pasted blob,
// a run of options, a key list), and runs that give a finding or a protected stretch on every few
// characters. Each at 10 kB and 100 kB; the time per kB must not grow.
std::string repeated(const std::string& unit, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += unit;
  return text;
}

struct Hostile {
  const char* name;
  std::string unit;
  std::string tail;  // after the repeated units
};

const Hostile kHostile[] = {
    {"joined_letters", "x-", ""},
    {"joined_articles", "-a", ""},
    {"joined_digits", "1-", ""},
    {"joined_web_token_openings", "-eyJ", ""},
    {"joined_key_openings", "sk-", ""},
    {"joined_then_at_sign", "x-", "@"},
    {"joined_then_unknown_ending", "x-", ".zz"},
    {"joined_beyond_ascii", "\u00E9-", ".zz"},
    {"blanks", " ", "x"},
    {"findings_on_one_line", "i ", ""},
    {"findings_between_names", "i a.com ", ""},
};

void BM_CheckHostile(benchmark::State& state) {
  const Hostile& hostile = kHostile[state.range(0)];
  const std::string text =
      repeated(hostile.unit, static_cast<std::size_t>(state.range(1))) + hostile.tail;
  const char* name = hostile.name;
  const qvn::Writing::Options options{.casual = true};
  state.SetLabel(name);
  for (auto _ : state) {
    auto result = qvn::Writing::check(text, options);
    benchmark::DoNotOptimize(result);
  }
  state.counters["per_kB"] = benchmark::Counter(
      static_cast<double>(text.size()) / 1024.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckHostile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kHostile) - 1, 1),
                   {10 * 1024, 100 * 1024}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
