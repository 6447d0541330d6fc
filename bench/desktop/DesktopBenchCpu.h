#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qvn::bench {

// What one process spent over a measured stretch.
struct CpuUse {
  double cpuMs = 0;     // on-CPU time of all its threads
  double switches = 0;  // context switches: each is a wake-up or a preemption
  double seconds = 0;   // the stretch's wall time
  double percent() const { return seconds > 0 ? cpuMs / (seconds * 10.0) : 0; }
  double perSecond() const { return seconds > 0 ? switches / seconds : 0; }
};

// Measures processes' CPU time with `perf stat` (task-clock, context-switches) where perf works,
// else from /proc (clock ticks of the process, context switches of its living threads).
class CpuMeter {
 public:
  explicit CpuMeter(std::vector<pid_t> pids);
  ~CpuMeter();
  CpuMeter(const CpuMeter&) = delete;
  CpuMeter& operator=(const CpuMeter&) = delete;

  // True when perf measures; false on the /proc fallback.
  static bool perfWorks();

  void start();
  // One entry per process, in the order given.
  std::vector<CpuUse> stop();

  // The processes' use over `stretch` of wall time.
  static std::vector<CpuUse> over(const std::vector<pid_t>& pids,
                                  std::chrono::milliseconds stretch);

 private:
  struct ProcSample {
    double cpuMs = 0;
    double switches = 0;
  };
  static std::optional<ProcSample> sample(pid_t pid);

  std::vector<pid_t> pids_;
  std::vector<pid_t> perfs_;
  std::vector<std::string> outputs_;
  std::vector<ProcSample> before_;
  std::chrono::steady_clock::time_point started_;
};

// The running Xvfb that serves this session's display, if any.
std::optional<pid_t> xServerPid();

}  // namespace qvn::bench
