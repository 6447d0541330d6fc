// What the open command bar costs: a keystroke in a long draft, a streamed chunk of a short and
// of a long answer, and the event loop's wake-ups while the bar sits open with nothing typed.
// The widgets are the real ones in the real panel; the platform is the loopback fake.

#include <benchmark/benchmark.h>

#include "app/bar/BarFixture.h"
#include "app/bar/BarView.h"
#include "app/bar/BarViewComposer.h"
#include "app/bar/BarViewTranscript.h"
#include "app/bar/CommandBarPanel.h"
#include "app/look/MarkdownText.h"
#include "support/BenchLoop.h"
#include "support/FakePlatform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>

#include <fstream>
#include <memory>
#include <string>

namespace qvn::app {
namespace {

using qvn::bench::drain;
using qvn::bench::keystroke;
using qvn::test::FakeResponse;
using qvn::test::StreamStep;

// The bar fixture of the tests, used outside a test: a model over the loopback platform with the
// real panel and view.
class BarRig : public test::BarFixture {
 public:
  BarRig() {
    start();
    controller_ = std::make_unique<BarController>(
        *model_, BarDesk::qt([](BarController& bar) { return new BarView(bar); }));
    controller_->show();
    drain(200);
  }
  ~BarRig() override {
    controller_->hide();
    drain(50);
  }
  void TestBody() override {}

  BarController& bar() { return *controller_; }
  BarView& view() {
    return *static_cast<BarView*>(static_cast<CommandBarPanel*>(controller_->panel())->content());
  }

  // An answer that stays open: the session streams until the rig ends.
  void startStreaming() {
    platform_.on("POST", "/v1/chat/completions", FakeResponse::sse({StreamStep::silence()}));
    controller_->session().setDraft("Write a long answer");
    controller_->send();
    test::waitUntil([&] { return !view().transcript()->entries().empty(); });
    drain(50);
  }

