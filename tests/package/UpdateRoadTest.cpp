// The whole update road on the real archive of this build: unpacked as a person would install
// it, offered by a release feed on loopback, downloaded by the installed program itself,
// verified, swapped in place and started again.

#include "PackageFixture.h"
#include "app/update/BundleArchive.h"
#include "app/update/UpdateFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace qvn::app::test {
namespace {

using qvn::test::makePackage;
using qvn::test::runProgram;

// The archive is made once for the whole run: packaging takes seconds.
const std::string& archiveBytes() {
  // The lambda runs on the first call only. A failed packaging leaves an empty string that is kept
  // as well, so later tests stop at SetUp's first assertion instead of packaging again.
  static const std::string bytes = [] {
    static QTemporaryDir dir;
    const auto archive = makePackage("TGZ", dir.path().toStdString(), QVN_ARCHIVE_FILE);
    return archive ? readFile(*archive) : std::string();
  }();
  return bytes;
}

// Puts a real unpacked copy of the program under the fixture's folder. The update centre runs
// inside the test process and acts on that copy, while the copies it launches are real processes,
// tracked by pid.
class UpdateRoadTest : public UpdateFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(archiveBytes().empty()) << "the build's archive could not be made";
    installed_ = folder_ / "installed";
    fs::create_directories(installed_);
    std::ofstream(folder_ / "archive.tar.gz", std::ios::binary) << archiveBytes();
    ASSERT_TRUE(runProgram(
        QStringLiteral("tar"),
        {QStringLiteral("-xzf"), QString::fromStdString((folder_ / "archive.tar.gz").string()),
         QStringLiteral("-C"), QString::fromStdString(installed_.string())}));
    // The bundle folder lies one level below installed_, so a copy the swap moves beside it is
    // still inside installed_, where oldCopyBesideInstall looks.
    install_ = installed_ / QVN_BUNDLE_FOLDER;
    ASSERT_TRUE(fs::is_regular_file(install_ / "quorvane"));
    // Left only in the copy that runs now, so the swap shows.
    writeFile(install_ / "old-copy", "the copy that ran before the update");
    for (const char* name : {"home", "config", "data", "run"})
      fs::create_directories(folder_ / name);
    // The XDG rules want the runtime folder open to its owner alone.
    fs::permissions(folder_ / "run", fs::perms::owner_all);
    environment_["QVN_MAC_UPDATE_AUTO"] = "download";
  }

  // Runs after a failed assertion too. Detached copies outlive the QProcess that started them, so
  // they have to be ended by pid.
  void TearDown() override {
    for (qint64 pid : started_) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  // What every copy of the program started by the test sees: its own folders, no key store, no
  // display, no second update check.
  QProcessEnvironment programEnvironment() const {
    // Begins with the system's environment, so PATH and library paths stay as they are, and then
    // replaces what would reach the person's own files or session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto path = [this](const char* name) {
      return QString::fromStdString((folder_ / name).string());
    };
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), path("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
    environment.insert(QStringLiteral("QVN_MAC_NO_KEYCHAIN"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QVN_MAC_QUIET_START"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QVN_MAC_DIAG_FILE"), path("diag.log"));
    // The default for copies that must not look for updates; the download test replaces it with
    // the address of its own feed.
    environment.insert(QStringLiteral("QVN_MAC_UPDATE_URL"), QStringLiteral("off"));
    environment.remove(QStringLiteral("DISPLAY"));
    // With the runtime folder moved as well, the usual fallback socket under XDG_RUNTIME_DIR does
    // not lead to the person's session bus either.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
  }

  // An update centre for the unpacked copy whose relaunch really starts the new program.
  std::unique_ptr<UpdateCenter> roadCenter() {
    UpdateCenter::Services road = services();
    road.executable = install_ / "quorvane";
    // Lower than the 9.9.x versions the tests offer, so each offer counts as newer whatever
    // version this build has.
    road.version = "0.0.1";
    road.downloadTimeout = std::chrono::milliseconds(10000);
    road.launch = [this](const std::string& program, const std::vector<std::string>& arguments) {
      launched_.push_back({program, arguments});
      // Looked up before the new program starts, because the old copy is expected to be gone once
      // it runs; a later look could not show that it was kept until then.
      oldCopyAtLaunch_ = oldCopyBesideInstall();
      QStringList list;
      for (const auto& argument : arguments) list << QString::fromStdString(argument);
      QProcess process;
      process.setProgram(QString::fromStdString(program));
      process.setArguments(list);
      process.setProcessEnvironment(programEnvironment());
      qint64 pid = 0;
      // Detached, so the program lives on when this local QProcess is destroyed. A false return
      // reports the failed start to the update centre, and no pid is recorded.
      if (!process.startDetached(&pid)) return false;
      started_.push_back(pid);
      return true;
    };
    return std::make_unique<UpdateCenter>(*model_, platform_.baseUrl(), road);
  }

  // Whether the copy that ran before still lies somewhere beside the install.
  bool oldCopyBesideInstall() const {
    // The marker file directly in install_ does not count, as that is the copy in place; under
    // another parent inside installed_ it means the old tree was set aside.
    for (const auto& entry : fs::recursive_directory_iterator(installed_)) {
      if (entry.path().filename() == "old-copy" && entry.path().parent_path() != install_)
        return true;
    }
    return false;
  }

  // Call it only in the ready phase, as both callers check first. The wait ends when the phase
  // leaves installing or a quit was asked for, whichever comes first. A timeout ends only this
  // helper, and the calling test goes on to its own checks.
  void installAndWait(UpdateCenter& center) {
    center.act();
    ASSERT_TRUE(waitUntil([&] { return center.phase() != UpdatePhase::installing || quits_ > 0; }));
  }

  // Signal 0 delivers nothing; kill only reports whether the process can be signalled.
  static bool running(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

  // The kernel separates the arguments with NUL bytes. Turned into spaces, "quorvane\0--updated\0"
  // reads "quorvane --updated ", which can be searched as one string.
  static std::string commandLine(qint64 pid) {
    std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : text) {
      if (c == '\0') c = ' ';
    }
    return text;
  }

  fs::path installed_;
  // Pids in order of starting, killed in TearDown. In the download test the first is the copy that
  // fetched the update and the second is the relaunched one.
  std::vector<qint64> started_;
  // Set by the launch callback in roadCenter, at the moment of the relaunch.
  bool oldCopyAtLaunch_ = false;
};

