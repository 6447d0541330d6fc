#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <thread>

#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/Store.h"
#include "settings/TempFolder.h"

namespace qvn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::modeOf;
using test::readFile;
using test::TempFolder;
using test::writeFile;

TEST(Store, EnvironmentChoosesThePlaces) {
  TempFolder tmp;
  const fs::path home = tmp / "home";
  const fs::path defaultFolder = home / ".config" / "Quorvane" / "mac";
  struct Case {
    const char* name;
    Environment env;
    fs::path folder, managed;
  };
  const Case cases[] = {
      {"defaults", {{"HOME", home.string()}}, defaultFolder, Brand::managedSettingsPath},
      {"empty variables count as unset",
       {{"HOME", home.string()},
        {"QVN_MAC_SUPPORT_DIR", ""},
        {"QVN_DESKTOP_MANAGED_SETTINGS", ""},
        {"XDG_CONFIG_HOME", ""}},
       defaultFolder,
       Brand::managedSettingsPath},
      {"XDG config folder",
       {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (tmp / "xdg").string()}},
       tmp / "xdg" / "Quorvane" / "mac",
       Brand::managedSettingsPath},
      {"relative XDG config folder is ignored",
       {{"HOME", home.string()}, {"XDG_CONFIG_HOME", "relative/config"}},
       defaultFolder,
       Brand::managedSettingsPath},
      {"support folder and managed file",
       {{"HOME", home.string()},
        {"QVN_MAC_SUPPORT_DIR", (tmp / "new" / "support").string()},
        {"QVN_DESKTOP_MANAGED_SETTINGS", (tmp / "m.json").string()}},
       tmp / "new" / "support",
       tmp / "m.json"},
      {"blanks are a path",
       {{"HOME", home.string()}, {"QVN_MAC_SUPPORT_DIR", (tmp / " ").string()}},
       tmp / " ",
       Brand::managedSettingsPath},
  };
  for (const auto& c : cases) {
    const Store store(std::nullopt, std::nullopt, c.env);
    EXPECT_EQ(store.folder(), c.folder) << c.name;
    EXPECT_EQ(store.managedPath(), c.managed) << c.name;
    EXPECT_TRUE(fs::is_directory(c.folder)) << c.name;
  }
  // Arguments win over the environment.
  const Store given(tmp / "given", tmp / "g.json", {{"QVN_MAC_SUPPORT_DIR", (tmp / "x").string()}});
  EXPECT_EQ(given.folder(), tmp / "given");
  EXPECT_EQ(given.managedPath(), tmp / "g.json");
}

TEST(Store, FoldersAndFilesArePrivate) {
  TempFolder tmp;
  fs::create_directories(tmp / "existing");
  fs::permissions(tmp / "existing", fs::perms(0755));
  const fs::path folder = tmp / "existing" / "a" / "b";
  Store store(folder, tmp / "none.json");
  EXPECT_EQ(modeOf(tmp / "existing"), 0755u);  // an existing folder keeps its mode
  EXPECT_EQ(modeOf(tmp / "existing" / "a"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);

  store.save(Settings::defaults());
  store.saveHistory(
      {LocalThread{.id = "t", .title = "T", .conversationId = {}, .messages = {}, .updatedAt = {}}},
      50);
  EXPECT_EQ(modeOf(folder / "settings.json"), 0600u);
  EXPECT_EQ(modeOf(folder / "threads.json"), 0600u);
  EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));

  // A leftover temporary file from an earlier failed save, readable by all, is replaced.
  writeFile(folder / "settings.json.tmp", "partial");
  fs::permissions(folder / "settings.json.tmp", fs::perms(0644));
  Settings changed;
  changed.tenant = "next";
  store.save(changed);
  EXPECT_EQ(store.personalSettings(), changed);
  EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
  EXPECT_EQ(modeOf(folder / "settings.json"), 0600u);
}

