#include "qvnkit/settings/SecretStore.h"

#include "qvnkit/settings/PrivateFile.h"

namespace qvn {

namespace fs = std::filesystem;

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

std::optional<std::string> SecretStore::readBytes(Item item) const {
  std::lock_guard lock(mutex_);
  if (useKeyStore_) {
    auto found = keyStore_->read(service_, std::string(account(item)));
    if (found.status == KeyStoreStatus::ok) return std::move(found.secret);
    // Not found included: after a failed key-store write the record lives only in the file.
  }
  return privatefile::read(fallbackFile(item));
}

void SecretStore::writeBytes(Item item, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  const fs::path file = fallbackFile(item);
  if (useKeyStore_ &&
      keyStore_->write(service_, std::string(account(item)), bytes) == KeyStoreStatus::ok) {
    // A copy left by an earlier failure must not outlive the key-store item.
    std::error_code ignored;
    fs::remove(file, ignored);
    return;
  }
  if (const auto ec = privatefile::makeFolders(folder_))
    throw std::system_error(ec, "cannot create " + folder_.string());
  privatefile::writeAtomically(file, bytes);
}

bool SecretStore::remove(Item item) {
  std::lock_guard lock(mutex_);
  bool gone = true;
  if (useKeyStore_)
    gone = keyStore_->remove(service_, std::string(account(item))) != KeyStoreStatus::failure;
  std::error_code ec;
  fs::remove(fallbackFile(item), ec);
  return gone && !ec;
}

}  // namespace qvn
