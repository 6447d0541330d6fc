#pragma once

#include <fstream>
#include <string>

namespace qvn::bench {

// A line of /proc/self/status ("VmRSS", "VmHWM") in megabytes; 0 when it cannot be read.
inline double statusMegabytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0;
}

// The process's resident memory now, and the most it held since the last resetPeak().
inline double residentMegabytes() {
  return statusMegabytes("VmRSS");
}
inline double peakMegabytes() {
  return statusMegabytes("VmHWM");
}

// Starts the peak again from the memory held now, so one benchmark's peak is its own.
inline void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace qvn::bench
