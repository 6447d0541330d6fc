/*
 * Decides whether a parsed manifest is an update for the running build, and checks a downloaded
 * file against its announcement. The offer function compares versions, picks a file for the
 * machine and builds its address, giving up at the first step that yields nothing. The verify
 * function stands apart: it takes a path and a file record, and compares the record's size and
 * digest with the bytes on disk. No state is kept between calls.
 */
#include "qvnkit/release/Updates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "qvnkit/settings/Settings.h"
#include "qvnkit/settings/UrlParts.h"

namespace qvn::Updates {

namespace {
bool isPathCharacter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 &&
         std::string_view("!$&'()*+,-./:=@_~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Only an absolute address with a host is something to request.
std::optional<std::string> usableAddress(std::string text) {
  // Parsing serves only as a test; the address goes back exactly as it was joined.
  const auto parts = UrlParts::parse(text);
  if (!parts || parts->scheme.empty() || !parts->hasAuthority || parts->host.empty()) {
    return std::nullopt;
  }
  return text;
}

// Closes the descriptor on each of verify's many returns; a failed open leaves -1, which is
// skipped. A copy would close the same descriptor twice.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
}  // namespace

std::string percentEncodePath(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The percent sign is not in the allowed set, so it is encoded too: "a b%.deb" becomes
    // "a%20b%25.deb". A character of several UTF-8 bytes gives one escape for each byte.
    if (isPathCharacter(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::optional<std::string> manifestURL(std::string_view feed, std::string_view channel) {
  return usableAddress(trimmingTrailingSlashes(feed) +
                       "/desktop/release.json?channel=" + std::string(channel));
}

std::optional<std::string> downloadURL(std::string_view feed, const ReleaseFile& file) {
  return usableAddress(trimmingTrailingSlashes(feed) + "/desktop/download/" +
                       percentEncodePath(file.name));
}

std::optional<ReleaseFile> file(const ReleaseManifest& manifest,
                                std::optional<std::string_view> architecture, bool inPlace) {
  if (!architecture) return std::nullopt;
  const std::string_view preferred = inPlace ? inPlaceExt : handOverExt;
  const std::string_view second = inPlace ? handOverExt : inPlaceExt;
  const ReleaseFile* fallback = nullptr;
  for (const auto& candidate : manifest.files) {
    if (!candidate.native || candidate.os != os) continue;
    if (candidate.arch != *architecture && candidate.arch != "universal") continue;
    // The preferred kind returns at once, while the other kind has to wait until the whole list is
    // searched: with a deb before a tar.gz, an in-place installation still gets the tar.gz.
    if (candidate.ext == preferred) return candidate;
    if (candidate.ext == second && fallback == nullptr) fallback = &candidate;
  }
  if (fallback) return *fallback;
  return std::nullopt;
}

std::optional<AvailableUpdate> offer(const ReleaseManifest& manifest,
                                     std::string_view currentVersion,
                                     std::optional<std::string_view> architecture, bool inPlace,
                                     std::string_view feed) {
  const auto running = BuildVersion::parse(currentVersion);
  if (!running) return std::nullopt;
  if (manifest.channel == "preview" && !running->isPreview()) return std::nullopt;
  // An equal version is no offer. 1.4.0 can be offered to 1.4.0-beta.3, but 1.2.3-beta.5 is not
  // offered to 1.2.3-alpha.5, as neither is below the other.
  if (!(*running < manifest.version)) return std::nullopt;
  auto chosen = file(manifest, architecture, inPlace);
  if (!chosen) return std::nullopt;
  // Without an address to fetch it from there is nothing to offer.
  auto address = downloadURL(feed, *chosen);
  if (!address) return std::nullopt;
  return AvailableUpdate{manifest.version, manifest.channel, std::move(*chosen),
                         std::move(*address), manifest.builtAt};
}

bool verify(const std::filesystem::path& path, const ReleaseFile& file) {
  // No links followed, and no waiting for a writer should the name be a FIFO.
  const FileCloser handle{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (handle.fd < 0) return false;
  // The open descriptor is examined, not the path, so the checks and the reads below concern the
  // same file even if the name is replaced meanwhile.
  struct stat status {};
  if (::fstat(handle.fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (status.st_size != file.size) return false;

  const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return false;
  std::array<unsigned char, 1 << 16> chunk{};
  std::int64_t total = 0;
  while (true) {
    const ssize_t got = ::read(handle.fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    total += got;
    // The file grew while it was read: it is not the file that was announced.
    if (total > file.size) return false;
    if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) {
      return false;
    }
  }
  // Fewer bytes than announced means the file shrank after its size was checked.
  if (total != file.size) return false;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return false;
  // Lower case, because ReleaseManifest::parse puts the announced digest into lower case and the
  // comparison is exact.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex == file.sha256;
}

}  // namespace qvn::Updates
