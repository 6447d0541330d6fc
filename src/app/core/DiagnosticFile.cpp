/*
 * Builds the whole stamped line in memory, then appends it with POSIX calls, opening and closing
 * the file each time.
 */
#include "app/core/DiagnosticFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <string_view>

namespace qvn::app::DiagnosticFile {

std::string isoTime(Instant instant) {
  const double seconds = unixSeconds(instant);
  // Also keeps NaN from the integer cast below, which would be undefined.
  if (!std::isfinite(seconds) || seconds < -6e10 || seconds > 6e10) return "";
  // Floor rounds down before 1970 too: -0.5 gives -1, so 23:59:59, where a bare cast gives 0.
  const auto whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm parts{};
  ::gmtime_r(&whole, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

bool appendLine(const std::string& path, Instant now, const std::string& line) {
  if (path.empty()) return false;
  const std::string text = isoTime(now) + " " + line + "\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string_view rest = text;
  bool ok = true;
  // A write may take only part: after 10 of 30 bytes, the loop sends the other 20.
  while (!rest.empty()) {
    const ssize_t wrote = ::write(fd, rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(wrote));
  }
  ::close(fd);
  return ok;
}

}  // namespace qvn::app::DiagnosticFile
