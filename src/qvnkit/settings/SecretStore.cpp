#include "qvnkit/settings/SecretStore.h"

#include "qvnkit/settings/PrivateFile.h"

namespace qvn {

namespace fs = std::filesystem;

namespace {
// A sign-in record is a few hundred bytes; a larger fallback file is none of ours.
constexpr std::size_t kFileLimit = std::size_t{4} << 20;
}  // namespace

std::string_view SecretStore::account(Item item) {
  switch (item) {
    case Item::auth:
      return "workspace-key";
  }
  return "workspace-key";
}

SecretStore::SecretStore(fs::path folder, std::string service, const Environment& environment,
                         std::shared_ptr<KeyStore> keyStore)
    : folder_(std::move(folder)), service_(std::move(service)), keyStore_(std::move(keyStore)) {
  const auto off = nonEmptyVariable(environment, "QVN_MAC_NO_KEYCHAIN");
  useKeyStore_ = !off || *off == "0";
  if (useKeyStore_ && !keyStore_) keyStore_ = makeSecretServiceKeyStore();
}

std::string SecretStore::backend() const {
  return useKeyStore_ ? "keyring" : "file";
}

fs::path SecretStore::fallbackFile(Item item) const {
  return folder_ / (std::string(account(item)) + ".json");
}

std::optional<SecretStore::Place> SecretStore::placeOf(Item item) const {
  std::lock_guard lock(mutex_);
  const auto it = places_.find(item);
  if (it == places_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> SecretStore::readBytes(Item item) const {
  std::lock_guard lock(mutex_);
  places_.erase(item);
  // In key-store mode a fallback file holds the latest write, since every successful key-store
  // write removes it: after a failed write the new key must win over "not found" and over an
  // older item still in the key store, or the person is signed out (or back in as someone else)
  // at the next launch.
  if (auto read = privatefile::read(fallbackFile(item), kFileLimit); read.bytes) {
    places_[item] = Place::file;
    return std::move(read.bytes);
  }
  if (!useKeyStore_) return std::nullopt;
  auto found = keyStore_->read(service_, std::string(account(item)));
  if (found.status != KeyStoreStatus::ok) return std::nullopt;
  places_[item] = Place::keyring;
  return std::move(found.secret);
}

void SecretStore::writeBytes(Item item, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  const fs::path file = fallbackFile(item);
  if (useKeyStore_ &&
      keyStore_->write(service_, std::string(account(item)), bytes) == KeyStoreStatus::ok) {
    // A copy left by an earlier failure must not outlive the key-store item.
    std::error_code ignored;
    fs::remove(file, ignored);
    places_[item] = Place::keyring;
    return;
  }
  if (const auto ec = privatefile::makeFolders(folder_))
    throw std::system_error(ec, "cannot create " + folder_.string());
  privatefile::writeAtomically(file, bytes);
  places_[item] = Place::file;
}

bool SecretStore::remove(Item item) {
  std::lock_guard lock(mutex_);
  bool gone = true;
  if (useKeyStore_)
    gone = keyStore_->remove(service_, std::string(account(item))) != KeyStoreStatus::failure;
  std::error_code ec;
  fs::remove(fallbackFile(item), ec);
  if (gone && !ec) places_.erase(item);
  return gone && !ec;
}

}  // namespace qvn
