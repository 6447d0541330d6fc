#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvn::app {

// The file beside the executable that makes a folder an unpacked copy of ours; it holds the
// bundle identifier.
inline constexpr std::string_view bundleMarkerName = "bundle-id";

// Unpacks a gzip-compressed tar archive into the existing folder `into`. Refuses absolute names,
// names with "..", links (symbolic or hard) that lead out of their top-level folder, writes
// through links and entries other than folders, files and links; owners are not restored,
// set-user-id, set-group-id, sticky and world-writable bits are dropped and folders stay open to
// their owner. Any write that does not complete in full fails the whole unpacking. None on
// success, else the reason.
std::optional<std::string> unpackArchive(const std::filesystem::path& archive,
                                         const std::filesystem::path& into);

// The one entry of `staging` when it is the only one and a real folder that carries the marker
// naming the bundle identifier and an executable file called `executableName`.
std::optional<std::filesystem::path> bundleIn(const std::filesystem::path& staging,
                                              const std::string& executableName);

// True when `folder` carries the marker file that names the bundle identifier.
bool hasBundleMarker(const std::filesystem::path& folder);

}  // namespace qvn::app
