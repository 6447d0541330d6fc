// The inline markdown reader over answers built to be slow: runs of unmatched brackets, angles,
// backticks and emphasis marks, and links nested far past what is read as links. Each shape at
// 10 kB and 100 kB; the time per kB must not grow with the length.
//
// Then an answer streamed into a code block whose text is one line without end, against the same
// block made of real lines: a chunk after 1 MB and after 4 MB, and the whole of 100k characters.
// A chunk must cost the same however long the line already is.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <string>

#include "app/look/MarkdownText.h"
#include "app/markdown/InlineMarkdown.h"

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

// The answer's code: one statement after another, on one line or each on its own.
QString code(qsizetype chars, bool oneLine) {
  return repeated(oneLine ? QStringLiteral("total += item.price * 7; ")
                          : QStringLiteral("total += item.price * 7;\n"),
                  chars);
}

constexpr qsizetype kChunk = 20;

// An answer as the window shows it: in a scrolling page, laid out and painted after each chunk.
class StreamedAnswer {
 public:
  explicit StreamedAnswer(const QString& start) : text_(new qvn::app::MarkdownText(start)) {
    page_.setWidgetResizable(true);
    page_.setWidget(text_);
    page_.resize(640, 480);
    page_.show();
    QCoreApplication::processEvents();
  }
  void append(const QString& chunk) {
    text_->append(chunk);
    QCoreApplication::processEvents();
  }

 private:
  QScrollArea page_;
  qvn::app::MarkdownText* text_;
};

// One chunk added to an open code block already `range(1)` characters long.
void streamedCodeChunk(benchmark::State& state) {
  const bool oneLine = state.range(0) == 0;
  state.SetLabel(oneLine ? "one_line" : "lines");
  StreamedAnswer answer(QStringLiteral("```\n") + code(state.range(1), oneLine));
  const QString more = code(kChunk * 64, oneLine);
  qsizetype at = 0;
  for (auto _ : state) {
    answer.append(more.mid(at, kChunk));
    at = (at + kChunk) % (more.size() - kChunk);
  }
}

// 100k characters of code streamed into an open block, 20 at a time.
void streamedCodeBlock(benchmark::State& state) {
  const bool oneLine = state.range(0) == 0;
  state.SetLabel(oneLine ? "one_line" : "lines");
  const QString whole = code(100 * 1000, oneLine);
  for (auto _ : state) {
    StreamedAnswer answer(QStringLiteral("```\n"));
    for (qsizetype at = 0; at < whole.size(); at += kChunk) answer.append(whole.mid(at, kChunk));
  }
}

}  // namespace

BENCHMARK(inlineReader)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10 * 1024, 100 * 1024}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(streamedCodeChunk)
    ->ArgsProduct({{0, 1}, {1 << 20, 4 << 20}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(streamedCodeBlock)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
