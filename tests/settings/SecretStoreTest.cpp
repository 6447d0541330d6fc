/*
 * Tests how SecretStore keeps a sign-in record in one of two places, a key store or a private
 * file, using a fake key store that can be told to fail. A write goes to the key store unless the
 * environment selects file mode, and drops to the file when the key store refuses. From then on
 * the file must win, or an older key-store record would come back. A record that does not decode
 * reads as none and stays where it is, and removal reports success only when neither place holds
 * the record.
 */
#include <gtest/gtest.h>

#include <memory>

#include "qvnkit/core/AuthState.h"
#include "qvnkit/settings/SecretStore.h"
#include "settings/FakeKeyStore.h"
#include "settings/TempFolder.h"

namespace qvn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FakeKeyStore;
using test::modeOf;
using test::readFile;
using test::TempFolder;
using test::writeFile;

const std::string service = "local.quorvane.mac";
// The fake files a record under the service first and the account second.
const std::pair<std::string, std::string> item{service, "workspace-key"};

AuthState sampleAuth(const std::string& key = "qvn-live-key") {
  return AuthState{.apiKey = key,
                   .keyId = "kid",
                   .workspace = AuthState::Workspace{"w1", "Acme", "team"},
                   .signedInAt = instantFromUnixSeconds(1714564800.75)};
}

// Member order matters, since folder is built from tmp and file from folder. The support folder is
// not created here, so a test that plants a file must make it first.
struct Fixture {
  TempFolder tmp;
  std::shared_ptr<FakeKeyStore> keys = std::make_shared<FakeKeyStore>();
  fs::path folder = tmp / "support";
  fs::path file = folder / "workspace-key.json";

  // Each call gives a new store over the same folder and key store, much like a restart of the
  // program.
  SecretStore store(const Environment& env = {}) { return SecretStore(folder, service, env, keys); }
};

TEST(SecretStore, EnvironmentChoosesTheBackend) {
  // Absent, empty and exactly "0" leave the keyring in use. Any other text in the table selects
  // the file, even "false" or a "0" with a blank before it.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "keyring"}, {"", "keyring"},   {"0", "keyring"}, {"1", "file"},
      {"yes", "file"},           {"false", "file"}, {" 0", "file"},
  };
  for (const auto& [value, backend] : cases) {
    Environment env;
    // The absent case leaves the key out of the map, which is not the same input as an empty
    // value.
    if (value) env["QVN_MAC_NO_KEYCHAIN"] = *value;
    Fixture f;
    EXPECT_EQ(f.store(env).backend(), backend) << value.value_or("<absent>");
  }
}

TEST(SecretStore, KeyringModeReadsAndWrites) {
  Fixture f;
  SecretStore store = f.store();
  EXPECT_EQ(SecretStore::account(SecretStore::Item::auth), "workspace-key");
  EXPECT_EQ(store.read<AuthState>(SecretStore::Item::auth), std::nullopt);

  // A copy left in the file by an earlier key-store failure goes once the key store holds it.
  fs::create_directories(f.folder);
  writeFile(f.file, sampleAuth("old").toJson().dump());
  store.write(SecretStore::Item::auth, sampleAuth());
  EXPECT_FALSE(fs::exists(f.file));
  ASSERT_EQ(f.keys->items.count(item), 1u);
  EXPECT_EQ(store.placeOf(SecretStore::Item::auth), SecretStore::Place::keyring);

  // Stored compact, dates as ISO 8601 in UTC with whole seconds.
  const std::string stored = f.keys->items[item];
  EXPECT_EQ(stored.find('\n'), std::string::npos);
  EXPECT_EQ(json::parse(stored)["signedInAt"], "2024-05-01T12:00:00Z");

  // Writing again replaces the one item; the fraction of a second does not survive.
  store.write(SecretStore::Item::auth, sampleAuth("second"));
  EXPECT_EQ(f.keys->items.size(), 1u);
  AuthState expected = sampleAuth("second");
  expected.signedInAt = instantFromUnixSeconds(1714564800);
  EXPECT_EQ(store.read<AuthState>(SecretStore::Item::auth), expected);
}