TEST(Store, ReadsLeniently) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  EXPECT_EQ(store.personalSettings(), Settings::defaults());
  EXPECT_EQ(store.managedDocument(), std::nullopt);

  const std::pair<const char*, Settings> cases[] = {
      {"not json {", Settings::defaults()},
      {"\"a lone string\"", Settings::defaults()},
      {"[1, 2]", Settings::defaults()},
      {R"({"tenant": "acme", "policy": "nope"})",
       [] {
         Settings s;
         s.tenant = "acme";
         return s;
       }()},
  };
  for (const auto& [text, expected] : cases) {
    writeFile(tmp / "settings.json", text);
    EXPECT_EQ(store.personalSettings(), expected) << text;
  }
  writeFile(tmp / "managed.json", "[1]");
  EXPECT_EQ(store.managedDocument(), json::array({1}));
  writeFile(tmp / "managed.json", "42");
  EXPECT_EQ(store.managedDocument(), std::nullopt);
}

TEST(Store, DamagedSettingsAreKeptAsideAndReportedBeforeAnySave) {
  using namespace std::string_literals;
  const std::string cases[] = {
      R"({"tenant": "acme",})",
      "{\"tenant\": \"acme\"}"s + '\0' + "junk",
      R"({"tenant": "acme"} trailing)",
      "\"a lone string\"",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    TempFolder tmp;
    Store store(tmp.path(), tmp / "managed.json");
    writeFile(tmp / "settings.json", text);
    EXPECT_EQ(store.settings().settings, Settings::defaults());
    EXPECT_EQ(readFile(tmp / "settings.json.bad"), text);
    EXPECT_EQ(store.takeProblems(),
              std::vector<std::string>{"The settings file could not be read and was kept as "
                                       "settings.json.bad; the defaults are in use."});
    EXPECT_TRUE(store.takeProblems().empty());

    Settings changed = Settings::defaults();
    changed.tenant = "next";
    store.save(changed);
    EXPECT_EQ(readFile(tmp / "settings.json.bad"), text);
    EXPECT_EQ(store.personalSettings().tenant, "next");
    EXPECT_TRUE(store.takeProblems().empty());
  }
  // A save with no read before it still keeps the damaged file, and an earlier copy stays.
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  writeFile(tmp / "settings.json.bad", "older damage");
  writeFile(tmp / "settings.json", "{,}");
  store.save(Settings::defaults());
  EXPECT_EQ(readFile(tmp / "settings.json.bad"), "older damage");
  EXPECT_EQ(readFile(tmp / "settings.json.bad.1"), "{,}");
  EXPECT_EQ(store.takeProblems().size(), 1u);
}

TEST(Store, AnUnreadableManagedFileIsReportedOnce) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  store.settings();
  EXPECT_TRUE(store.takeProblems().empty());

  writeFile(tmp / "managed.json", R"({"tenant": "org",})");
  EXPECT_EQ(store.settings().keys, std::vector<std::string>{});
  EXPECT_EQ(store.takeProblems(),
            std::vector<std::string>{"The organisation's settings file " +
                                     (tmp / "managed.json").string() +
                                     " could not be read; none of its settings are in force."});
  store.settings();
  store.save(Settings::defaults());
  EXPECT_TRUE(store.takeProblems().empty());
  // The organisation's file is only ever read.
  EXPECT_EQ(readFile(tmp / "managed.json"), R"({"tenant": "org",})");

  // A whole document up to a NUL byte, junk after it, is no more readable.
  writeFile(tmp / "managed.json", std::string(R"({"tenant": "org"})") + '\0' + "junk");
  Store again(tmp.path(), tmp / "managed.json");
  EXPECT_EQ(again.settings().keys, std::vector<std::string>{});
  EXPECT_EQ(again.takeProblems().size(), 1u);
}

TEST(Store, ALinkedSettingsFileIsWrittenThrough) {
  TempFolder tmp;
  fs::create_directories(tmp / "dotfiles");
  writeFile(tmp / "dotfiles" / "settings.json", R"({"tenant": "before"})");
  fs::create_directories(tmp / "support");
  fs::create_symlink(fs::path("..") / "dotfiles" / "settings.json",
                     tmp / "support" / "settings.json");
  Store store(tmp / "support", tmp / "managed.json");
  EXPECT_EQ(store.personalSettings().tenant, "before");

  Settings changed = store.personalSettings();
  changed.tenant = "after";
  store.save(changed);
  EXPECT_TRUE(fs::is_symlink(tmp / "support" / "settings.json"));
  EXPECT_EQ(json::parse(readFile(tmp / "dotfiles" / "settings.json"))["tenant"], "after");
  EXPECT_EQ(store.personalSettings().tenant, "after");
  EXPECT_FALSE(fs::exists(tmp / "support" / "settings.json.tmp"));
}

