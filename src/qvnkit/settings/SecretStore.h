#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qvnkit/core/JsonRead.h"
#include "qvnkit/core/LocalCoding.h"
#include "qvnkit/settings/Environment.h"
#include "qvnkit/settings/KeyStore.h"

namespace qvn {

// Keeps the sign-in record between launches: in the desktop's key store, or in an owner-only
// file in the support folder when QVN_MAC_NO_KEYCHAIN turns the key store off or it fails. In
// key-store mode a fallback file exists only when the last write could not reach the key store,
// so reading prefers it.
// Records are stored in their compact local coding with ISO 8601 dates. One per process; any
// thread may call it.
class SecretStore {
 public:
  enum class Item { auth };
  // Where an item is kept: in the key store, or in its fallback file.
  enum class Place { keyring, file };

  // The item's account in the key store and the base name of its fallback file.
  static std::string_view account(Item item);

  // Without a key store the Secret Service is used.
  SecretStore(std::filesystem::path folder, std::string service, const Environment& environment,
              std::shared_ptr<KeyStore> keyStore = nullptr);

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& service() const { return service_; }
  bool usesKeyStore() const { return useKeyStore_; }
  // "keyring" or "file", for the diagnostics.
  std::string backend() const;
  std::filesystem::path fallbackFile(Item item) const;
  // Where the item really is, as this store last found or put it: a key-store write that failed
  // puts it in the file although the key store is in use. None before any read or write, when
  // nothing was found, and after a removal.
  std::optional<Place> placeOf(Item item) const;

  // The stored record, or none (nothing stored, unreadable, or not a valid record).
  template <class Record>
  std::optional<Record> read(Item item) const {
    const auto bytes = readBytes(item);
    if (!bytes) return std::nullopt;
    const auto json = readJson(*bytes);
    if (!json) return std::nullopt;
    return coding::attempt([&] { return Record::decode(*json, DateForm::iso8601); });
  }

  // Stores the record. Throws on encoding and on a failure of the fallback file; a key-store
  // failure only sends the record to the file.
  template <class Record>
  void write(Item item, const Record& record) {
    writeBytes(item, record.toJson(DateForm::iso8601).dump());
  }

  // Removes the item everywhere; true when it is really gone (nothing is left in the key store
  // or in the fallback file), so that a sign-out cannot silently come back at the next launch.
  bool remove(Item item);

  std::optional<std::string> readBytes(Item item) const;
  void writeBytes(Item item, const std::string& bytes);

 private:
  std::filesystem::path folder_;
  std::string service_;
  bool useKeyStore_ = true;
  std::shared_ptr<KeyStore> keyStore_;
  mutable std::mutex mutex_;
  // Only where each item is, never what it holds.
  mutable std::map<Item, Place> places_;
};

}  // namespace qvn
