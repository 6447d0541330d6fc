/*
 * Converts a sign-in record to JSON and back; an absent router stays empty, while a malformed one
 * makes the whole decode throw CodingError.
 */
#include "qvnkit/settings/SignInRecord.h"

namespace qvn {

nlohmann::json SignInRecord::toJson(DateForm dates) const {
  nlohmann::json json = auth.toJson(dates);
  if (router) json["router"] = router->toJson();
  return json;
}

SignInRecord SignInRecord::decode(const nlohmann::json& json, DateForm dates) {
  SignInRecord record{AuthState::decode(json, dates), std::nullopt};
  if (const nlohmann::json* router = coding::optional(json, "router"))
    record.router = RouterAddress::decode(*router);
  return record;
}

}  // namespace qvn
