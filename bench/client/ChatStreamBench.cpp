// Reading a streamed chat answer: a recorded stream of about 1 MB, cut into 10,000 pieces.
// ChatStreamReader measures the client's own work (line buffering, event parsing, JSON, events);
// Loopback adds libcurl and a real socket, with the fake platform as the router.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>

#include "qvnkit/client/ChatStreamReader.h"
#include "qvnkit/client/PlatformClient.h"
#include "support/FakePlatform.h"
#include "support/Memory.h"

namespace {

// Both are targets, not exact figures: the stream ends slightly below this size, and cut() rounds
// the piece length up, so there are never more than kChunks pieces.
constexpr size_t kTargetBytes = 1 << 20;
constexpr size_t kChunks = 10000;

// An answer as the router streams it: reasoning, then the answer word by word, then the decision.
std::string recordedStream() {
  using nlohmann::json;
  static const char* words[] = {"The",   "router", "picked",  "a",    "model", "that",
                                "fits",  "this",   "request", "best", "for",   "its",
                                "price", "and",    "speed,",  "and",  "now",   "answers."};
  std::string stream;
  // The nested braces make "choices" an array holding one object, and the blank line after the
  // JSON ends the event.
  stream += "data: " +
            json{{"choices", {{{"delta", {{"reasoning_content", "Weighing cost."}}}}}}}.dump() +
            "\n\n";
  // The 400 bytes held back leave room for the last word event and the closing decision with
  // [DONE], about 130 bytes, so the total stays under kTargetBytes. Each word but the first brings
  // its own leading space, so the deltas join into running text.
  for (size_t i = 0; stream.size() < kTargetBytes - 400; ++i) {
    const std::string word = std::string(i == 0 ? "" : " ") + words[i % std::size(words)];
    stream += "data: " + json{{"choices", {{{"delta", {{"content", word}}}}}}}.dump() + "\n\n";
  }
  stream += "data: " +
            json{{"quorvane",
                  {{"request_id", "req-1"},
                   {"target", "swift-mini"},
                   {"confidence", 0.84},
                   {"cost_usd", 0.0006},
                   {"latency_ms", 610}}}}
                .dump() +
            "\n\ndata: [DONE]\n\n";
  return stream;
}

// Cuts by byte count without regard to events, so a piece can end in the middle of a line and the
// reader has to join it with the next.
std::vector<std::string> cut(const std::string& stream) {
  std::vector<std::string> pieces;
  // Rounded up: about 1,048,300 bytes over 10,000 gives 105 bytes a piece and some 9,980 pieces.
  // Rounding down would give 104 bytes and more than 10,000 pieces.
  const size_t size = (stream.size() + kChunks - 1) / kChunks;
  for (size_t at = 0; at < stream.size(); at += size) pieces.push_back(stream.substr(at, size));
  return pieces;
}

// The byte total must cover all iterations, hence the product, while per_chunk takes the chunks of
// one iteration and the library scales it: 10,000 chunks in 20 ms show as 2 us.
void reportPerChunk(benchmark::State& state, size_t bytes, size_t chunks) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["chunks"] = static_cast<double>(chunks);
  // Seconds per chunk, shown with its SI prefix (u = microseconds).
  state.counters["per_chunk"] = benchmark::Counter(
      static_cast<double>(chunks),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ChatStreamReader(benchmark::State& state) {
  const std::string stream = recordedStream();
  const std::vector<std::string> pieces = cut(stream);
  size_t events = 0;
  for (auto _ : state) {
    // Each pass needs its own reader, because start(), the feeds in stream order and finish() make
    // up one answer. Building it is part of the measured time.
    qvn::ChatStreamReader reader({std::string("req-1"), std::nullopt, std::string("swift-mini")},
                                 [&](qvn::ChatEvent&& event) {
                                   ++events;
                                   benchmark::DoNotOptimize(event);
                                 });
    reader.start();
    for (const std::string& piece : pieces) reader.feed(piece);
    reader.finish(1.0);
  }
  benchmark::DoNotOptimize(events);
  reportPerChunk(state, stream.size(), pieces.size());
}
BENCHMARK(BM_ChatStreamReader)->Unit(benchmark::kMillisecond);

void BM_ChatStreamLoopback(benchmark::State& state) {
  const std::string stream = recordedStream();
  const std::vector<std::string> pieces = cut(stream);
  qvn::test::FakePlatform platform;
  std::vector<qvn::test::StreamStep> steps;
  // One step per piece, though TCP may merge or split them, so the client need not see the
  // boundaries that BM_ChatStreamReader feeds.
  for (const std::string& piece : pieces) steps.push_back(qvn::test::StreamStep::chunk(piece));
  platform.on("POST", "/v1/chat/completions", qvn::test::FakeResponse::sse(steps));
  qvn::Settings settings;
  settings.platformUrl = platform.baseUrl();
  const qvn::PlatformClient client(settings, std::string("k"));
  const std::vector<qvn::ChatMessage> messages = {{{"role", "user"}, {"content", "Hi"}}};
  for (auto _ : state) {
    auto answer = client.chat(messages, qvn::Objective::balanced, std::nullopt);
    // A result that tests true means failure, and the row then reports an error instead of a time.
    if (answer->wait()) state.SkipWithError("the stream failed");
    benchmark::DoNotOptimize(answer->take());
    platform.clearRequests();
  }
  reportPerChunk(state, stream.size(), pieces.size());
}
// Wall time, because the platform serves from other threads and this thread's CPU time would leave
// out its waiting.
BENCHMARK(BM_ChatStreamLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// A reader that does not read while the router sends without end: the memory the process gains at
// most, and whether the stream ends by itself (else it is stopped after 15 s).
void runPausedReader(benchmark::State& state, const std::string& payload) {
  std::string block;
  for (int i = 0; i < 256; ++i) block += "data: " + payload + "\n\n";
  qvn::test::FakePlatform platform;
  platform.on("POST", "/v1/chat/completions",
              qvn::test::FakeResponse::sse({qvn::test::StreamStep::endless(block)}));
  qvn::Settings settings;
  settings.platformUrl = platform.baseUrl();
  const qvn::PlatformClient client(settings, std::string("k"));
  const std::vector<qvn::ChatMessage> messages = {{{"role", "user"}, {"content", "Hi"}}};
  bool endedByItself = false;
  // These are set inside the loop and read after it, so the counters describe the last pass; both
  // callers run exactly one.
  double start = 0;
  double peak = 0;
  size_t waiting = 0;
  for (auto _ : state) {
    // The peak is reset before the baseline is read, so peak - start covers this pass and not the
    // setup above.
    qvn::bench::resetPeak();
    start = qvn::bench::residentMegabytes();
    auto answer = client.chat(messages, qvn::Objective::balanced, std::nullopt);
    // The wait runs on its own thread so that this one can give up after 15 s. Nothing takes
    // events meanwhile, which is what makes the reader a paused one.
    auto end = std::async(std::launch::async, [&] { return answer->wait(); });
    endedByItself = end.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    if (!endedByItself) answer->stop();
    // Joins the waiting thread, which uses answer by reference. On an endless stream this would
    // block for good without the stop() before it.
    end.get();
    // Read before take(), so handing over the events does not add to the peak.
    peak = qvn::bench::peakMegabytes();
    waiting = answer->take().events.size();
  }
  state.counters["ended_by_itself"] = endedByItself ? 1 : 0;
  state.counters["peak_growth_MB"] = peak - start;
  state.counters["events_waiting"] = static_cast<double>(waiting);
}

void BM_PausedReaderDecisionFlood(benchmark::State& state) {
  runPausedReader(state, R"({"quorvane":{"target":"m","request_id":"r"}})");
}
BENCHMARK(BM_PausedReaderDecisionFlood)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Each event is 47 bytes on the wire for one byte of text, so whatever is kept per event weighs
// far more than the answer itself.
void BM_PausedReaderOneByteDeltas(benchmark::State& state) {
  runPausedReader(state, R"({"choices":[{"delta":{"content":"x"}}]})");
}
BENCHMARK(BM_PausedReaderOneByteDeltas)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