TEST(SecretStore, KeyringFailuresFallBackToTheFile) {
  struct Case {
    const char* name;
    bool failWrites, failReads;
    bool keyStoreHoldsOther;  // the key store holds another record than the file
    std::string expectedKey;  // what read gives afterwards
  };
  const Case cases[] = {
      {"write fails, read finds the file although the key store has none", true, false, false,
       "written"},
      {"write fails, key store refuses reads too", true, true, false, "written"},
      {"write fails, an older key-store record does not win", true, false, true, "written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    SecretStore store = f.store();
    // The older record is planted straight into the fake's items, so it gets there without a write
    // through the store.
    if (c.keyStoreHoldsOther) f.keys->items[item] = sampleAuth("in-keyring").toJson().dump();
    f.keys->failWrites = c.failWrites;
    store.write(SecretStore::Item::auth, sampleAuth("written"));  // reports success
    EXPECT_EQ(store.placeOf(SecretStore::Item::auth), SecretStore::Place::file)
        << "the key is not where the mode says";
    EXPECT_EQ(modeOf(f.folder), 0700u);
    EXPECT_EQ(modeOf(f.file), 0600u);
    EXPECT_EQ(json::parse(readFile(f.file))["apiKey"], "written");
    // Set only after the write, so that the write meets a failing write and nothing else.
    f.keys->failReads = c.failReads;
    const auto read = store.read<AuthState>(SecretStore::Item::auth);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->apiKey, c.expectedKey);
    // This store knows nothing of the failed write and must find out from what is stored that the
    // file holds the record, even where the key store has an older one.
    SecretStore later = f.store();
    later.read<AuthState>(SecretStore::Item::auth);
    EXPECT_EQ(later.placeOf(SecretStore::Item::auth), SecretStore::Place::file);
    // Where both places hold a record, both must be cleared, or placeOf would still name one.
    ASSERT_TRUE(later.remove(SecretStore::Item::auth));
    EXPECT_EQ(later.placeOf(SecretStore::Item::auth), std::nullopt);
  }
}

TEST(SecretStore, FileMode) {
  Fixture f;
  SecretStore store = f.store({{"QVN_MAC_NO_KEYCHAIN", "1"}});
  // Building a store creates nothing on disk; the folder appears with the first write.
  EXPECT_FALSE(fs::exists(f.folder));
  store.write(SecretStore::Item::auth, sampleAuth());
  EXPECT_EQ(modeOf(f.folder), 0700u);
  EXPECT_EQ(modeOf(f.file), 0600u);
  // No second copy of the key may stay behind under the temporary name.
  EXPECT_FALSE(fs::exists(f.folder / "workspace-key.json.tmp"));
  EXPECT_EQ(store.read<AuthState>(SecretStore::Item::auth)->apiKey, "qvn-live-key");
  EXPECT_TRUE(store.remove(SecretStore::Item::auth));
  EXPECT_FALSE(fs::exists(f.file));
  EXPECT_TRUE(store.remove(SecretStore::Item::auth));
  EXPECT_TRUE(f.keys->calls.empty());  // the key store is never touched

  // A support folder that cannot be made is reported.
  writeFile(f.tmp / "plain", "x");
  // The parent is a regular file, so no folder can be made below it. File mode has no other place
  // to fall back to, so the write throws, while the constructor does not.
  SecretStore blocked(f.tmp / "plain" / "sub", service, {{"QVN_MAC_NO_KEYCHAIN", "1"}}, f.keys);
  EXPECT_THROW(blocked.write(SecretStore::Item::auth, sampleAuth()), std::system_error);
}

