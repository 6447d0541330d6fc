/*
 * Exercises the install step, from a verified archive in the cache to a relaunched new copy, or
 * back to the old one after a failure. The tests bring a centre to `ready`, press its button, and
 * compare the install tree, the recorded launches and quits, and the status line. Folder moves can
 * be scripted to fail at a chosen call, which reaches rollback paths that a healthy disk would not
 * show. Other tests use real limits: a small mounted file system, a file size limit, and folders
 * closed to their owner. The last ones cover packages that are opened instead of installed, and
 * which folders count as in place.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include "UpdateFixture.h"
#include "app/update/BundleArchive.h"

namespace qvn::app::test {
namespace {

class UpdateInstallTest : public UpdateFixture {
 protected:
  // Presses the button in `ready` and waits for the swap to end one way or the other.
  void installAndWait(UpdateCenter& center) {
    center.act();
    // A successful install stays in `installing` and asks to quit, so the phase alone would never
    // end the wait; the quit count does. A failure ends it by leaving the phase.
    ASSERT_TRUE(waitUntil([&] { return center.phase() != UpdatePhase::installing || quits_ > 0; }));
  }

  // Folder moves that count their calls and fail where the test says.
  struct ScriptedMoves {
    int exchangeError = 0;
    std::vector<int> renameErrors;  // by call, 0 where the real rename runs
    // Counts attempts, including those that are made to fail.
    int renames = 0;
    int exchanged = 0;  // real exchanges that went through
  };
  // The two callbacks share ownership of the script, so it lives as long as a copy of the moves
  // does, and the test can read the counts afterwards.
  FolderMoves scripted(std::shared_ptr<ScriptedMoves> script) {
    const FolderMoves real = FolderMoves::system();
    FolderMoves moves;
    moves.exchange = [script, real](const fs::path& a, const fs::path& b) {
      // A scripted error returns before the real call, so nothing on disk has moved. It applies to
      // every exchange, unlike the rename errors.
      if (script->exchangeError) return script->exchangeError;
      const int error = real.exchange(a, b);
      if (error == 0) ++script->exchanged;
      return error;
    };
    moves.rename = [script, real](const fs::path& from, const fs::path& to) {
      // The number of the call picks the error, and calls beyond the list are real. With {0,
      // EACCES} the first rename runs, the second fails and the third runs again, which leaves a
      // rollback free to work.
      const size_t call = static_cast<size_t>(script->renames++);
      if (call < script->renameErrors.size() && script->renameErrors[call] != 0) {
        return script->renameErrors[call];
      }
      return real.rename(from, to);
    };
    return moves;
  }

  // What the install folder holds after `goodBundle()` went in. The old lib/libqvn.so.1 is absent,
  // so copying the new files over the old ones would not match.
  std::map<std::string, std::string> newTree() const {
    return {{"Quorvane", "/"},
            {"Quorvane/bundle-id", "local.quorvane.mac\n"},
            {"Quorvane/quorvane", "new program"},
            {"Quorvane/lib", "/"},
            {"Quorvane/lib/libqvn.so.2", "library"},
            {"Quorvane/lib/libqvn.so", "-> libqvn.so.2"}};
  }
};

TEST_F(UpdateInstallTest, GoodArchiveIsSwappedInAndRelaunchedWithUpdated) {
  struct Case {
    std::string name;
    int exchangeError;  // the exchange is missing where the kernel or file system lacks it
  };
  for (const Case& c : {Case{"exchange in one step", 0}, Case{"two renames", EINVAL}}) {
    SCOPED_TRACE(c.name);
    // The previous round left the new version here and its archive in the cache. Both are reset,
    // so each round starts from an old copy and a real download.
    fs::remove_all(install_);
    writeFile(install_ / "bundle-id", "local.quorvane.mac\n");
    writeFile(install_ / "quorvane", "old program", fs::perms(0755));
    fs::remove_all(folder_ / "cache");
    launched_.clear();
    quits_ = 0;
    auto script = std::make_shared<ScriptedMoves>();
    script->exchangeError = c.exchangeError;
    moves_ = scripted(script);
    auto center = makeCenter();
    ASSERT_TRUE(center->inPlace());
    auto items = goodBundle();
    // Set-user-id and sticky bits never reach the disk.
    items.push_back(ArchiveItem::file("Quorvane 2.0.0/helper", "helper", 06755));
    readyWith(*center, tarGz(items));
    EXPECT_EQ(center->action(), "Install and relaunch");

    installAndWait(*center);
    // Success has no phase of its own: the centre stays in `installing` with no button until the
    // app closes.
    EXPECT_EQ(center->phase(), UpdatePhase::installing);
    EXPECT_EQ(center->line(), "Installing… the app will close and come back.");
    EXPECT_EQ(center->action(), "");
    ASSERT_EQ(launched_.size(), 1u);
    // The relaunch uses the path of the old program, where the new one now lies.
    EXPECT_EQ(launched_[0].program, (install_ / "quorvane").string());
    EXPECT_EQ(launched_[0].arguments, (std::vector<std::string>{"--updated"}));
    EXPECT_EQ(quits_, 1);
    EXPECT_EQ(script->exchanged, c.exchangeError ? 0 : 1);
    // After an exchange one rename is left, which sets the old copy aside. Without it there are
    // two: the old copy moves aside, then the new one takes its place.
    EXPECT_EQ(script->renames, c.exchangeError ? 2 : 1);
    auto expected = newTree();
    expected["Quorvane/helper"] = "helper";
    EXPECT_EQ(installTree(), expected);  // nothing left beside it
    // The archive asks for 06755, which is set-user-id 04000 and set-group-id 02000 on top of
    // 0755. `modeOf` would show either bit.
    EXPECT_EQ(modeOf(install_ / "helper"), 0755u);
    EXPECT_EQ(modeOf(install_ / "quorvane"), 0755u);
    EXPECT_EQ(diagnosticLines().back().substr(21), "update: installed " + install_.string());
  }
}

TEST_F(UpdateInstallTest, UnsafeOrMisshapenArchivesAreRefusedWithTheInstallUntouched) {
  using Item = ArchiveItem;
  const std::string top = "Quorvane 2.0.0/";
  const std::string unpack = "Could not unpack the update: ";
  const std::string noApp = "The update did not contain an app.";
  // Adds the bad entries to an otherwise good bundle, so they are the only reason for a refusal.
  auto with = [&](std::vector<Item> extra) {
    auto items = goodBundle();
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
  };
  struct Case {
    std::string name;
    std::vector<Item> items;
    std::string textStart;
  };
  // The expected text tells the two stages apart. `unpack` means that an entry was refused while
  // unpacking. `noApp` means that the entries were acceptable but did not form exactly one root
  // folder with our marker and an executable program that is a real file. Only the start is
  // compared, because the unpacking text goes on with a detail. The link to "../Other" stays
  // beside the root folder while unpacking, but after the swap it would point next to the install.
  const std::vector<Case> cases{
      {"traversal", with({Item::file(top + "../../escaped", "x")}), unpack},
      {"traversal at the top", with({Item::file("../escaped", "x")}), unpack},
      {"absolute path", with({Item::file((folder_ / "escaped").string(), "x")}), unpack},
      {"link leading out", with({Item::symlink(top + "lib/out", "../../escaped")}), unpack},
      {"absolute link", with({Item::symlink(top + "etc", "/etc")}), unpack},
      {"link to a sibling folder", with({Item::symlink(top + "side", "../Other")}), unpack},
      {"write through a link",
       with({Item::symlink(top + "via", "lib"), Item::file(top + "via/x", "x")}), unpack},
      {"hard link leading out", with({Item::hardlink(top + "hard", "../escaped")}), unpack},
      // Each link alone looks inside, but "d" is the folder itself, so "d/d/.." is its parent.
      {"chain of links leading out",
       with({Item::symlink(top + "d", "."), Item::symlink(top + "up", "d/d/..")}), unpack},
      // A hard link to a link keeps its text, which means another place from another folder.
      {"hard link to a link",
       with({Item::symlink(top + "lib/up", "../lib"), Item::hardlink(top + "up", top + "lib/up")}),
       unpack},
      {"named pipe", with({Item::fifo(top + "pipe")}), unpack},
      {"no root folder",
       {Item::file("bundle-id", "local.quorvane.mac\n"), Item::file("quorvane", "new", 0755)},
       noApp},
      {"two root folders", with({Item::folder("Other/"), Item::file("Other/x", "x")}), noApp},
      {"a file beside the root folder", with({Item::file("README", "x")}), noApp},
      {"no marker", {Item::folder(top), Item::file(top + "quorvane", "new", 0755)}, noApp},
      {"marker of another product",
       {Item::file(top + "bundle-id", "org.other.app\n"), Item::file(top + "quorvane", "n", 0755)},
       noApp},
      {"program not executable",
       {Item::file(top + "bundle-id", "local.quorvane.mac"), Item::file(top + "quorvane", "n")},
       noApp},
      {"program is a link",
       {Item::file(top + "bundle-id", "local.quorvane.mac"), Item::file(top + "real", "n", 0755),
        Item::symlink(top + "quorvane", "real")},
       noApp},
      {"root is a link", {Item::symlink("Quorvane 2.0.0", "/opt")}, unpack},
      {"empty archive", {}, noApp},
  };
  // Taken once for all cases: since none may change the install, it needs no reset between them.
  const auto before = installTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_ / "cache");
    launched_.clear();
    auto center = makeCenter();
    // Each archive matches its manifest, so the refusal comes from the content and not from the
    // checksum.
    readyWith(*center, tarGz(c.items));
    installAndWait(*center);
    EXPECT_EQ(center->phase(), UpdatePhase::failed);
    EXPECT_EQ(center->line().substr(0, c.textStart.size()), c.textStart) << center->line();
    EXPECT_EQ(installTree(), before);
    // The absolute path names this file directly. A path that climbs out of a folder beside the
    // install would end in "opt", which the next line covers.
    EXPECT_FALSE(fs::exists(folder_ / "escaped"));
    EXPECT_FALSE(fs::exists(folder_ / "opt" / "escaped"));
    EXPECT_TRUE(launched_.empty());
    EXPECT_EQ(quits_, 0);
    // The verified archive stays for a later attempt.
    EXPECT_TRUE(center->file().has_value());
  }
}

TEST_F(UpdateInstallTest, HardLinksInsideAreLinksAndNoModeIsOpenToEveryone) {
  const std::string top = "Quorvane 2.0.0/";
  auto items = goodBundle();
  items.push_back(ArchiveItem::file(top + "data", "shared bytes", 0666));
  items.push_back(ArchiveItem::hardlink(top + "lib/same", top + "data"));
  items.push_back(ArchiveItem::folder(top + "open/"));
  // The factory gives folders 0755, so the mode is changed on the item just added.
  items.back().mode = 0777;
  items.push_back(ArchiveItem::folder(top + "closed/"));
  // A folder without permissions comes before a file inside it, so unpacking must be able to enter
  // it whatever the archive says.
  items.back().mode = 0;
  items.push_back(ArchiveItem::file(top + "closed/inside", "x", 0600));
  auto center = makeCenter();
  readyWith(*center, tarGz(items));
  installAndWait(*center);
  ASSERT_EQ(quits_, 1) << center->line();

  struct stat data {};
  struct stat same {};
  ASSERT_EQ(::lstat((install_ / "data").c_str(), &data), 0);
  ASSERT_EQ(::lstat((install_ / "lib" / "same").c_str(), &same), 0);
  // One inode with a link count of 2 shows a real hard link; two copies with equal bytes would
  // have different inodes.
  EXPECT_EQ(data.st_ino, same.st_ino);
  EXPECT_EQ(data.st_nlink, 2u);
  // Write permission for everyone is dropped and the rest stays: 0666 becomes 0664, and 0777 below
  // becomes 0775.
  EXPECT_EQ(modeOf(install_ / "data"), 0664u);
  EXPECT_EQ(modeOf(install_ / "open"), 0775u);
  // The owner is given full access even where the archive gives none: 0 becomes 0700.
  EXPECT_EQ(modeOf(install_ / "closed"), 0700u);
}

// The old copy may hold folders its owner cannot write or enter (from an archive, or made by
// hand); they are opened before its removal, as the staging folder's are. Root passes closed
// folders all the same, so there a file system mounted deep inside stops the removal and the
// closed folder above it shows whether it was opened.
TEST_F(UpdateInstallTest, TheOldCopyGoesEvenWithFoldersClosedToItsOwner) {
  const fs::path closed = install_ / "closed";
  writeFile(install_ / "share" / "notes", "old notes");
  writeFile(closed / "inside", "old");
  fs::create_directories(closed / "busy");
  // Without root the mount below is not tried, and the closed permissions themselves are the
  // obstacle.
  const bool passesClosedFolders = ::geteuid() == 0;
  if (passesClosedFolders &&
      ::mount("tmpfs", (closed / "busy").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "root removes closed folders anyway, and nothing could be mounted to stop it";
  }
  const fs::path parent = install_.parent_path();
  // Searches by prefix, because the end of the name is not known to the test.
  const auto setAside = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(parent)) {
      if (entry.path().filename().string().starts_with(".local.quorvane.mac.previous-")) {
        found.push_back(entry.path());
      }
    }
    return found;
  };
  // Runs on every way out of the test, including a failed assertion, so the mount is gone before
  // the temporary folder is cleared. The places are looked up only then, because the swap carries
  // the mount along with the old copy. Unmounting a place without a mount just fails, and the
  // result is not used.
  struct Unmount {
    std::function<std::vector<fs::path>()> places;
    ~Unmount() {
      for (const auto& place : places()) ::umount2((place / "closed" / "busy").c_str(), MNT_DETACH);
    }
  } unmount{[&] {
    auto places = setAside();
    places.push_back(install_);
    return places;
  }};
  // These modes come last, since an ordinary user could no longer create files or mount points in
  // the folders after this. 0500 forbids removing what is inside, and 0 forbids even entering.
  fs::permissions(install_ / "share", fs::perms(0500));
  fs::permissions(closed, fs::perms(0));

  auto center = makeCenter();
  readyWith(*center, tarGz(goodBundle()));
  installAndWait(*center);
  ASSERT_EQ(quits_, 1) << center->line();

  const std::string leftAt = "update: the previous version was left at ";
  const auto left = setAside();
  // For an ordinary user the removal must succeed completely. For root the mount keeps the old
  // copy in place, so the test looks at what the attempt left: the folder opened to 0700 and a
  // line that names the place.
  if (!passesClosedFolders) {
    EXPECT_EQ(installTree(), newTree());
    for (const auto& line : diagnosticLines()) EXPECT_EQ(line.find(leftAt), std::string::npos);
  } else {
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(modeOf(left[0] / "closed"), 0700u);
    EXPECT_EQ(diagnosticLines().back().substr(21), leftAt + left[0].string());
  }
}

// A full disk: the unpacking fails instead of leaving a file with a hole where its data should be.
TEST(BundleArchive, AFullDiskFailsTheUnpacking) {
  QTemporaryDir work;
  const fs::path root(work.path().toStdString());
  const fs::path small = root / "small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "a small file system needs root to mount";
  }
  // Declared after `work`, so it is destroyed first; the file system is unmounted before the
  // temporary folder is removed.
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  auto items = goodBundle();
  // 3 MiB of data cannot fit on the 1 MiB file system. The archive itself lies outside it, so only
  // the unpacking runs out of room.
  items.push_back(ArchiveItem::file("Quorvane 2.0.0/lib/big.so", patternBytes(3 << 20)));
  const fs::path archive = root / "update.tar.gz";
  writeFile(archive, tarGz(items));
  // An empty result means success, and otherwise it holds the error text, which must name the file
  // that could not be written.
  const auto failed = unpackArchive(archive, small);
  ASSERT_TRUE(failed.has_value());
  EXPECT_NE(failed->find("big.so"), std::string::npos) << *failed;
}

TEST_F(UpdateInstallTest, AWriteThatFailsHalfWayFailsTheInstall) {
  // A file size limit makes writes fail part-way.
  auto items = goodBundle();
  items.push_back(ArchiveItem::file("Quorvane 2.0.0/lib/big.so", patternBytes(4 << 20)));
  auto center = makeCenter();
  // The download finishes before the limit is set, so the limit can only strike while the archive
  // is unpacked.
  readyWith(*center, tarGz(items));
  const auto before = installTree();

  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // fails with an error that the install can report.
  const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // The 4 MiB library passes this 1 MiB limit part-way. Only the soft limit is lowered, because an
  // ordinary user may raise it again up to the hard one.
  limited.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // A failed wait returns only from the helper, so the limit and the signal are restored in any
  // case, before the expectations run.
  installAndWait(*center);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previousSignal);

  EXPECT_EQ(center->phase(), UpdatePhase::failed);
  EXPECT_TRUE(center->line().starts_with("Could not unpack the update: ")) << center->line();
  EXPECT_EQ(installTree(), before);
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(launched_.empty());
  // Nothing of the attempt stays beside the running copy.
  for (const auto& entry : fs::directory_iterator(install_.parent_path())) {
    EXPECT_EQ(entry.path(), install_);
  }
}

TEST_F(UpdateInstallTest, FailedSwapIsRolledBack) {
  struct Case {
    std::string name;
    int exchangeError;
    std::vector<int> renameErrors;
    std::string text;
  };
  // EXDEV makes the centre fall back to two renames. In the first case the first of them fails and
  // nothing has moved. In the second the old copy is already aside and has to come back, by a
  // third rename that is real again. In the third both copies have changed places before the
  // rename fails, so the exchange itself must be undone.
  const std::vector<Case> cases{
      {"the running copy cannot move aside",
       EXDEV,
       {EACCES},
       "Could not move the current app aside: Permission denied"},
      {"the new copy cannot take its place",
       EXDEV,
       {0, EACCES},
       "Could not put the new app in place: Permission denied"},
      {"exchanged, but the old copy cannot be named",
       0,
       {EACCES},
       "Could not move the current app aside: Permission denied"},
  };
  const auto before = installTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_ / "cache");
    auto script = std::make_shared<ScriptedMoves>();
    script->exchangeError = c.exchangeError;
    script->renameErrors = c.renameErrors;
    moves_ = scripted(script);
    auto center = makeCenter();
    readyWith(*center, tarGz(goodBundle()));
    installAndWait(*center);
    EXPECT_EQ(center->phase(), UpdatePhase::failed);
    EXPECT_EQ(center->line(), c.text);
    // Equal trees also rule out a leftover staging or set-aside folder, since the map covers the
    // whole parent folder.
    EXPECT_EQ(installTree(), before);
    EXPECT_TRUE(launched_.empty());
    EXPECT_EQ(quits_, 0);
  }
}

TEST_F(UpdateInstallTest, RelaunchThatDoesNotStartKeepsTheRunningApplication) {
  struct Case {
    std::string name;
    bool restoreWorks;
  };
  const auto before = installTree();
  // The case that cannot restore comes last, because it leaves the new version installed and
  // `before` no longer holds after it.
  for (const Case& c : {Case{"old copy put back", true}, Case{"old copy cannot move", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_ / "cache");
    launchWorks_ = false;
    auto script = std::make_shared<ScriptedMoves>();
    moves_ = scripted(script);
    // Lives outside the `if` and before the centre, because the replaced exchange keeps a
    // reference to it.
    int exchanges = 0;
    if (!c.restoreWorks) {
      // The swap itself goes through; every move after it fails.
      const FolderMoves real = FolderMoves::system();
      // The first exchange is the swap and is real; any later one, as needed to swap back, is
      // refused.
      moves_->exchange = [&exchanges, real](const fs::path& a, const fs::path& b) {
        return exchanges++ == 0 ? real.exchange(a, b) : EACCES;
      };
      // The first rename sets the old copy aside and works. The next two fail, so a way back by
      // renames is closed as well.
      script->renameErrors = {0, EACCES, EACCES};
    }
    auto center = makeCenter();
    readyWith(*center, tarGz(goodBundle()));
    installAndWait(*center);
    EXPECT_EQ(center->phase(), UpdatePhase::failed);
    EXPECT_EQ(quits_, 0);
    // The launch was tried once and recorded although it failed; it is not repeated after the
    // restore.
    ASSERT_EQ(launched_.size(), 1u);
    launched_.clear();
    if (c.restoreWorks) {
      EXPECT_EQ(center->line(),
                "The new version could not be started, so the previous version was put back. "
                "Keep using this one and try again later.");
      EXPECT_EQ(installTree(), before);
    } else {
      // The new copy stays runnable in place, and the text says where the old one lies.
      const std::string start =
          "The new version could not be started. The previous version lies "
          "at " +
          (folder_ / "opt").string() + "/.local.quorvane.mac.previous-";
      EXPECT_EQ(center->line().substr(0, start.size()), start) << center->line();
      EXPECT_EQ(readFile(install_ / "quorvane"), "new program");
      const fs::path aside = center->line().substr(
          std::string("The new version could not be started. The previous version lies at ")
              .size());
      // The status line ends with one character after the path, which is cut off to get the
      // folder.
      const fs::path asideFolder = aside.string().substr(0, aside.string().size() - 1);
      EXPECT_EQ(readFile(asideFolder / "quorvane"), "old program");
    }
  }
}

TEST_F(UpdateInstallTest, PackageIsHandedToTheDesktop) {
  const std::string deb = patternBytes(5000);
  const std::string archive = tarGz(goodBundle());
  const json both = json::array({fileEntry("Quorvane-2.0.0.tar.gz", archive, "tar.gz"),
                                 fileEntry("quorvane_2.0.0_amd64.deb", deb, "deb")});
  struct Case {
    std::string name;
    bool inPlace;
    json files;
    std::string chosen;
  };
  // A copy that is not in place prefers the package when both are offered. With a single file on
  // offer that one is taken, whether or not it suits the kind of install, and is then opened for
  // the user instead of being swapped in.
  const std::vector<Case> cases{
      {"not in place takes the package", false, both, "quorvane_2.0.0_amd64.deb"},
      {"in place with only a package", true,
       json::array({fileEntry("quorvane_2.0.0_amd64.deb", deb, "deb")}),
       "quorvane_2.0.0_amd64.deb"},
      {"not in place with only an archive", false,
       json::array({fileEntry("Quorvane-2.0.0.tar.gz", archive, "tar.gz")}),
       "Quorvane-2.0.0.tar.gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openedFiles_.clear();
    // The marker decides whether the copy counts as in place, so it is written or removed before
    // the centre is made.
    if (c.inPlace) {
      writeFile(install_ / "bundle-id", "local.quorvane.mac\n");
    } else {
      fs::remove(install_ / "bundle-id");  // as a run from the build tree
    }
    const auto before = installTree();
    auto center = makeCenter();
    EXPECT_EQ(center->inPlace(), c.inPlace);
    serveManifest("2.0.0", c.files);
    serveFile("quorvane_2.0.0_amd64.deb", deb);
    serveFile("Quorvane-2.0.0.tar.gz", archive);
    checkNow(*center);
    ASSERT_EQ(center->update()->file.name, c.chosen);
    downloadNow(*center);
    ASSERT_EQ(center->phase(), UpdatePhase::ready);
    EXPECT_EQ(center->action(), c.inPlace ? "Install and relaunch" : "Open the package");
    // Opening leaves the phase at `ready`, so the button can be pressed again; two presses give
    // two openings of the same file.
    center->act();
    center->act();
    drainEvents();
    EXPECT_EQ(center->phase(), UpdatePhase::ready);
    EXPECT_EQ(openedFiles_, (std::vector<std::string>(2, cacheFile(c.chosen).string())));
    EXPECT_EQ(installTree(), before);
    EXPECT_TRUE(launched_.empty());
  }
}

TEST_F(UpdateInstallTest, FileChangedSinceTheDownloadIsRefused) {
  auto center = makeCenter();
  readyWith(*center, tarGz(goodBundle()));
  const auto before = installTree();
  writeFile(*center->file(), "altered");
  // There is no wait here: the file is verified again within the call, and the refusal shows as
  // soon as it returns.
  center->act();
  EXPECT_EQ(center->phase(), UpdatePhase::failed);
  EXPECT_EQ(center->line(), "The downloaded file changed on disk; download it again.");
  // The altered file is given up, so a new download is needed. After a failed unpacking the file
  // is kept, because it still matched its checksum.
  EXPECT_EQ(center->file(), std::nullopt);
  EXPECT_EQ(installTree(), before);
  // Only `ready` installs.
  center->install();
  EXPECT_EQ(center->phase(), UpdatePhase::failed);
}

TEST_F(UpdateInstallTest, InPlaceOnlyForAnUnpackedFolderOfOurs) {
  struct Case {
    std::string name;
    std::function<fs::path()> prepare;  // gives the executable
    bool inPlace;
  };
  const std::vector<Case> cases{
      {"marker beside the program", [&] { return install_ / "quorvane"; }, true},
      {"marker with blanks after the name",
       [&] {
         // Blanks and line ends after the name do not count. No program is written beside this
         // marker, so the answer rests on the marker alone.
         writeFile(folder_ / "b" / "Q" / "bundle-id", "local.quorvane.mac \r\n");
         return folder_ / "b" / "Q" / "quorvane";
       },
       true},
      {"no marker (build tree)", [&] { return folder_ / "build" / "quorvane"; }, false},
      {"marker of another product",
       [&] {
         writeFile(folder_ / "c" / "Q" / "bundle-id", "org.other.app");
         return folder_ / "c" / "Q" / "quorvane";
       },
       false},
      {"marker is a folder",
       [&] {
         // The name being there is not enough; the marker has to be a file with the right content.
         fs::create_directories(folder_ / "d" / "Q" / "bundle-id");
         return folder_ / "d" / "Q" / "quorvane";
       },
       false},
      {"program at the root", [] { return fs::path("/quorvane"); }, false},
  };
  // `prepare` creates the files just before the question is asked. The check is static, so it
  // needs neither a centre nor a platform.
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateCenter::isInPlace(c.prepare()), c.inPlace) << c.name;
  }
}

}  // namespace
}  // namespace qvn::app::test
