// What an answer streamed into the main window's conversation pane costs per chunk: a 20,000
// character markdown answer arriving in 2,000 chunks, and chunks added to a short and to a long
// answer, which must cost the same; and what a keystroke in the composer costs the interface
// thread in a long draft. The widgets are the real ones; the platform is the loopback fake.

#include <benchmark/benchmark.h>

#include "app/bar/BarViewComposer.h"
#include "app/core/ChatSession.h"
#include "app/core/CoreFixture.h"
#include "app/look/MarkdownText.h"
#include "app/main/ConversationComposer.h"
#include "app/main/ConversationView.h"
#include "app/main/MainWindow.h"
#include "support/BenchLoop.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>
#include <string>
#include <vector>

namespace qvn::app {
namespace {

using qvn::bench::drain;
using qvn::bench::keystroke;
using qvn::test::FakeResponse;
using qvn::test::StreamStep;

// The model of the tests, used outside a test, with the main window on the conversation pane and
// an answer that stays open until the rig ends.
class PaneRig : public test::CoreFixture {
 public:
  PaneRig() {
    platform_.serveDemoWorkspace();
    model_ = makeSignedInModel(platformSettings());
    window_ = std::make_unique<MainWindow>(*model_);
    window_->resize(1080, 700);
    window_->setSection(MainSection::conversation());
    window_->show();
    drain(300);
    platform_.on("POST", "/v1/chat/completions", FakeResponse::sse({StreamStep::silence()}));
    session().send("Write a long answer", std::nullopt, true);
    test::waitUntil([&] { return session().messages().size() == 2; });
    drain(50);
  }
  ~PaneRig() override {
    session().stop();
    test::waitUntil([&] { return !session().running(); });
    window_.reset();
    settleBackground();
  }
  void TestBody() override {}

  ChatSession& session() { return window_->session(); }
  ConversationView& pane() { return *window_->conversationView(); }

  // The length of the answer the pane shows now.
  qsizetype shown() {
    const auto& rows = pane().rows();
    if (rows.empty() || rows.back()->text() == nullptr) return -1;
    return rows.back()->text()->text().size();
  }

  // Hands the answer to the session as a stream would and waits until the pane shows it.
  void deliver(std::vector<Message>& messages, const std::string& content) {
    messages.back().content = content;
    const qsizetype wanted = QString::fromStdString(content).size();
    session().setMessages(messages);
    while (shown() != wanted) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();  // the paint that follows
  }

 private:
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<MainWindow> window_;
};

// Markdown as answers come: paragraphs of a few sentences with inline marks, and now and then a
// short fenced code block.
std::string answerOf(std::size_t size) {
  std::string text;
  int sentence = 0;
  while (text.size() < size) {
    text += "The **second** option keeps `config.yaml` as it is and moves the *cache* aside. ";
    if (++sentence % 4 == 0) text += "\n\n";
    if (sentence % 16 == 0) text += "```sh\nmv cache cache.old\nrm -rf build\n```\n\n";
  }
  text.resize(size);
  return text;
}

// The whole answer: 20,000 characters in 2,000 chunks of 10. The counters give the mean time of
// a chunk among the first and among the last 200, which must match within noise.
void BM_StreamTwentyThousandCharacters(benchmark::State& state) {
  const std::string answer = answerOf(20000);
  constexpr std::size_t chunks = 2000;
  const std::size_t size = answer.size() / chunks;
  double firstMs = 0;
  double lastMs = 0;
  PaneRig rig;
  for (auto _ : state) {
    std::vector<Message> messages = rig.session().messages();
    messages.back().content.clear();
    QElapsedTimer clock;
    double early = 0;
    double late = 0;
    for (std::size_t i = 1; i <= chunks; ++i) {
      clock.start();
      rig.deliver(messages, answer.substr(0, i * size));
      const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      if (i <= 200) early += ms;
      if (i > chunks - 200) late += ms;
    }
    firstMs = early / 200;
    lastMs = late / 200;
  }
  state.counters["chunk_ms_first_200"] = firstMs;
  state.counters["chunk_ms_last_200"] = lastMs;
  state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_StreamTwentyThousandCharacters)->Iterations(1)->Unit(benchmark::kMillisecond);

// One chunk of 10 characters added to an answer already `range(0)` characters long.
void BM_ChunkAtLength(benchmark::State& state) {
  PaneRig rig;
  std::vector<Message> messages = rig.session().messages();
  std::string content = answerOf(static_cast<std::size_t>(state.range(0)));
  rig.deliver(messages, content);
  const std::string more = answerOf(4000);
  std::size_t at = 0;
  for (auto _ : state) {
    state.PauseTiming();
    content += more.substr(at, 10);
    at = (at + 10) % (more.size() - 10);
    state.ResumeTiming();
    rig.deliver(messages, content);
  }
}
BENCHMARK(BM_ChunkAtLength)->Arg(1000)->Arg(20000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// A letter typed, then Backspace, at the end of a draft `range(0)` characters long that names an
// e-mail address now and then, with the events that follow at once (not the check after the
// pause, which runs on a worker for drafts this long). The draft is one paragraph, or (`range(1)`
// 1) paragraphs of six sentences, as a pasted document comes.
void BM_ComposerKeystroke(benchmark::State& state) {
  PaneRig rig;
  std::string draft;
  int sentences = 0;
  while (draft.size() < static_cast<std::size_t>(state.range(0))) {
    draft += "Please forward the notes from Tuesday to ada@example.com before the review.";
    draft += state.range(1) == 1 && ++sentences % 6 == 0 ? "\n" : " ";
  }
  draft.resize(static_cast<std::size_t>(state.range(0)));
  rig.session().setDraft(draft);
  drain(300);
  ComposerEdit* field = rig.pane().composer()->field();
  field->setFocus();
  field->moveCursor(QTextCursor::End);
  drain(300);
  bool letter = true;
  for (auto _ : state) {
    keystroke(field, letter);
    letter = !letter;
  }
}
BENCHMARK(BM_ComposerKeystroke)->ArgsProduct({{5000, 50000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvn::app
