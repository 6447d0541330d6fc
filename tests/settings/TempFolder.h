#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "qvnkit/settings/PrivateFile.h"

namespace qvn::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvn-settings-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string readFile(const std::filesystem::path& file) {
  return privatefile::read(file, std::size_t{1} << 30).bytes.value_or("<missing>");
}

// A FIFO at `path` that hands `text` to the first reader that opens it: a reader that opens it
// and waits gets the text and an end instead of hanging the test. A reader that opens and closes
// at once (the code under test refusing the FIFO) can leave between the feeder's open and its
// write, and that write would end the whole test binary with SIGPIPE; it must fail with EPIPE.
class FifoFeeder {
 public:
  FifoFeeder(std::filesystem::path path, std::string text)
      : path_(std::move(path)), text_(std::move(text)) {
    std::signal(SIGPIPE, SIG_IGN);
    ::mkfifo(path_.c_str(), 0600);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        [[maybe_unused]] const auto written = ::write(fd, text_.data(), text_.size());
        ::close(fd);
        return;
      }
    });
  }
  ~FifoFeeder() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::filesystem::path path_;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Permission bits of a file or folder, e.g. 0600.
inline unsigned modeOf(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

}  // namespace qvn::test