// A link to nothing stands for a file still to come (a dotfiles checkout not yet filled): the save
// creates it there. Where even its folder is missing, the save fails and the link stays.
TEST(Store, ALinkToNothingIsWrittenThroughOrKept) {
  TempFolder tmp;
  fs::create_directories(tmp / "dotfiles");
  fs::create_directories(tmp / "support");
  fs::create_directories(tmp / "elsewhere");
  fs::create_symlink(fs::path("..") / "dotfiles" / "settings.json",
                     tmp / "support" / "settings.json");
  Store store(tmp / "support", tmp / "managed.json");
  EXPECT_EQ(store.personalSettings(), Settings::defaults());
  Settings changed = Settings::defaults();
  changed.tenant = "first";
  store.save(changed);
  EXPECT_TRUE(fs::is_symlink(tmp / "support" / "settings.json"));
  EXPECT_EQ(json::parse(readFile(tmp / "dotfiles" / "settings.json"))["tenant"], "first");
  EXPECT_EQ(store.personalSettings().tenant, "first");

  // A chain of links ends at the file too.
  fs::remove(tmp / "dotfiles" / "settings.json");
  fs::create_symlink(tmp / "elsewhere" / "settings.json", tmp / "dotfiles" / "settings.json");
  changed.tenant = "second";
  store.save(changed);
  EXPECT_TRUE(fs::is_symlink(tmp / "dotfiles" / "settings.json"));
  EXPECT_EQ(json::parse(readFile(tmp / "elsewhere" / "settings.json"))["tenant"], "second");

  const fs::path link = tmp / "support" / "settings.json";
  fs::remove(link);
  fs::create_symlink(tmp / "missing" / "settings.json", link);
  changed.tenant = "third";
  EXPECT_THROW(store.save(changed), std::system_error);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), tmp / "missing" / "settings.json");
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  EXPECT_FALSE(fs::exists(tmp / "support" / "settings.json.tmp"));
}

TEST(Store, ForcedValuesAreNeverWritten) {
  struct Case {
    const char* name;
    std::string managed;                        // empty: no managed file
    std::optional<std::string> personalBefore;  // settings.json before the save
    std::function<void(Settings&)> given;       // what the person saves
    std::function<void(json&)> written;         // changes from the given record in the file
    std::function<void(Settings&)> effective;   // settings() afterwards, from the given record
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"no managed file",
       "",
       std::nullopt,
       [](Settings& s) { s.tenant = "t"; },
       [](json&) {},
       [](Settings&) {},
       {}},
      {"forced log kept personal",
       R"({"logActivity": false})",
       R"({"logActivity": true})",
       [](Settings& s) { s.logActivity = false; },
       [](json& j) { j["logActivity"] = true; },
       [](Settings& s) { s.logActivity = false; },
       {"logActivity"}},
      {"no settings file yet: the default goes in",
       R"({"platformUrl": "https://corp.example"})",
       std::nullopt,
       [](Settings& s) { s.platformUrl = "https://typed.example"; },
       [](json& j) { j["platformUrl"] = std::string(Brand::hostedURL); },
       [](Settings& s) { s.platformUrl = "https://corp.example"; },
       {"platformUrl"}},
      {"assistEnabled keeps only enabled",
       R"({"assistEnabled": false})",
       R"({"assist": {"enabled": true, "spelling": true}})",
       [](Settings& s) {
         s.assist.enabled = false;
         s.assist.spelling = false;
       },
       [](json& j) { j["assist"]["enabled"] = true; },
       [](Settings& s) { s.assist.enabled = false; },
       {"assistEnabled"}},
      {"rejected managed value forces nothing",
       R"({"policy": "strict"})",
       std::nullopt,
       [](Settings& s) { s.policy = "quote"; },
       [](json&) {},
       [](Settings&) {},
       {}},
      {"schemaVersion always 1",
       "",
       std::nullopt,
       [](Settings& s) { s.schemaVersion = 9; },
       [](json& j) { j["schemaVersion"] = 1; },
       [](Settings& s) { s.schemaVersion = 1; },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    Store store(tmp / "support", tmp / "managed.json");
    if (!c.managed.empty()) writeFile(tmp / "managed.json", c.managed);
    if (c.personalBefore) writeFile(tmp / "support" / "settings.json", *c.personalBefore);

    Settings given = Settings::defaults();
    c.given(given);
    store.save(given);

    json expectedFile = given.toJson();
    c.written(expectedFile);
    EXPECT_EQ(json::parse(readFile(tmp / "support" / "settings.json")), expectedFile);

    Settings expectedEffective = given;
    c.effective(expectedEffective);
    const ManagedOverlay now = store.settings();
    EXPECT_EQ(now.settings, expectedEffective);
    EXPECT_EQ(now.keys, c.keys);
  }
}

