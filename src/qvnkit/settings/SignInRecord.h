#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "qvnkit/core/AuthState.h"
#include "qvnkit/core/LocalCoding.h"
#include "qvnkit/settings/RouterAddress.h"

namespace qvn {

// What the secret store keeps of a sign-in: the sign-in itself and the router its key was
// entered for. The key belongs to that router alone; a record written before routers were kept
// has none and is taken to belong to the router in force when it is read.
struct SignInRecord {
  AuthState auth;
  std::optional<RouterAddress> router;

  bool operator==(const SignInRecord&) const = default;

  // Whether the key may be sent to `inForce`.
  bool belongsTo(const RouterAddress& inForce) const { return !router || *router == inForce; }

  // The sign-in's own keys with "router" beside them, so that an older build still reads the
  // sign-in.
  nlohmann::json toJson(DateForm dates = DateForm::iso8601) const;
  static SignInRecord decode(const nlohmann::json& json, DateForm dates = DateForm::iso8601);
};

}  // namespace qvn
