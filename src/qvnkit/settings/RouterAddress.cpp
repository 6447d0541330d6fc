#include "qvnkit/settings/RouterAddress.h"

#include "qvnkit/core/LocalCoding.h"

namespace qvn {

RouterAddress RouterAddress::of(const Settings& settings) {
  return {trimmingTrailingSlashes(settings.platformUrl), settings.apiPrefix};
}

nlohmann::json RouterAddress::toJson() const {
  return {{"platformUrl", platformUrl}, {"apiPrefix", apiPrefix}};
}

RouterAddress RouterAddress::decode(const nlohmann::json& json) {
  // Written by this application only; the address is kept in the form `of` gives it.
  return {trimmingTrailingSlashes(coding::text(json, "platformUrl")),
          coding::text(json, "apiPrefix")};
}

}  // namespace qvn
