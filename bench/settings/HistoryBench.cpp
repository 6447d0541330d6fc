// The local history is written after every finished answer, on the interface thread, and read at
// start. A save costs what writing the file costs; a read costs memory in proportion to the file,
// however the file is made.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvnkit/settings/Store.h"

namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qvn-history-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Fifty threads, newest first, each a question and an answer of `answerBytes`.
std::vector<qvn::LocalThread> history(std::size_t answerBytes) {
  std::vector<qvn::LocalThread> threads;
  for (int n = 50; n >= 1; --n) {
    threads.push_back(qvn::LocalThread{
        .id = "thread-" + std::to_string(n),
        .title = "Thread " + std::to_string(n),
        .conversationId = std::nullopt,
        .messages = {qvn::Message{"q", "user", "What does the report say?", std::nullopt},
                     qvn::Message{"a", "assistant",
                                  std::string(answerBytes, static_cast<char>('a' + n % 26)),
                                  std::nullopt}},
        .updatedAt = qvn::instantFromUnixSeconds(1.7e9 + n)});
  }
  return threads;
}

// Kilobytes of the resident set now, or at its peak since the last reset.
std::int64_t residentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  }
  return 0;
}

void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// One save after an answer: the history as it stands is written again over the file of the last
// save. Arguments: the bytes of each of the fifty answers.
void BM_SaveHistory(benchmark::State& state) {
  TempFolder folder;
  qvn::Store store(folder.path(), folder.path() / "managed.json");
  const auto threads = history(static_cast<std::size_t>(state.range(0)));
  store.saveHistory(threads, 50);
  for (auto _ : state) store.saveHistory(threads, 50);
  state.counters["file_MB"] =
      static_cast<double>(fs::file_size(folder.path() / "threads.json")) / (1 << 20);
}
BENCHMARK(BM_SaveHistory)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The start's read of a history file: the largest file a save writes (fifty long answers), and a
// file of the same size made of the smallest threads there are. Reports the peak memory the read
// adds.
void readAtStart(benchmark::State& state, const std::string& text) {
  TempFolder folder;
  const fs::path file = folder.path() / "threads.json";
  std::int64_t peakKb = 0;
  std::size_t threads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(folder.path() / "threads.json.bad");
    std::ofstream(file, std::ios::binary) << text;
    qvn::Store store(folder.path(), folder.path() / "managed.json");
    resetPeak();
    const std::int64_t before = residentKb("VmRSS:");
    state.ResumeTiming();
    threads = store.history().size();
    state.PauseTiming();
    peakKb = std::max(peakKb, residentKb("VmHWM:") - before);
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
  state.counters["threads"] = static_cast<double>(threads);
}

void BM_ReadLargestSavedHistory(benchmark::State& state) {
  TempFolder folder;
  qvn::Store store(folder.path(), folder.path() / "managed.json");
  store.saveHistory(history(std::size_t{4} << 20), 50);
  std::ifstream in(folder.path() / "threads.json", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  readAtStart(state, text);
}
BENCHMARK(BM_ReadLargestSavedHistory)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ReadCraftedHistory(benchmark::State& state) {
  const std::string tiny = R"({"id":"","title":"","messages":[],"updatedAt":0})";
  std::string text = "[" + tiny;
  while (text.size() + tiny.size() + 2 < qvn::Store::historyLimit) text += "," + tiny;
  text += "]";
  readAtStart(state, text);
}
BENCHMARK(BM_ReadCraftedHistory)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
