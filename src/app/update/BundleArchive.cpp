#include "app/update/BundleArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "qvnkit/core/Brand.h"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string archiveError(archive* a) {
  const char* text = archive_error_string(a);
  return text && *text ? text : "the archive is damaged";
}

// A name inside the archive that stays inside: relative, no "..".
bool isContainedName(const fs::path& name) {
  if (name.empty() || name.is_absolute()) return false;
  for (const auto& part : name) {
    if (part == "..") return false;
  }
  return true;
}

// A symbolic link stays inside the top-level folder of the entry that holds it. A ".." is taken
// only before the first name: after a name that is itself a link it would climb from wherever
// that link leads, which the text alone cannot tell.
bool linkStaysInside(const fs::path& entry, const std::string& target) {
  const fs::path link(target);
  if (target.empty() || link.is_absolute()) return false;
  bool named = false;
  for (const auto& part : link) {
    if (part == "..") {
      if (named) return false;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
  }
  const fs::path resolved = (entry.parent_path() / link).lexically_normal();
  const auto top = *entry.lexically_normal().begin();
  auto part = resolved.begin();
  if (part == resolved.end() || *part == ".." || *part != top) return false;
  for (; part != resolved.end(); ++part) {
    if (*part == "..") return false;
  }
  return true;
}

// The disk writer reports a failed write (a full disk, a file size limit) as a mere warning, and
// a short one as well: only a full success counts, or a truncated copy would install.
// `written` counts the bytes that went to the file.
std::optional<std::string> copyData(archive* in, archive* out, la_int64_t& written) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int status = archive_read_data_block(in, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return std::nullopt;
    if (status < ARCHIVE_WARN) return archiveError(in);
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) return archiveError(out);
    written += static_cast<la_int64_t>(size);
  }
}

// The size the entry's file has on disk, or -1.
la_int64_t sizeOnDisk(const fs::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<la_int64_t>(status.st_size);
}

// A hard link's target: named inside the archive, in the same top folder as the link, and
// already unpacked as a plain file (a hard link to a symbolic link would keep the link's text,
// which means another place from the folder of the new name).
bool hardLinkStaysInside(const fs::path& into, const fs::path& entry, const fs::path& target) {
  if (!isContainedName(target)) return false;
  if (*target.lexically_normal().begin() != *entry.lexically_normal().begin()) return false;
  std::error_code error;
  const fs::path real = fs::canonical(into / target, error);
  if (error) return false;
  const fs::path top = fs::canonical(into / *entry.lexically_normal().begin(), error);
  if (error) return false;
  if (std::mismatch(top.begin(), top.end(), real.begin(), real.end()).first != top.end()) {
    return false;
  }
  return fs::is_regular_file(fs::symlink_status(into / target, error));
}

}  // namespace

std::optional<std::string> unpackArchive(const fs::path& archivePath, const fs::path& into) {
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  if (!in || !out) return std::string("out of memory");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Names are made absolute below, under the staging folder, once they were found relative; the
  // check for absolute names is therefore ours, made on the name as the archive gives it.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_filename(in.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
    return archiveError(in.get());
  }
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return archiveError(in.get());

    const char* rawName = archive_entry_pathname(entry);
    const fs::path name = rawName ? fs::path(rawName) : fs::path();
    if (!isContainedName(name)) return "\"" + name.string() + "\" points outside the update";
    const char* hardlink = archive_entry_hardlink(entry);
    // A hard link comes with a target and no type of its own.
    if (hardlink && !hardLinkStaysInside(into, name, fs::path(hardlink))) {
      return "\"" + name.string() + "\" links outside the update";
    }
    const auto type = archive_entry_filetype(entry);
    if (hardlink) {
      // Checked above.
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!linkStaysInside(name, target ? target : "")) {
        return "\"" + name.string() + "\" links outside the update";
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return "\"" + name.string() + "\" is not a file or a folder";
    }

    // Names resolve inside the staging folder; links keep their own (checked) targets.
    archive_entry_set_pathname(entry, (into / name).c_str());
    if (hardlink) archive_entry_set_hardlink(entry, (into / fs::path(hardlink)).c_str());
    // Nothing installed is writable by everyone, and the owner may always enter, list and
    // remove a folder, so a failed attempt's staging folder can be taken away again.
    mode_t perm = archive_entry_perm(entry) & 0775;
    if (type == AE_IFDIR) perm |= 0700;
    archive_entry_set_perm(entry, perm);
    const la_int64_t size = archive_entry_size(entry);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return archiveError(out.get());
    la_int64_t written = 0;
    if (size > 0) {
      if (auto failed = copyData(in.get(), out.get(), written)) {
        return "\"" + name.string() + "\" could not be written: " + *failed;
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return "\"" + name.string() + "\" could not be written: " + archiveError(out.get());
    }
    // Our archives hold no sparse files: every byte of a file comes as data.
    if (!hardlink && type == AE_IFREG &&
        (written != std::max<la_int64_t>(size, 0) || sizeOnDisk(into / name) != written)) {
      return "\"" + name.string() + "\" could not be written in full";
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return archiveError(out.get());
  return std::nullopt;
}

bool hasBundleMarker(const fs::path& folder) {
  std::error_code error;
  const fs::path marker = folder / bundleMarkerName;
  if (!fs::is_regular_file(fs::symlink_status(marker, error))) return false;
  std::ifstream stream(marker, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text == Brand::bundleIdentifier;
}

std::optional<fs::path> bundleIn(const fs::path& staging, const std::string& executableName) {
  std::error_code error;
  fs::directory_iterator entries(staging, error);
  if (error) return std::nullopt;
  std::optional<fs::path> only;
  for (const auto& entry : entries) {
    if (only) return std::nullopt;  // more than one top-level entry
    only = entry.path();
  }
  if (!only || !fs::is_directory(fs::symlink_status(*only, error))) return std::nullopt;
  if (!hasBundleMarker(*only)) return std::nullopt;
  const auto program = fs::symlink_status(*only / executableName, error);
  if (!fs::is_regular_file(program)) return std::nullopt;
  if ((program.permissions() & fs::perms::owner_exec) == fs::perms::none) return std::nullopt;
  return only;
}

}  // namespace qvn::app
