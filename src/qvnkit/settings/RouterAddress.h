#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "qvnkit/settings/Settings.h"

namespace qvn {

// The server a key is sent to: the router's address without trailing slashes and the API prefix
// under which it answers. Two settings with the same router address reach the same server, so a
// key entered for one may go to the other and to nothing else.
struct RouterAddress {
  std::string platformUrl;
  std::string apiPrefix;

  bool operator==(const RouterAddress&) const = default;

  static RouterAddress of(const Settings& settings);

  nlohmann::json toJson() const;
  // Throws CodingError when a key is missing or not text.
  static RouterAddress decode(const nlohmann::json& json);
};

}  // namespace qvn
