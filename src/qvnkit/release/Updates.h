#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qvnkit/core/Brand.h"
#include "qvnkit/release/AvailableUpdate.h"
#include "qvnkit/release/ReleaseFile.h"
#include "qvnkit/release/ReleaseManifest.h"

// The pure logic between the release feed and the update centre: the feed's two addresses, the
// file for this machine, whether a manifest is an update, and the check of a downloaded file.
namespace qvn::Updates {

// The feed used when nothing else is configured.
inline constexpr std::string_view defaultFeed = Brand::hostedURL;

// The operating system this build's files are published for.
inline constexpr std::string_view os = "linux";

// The processor architecture of this build, named as the feed names it; nothing for a target the
// feed publishes no builds for, which then never gets an offer.
#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::optional<std::string_view> arch = "x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::optional<std::string_view> arch = "arm64";
#else
inline constexpr std::optional<std::string_view> arch = std::nullopt;
#endif

// The kind of file an in-place update unpacks, and the package handed over to the person.
inline constexpr std::string_view inPlaceExt = "tar.gz";
inline constexpr std::string_view handOverExt = "deb";

// "<feed>/desktop/release.json?channel=<channel>", the feed without trailing "/"; nothing when
// that is not a usable absolute address.
std::optional<std::string> manifestURL(std::string_view feed, std::string_view channel);

// "<feed>/desktop/download/<name>" with the name percent-encoded for a path; nothing when that
// is not a usable absolute address.
std::optional<std::string> downloadURL(std::string_view feed, const ReleaseFile& file);

// A file name percent-encoded with the URL-path character set.
std::string percentEncodePath(std::string_view name);

// The native file for this operating system and the given architecture (or "universal"), of the
// kind the installation wants, else of the other kind; the first in manifest order wins.
std::optional<ReleaseFile> file(const ReleaseManifest& manifest,
                                std::optional<std::string_view> architecture, bool inPlace);

// An offer when the running version parses, the manifest is newer, a release build is not being
// offered a preview, and a file suits this machine.
std::optional<AvailableUpdate> offer(const ReleaseManifest& manifest,
                                     std::string_view currentVersion,
                                     std::optional<std::string_view> architecture, bool inPlace,
                                     std::string_view feed);

// True when the file at `path` is a regular file (not reached through a link) of exactly the
// announced size whose SHA-256 is the announced one. Reads in chunks; never blocks on a FIFO.
bool verify(const std::filesystem::path& path, const ReleaseFile& file);

}  // namespace qvn::Updates
