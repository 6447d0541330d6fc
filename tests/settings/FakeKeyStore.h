/*
 * Stands in for a real key store in tests by keeping secrets in a map. Each operation first logs
 * itself, then gives way to its failure flag, and only then touches the map, so a refused call
 * still shows in the log and leaves the stored secrets unchanged.
 */
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvnkit/settings/KeyStore.h"

namespace qvn::test {

// A key store held in memory, whose answers a test can turn into failures, recording each call.
class FakeKeyStore : public KeyStore {
 public:
  // Keyed by service, then account; a test can fill or inspect it without logging a call.
  std::map<std::pair<std::string, std::string>, std::string> items;
  bool failReads = false;
  bool failWrites = false;
  bool failRemoves = false;
  // In call order, as "write service/account", without the secret.
  std::vector<std::string> calls;

  Lookup read(const std::string& service, const std::string& account) override {
    calls.push_back("read " + service + "/" + account);
    if (failReads) return {KeyStoreStatus::failure, {}};
    const auto it = items.find({service, account});
    if (it == items.end()) return {KeyStoreStatus::notFound, {}};
    return {KeyStoreStatus::ok, it->second};
  }
  KeyStoreStatus write(const std::string& service, const std::string& account,
                       const std::string& secret) override {
    calls.push_back("write " + service + "/" + account);
    if (failWrites) return KeyStoreStatus::failure;
    items[{service, account}] = secret;
    return KeyStoreStatus::ok;
  }
  KeyStoreStatus remove(const std::string& service, const std::string& account) override {
    calls.push_back("remove " + service + "/" + account);
    if (failRemoves) return KeyStoreStatus::failure;
    return items.erase({service, account}) ? KeyStoreStatus::ok : KeyStoreStatus::notFound;
  }
};

}  // namespace qvn::test
