/*
 * Runs a SecretStore against the real Secret Service of a desktop session and watches it through a
 * second key store object on the same service. Outside such a session the test skips itself;
 * inside one it first writes a probe item and stops with a diagnosis if the keyring refuses it.
 * One sign-in record then goes through write, replace and remove, each step relying on what the
 * step before left.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qvnkit/core/AuthState.h"
#include "qvnkit/settings/SecretStore.h"
#include "settings/TempFolder.h"

namespace qvn {
namespace {

namespace fs = std::filesystem;

// Unset and empty variables both give the empty text; the null from getenv must not reach the
// std::string constructor.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Why the real keyring cannot be used here, or the empty text when it can.
std::string keyringProblem(KeyStore& keys, const std::string& service) {
  const KeyStoreStatus probe = keys.write(service, "probe", "probe");
  if (probe == KeyStoreStatus::ok) {
    // The probe is taken out again, so the check leaves no item in the login keyring.
    keys.remove(service, "probe");
    return {};
  }
  std::string why = "The Secret Service did not take a test item (status " +
                    std::string(toString(probe)) +
                    "): gnome-keyring-daemon did not start, or the login keyring is locked.";
  if (variable("DBUS_SESSION_BUS_ADDRESS").empty()) why += " There is no D-Bus session bus.";
  if (const std::string work = variable("QVN_DESKTOP_WORK"); !work.empty())
    why += " Daemon output:\n" + test::readFile(fs::path(work) / "keyring.log");
  return why;
}

TEST(Keyring, SignInRecordLivesInTheLoginKeyring) {
  if (variable("QVN_IN_DESKTOP_SESSION") != "1")
    GTEST_SKIP() << "needs the keyring of a desktop session: run it as scripts/desktop-session "
                    "ctest -L desktop";
  // The process id in the name keeps runs at the same time from sharing one item.
  const std::string service = "local.quorvane.mac.test-" + std::to_string(::getpid());
  auto direct = makeSecretServiceKeyStore();
  const std::string problem = keyringProblem(*direct, service);
  ASSERT_TRUE(problem.empty()) << problem;

  test::TempFolder tmp;
  SecretStore store(tmp.path(), service, {});  // the real Secret Service
  EXPECT_EQ(store.backend(), "keyring");
  // The time is in whole seconds because the stored form drops fractions, which would break the
  // equality checks below.
  const AuthState auth{.apiKey = "qvn-real-keyring",
                       .workspace = AuthState::Workspace{"w1", "Acme", "team"},
                       .signedInAt = instantFromUnixSeconds(1714564800)};
  store.write(SecretStore::Item::auth, auth);
  // A write that falls back to the file reports success too, so only the missing file shows that
  // the keyring took the record.
  EXPECT_FALSE(fs::exists(store.fallbackFile(SecretStore::Item::auth)));
  EXPECT_EQ(store.read<AuthState>(SecretStore::Item::auth), auth);

  // The item carries the two attributes, so any client finds it by service and account.
  const auto lookup = direct->read(service, "workspace-key");
  EXPECT_EQ(lookup.status, KeyStoreStatus::ok);
  EXPECT_EQ(AuthState::fromJson(nlohmann::json::parse(lookup.secret)), auth);

  AuthState second = auth;
  second.apiKey = "qvn-second";
  store.write(SecretStore::Item::auth, second);
  EXPECT_EQ(store.read<AuthState>(SecretStore::Item::auth), second);

  EXPECT_TRUE(store.remove(SecretStore::Item::auth));
  EXPECT_EQ(direct->read(service, "workspace-key").status, KeyStoreStatus::notFound);
  EXPECT_EQ(store.read<AuthState>(SecretStore::Item::auth), std::nullopt);
  EXPECT_TRUE(store.remove(SecretStore::Item::auth));  // nothing left is no failure
}

}  // namespace
}  // namespace qvn