 private:
  std::unique_ptr<BarController> controller_;
};

std::string words(int count) {
  static const char* pool[] = {"the",  "quarterly", "report", "shows",  "that", "revenue",
                               "grew", "in",        "every",  "region", "we",   "serve,",
                               "and",  "our",       "team",   "met",    "with", "customers."};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += (i % 60 == 0) ? "\n\n" : " ";
    text += pool[i % (sizeof pool / sizeof *pool)];
  }
  return text;
}

// Markdown of about `size` characters in paragraphs of a few sentences, with inline marks.
std::string answerOf(std::size_t size) {
  std::string text;
  int sentence = 0;
  while (text.size() < size) {
    text += "The **second** option keeps `config.yaml` as it is and moves the *cache* aside. ";
    if (++sentence % 4 == 0) text += "\n\n";
  }
  text.resize(size);
  return text;
}

void BM_KeystrokeInLongDraft(benchmark::State& state) {
  BarRig rig;
  rig.bar().session().setDraft(words(1000));
  drain(400);
  ComposerEdit* field = rig.view().composer()->field();
  field->setFocus();
  field->moveCursor(QTextCursor::End);
  drain(400);
  bool letter = true;
  for (auto _ : state) {
    // A letter, then Backspace: the draft keeps its length.
    keystroke(field, letter);
    letter = !letter;
  }
  state.counters["draft_chars"] = static_cast<double>(rig.bar().session().draft().size());
}
BENCHMARK(BM_KeystrokeInLongDraft)->Unit(benchmark::kMicrosecond);

// Hands the session the answer as a stream would, and waits until the bar shows it and has
// painted.
void deliver(BarRig& rig, std::vector<Message>& messages) {
  const auto shown = [&] {
    const auto& entries = rig.view().transcript()->entries();
    auto* body = entries.empty() ? nullptr : qobject_cast<MarkdownText*>(entries.back()->body());
    return body != nullptr ? body->text().size() : -1;
  };
  const qsizetype wanted = QString::fromStdString(messages.back().content).size();
  rig.bar().session().setMessages(messages);
  while (shown() != wanted) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  // The paint that follows the change.
  QCoreApplication::processEvents();
}

// One chunk of about four tokens appended to an answer already `range(0)` characters long, and
// the window brought up to date with it. A fixed number of chunks keeps the answer near its
// starting length (200 chunks add about 4,000 characters).
void BM_StreamedChunk(benchmark::State& state) {
  BarRig rig;
  rig.startStreaming();
  ChatSession& session = rig.bar().session();
  std::vector<Message> messages = session.messages();
  messages.back().content = answerOf(static_cast<std::size_t>(state.range(0)));
  session.setMessages(messages);
  drain(300);
  // About four tokens a chunk, and a new paragraph every twenty chunks (some 400 characters), as
  // answers come.
  const std::string chunk = " more *words* here,";
  int sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    messages.back().content += ++sent % 20 == 0 ? std::string("\n\n") : chunk;
    state.ResumeTiming();
    deliver(rig, messages);
  }
}
BENCHMARK(BM_StreamedChunk)->Arg(1000)->Arg(20000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The shapes of answer whose last block never ends while it streams: one paragraph with no blank
// line, a fenced code block not yet closed, and a list of one-line items.
enum class Shape { paragraph, openCode, list };

// The growing text of `shape`, one piece at a time; the same calls give the same text.
class ShapeWriter {
 public:
  explicit ShapeWriter(Shape shape) : shape_(shape) {
    if (shape_ == Shape::openCode) text_ = "```cpp\n";
  }
  const std::string& text() const { return text_; }

  // Adds about `size` characters.
  void grow(std::size_t size) {
    while (pending_.size() < size) pending_ += piece();
    text_ += pending_.substr(0, size);
    pending_.erase(0, size);
  }

 private:
  std::string piece() {
    static const char* words[] = {"the",  "router", "picks",  "a",       "model", "that",
                                  "fits", "each",   "*task*", "and",     "keeps", "`costs`",
                                  "low,", "while",  "the",    "**bar**", "shows", "why."};
    const std::size_t n = sizeof words / sizeof *words;
    ++count_;
    switch (shape_) {
      case Shape::paragraph:
        return std::string(words[count_ % n]) + " ";
      case Shape::openCode:
        return "  total += item.price * " + std::to_string(count_ % 97) + ";  // " +
               words[count_ % n] + "\n";
      case Shape::list:
        return std::string("- ") + words[count_ % n] + " " + words[(count_ * 7) % n] + " " +
               words[(count_ * 5) % n] + " " + words[(count_ * 3) % n] + "\n";
    }
    return {};
  }

  Shape shape_;
  std::string text_;
  std::string pending_;
  std::size_t count_ = 0;
};

// One 20-character chunk added to an answer whose last block (of the shape `range(0)`) is already
// `range(1)` characters long, and the window brought up to date with it. A chunk must cost the same
// whatever the length.
void BM_StreamedChunkOfOneBlock(benchmark::State& state) {
  static const char* names[] = {"paragraph", "open_code", "list"};
  const auto shape = static_cast<Shape>(state.range(0));
  state.SetLabel(names[state.range(0)]);
  BarRig rig;
  rig.startStreaming();
  ChatSession& session = rig.bar().session();
  std::vector<Message> messages = session.messages();
  ShapeWriter writer(shape);
  writer.grow(static_cast<std::size_t>(state.range(1)));
  messages.back().content = writer.text();
  session.setMessages(messages);
  drain(300);
  for (auto _ : state) {
    state.PauseTiming();
    writer.grow(20);
    messages.back().content = writer.text();
    state.ResumeTiming();
    deliver(rig, messages);
  }
  state.counters["chars"] = static_cast<double>(writer.text().size());
}
BENCHMARK(BM_StreamedChunkOfOneBlock)
    ->ArgsProduct({{0, 1, 2}, {1000, 20000, 100000}})
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// The process's resident memory in megabytes.
double residentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Resident memory after a 1,500-token answer (about 6,000 characters) streamed in 300 chunks,
// and again once the bar was reset.
void BM_MemoryOfALongAnswer(benchmark::State& state) {
  BarRig rig;
  double withAnswer = 0;
  double afterReset = 0;
  const double start = residentMegabytes();
  for (auto _ : state) {
    rig.startStreaming();
    ChatSession& session = rig.bar().session();
    std::vector<Message> messages = session.messages();
    const std::string answer = answerOf(6000);
    for (std::size_t at = 0; at < answer.size(); at += 20) {
      messages.back().content = answer.substr(0, at + 20);
      session.setMessages(messages);
      drain(1);
    }
    drain(300);
    withAnswer = residentMegabytes();
    rig.bar().newChat();
    drain(600);
    afterReset = residentMegabytes();
  }
  state.counters["rss_open_mb"] = start;
  state.counters["rss_answer_mb"] = withAnswer;
  state.counters["rss_reset_mb"] = afterReset;
}
BENCHMARK(BM_MemoryOfALongAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

// The main thread's voluntary context switches so far: each is one sleep of the thread that
// something ended (a timer, an X event, a posted event).
long sleepsOfThisThread() {
  std::ifstream status("/proc/thread-self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return 0;
}

// Wake-ups of the interface thread per second, and its CPU share, with the bar open, idle,
// nothing typed (the caret blinks).
void BM_IdleWakeUps(benchmark::State& state) {
  BarRig rig;
  rig.view().composer()->field()->setFocus();
  drain(500);
  double perSecond = 0;
  double awakePerSecond = 0;
  for (auto _ : state) {
    int awake = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    auto connection =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++awake; });
    const long before = sleepsOfThisThread();
    const int seconds = 3;
    drain(seconds * 1000);
    perSecond = static_cast<double>(sleepsOfThisThread() - before) / seconds;
    QObject::disconnect(connection);
    awakePerSecond = awake / static_cast<double>(seconds);
  }
  state.counters["wakeups_per_s"] = perSecond;
  state.counters["loop_awake_per_s"] = awakePerSecond;
}
BENCHMARK(BM_IdleWakeUps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvn::app
