/*
 * Gives each store outcome a fixed name; a value outside the enum reads as "failure".
 */
#include "qvnkit/settings/KeyStore.h"

namespace qvn {

std::string_view toString(KeyStoreStatus status) {
  switch (status) {
    case KeyStoreStatus::ok:
      return "ok";
    case KeyStoreStatus::notFound:
      return "notFound";
    case KeyStoreStatus::failure:
      return "failure";
  }
  return "failure";
}

}  // namespace qvn