TEST(Store, WrittenFileIsSortedAndPretty) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  store.save(Settings::defaults());
  const std::string text = readFile(tmp / "settings.json");
  const json j = json::parse(text);
  // Top-level keys stand one per line, indented, in ascending order.
  std::size_t last = 0;
  for (const auto& [key, value] : j.items()) {
    const auto at = text.find("\n  \"" + key + "\":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_EQ(j["schemaVersion"], 1);
  EXPECT_EQ(Settings::fromJson(j), Settings::defaults());
}

LocalThread thread(int n) {
  return LocalThread{.id = "t" + std::to_string(n),
                     .title = "Thread " + std::to_string(n),
                     .conversationId = std::nullopt,
                     .messages = {Message{"m", "user", "hi", std::nullopt}},
                     .updatedAt = instantFromUnixSeconds(1.7e9 + n + 0.25)};
}

TEST(Store, HistoryKeepsTheNewestFirst) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  EXPECT_TRUE(store.history().empty());

  std::vector<LocalThread> newestFirst;
  for (int n = 60; n >= 1; --n) newestFirst.push_back(thread(n));
  const std::pair<std::size_t, std::size_t> cases[] = {{50, 50}, {0, 0}, {100, 60}, {1, 1}};
  for (const auto& [keep, count] : cases) {
    store.saveHistory(newestFirst, keep);
    const auto kept = store.history();
    ASSERT_EQ(kept.size(), count) << keep;
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), newestFirst.begin())) << keep;
  }
  store.saveHistory(newestFirst, 0);
  EXPECT_EQ(json::parse(readFile(tmp / "threads.json")), json::array());

  // Points in time are seconds since 2001-01-01 00:00:00 UTC, fraction kept.
  store.saveHistory(newestFirst, 1);
  const json file = json::parse(readFile(tmp / "threads.json"));
  EXPECT_DOUBLE_EQ(file[0]["updatedAt"].get<double>(), 1.7e9 + 60 + 0.25 - 978307200.0);
}

TEST(Store, HistoryDatesKeepFullPrecision) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  // Unix seconds: before 1985 the reference-date offset passes 2^24 times the fraction's unit,
  // where a single-precision step would show.
  const double cases[] = {
      473385600.123456,   // 1985-01-01, just after
      473385599.987654,   // 1984-12-31, just before
      0.5,                // 1970-01-01
      -2208988800.5,      // 1900-01-01
      978307200.000001,   // the reference date itself
      1.7e9 + 0.1,        // recent
      4102444800.999999,  // 2100-01-01
  };
  for (const double seconds : cases) {
    SCOPED_TRACE(seconds);
    LocalThread thread{.id = "t",
                       .title = "T",
                       .conversationId = std::nullopt,
                       .messages = {},
                       .updatedAt = instantFromUnixSeconds(seconds)};
    store.saveHistory({thread}, 50);
    const auto read = store.history();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(unixSeconds(read[0].updatedAt), seconds);
  }
}

// A FIFO (or a device) under a store's name is never waited on or read: the start would hang on
// it. It is kept aside and reported, as a damaged file is.
TEST(Store, AFileThatIsNoRegularFileIsKeptAsideUnread) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  {
    test::FifoFeeder settings(tmp / "settings.json", R"({"tenant": "from the fifo"})");
    test::FifoFeeder history(tmp / "threads.json", "[]");
    EXPECT_EQ(store.settings().settings, Settings::defaults());
    EXPECT_TRUE(store.history().empty());
  }
  // Kept aside unread, and so out of the way of the next read, which would wait for ever.
  ASSERT_EQ(fs::status(tmp / "settings.json.bad").type(), fs::file_type::fifo);
  ASSERT_EQ(fs::status(tmp / "threads.json.bad").type(), fs::file_type::fifo);
  EXPECT_EQ(store.takeProblems(),
            (std::vector<std::string>{
                "The settings file could not be read and was kept as settings.json.bad; the "
                "defaults are in use.",
                "The history file could not be read and was kept as threads.json.bad."}));
  // The next saves write regular files again.
  Settings changed = Settings::defaults();
  changed.tenant = "saved";
  store.save(changed);
  store.saveHistory({thread(1)}, 50);
  EXPECT_EQ(store.personalSettings().tenant, "saved");
  EXPECT_EQ(store.history(), std::vector<LocalThread>{thread(1)});
}

