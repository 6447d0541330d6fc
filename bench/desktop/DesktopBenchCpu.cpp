/*
 * Measures the CPU time and context switches of processes over a stretch of wall time. start()
 * launches one `perf stat` child per pid, writing to a temporary file, and stop() interrupts the
 * children and parses the files. Where perf does not run, start() takes a /proc snapshot per pid
 * and stop() subtracts it from a second one. stop() picks the path by whether perfs_ holds
 * anything, and the lists are matched by index, so start() must come first.
 */
#include "DesktopBenchCpu.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qvn::bench {

namespace {

// A file that cannot be opened, such as that of a process just ended, gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `perf stat -x,` lines: "<value>,<unit>,<event>,...".
double perfValue(const std::string& output, const std::string& event) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto first = line.find(',');
    if (first == std::string::npos) continue;
    const auto second = line.find(',', first + 1);
    if (second == std::string::npos) continue;
    const auto third = line.find(',', second + 1);
    const std::string name = line.substr(
        second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    // A prefix match also accepts an event with a modifier, such as "task-clock:u". strtod stops
    // at the first comma, so "12.50,msec,task-clock" gives 12.5, and "<not counted>" gives 0.
    if (name.rfind(event, 0) == 0) return std::strtod(line.c_str(), nullptr);
  }
  return 0;
}

// argv only borrows the strings, so `arguments` must outlive the spawn call. The caller has to
// reap the child.
pid_t spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

}  // namespace

bool CpuMeter::perfWorks() {
  static const bool works = [] {
    if (std::getenv("QVN_BENCH_NO_PERF") != nullptr) return false;
    // A trial run on `true`, made once per process: perf may be installed and still be refused by
    // the kernel, which shows in its exit status.
    const pid_t pid =
        spawn({"perf", "stat", "-x,", "-o", "/dev/null", "-e", "task-clock", "--", "true"});
    if (pid < 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return works;
}

CpuMeter::CpuMeter(std::vector<pid_t> pids) : pids_(std::move(pids)) {}

CpuMeter::~CpuMeter() {
  // Finds work only after a start() without a stop(), since stop() empties both lists.
  for (const pid_t perf : perfs_) {
    kill(perf, SIGINT);
    waitpid(perf, nullptr, 0);
  }
  for (const auto& output : outputs_) std::remove(output.c_str());
}

std::optional<CpuMeter::ProcSample> CpuMeter::sample(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself hold spaces and parentheses, so the last ')' ends it.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skipping ") " makes values[0] field 3, so field n is values[n - 3]: 14 is at 11 and 15 at 12.
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> values;
  std::string value;
  while (fields >> value) values.push_back(value);
  // Fields 14 and 15 of the file (user and system time), counted after the name's field 2.
  if (values.size() < 13) return std::nullopt;
  const double ticks =
      std::strtod(values[11].c_str(), nullptr) + std::strtod(values[12].c_str(), nullptr);
  ProcSample result;
  // At 100 ticks a second, 250 ticks are 2500 ms.
  result.cpuMs = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::istringstream status(readFile(tasks + "/" + entry->d_name + "/status"));
      std::string line;
      while (std::getline(status, line)) {
        // Matches both the voluntary and the nonvoluntary line, which are summed over the threads.
        if (line.find("ctxt_switches:") != std::string::npos) {
          result.switches += std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
        }
      }
    }
    closedir(dir);
  }
  return result;
}

void CpuMeter::start() {
  started_ = std::chrono::steady_clock::now();
  if (perfWorks()) {
    for (const pid_t pid : pids_) {
      // A writable array, because mkstemp puts the real name in place of the X's.
      char name[] = "/tmp/qvn-bench-perf.XXXXXX";
      const int fd = mkstemp(name);
      if (fd >= 0) close(fd);
      outputs_.emplace_back(name);
      perfs_.push_back(spawn({"perf", "stat", "-x,", "-o", name, "-e",
                              "task-clock,context-switches", "-p", std::to_string(pid)}));
    }
    // perf needs a moment to attach; the stretch counts from when it has.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    started_ = std::chrono::steady_clock::now();
    return;
  }
  before_.clear();
  // An unreadable process enters as zeros, which keeps before_ in step with pids_.
  for (const pid_t pid : pids_) before_.push_back(sample(pid).value_or(ProcSample{}));
}

std::vector<CpuUse> CpuMeter::stop() {
  // Read before perf is stopped, so its shutdown does not lengthen the stretch.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::vector<CpuUse> uses;
  if (!perfs_.empty()) {
    for (std::size_t i = 0; i < perfs_.size(); ++i) {
      // perf writes its totals on SIGINT; the file is complete only once it has exited.
      kill(perfs_[i], SIGINT);
      waitpid(perfs_[i], nullptr, 0);
      const std::string output = readFile(outputs_[i]);
      std::remove(outputs_[i].c_str());
      CpuUse use;
      use.cpuMs = perfValue(output, "task-clock");
      use.switches = perfValue(output, "context-switches");
      use.seconds = seconds;
      uses.push_back(use);
    }
    perfs_.clear();
    outputs_.clear();
    return uses;
  }
  for (std::size_t i = 0; i < pids_.size(); ++i) {
    // A process gone by now falls back to its first sample and counts as zero use.
    const ProcSample after = sample(pids_[i]).value_or(before_[i]);
    uses.push_back({after.cpuMs - before_[i].cpuMs, after.switches - before_[i].switches, seconds});
  }
  return uses;
}

std::vector<CpuUse> CpuMeter::over(const std::vector<pid_t>& pids,
                                   std::chrono::milliseconds stretch) {
  CpuMeter meter(pids);
  meter.start();
  std::this_thread::sleep_for(stretch);
  return meter.stop();
}

std::optional<pid_t> xServerPid() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) return std::nullopt;
  const std::string wanted = display;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return std::nullopt;
  std::optional<pid_t> found;
  while (dirent* entry = readdir(dir)) {
    // Names that are not numbers, such as "self", give 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    if (pid <= 0) continue;
    std::string cmdline = readFile("/proc/" + std::string(entry->d_name) + "/cmdline");
    if (cmdline.rfind("Xvfb", 0) != 0 && cmdline.find("/Xvfb") == std::string::npos) continue;
    // Arguments are separated by NUL bytes: the display is one of them.
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    // The spaces on both sides force a whole-argument match: ":1" is not found in ":10".
    if ((cmdline + " ").find(" " + wanted + " ") != std::string::npos) {
      found = pid;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace qvn::bench
