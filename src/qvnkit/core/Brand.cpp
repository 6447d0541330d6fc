/*
 * Gives the running version as text, from the QVN_PROJECT_VERSION macro when it is defined and
 * otherwise "dev".
 */
#include "qvnkit/core/Brand.h"

namespace qvn::Brand {

std::string version() {
#ifdef QVN_PROJECT_VERSION
  return versionFrom(nlohmann::json(QVN_PROJECT_VERSION));
#else
  return versionFrom(std::nullopt);
#endif
}

std::string versionFrom(const std::optional<nlohmann::json>& value) {
  if (value && value->is_string()) return value->get<std::string>();
  return "dev";
}

}  // namespace qvn::Brand
