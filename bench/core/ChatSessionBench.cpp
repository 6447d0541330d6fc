// What a streamed answer costs the session that shows it: the whole answer from Return to its end,
// in chunks of a hundred bytes from the loopback platform. The cost per chunk must not grow with
// the answer's length.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/core/ChatSession.h"
#include "app/core/CoreFixture.h"

namespace qvn::app {
namespace {

using qvn::test::FakeResponse;
using qvn::test::StreamStep;

class SessionRig : public test::CoreFixture {
 public:
  SessionRig() {
    platform_.serveDemoWorkspace();
    model_ = makeSignedInModel(platformSettings());
    session_ = std::make_unique<ChatSession>(*model_, "thread-1");
  }
  ~SessionRig() override {
    session_.reset();
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
  }
  void TestBody() override {}

  void serve(std::size_t chunks) {
    const std::string piece(100, 'w');
    const std::string event =
        nlohmann::json{{"choices", nlohmann::json::array({{{"delta", {{"content", piece}}}}})}}
            .dump();
    std::vector<StreamStep> steps(chunks, StreamStep::event(event));
    platform_.on("POST", "/v1/chat/completions", FakeResponse::sse(steps));
  }

  // Sends a question and waits until its answer has ended; the length of the answer.
  std::size_t answer() {
    session_->reset();
    session_->send("Question", std::nullopt, false);
    test::waitUntil([&] { return !session_->running(); }, 600000);
    return session_->messages().empty() ? 0 : session_->messages().back().content.size();
  }

 private:
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<ChatSession> session_;
};

void BM_StreamedAnswerIntoSession(benchmark::State& state) {
  SessionRig rig;
  const auto chunks = static_cast<std::size_t>(state.range(0));
  rig.serve(chunks);
  std::size_t length = 0;
  for (auto _ : state) length = rig.answer();
  state.counters["answer_kB"] = static_cast<double>(length) / 1024.0;
  state.counters["per_chunk"] = benchmark::Counter(
      static_cast<double>(chunks),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamedAnswerIntoSession)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace qvn::app
