// The inline markdown reader over answers built to be slow: runs of unmatched brackets, angles,
// backticks and emphasis marks, and links nested far past what is read as links. Each shape at
// 10 kB and 100 kB; the time per kB must not grow with the length.

#include <benchmark/benchmark.h>

#include <QString>

#include <functional>
#include <string>

#include "app/look/MarkdownText.h"

namespace {

QString repeated(const QString& unit, qsizetype bytes) {
  QString text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

QString nestedLinks(qsizetype bytes) {
  const QString open = QStringLiteral("[");
  const QString close = QStringLiteral("](https://x.example)");
  const qsizetype levels = bytes / (open.size() + close.size());
  return repeated(open, levels) + QStringLiteral("x") + repeated(close, levels * close.size());
}

const std::function<QString(qsizetype)> kShapes[] = {
    [](qsizetype n) { return repeated(QStringLiteral("["), n); },
    [](qsizetype n) { return repeated(QStringLiteral("<"), n); },
    [](qsizetype n) { return repeated(QStringLiteral("[a]("), n); },
    [](qsizetype n) { return repeated(QStringLiteral("` `` ``` "), n); },
    [](qsizetype n) { return repeated(QStringLiteral("*a _b "), n); },
    nestedLinks,
    // Candidates whose closer lies at the far end and is then refused.
    [](qsizetype n) { return repeated(QStringLiteral("<ab: "), n) + QStringLiteral(">"); },
    [](qsizetype n) { return repeated(QStringLiteral("[a](x y "), n) + QStringLiteral(")"); },
    [](qsizetype n) { return repeated(QStringLiteral("[a](x\n"), n) + QStringLiteral(")"); },
    // An ordinary answer for comparison.
    [](qsizetype n) {
      return repeated(QStringLiteral("Use **bold** and *emphasis*, `code` and [a link]"
                                     "(https://example.com) in plain prose. "),
                      n);
    },
};
const char* const kNames[] = {
    "open_brackets", "open_angles", "links_without_target", "backtick_runs",     "emphasis_marks",
    "nested_links",  "far_angle",   "far_paren_title",      "far_paren_newline", "ordinary_prose"};

void inlineReader(benchmark::State& state) {
  const QString text = kShapes[state.range(0)](state.range(1));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) {
    auto html = qvn::app::inlineMarkdownHtml(text);
    benchmark::DoNotOptimize(html);
  }
  // Reported per kB of answer, so the 10 kB and 100 kB rows compare directly.
  state.counters["per_kB"] = benchmark::Counter(
      static_cast<double>(text.size()) / 1024.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(inlineReader)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10 * 1024, 100 * 1024}})
    ->Unit(benchmark::kMillisecond);