TEST(SecretStore, UnreadableRecordsGiveNoneAndStay) {
  using namespace std::string_literals;
  // The time must be ISO text in whole seconds: a fraction or a plain number makes the whole
  // record unreadable, not just that field. The s literal makes the last entry a std::string,
  // which keeps the NUL byte and the text after it.
  const std::string cases[] = {
      R"({"signedInAt": "2024-05-01T12:00:00Z"})",  // no apiKey
      R"({"apiKey": "k", "signedInAt": "2024-05-01T12:00:00.5Z"})",
      R"({"apiKey": "k", "signedInAt": 736257600})",
      "not json",
      "",
      // A good record cut off by a NUL and followed by anything is not that record.
      R"({"apiKey": "k", "signedInAt": "2024-05-01T12:00:00Z"})"s + '\0' + "junk",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    Fixture f;
    f.keys->items[item] = bytes;
    EXPECT_EQ(f.store().read<AuthState>(SecretStore::Item::auth), std::nullopt);
    // Reading must not delete or rewrite what it cannot decode.
    EXPECT_EQ(f.keys->items[item], bytes);
  }
}

// A fallback file that is no regular file, or larger than a record ever is, is not read (a FIFO
// would hang the start) and stays where it is.
TEST(SecretStore, AFallbackFileThatIsNoRecordIsNotRead) {
  Fixture f;
  fs::create_directories(f.folder);
  // The same good record is offered three times, so only the kind and the size of the file decide
  // whether it is read.
  const std::string record = sampleAuth().toJson(DateForm::iso8601).dump();
  const Environment fileMode{{"QVN_MAC_NO_KEYCHAIN", "1"}};
  {
    test::FifoFeeder feeder(f.file, record);
    EXPECT_EQ(f.store(fileMode).read<AuthState>(SecretStore::Item::auth), std::nullopt);
  }
  EXPECT_EQ(fs::status(f.file).type(), fs::file_type::fifo);
  fs::remove(f.file);
  // Blanks after a JSON value are legal, so these 4 << 20 = 4194304 bytes leave the record valid
  // and only its size can refuse it.
  writeFile(f.file, record + std::string(std::size_t{4} << 20, ' '));
  EXPECT_EQ(f.store(fileMode).read<AuthState>(SecretStore::Item::auth), std::nullopt);
  EXPECT_EQ(fs::file_size(f.file), record.size() + (std::size_t{4} << 20));
  writeFile(f.file, record);
  const auto read = f.store(fileMode).read<AuthState>(SecretStore::Item::auth);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->apiKey, sampleAuth().apiKey);
}

TEST(SecretStore, RemoveReportsWhetherTheKeyIsGone) {
  struct Case {
    const char* name;
    bool inKeyStore, inFile, failRemoves, fileIsFolder;
    // True also when nothing was stored: the result tells whether the record is gone, not whether
    // something was deleted.
    bool gone;
  };
  const Case cases[] = {
      {"stored nowhere", false, false, false, false, true},
      {"in the key store", true, false, false, false, true},
      {"in the file", false, true, false, false, true},
      {"in both", true, true, false, false, true},
      {"the key store refuses", true, false, true, false, false},
      {"the file cannot go", false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    SecretStore store = f.store();
    fs::create_directories(f.folder);
    if (c.inKeyStore) f.keys->items[item] = sampleAuth().toJson().dump();
    if (c.inFile) writeFile(f.file, sampleAuth().toJson().dump());
    // A folder with something in it cannot go by a plain remove, so the path stays and the store
    // must report false.
    if (c.fileIsFolder) fs::create_directories(f.file / "inside");
    f.keys->failRemoves = c.failRemoves;
    EXPECT_EQ(store.remove(SecretStore::Item::auth), c.gone);
    if (c.gone) {
      // Looked at only after a successful removal, since after a refusal the record may still be
      // there.
      EXPECT_EQ(store.read<AuthState>(SecretStore::Item::auth), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace qvn
