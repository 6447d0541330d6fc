#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qvn {

// What the secret store needs of a credential store: items named by a service and an account.
// The three outcomes matter: an item that is not there is no failure.
enum class KeyStoreStatus { ok, notFound, failure };

std::string_view toString(KeyStoreStatus status);

class KeyStore {
 public:
  struct Lookup {
    KeyStoreStatus status = KeyStoreStatus::notFound;
    std::string secret;  // set only with ok
  };

  virtual ~KeyStore() = default;
  virtual Lookup read(const std::string& service, const std::string& account) = 0;
  // Adds the item or replaces its secret.
  virtual KeyStoreStatus write(const std::string& service, const std::string& account,
                               const std::string& secret) = 0;
  virtual KeyStoreStatus remove(const std::string& service, const std::string& account) = 0;
};

// The desktop's Secret Service through libsecret: an item in the default collection (the login
// keyring) with the attributes "service" and "account".
std::unique_ptr<KeyStore> makeSecretServiceKeyStore();

}  // namespace qvn
