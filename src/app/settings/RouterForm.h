#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "qvnkit/client/PlatformError.h"
#include "qvnkit/settings/Settings.h"

namespace qvn::app {

// The Router section's fields as the person typed them, and what saving them stores.
struct RouterForm {
  std::string url;
  std::string prefix;
  std::string tenant;

  // The values a save stores.
  struct Entry {
    std::string platformUrl;
    std::string apiPrefix;
    std::string tenant;
    bool operator==(const Entry&) const = default;
  };

  static constexpr std::string_view addressMessage =
      "Enter the router's full address, starting with http:// or https://.";
  static constexpr std::string_view tenantMessage =
      "The tenant cannot hold line breaks or other control characters.";

  // The fields cleaned for storing: the address without the spaces and tabs around it and
  // without trailing slashes, the prefix as chosen, the tenant without the spaces and tabs around
  // it. An address the client cannot reach (not http or https, no host, or with a query or a
  // fragment) and a tenant holding a control character give a validation error instead.
  std::variant<Entry, PlatformError> clean() const;

  // Spaces (every Unicode space separator) and tabs removed from both ends; line breaks stay.
  static std::string trimSpaces(std::string_view text);

  // The two Settings point at the same router (address without trailing slashes, and prefix), so
  // a key made for one may be sent to the other.
  static bool sameRouter(const Settings& a, const Settings& b);

  // The fields as the section loads them from the saved settings: no address for the hosted
  // platform.
  static RouterForm load(const Settings& settings);
};

}  // namespace qvn::app