// Each file is read up to a stated size; a larger one is reported and kept, never read into
// memory (a history linked to an endless file grew to gigabytes).
TEST(Store, AFileBeyondItsSizeIsKeptAsideUnread) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  const std::string settings = R"({"tenant": "large"})" + std::string(Store::settingsLimit, ' ');
  writeFile(tmp / "settings.json", settings);
  writeFile(tmp / "threads.json", "[]" + std::string(Store::historyLimit, ' '));
  EXPECT_EQ(store.settings().settings, Settings::defaults());
  EXPECT_TRUE(store.history().empty());
  EXPECT_EQ(fs::file_size(tmp / "settings.json.bad"), settings.size());
  EXPECT_EQ(fs::file_size(tmp / "threads.json.bad"), Store::historyLimit + 2);
  EXPECT_EQ(store.takeProblems().size(), 2u);

  // Up to the size, both read as ever.
  writeFile(tmp / "settings.json", settings.substr(0, Store::settingsLimit));
  EXPECT_EQ(store.personalSettings().tenant, "large");
  EXPECT_TRUE(store.takeProblems().empty());
}

TEST(Store, UndecodableHistoryIsMovedAside) {
  const char* cases[] = {
      "not json",
      R"({"threads": []})",
      R"([{"id": "t", "title": "T", "messages": [{"id": "m", "content": "no role"}],
          "updatedAt": 0}])",
      R"([{"id": "t", "title": "T", "messages": [], "updatedAt": "2024-05-01T12:00:00Z"}])",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    TempFolder tmp;
    Store store(tmp.path(), tmp / "managed.json");
    writeFile(tmp / "threads.json", text);
    EXPECT_TRUE(store.history().empty());
    EXPECT_EQ(readFile(tmp / "threads.json.bad"), text);
    EXPECT_FALSE(fs::exists(tmp / "threads.json"));
    store.saveHistory({thread(1)}, 50);
    EXPECT_EQ(readFile(tmp / "threads.json.bad"), text);
    EXPECT_EQ(store.history(), std::vector<LocalThread>{thread(1)});
  }
  // Saving without reading first still keeps the damaged file.
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  writeFile(tmp / "threads.json", "[1, 2, 3]");
  store.saveHistory({thread(2)}, 50);
  EXPECT_EQ(readFile(tmp / "threads.json.bad"), "[1, 2, 3]");
  EXPECT_EQ(store.history(), std::vector<LocalThread>{thread(2)});
}

// The damaged copies of the history kept in a folder.
std::vector<std::string> asideCopies(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("threads.json.bad")) names.push_back(name);
  }
  return names;
}

// Bytes this process has taken through read calls so far, as the kernel counts them.
std::uint64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no read count in /proc/self/io";
  return 0;
}

// Threads newest first, each a question and an answer of `answerBytes`.
std::vector<LocalThread> answered(int count, std::size_t answerBytes) {
  std::vector<LocalThread> threads;
  for (int n = count; n >= 1; --n) {
    LocalThread t = thread(n);
    t.messages.push_back(
        Message{"a", "assistant", std::string(answerBytes, static_cast<char>('a' + n % 26)), {}});
    threads.push_back(std::move(t));
  }
  return threads;
}

