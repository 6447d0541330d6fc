// What a streamed answer costs the session that shows it: the whole answer from Return to its end,
// in chunks of a hundred bytes from the loopback platform. The cost per chunk must not grow with
// the answer's length.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/SessionRig.h"

namespace qvn::app {
namespace {

using qvn::test::FakeResponse;
using qvn::test::StreamStep;

// Serves an answer of `chunks` pieces of a hundred bytes.
void serve(bench::SessionRig& rig, std::size_t chunks) {
  const std::string piece(100, 'w');
  const std::string event =
      nlohmann::json{{"choices", nlohmann::json::array({{{"delta", {{"content", piece}}}}})}}
          .dump();
  std::vector<StreamStep> steps(chunks, StreamStep::event(event));
  rig.platform().on("POST", "/v1/chat/completions", FakeResponse::sse(steps));
}

// Sends a question and waits until its answer has ended; the length of the answer.
std::size_t answer(bench::SessionRig& rig) {
  ChatSession& session = rig.session();
  session.reset();
  session.send("Question", std::nullopt, false);
  test::waitUntil([&] { return !session.running(); }, 600000);
  return session.messages().empty() ? 0 : session.messages().back().content.size();
}

void BM_StreamedAnswerIntoSession(benchmark::State& state) {
  bench::SessionRig rig;
  const auto chunks = static_cast<std::size_t>(state.range(0));
  serve(rig, chunks);
  std::size_t length = 0;
  for (auto _ : state) length = answer(rig);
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
