/*
 * Keeps secrets as libsecret passwords, each found by a service and account pair. Reading, writing
 * and removing pass the same schema and the same two attributes, so an item written under a pair
 * is the one later read or removed under it. The calls are synchronous and hold the caller until
 * the secret service answers. An error becomes a plain failure status, kept apart from an item
 * that is not there.
 */
#include <libsecret/secret.h>

#include <cstring>

#include "qvnkit/settings/KeyStore.h"

namespace qvn {

namespace {

const SecretSchema* schema() {
  // Items are matched by their two attributes alone, whatever schema wrote them.
  static const SecretSchema value = [] {
    SecretSchema s;
    // Zeroing also clears the reserved fields and the attribute slots not set below.
    std::memset(&s, 0, sizeof s);
    s.name = "org.freedesktop.Secret.Generic";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &value;
}

// Drops the error: the secret store treats every failure alike and must not echo details that
// might hold the secret.
KeyStoreStatus failed(GError* error) {
  g_error_free(error);
  return KeyStoreStatus::failure;
}

class SecretServiceKeyStore final : public KeyStore {
 public:
  Lookup read(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(
        schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    // A null secret means "not found" only when no error was set, so the error is looked at first.
    if (error) return {failed(error), {}};
    if (!secret) return {KeyStoreStatus::notFound, {}};
    Lookup found{KeyStoreStatus::ok, secret};
    secret_password_free(secret);  // wipes the copy libsecret made
    return found;
  }

  KeyStoreStatus write(const std::string& service, const std::string& account,
                       const std::string& secret) override {
    GError* error = nullptr;
    const std::string label = "Quorvane (" + account + ")";
    // An item that already has these attributes is updated, so writing twice leaves one item.
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
        "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error) return failed(error);
    return stored ? KeyStoreStatus::ok : KeyStoreStatus::failure;
  }

  KeyStoreStatus remove(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(
        schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error) return failed(error);
    // False without an error means that nothing matched; SecretStore::remove counts that as gone.
    return removed ? KeyStoreStatus::ok : KeyStoreStatus::notFound;
  }
};

}  // namespace

std::unique_ptr<KeyStore> makeSecretServiceKeyStore() {
  return std::make_unique<SecretServiceKeyStore>();
}

}  // namespace qvn