// Answers of up to 4 MiB each, fifty threads of them: what a save writes must stay within what a
// read takes, or every later save moved the whole history aside as one more copy until the disk
// was full, and the next start found it empty.
TEST(Store, AHistoryBeyondWhatAReadTakesIsSavedSoThatItReadsBack) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  const std::vector<LocalThread> threads = answered(20, std::size_t{4} << 20);
  for (int answer = 0; answer < 2; ++answer) store.saveHistory(threads, 50);
  EXPECT_LE(fs::file_size(tmp / "threads.json"), Store::historyLimit);
  EXPECT_EQ(asideCopies(tmp.path()), std::vector<std::string>{});
  EXPECT_EQ(store.takeProblems(), std::vector<std::string>{});

  Store restarted(tmp.path(), tmp / "managed.json");
  const auto kept = restarted.history();
  EXPECT_EQ(restarted.takeProblems(), std::vector<std::string>{});
  ASSERT_EQ(kept.size(), threads.size());
  const std::string mark = "\u2026";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept[i].id, threads[i].id);
    ASSERT_EQ(kept[i].messages.size(), 2u);
    EXPECT_EQ(kept[i].messages[0], threads[i].messages[0]);
    // Every answer shares the room alike: cut, not dropped, and marked as cut.
    const std::string& answer = kept[i].messages[1].content;
    EXPECT_GT(answer.size(), Store::historyLimit / threads.size() - 4096);
    EXPECT_TRUE(answer.ends_with(mark));
    EXPECT_TRUE(threads[i].messages[1].content.starts_with(
        std::string_view(answer).substr(0, answer.size() - mark.size())));
  }
}

// The history file is written after every answer: the file this store wrote or read is not read
// again for it, any other is, and kept aside when it does not decode.
TEST(Store, ASaveReadsTheHistoryOnlyWhenSomethingElseWroteIt) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  const std::vector<LocalThread> threads = answered(4, std::size_t{512} << 10);
  const fs::path file = tmp / "threads.json";
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    bool read;
    bool keptAside;
  } cases[] = {
      {"after its own save", [] {}, false, false},
      {"after reading it", [&] { EXPECT_EQ(store.history().size(), threads.size()); }, false,
       false},
      {"after another program wrote a history", [&] { writeFile(file, readFile(file) + " "); },
       true, false},
      {"after another program damaged it",
       [&] { writeFile(file, "[{" + std::string(std::size_t{2} << 20, ' ')); }, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.saveHistory(threads, 50);
    c.meanwhile();
    const std::uint64_t size = fs::file_size(file);
    const std::uint64_t before = bytesRead();
    store.saveHistory(threads, 50);
    const std::uint64_t read = bytesRead() - before;
    if (c.read) {
      EXPECT_GE(read, size);
    } else {
      EXPECT_LT(read, size / 16);
    }
    EXPECT_EQ(asideCopies(tmp.path()),
              c.keptAside ? std::vector<std::string>{"threads.json.bad"} : std::vector<std::string>{});
    EXPECT_EQ(store.takeProblems().size(), c.keptAside ? 1u : 0u);
    EXPECT_EQ(store.history(), std::vector<LocalThread>(threads));
  }
}

// A read costs around a hundred bytes a value: a file of the largest size made of the smallest
// threads cost 1.7 GB at start. The values read are bounded by what the bytes of a real history
// carry; a save never writes more of them.
TEST(Store, TheHistoryHoldsNoMoreValuesThanItsBytesCarry) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  const std::string tiny = R"({"id":"","title":"","messages":[],"updatedAt":0})";  // 9 values
  std::string crafted = "[" + tiny;
  for (std::size_t n = 1; n < Store::historyValueLimit / 9 + 1; ++n) crafted += "," + tiny;
  crafted += "]";
  ASSERT_LT(crafted.size(), Store::historyLimit / 16);
  writeFile(tmp / "threads.json", crafted);
  EXPECT_TRUE(store.history().empty());
  EXPECT_EQ(readFile(tmp / "threads.json.bad"), crafted);
  EXPECT_EQ(store.takeProblems().size(), 1u);

  // One conversation longer than that keeps its latest messages.
  LocalThread longest = thread(2);
  longest.messages.clear();
  for (std::size_t n = 0; n < Store::historyValueLimit / 7 + 10; ++n) {
    longest.messages.push_back(Message{"m", n % 2 ? "assistant" : "user", std::to_string(n), {}});
  }
  store.saveHistory({longest, thread(1)}, 50);
  const auto kept = store.history();
  EXPECT_EQ(store.takeProblems(), std::vector<std::string>{});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_GT(kept[0].messages.size(), longest.messages.size() * 9 / 10);
  EXPECT_LT(kept[0].messages.size(), longest.messages.size());
  EXPECT_TRUE(std::equal(kept[0].messages.rbegin(), kept[0].messages.rend(),
                         longest.messages.rbegin()));
}