TEST_F(UpdateRoadTest, TheArchiveHoldsOneFolderLaidOutAsTheUpdaterSwapsIt) {
  const auto listing = runProgram(
      QStringLiteral("tar"),
      {QStringLiteral("-tzf"), QString::fromStdString((folder_ / "archive.tar.gz").string())});
  ASSERT_TRUE(listing);
  QStringList entries = QString::fromUtf8(*listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Sorted because tar lists entries in archive order; comparing the whole list then also fails on
  // an extra file.
  entries.sort();
  const QString top = QStringLiteral(QVN_BUNDLE_FOLDER);
  EXPECT_EQ(entries,
            (QStringList{top + "/", top + "/bundle-id", top + "/local.quorvane.mac.desktop",
                         top + "/local.quorvane.mac.png", top + "/quorvane"}));
  EXPECT_TRUE(hasBundleMarker(install_));
  // Given the parent folder, the lookup has to arrive at the bundle folder inside it.
  EXPECT_EQ(bundleIn(installed_, "quorvane"), install_);
}

TEST_F(UpdateRoadTest, TheInstalledCopyDownloadsVerifiesSwapsAndStartsTheNewOne) {
  const std::string name = QVN_ARCHIVE_FILE;
  serveManifest("9.9.9", json::array({fileEntry(name, archiveBytes(), "tar.gz")}));
  serveFile(name, archiveBytes());

  // The unpacked program itself checks the feed at launch and downloads the offer.
  QProcess program;
  QProcessEnvironment environment = programEnvironment();
  environment.insert(QStringLiteral("QVN_MAC_UPDATE_URL"),
                     QString::fromStdString(platform_.baseUrl()));
  environment.insert(QStringLiteral("QVN_MAC_UPDATE_DELAY_MS"), QStringLiteral("0"));
  environment.insert(QStringLiteral("QVN_MAC_UPDATE_AUTO"), QStringLiteral("download"));
  program.setProcessEnvironment(environment);
  program.start(QString::fromStdString((install_ / "quorvane").string()), {});
  ASSERT_TRUE(program.waitForStarted());
  started_.push_back(program.processId());
  const bool downloaded = waitUntil([&] { return fs::exists(cacheFile(name)); }, 60000);
  // Killed as soon as the file's name exists and before the assertion, so no copy keeps running.
  // The byte comparison below therefore also requires the file to appear under that name already
  // complete.
  program.kill();
  program.waitForFinished();
  ASSERT_TRUE(downloaded) << program.readAllStandardError().toStdString();
  EXPECT_EQ(readFile(cacheFile(name)), archiveBytes()) << "only a verified file is kept";
  EXPECT_EQ(downloadsOf(name), 1u);

  // Installing it: the verified file is reused, the folders swap, the new copy starts.
  auto center = roadCenter();
  // A fresh centre in the test process checks the same feed and finds the file the killed program
  // left in the cache; the download count staying at 1 shows the reuse.
  checkNow(*center);
  ASSERT_EQ(center->phase(), UpdatePhase::ready) << center->line();
  EXPECT_EQ(downloadsOf(name), 1u) << "a file that still verifies is not fetched again";
  installAndWait(*center);
  ASSERT_EQ(launched_.size(), 1u) << center->line();
  EXPECT_EQ(launched_[0].program, (install_ / "quorvane").string());
  EXPECT_EQ(launched_[0].arguments, std::vector<std::string>{"--updated"});
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(oldCopyAtLaunch_) << "the old copy is kept until the new one runs";
  EXPECT_FALSE(oldCopyBesideInstall()) << "and removed once it runs";
  EXPECT_FALSE(fs::exists(install_ / "old-copy")) << "the install holds the new tree";
  EXPECT_EQ(readFile(install_ / "bundle-id"), "local.quorvane.mac\n");

  // One pid from the direct start above and one from the launch callback, so index 1 is the
  // relaunched copy.
  ASSERT_EQ(started_.size(), 2u);
  const qint64 relaunched = started_[1];
  ASSERT_TRUE(waitUntil([&] { return !commandLine(relaunched).empty(); }, 5000));
  EXPECT_NE(commandLine(relaunched).find((install_ / "quorvane").string() + " --updated"),
            std::string::npos)
      << commandLine(relaunched);
  // Still running a moment later: the new copy started and did not fall over.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(running(relaunched));
}

// Offers three bad updates in turn and expects each to end in the failed phase, with no launch, no
// quit and an unchanged install folder.
TEST_F(UpdateRoadTest, ABadOfferLeavesTheInstalledCopyAsItWas) {
  const std::string good = archiveBytes();
  const std::string top = QVN_BUNDLE_FOLDER;
  const std::string program = readFile(install_ / "quorvane");
  struct Case {
    const char* name;
    std::string served;
    std::string announced;  // the bytes whose size and checksum the feed announces
  };
  // In the first and third cases the announced checksum fits the served bytes, so only the content
  // can give them away: half an archive, and a symlink climbing out of the bundle. In the second,
  // the checksum is taken over one extra byte.
  const Case cases[] = {
      {"corrupted archive", good.substr(0, good.size() / 2), good.substr(0, good.size() / 2)},
      {"wrong checksum", good, good + "x"},
      {"link out of the folder",
       tarGz({ArchiveItem::folder(top + "/"),
              ArchiveItem::file(top + "/bundle-id", "local.quorvane.mac\n"),
              ArchiveItem::file(top + "/quorvane", program, 0755),
              ArchiveItem::symlink(top + "/escape", "../../../../etc")}),
       ""},
  };
  // Taken once before the rounds, so a change left by an earlier round would show in the later
  // ones too.
  const auto before = installTree();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round has its own name and version, 9.9.1 and then 9.9.2, so a file cached in one round
    // cannot stand in for the next.
    const std::string name = "quorvane-9.9." + std::to_string(++round) + "-linux-x64.tar.gz";
    const std::string& announced = c.announced.empty() ? c.served : c.announced;
    json entry = fileEntry(name, announced, "tar.gz");
    // The size always fits the served bytes. For the wrong checksum case fileEntry saw one byte
    // more, and without this line the size would differ as well.
    entry["size"] = static_cast<std::int64_t>(c.served.size());
    serveManifest("9.9." + std::to_string(round), json::array({entry}));
    serveFile(name, c.served);

    auto center = roadCenter();
    checkNow(*center);
    // An offer turned down before it is ready has nothing to install; one that gets this far must
    // fail during the install instead.
    if (center->phase() == UpdatePhase::ready) installAndWait(*center);
    EXPECT_EQ(center->phase(), UpdatePhase::failed) << center->line();
    EXPECT_TRUE(launched_.empty());
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(installTree(), before) << "the install folder still holds the copy that runs";
  }
  // And that copy still runs.
  QProcess copy;
  copy.setProcessEnvironment(programEnvironment());
  copy.start(QString::fromStdString((install_ / "quorvane").string()), {});
  ASSERT_TRUE(copy.waitForStarted());
  started_.push_back(copy.processId());
  // False means the time ran out with the program still running, which is the good result here; a
  // copy that exits within 1.5 seconds fails the check and its error output is shown.
  EXPECT_FALSE(copy.waitForFinished(1500)) << copy.readAllStandardError().toStdString();
  copy.kill();
  copy.waitForFinished();
}

}  // namespace
}  // namespace qvn::app::test
