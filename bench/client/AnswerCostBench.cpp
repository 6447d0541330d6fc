// What reading an answer costs in time and memory: platform answers of many small values, honest
// and hostile (a body of empty objects takes the parser far more memory than its size), read over
// loopback as the client reads them. Memory is the peak of what the reading thread holds beyond
// what it held before, counted at every allocation.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "qvnkit/client/PlatformClient.h"
#include "qvnkit/core/JsonRead.h"
#include "support/FakePlatform.h"

namespace {

// The calling thread's allocations only: the fake platform serves from threads of its own.
thread_local bool counting = false;
thread_local std::ptrdiff_t held = 0;
thread_local std::ptrdiff_t peak = 0;

void* take(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (counting) {
    held += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    peak = std::max(peak, held);
  }
  return block;
}

void give(void* block) noexcept {
  if (block == nullptr) return;
  if (counting) held -= static_cast<std::ptrdiff_t>(malloc_usable_size(block));
  std::free(block);
}

// Counts from here until it goes; peakBytes() is the most held above the start meanwhile.
class HeapWatch {
 public:
  HeapWatch() {
    held = 0;
    peak = 0;
    counting = true;
  }
  ~HeapWatch() { counting = false; }
  static double peakMegabytes() { return static_cast<double>(peak) / (1 << 20); }
};

// `{"items":[{},{},…]}` of about `bytes` bytes.
const std::string& emptyObjects(std::size_t bytes) {
  static std::map<std::size_t, std::string> made;
  std::string& body = made[bytes];
  if (body.empty()) {
    body = R"({"items":[{})";
    while (body.size() + 3 < bytes) body += ",{}";
    body += "]}";
  }
  return body;
}

using qvn::test::FakePlatform;
using qvn::test::FakeResponse;

// The catalogue read over loopback: below the value limit it is read, above it refused.
void BM_CatalogueOfEmptyObjects(benchmark::State& state) {
  const std::string& body = emptyObjects(static_cast<std::size_t>(state.range(0)));
  FakePlatform platform;
  platform.on("GET", "/api/v1/models", FakeResponse::text(body, "application/json"));
  qvn::Settings settings;
  settings.platformUrl = platform.baseUrl();
  settings.apiPrefix = "/api/v1";
  const qvn::PlatformClient client(settings, "k");
  double megabytes = 0;
  bool refused = false;
  for (auto _ : state) {
    HeapWatch watch;
    const auto models = client.models();
    refused = !models.ok();
    megabytes = std::max(megabytes, HeapWatch::peakMegabytes());
  }
  state.counters["body_MB"] = static_cast<double>(body.size()) / (1 << 20);
  state.counters["peak_heap_MB"] = megabytes;
  state.counters["refused"] = refused ? 1 : 0;
}
// 380 kB is the most items the value limit lets through: a catalogue of some 130,000 models.
BENCHMARK(BM_CatalogueOfEmptyObjects)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(380 << 10)
    ->Arg(60 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader alone over the same shape.
void BM_ReadEmptyObjects(benchmark::State& state) {
  const std::string& body = emptyObjects(static_cast<std::size_t>(state.range(0)));
  double megabytes = 0;
  for (auto _ : state) {
    HeapWatch watch;
    auto read = qvn::readJson(body);
    benchmark::DoNotOptimize(read);
    megabytes = std::max(megabytes, HeapWatch::peakMegabytes());
  }
  state.counters["per_kB"] = benchmark::Counter(
      static_cast<double>(body.size()) / 1024.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_heap_MB"] = megabytes;
}
BENCHMARK(BM_ReadEmptyObjects)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(60 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t size) {
  return take(size);
}
void* operator new[](std::size_t size) {
  return take(size);
}
void operator delete(void* block) noexcept {
  give(block);
}
void operator delete[](void* block) noexcept {
  give(block);
}
void operator delete(void* block, std::size_t) noexcept {
  give(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  give(block);
}