TEST(Store, ASecondDamagedHistoryDoesNotReplaceTheFirst) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  writeFile(tmp / "threads.json", "first damage");
  EXPECT_TRUE(store.history().empty());
  writeFile(tmp / "threads.json", "second damage");
  EXPECT_TRUE(store.history().empty());
  EXPECT_EQ(readFile(tmp / "threads.json.bad"), "first damage");
  EXPECT_EQ(readFile(tmp / "threads.json.bad.1"), "second damage");
}

// However many damaged copies the folder already holds, and whatever stands at a name (a link to
// nothing included), the next one takes a name of its own.
TEST(Store, ADamagedFileNeverReplacesAnEarlierCopy) {
  struct Case {
    const char* name;
    std::string file;
    int earlierCopies;  // ".bad", then ".bad.1" up to ".bad.<n - 1>"
    bool danglingLinkFirst;
    std::string expectedAside;
  } cases[] = {
      {"settings, a hundred copies", "settings.json", 100, false, "settings.json.bad.100"},
      {"history, a hundred copies", "threads.json", 100, false, "threads.json.bad.100"},
      {"settings, a link to nothing", "settings.json", 0, true, "settings.json.bad.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    Store store(tmp.path(), tmp / "managed.json");
    std::vector<fs::path> earlier;
    for (int n = 0; n < c.earlierCopies; ++n) {
      earlier.push_back(tmp / (c.file + (n == 0 ? ".bad" : ".bad." + std::to_string(n))));
      writeFile(earlier.back(), "copy " + std::to_string(n));
    }
    if (c.danglingLinkFirst) fs::create_symlink(tmp / "nowhere", tmp / (c.file + ".bad"));
    writeFile(tmp / c.file, "{,");

    if (c.file == "settings.json") {
      EXPECT_EQ(store.personalSettings(), Settings::defaults());
    } else {
      EXPECT_TRUE(store.history().empty());
    }

    EXPECT_EQ(readFile(tmp / c.expectedAside), "{,");
    for (std::size_t n = 0; n < earlier.size(); ++n) {
      EXPECT_EQ(readFile(earlier[n]), "copy " + std::to_string(n)) << earlier[n];
    }
    if (c.danglingLinkFirst) {
      EXPECT_TRUE(fs::is_symlink(tmp / (c.file + ".bad")));
      EXPECT_EQ(fs::read_symlink(tmp / (c.file + ".bad")), tmp / "nowhere");
    }
  }
}

TEST(Store, FailedWritesLeaveTheOldFile) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  store.save(Settings::defaults());
  const std::string before = readFile(tmp / "settings.json");
  // A folder standing where the file must go makes the final move fail.
  fs::create_directories(tmp / "threads.json" / "occupied");
  EXPECT_THROW(store.saveHistory({thread(1)}, 50), std::system_error);
  // A value JSON cannot hold is refused before anything is written.
  Settings bad;
  bad.objective.quality = std::numeric_limits<double>::infinity();
  EXPECT_ANY_THROW(store.save(bad));
  EXPECT_EQ(readFile(tmp / "settings.json"), before);
  // A support folder that cannot exist makes saving fail loudly.
  writeFile(tmp / "plain-file", "x");
  Store broken(tmp / "plain-file" / "support", tmp / "managed.json");
  EXPECT_THROW(broken.save(Settings::defaults()), std::system_error);
}

TEST(Store, ConcurrentReaderNeverSeesAMissingOrPartialFile) {
  TempFolder tmp;
  Store store(tmp.path(), tmp / "managed.json");
  store.save(Settings::defaults());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    // Reads the file directly, as another process would, bypassing the store's lock.
    while (!done.load() || reads.load() == 0) {
      const auto text = privatefile::read(tmp / "settings.json", Store::settingsLimit).bytes;
      const json doc = text ? json::parse(*text, nullptr, false) : json();
      if (!Settings::fromJson(doc)) ++bad;
      ++reads;
    }
  });
  Settings s;
  for (int i = 0; i < 100; ++i) {
    s.tenant = std::string(static_cast<std::size_t>(i % 7) * 500, 'x');
    store.save(s);
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace qvn
