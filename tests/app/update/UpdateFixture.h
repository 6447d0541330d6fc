/*
 * Provides the world in which the update tests run: an installed old copy and a cache in a
 * temporary folder, a fake platform for manifest and files, and builders for test archives. The
 * fixture's fields are the controls and the records. `makeCenter` hands them to a new centre
 * through `services`, and the launcher, opener and quit callbacks write back into them. Values
 * such as the version, the folder moves and the time limits are read when the centre is made, so a
 * test sets them first. From there a test serves a manifest and a file, checks, downloads, and
 * looks at the files on disk.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/CoreFixture.h"
#include "app/update/UpdateCenter.h"
#include "qvnkit/release/Updates.h"

namespace qvn::app {

// Sets the published state directly, for the tables of the status line and the button.
struct UpdateCenterProbe {
  // Only assigns the fields and emits no signal, so listeners hear nothing of the new state. The
  // combination is not checked either; a test can set one that normal running would not reach.
  static void set(UpdateCenter& center, UpdatePhase phase, std::optional<AvailableUpdate> update,
                  double progress, std::optional<Instant> checkedAt,
                  std::optional<std::string> problem) {
    center.phase_ = phase;
    center.update_ = std::move(update);
    center.progress_ = progress;
    center.checkedAt_ = checkedAt;
    center.problem_ = std::move(problem);
  }
};

namespace test {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A file that is missing or cannot be opened reads as an empty string, so a test that expects
// empty content has to check separately that the file exists.
inline std::string readFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Missing parent folders are created and old content is replaced. A `mode` left at its default
// keeps the permissions the system gives, so mode 0 cannot be asked for here.
inline void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode = {}) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // the mode changes or a caller reads them.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  if (mode != fs::perms{}) fs::permissions(path, mode);
}

inline std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, then low half, in lower case: the byte 0xAF becomes "af".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

// Looks at a link itself, not at its target. The mask 07777 keeps the set-user-id, set-group-id
// and sticky bits, so a comparison with 0755 also proves that those are off. A missing path gives
// 0, the same as a file with no permissions.
inline unsigned modeOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// Bytes that differ from one position to the next, so a shifted or cut body never verifies.
inline std::string patternBytes(size_t size, char seed = 1) {
  std::string bytes(size, '\0');
  // With seed 1 the bytes run 1, 32, 63 and so on; position 9 gives 280 % 251 = 29. The pattern
  // repeats after 251 bytes, and another seed changes the byte at every position as long as the
  // two seeds differ modulo 251.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) % 251);
  return bytes;
}

// One entry of a test archive, written exactly as given (names are not cleaned up).
struct ArchiveItem {
  enum class Type { file, folder, symlink, hardlink, fifo };
  std::string name;
  Type type = Type::file;
  std::string data;
  // The target of a symbolic or hard link; empty for the other types.
  std::string link;
  unsigned mode = 0644;

  static ArchiveItem file(std::string name, std::string data, unsigned mode = 0644) {
    return {std::move(name), Type::file, std::move(data), "", mode};
  }
  static ArchiveItem folder(std::string name) {
    return {std::move(name), Type::folder, "", "", 0755};
  }
  // The target is stored as text and is read from the folder that holds the link.
  static ArchiveItem symlink(std::string name, std::string target) {
    return {std::move(name), Type::symlink, "", std::move(target), 0777};
  }
  // Unlike the target of a symbolic link, this one is a path from the root of the archive, as in
  // `top + "data"` for a link at `top + "lib/same"`.
  static ArchiveItem hardlink(std::string name, std::string target) {
    return {std::move(name), Type::hardlink, "", std::move(target), 0644};
  }
  static ArchiveItem fifo(std::string name) { return {std::move(name), Type::fifo, "", "", 0644}; }
};

// A gzip-compressed tar archive of the items, in order.
inline std::string tarGz(const std::vector<ArchiveItem>& items) {
  // The compressed archive has to fit into these 8 MiB; the buffer does not grow.
  std::vector<unsigned char> buffer(8 << 20);
  size_t used = 0;
  archive* out = archive_write_new();
  archive_write_set_format_pax_restricted(out);
  archive_write_add_filter_gzip(out);
  archive_write_open_memory(out, buffer.data(), buffer.size(), &used);
  for (const auto& item : items) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    // A fixed time keeps the entries the same from one run to the next.
    archive_entry_set_mtime(entry, 1'700'000'000, 0);
    switch (item.type) {
      case ArchiveItem::Type::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // A tar header carries the length of the data that follows, so the size must be known
        // before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveItem::Type::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ArchiveItem::Type::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.link.c_str());
        break;
      case ArchiveItem::Type::hardlink:
        // A hard link is a regular file entry with a link target. It gets no size, and the factory
        // leaves `data` empty, so no bytes follow its header.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.link.c_str());
        break;
      case ArchiveItem::Type::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(out, entry);
    if (!item.data.empty()) archive_write_data(out, item.data.data(), item.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and flushes the compressor. `used` has its final value
  // only after this, so the result is copied out afterwards.
  archive_write_close(out);
  archive_write_free(out);
  return std::string(reinterpret_cast<const char*>(buffer.data()), used);
}

// The items of a well-formed update: one folder with the marker, the program and a library.
inline std::vector<ArchiveItem> goodBundle(const std::string& top = "Quorvane 2.0.0",
                                           const std::string& program = "new program") {
  // The root folder carries the version, while the installed folder is plain "Quorvane"; an
  // install therefore has to take over the content under the existing name. The library is
  // libqvn.so.2, not the old libqvn.so.1, so a leftover of the old copy shows.
  return {ArchiveItem::folder(top + "/"),
          ArchiveItem::file(top + "/bundle-id", "local.quorvane.mac\n"),
          ArchiveItem::file(top + "/quorvane", program, 0755),
          ArchiveItem::folder(top + "/lib/"),
          ArchiveItem::file(top + "/lib/libqvn.so.2", "library", 0644),
          ArchiveItem::symlink(top + "/lib/libqvn.so", "libqvn.so.2")};
}

// A model on real files, a fake platform serving the feed, and an update centre whose launcher,
// opener and quit are recorders. The running copy lives in <temp>/opt/Quorvane.
class UpdateFixture : public CoreFixture {
 protected:
  UpdateFixture() {
    model_ = makeModel();
    install_ = folder_ / "opt" / "Quorvane";
    writeFile(install_ / "bundle-id", "local.quorvane.mac\n");
    writeFile(install_ / "quorvane", "old program", fs::perms(0755));
    writeFile(install_ / "lib" / "libqvn.so.1", "old library");
    // Home, cache and diagnostic file all point into the temporary folder, so a run neither reads
    // nor changes the user's own.
    environment_ = {{"HOME", (folder_ / "home").string()},
                    {"XDG_CACHE_HOME", (folder_ / "cache").string()},
                    {"QVN_MAC_DIAG_FILE", (folder_ / "diag.log").string()}};
  }

  // The test's clock, environment and recorders.
  UpdateCenter::Services services() {
    UpdateCenter::Services services;
    services.clock = &clock_;
    services.island = &island_;
    services.environment = environment_;
    services.version = version_;
    services.executable = install_ / "quorvane";
    // Records the attempt even when it is told to fail. `launchWorks_` is read at the time of the
    // call, so a test may change it after the centre is made. The callbacks use the fixture
    // through `this`, which must therefore outlive the centre.
    services.launch = [this](const std::string& program, const std::vector<std::string>& args) {
      launched_.push_back({program, args});
      return launchWorks_;
    };
    services.openFile = [this](const std::string& path) { openedFiles_.push_back(path); };
    services.quit = [this] { ++quits_; };
    // Without scripted moves the services keep their own default.
    if (moves_) services.moves = *moves_;
    services.checkTimeout = checkTimeout_;
    services.downloadTimeout = downloadTimeout_;
    return services;
  }

  // A centre on the fake platform's feed unless another is given.
  std::unique_ptr<UpdateCenter> makeCenter(std::optional<std::string> feed = std::nullopt) {
    if (!feed) feed = platform_.baseUrl();
    auto center = std::make_unique<UpdateCenter>(*model_, feed, services());
    // The centre is also the context of the connection, so the connection ends with it and the raw
    // pointer in the callback cannot be used after that.
    QObject::connect(center.get(), &UpdateCenter::progressChanged, center.get(),
                     [this, c = center.get()] { progressSeen_.push_back(c->progress()); });
    return center;
  }

  // A manifest file entry for this machine.
  static json fileEntry(const std::string& name, const std::string& bytes, const std::string& ext,
                        std::optional<std::int64_t> size = std::nullopt) {
    // The checksum is taken from `bytes`, and so is the size unless one is given. A test that
    // wants a mismatch serves a different body under the same name.
    return {
        {"name", name},           {"os", "linux"},
        {"arch", "x64"},          {"ext", ext},
        {"native", true},         {"size", size.value_or(static_cast<std::int64_t>(bytes.size()))},
        {"sha256", sha256(bytes)}};
  }

  void serveManifest(const std::string& version, const json& files) {
    platform_.on("GET", "/desktop/release.json",
                 qvn::test::FakeResponse::json({{"version", version}, {"artifacts", files}}));
  }

  void serveFile(const std::string& name, const std::string& bytes) {
    platform_.on("GET", "/desktop/download/" + name,
                 qvn::test::FakeResponse::text(bytes, "application/octet-stream"));
  }

  // Counts requests, not completed transfers, so a cancelled download counts too.
  size_t downloadsOf(const std::string& name) const {
    return platform_.requestsTo("GET", "/desktop/download/" + name).size();
  }

  // Runs one operation to its end.
  template <class Start>
  void runToEnd(Start start) {
    // The flag is looked at after `start` returns, so a callback that comes at once works as well
    // as a later one. A failed wait leaves only this helper, not the test, which is why callers
    // still check the phase.
    bool finished = false;
    start([&finished] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
  }
  void checkNow(UpdateCenter& center) {
    runToEnd([&](auto done) { center.check(done); });
  }
  void downloadNow(UpdateCenter& center) {
    runToEnd([&](auto done) { center.download(done); });
  }

  // Serves an in-place archive and brings the centre to `ready` with it.
  void readyWith(UpdateCenter& center, const std::string& archive) {
    // The entry is computed from the same archive that is served, so even a malformed archive
    // passes the checksum and reaches the install step.
    serveManifest("2.0.0", json::array({fileEntry("Quorvane-2.0.0.tar.gz", archive, "tar.gz")}));
    serveFile("Quorvane-2.0.0.tar.gz", archive);
    checkNow(center);
    ASSERT_EQ(center.phase(), UpdatePhase::available);
    downloadNow(center);
    ASSERT_EQ(center.phase(), UpdatePhase::ready) << center.line();
  }

  fs::path cacheFile(const std::string& name) const {
    return folder_ / "cache" / "local.quorvane.mac" / "updates" / name;
  }

  // Gives an empty list if nothing was logged; callers that use `back()` need at least one line.
  std::vector<std::string> diagnosticLines() const {
    std::vector<std::string> lines;
    std::ifstream stream(folder_ / "diag.log");
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
  }

  // Every entry under the folder that holds the install, with file contents, so a test can see
  // that nothing changed and nothing was left beside it.
  std::map<std::string, std::string> installTree() const {
    std::map<std::string, std::string> tree;
    const fs::path parent = install_.parent_path();
    for (const auto& entry : fs::recursive_directory_iterator(parent)) {
      const auto relative = entry.path().lexically_relative(parent).string();
      // Links are tested first because `is_regular_file` follows them: libqvn.so would otherwise
      // appear with the content of its target. Permissions are not part of the map and are checked
      // with `modeOf`.
      if (entry.is_symlink()) {
        tree[relative] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        tree[relative] = readFile(entry.path());
      } else {
        tree[relative] = "/";
      }
    }
    return tree;
  }

  struct Launch {
    std::string program;
    std::vector<std::string> arguments;
  };

  std::unique_ptr<AppModel> model_;
  fs::path install_;
  Environment environment_;
  std::string version_ = "1.3.0";
  // Replaces the folder moves of centres made after it is set.
  std::optional<FolderMoves> moves_;
  // Limits no answer of the fake platform comes near, however busy the machine; a test of a
  // silent server shortens them before it makes its centre.
  std::chrono::milliseconds checkTimeout_ = std::chrono::seconds(20);
  std::chrono::milliseconds downloadTimeout_ = std::chrono::seconds(60);
  bool launchWorks_ = true;
  std::vector<Launch> launched_;
  std::vector<std::string> openedFiles_;
  int quits_ = 0;
  std::vector<double> progressSeen_;
};

}  // namespace test
}  // namespace qvn::app
