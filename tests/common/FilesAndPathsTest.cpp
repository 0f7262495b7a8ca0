#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <pwd.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/BackupFolder.h"
#include "common/ConfigurationLock.h"
#include "common/Hashing.h"
#include "common/Paths.h"
#include "support/FileModes.h"
#include "support/FullDisk.h"
#include "support/Unprivileged.h"

namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

}  // namespace

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.json");
  ASSERT_TRUE(common::writeFileAtomically(path, "old"));
  ASSERT_TRUE(common::writeFileAtomically(path, "new contents"));
  EXPECT_EQ(contents(path), "new contents");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.json"});
}

TEST(AtomicFile, FailureInAnUnwritableFolderKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.json");
  ASSERT_TRUE(common::writeFileAtomically(path, "old"));
  // Readable and searchable by everyone, writable by no one.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
  auto attempt = [&] {
    const auto result = common::writeFileAtomically(path, "new");
    return !result.ok && result.error.contains(path);
  };
  // Folder permissions do not stop root: then the test runs again as "nobody".
  const bool failedCleanly = testsupport::runWithoutPrivileges(attempt);
  ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
  EXPECT_TRUE(failedCleanly);
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.json"});  // no temporary left behind
}

// A write the disk cannot complete (here the file size limit ends it
// part-way, as a full disk does) replaces nothing: the old file stays whole,
// no temporary file is left, and the failure names the file. A few kilobytes
// are what a buffered writer holds back until it closes the file; a
// megabyte goes to the disk at once.
TEST(AtomicFile, AWriteThatDoesNotCompleteReplacesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.json");
  ASSERT_TRUE(common::writeFileAtomically(path, "old contents"));
  for (const qsizetype size : {qsizetype(8 * 1024), qsizetype(1024 * 1024)}) {
    common::WriteResult result;
    {
      const testsupport::ScopedFileSizeLimit full(4096);
      result = common::writeFileAtomically(path, QByteArray(size, 'x'));
    }
    EXPECT_FALSE(result.ok) << size;
    EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
    EXPECT_EQ(contents(path), "old contents") << size;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.json"}) << size;
  }
}

// The file in parts: it replaces the target only on a commit after every
// write went in; a cancel, a destruction without commit or any failed write
// leaves the target as it was.
TEST(AtomicFile, OnlyACommitAfterEveryWriteReplacesTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("usage.json");
  ASSERT_TRUE(common::writeFileAtomically(path, "old"));
  {
    common::AtomicFile file(path);
    ASSERT_TRUE(file.write("new, "));
    EXPECT_EQ(contents(path), "old");
    file.cancel();
    EXPECT_FALSE(file.commit().ok);
  }
  { common::AtomicFile(path).write("dropped"); }
  {
    const testsupport::ScopedFileSizeLimit full(4);
    common::AtomicFile file(path);
    EXPECT_TRUE(file.write("abc"));
    EXPECT_FALSE(file.write("defgh"));  // "d" goes in, then no more
    EXPECT_FALSE(file.write("i"));
    const common::WriteResult result = file.commit();
    EXPECT_EQ(result.errorNumber, EFBIG);
    EXPECT_EQ(result.reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
  }
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"usage.json"});
  {
    common::AtomicFile file(path);
    ASSERT_TRUE(file.write("new, "));
    ASSERT_TRUE(file.write("in parts"));
    EXPECT_TRUE(file.commit().ok);
  }
  EXPECT_EQ(contents(path), "new, in parts");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"usage.json"});
}

TEST(AtomicFile, WrittenFileGetsRequestedPermissions) {
  const testsupport::ScopedUmask umask(022);
  QTemporaryDir dir;
  const QString path = dir.filePath("private.log");
  ASSERT_TRUE(common::writeFileAtomically(path, "x", 0600));
  EXPECT_EQ(testsupport::modeOf(path), 0600);
  // A file written before under the umask is narrowed when it is replaced.
  const QString loose = dir.filePath("loose.json");
  ASSERT_TRUE(common::writeFileAtomically(loose, "old"));
  ASSERT_EQ(testsupport::modeOf(loose), 0644);
  ASSERT_TRUE(common::writeFileAtomically(loose, "new", common::kPrivateFileMode));
  EXPECT_EQ(testsupport::modeOf(loose), 0600);
  // Without a request the replaced file keeps its mode.
  ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0640), 0);
  ASSERT_TRUE(common::writeFileAtomically(loose, "newer"));
  EXPECT_EQ(testsupport::modeOf(loose), 0640);
}

TEST(AtomicFile, PrivateFoldersAreMadeAndTheDataFolderIsClosed) {
  const testsupport::ScopedUmask umask(022);
  const QString data = common::paths::applicationSupportDirectory();
  ASSERT_TRUE(QDir(data).removeRecursively() || !QDir(data).exists());

  // Missing folders, parents included, are made private whatever the umask.
  QTemporaryDir dir;
  const QString nested = dir.filePath("a/b");
  ASSERT_TRUE(common::ensurePrivateDirectory(nested));
  EXPECT_EQ(testsupport::modeOf(dir.filePath("a")), 0700);
  EXPECT_EQ(testsupport::modeOf(nested), 0700);

  // Existing folders of the data folder are closed on the next write.
  ASSERT_TRUE(QDir().mkpath(data + "/backups"));
  ASSERT_EQ(testsupport::modeOf(data), 0755);
  ASSERT_TRUE(common::ensurePrivateDirectory(data + "/backups"));
  EXPECT_EQ(testsupport::modeOf(data), 0700);
  EXPECT_EQ(testsupport::modeOf(data + "/backups"), 0700);

  // A folder the user chose elsewhere keeps its mode.
  const QString chosen = dir.filePath("shared");
  ASSERT_TRUE(QDir().mkpath(chosen));
  ASSERT_TRUE(common::ensurePrivateDirectory(chosen));
  EXPECT_EQ(testsupport::modeOf(chosen), 0755);

  // A file where the folder should be is a failure.
  const QString file = dir.filePath("file");
  ASSERT_TRUE(common::writeFileAtomically(file, "x"));
  QString error;
  EXPECT_FALSE(common::ensurePrivateDirectory(file + "/sub", &error));
  EXPECT_TRUE(error.contains(file)) << error.toStdString();
  QDir(data).removeRecursively();
}

// What a writer ended before it named its automatic backup left under a
// temporary name: a second name of config.json (not replaced yet) or of a
// backup already named goes; a whole copy that is the only one of its content
// (config.json was replaced) takes its backup name; an incomplete copy goes.
TEST(AtomicFile, ABackupLeftUnderItsTemporaryNameIsNamedOnlyWhenItIsTheOnlyWholeCopy) {
  QTemporaryDir dir;
  const QString config = dir.filePath("config.json");
  const QString backups = dir.filePath("backups");
  ASSERT_TRUE(QDir().mkpath(backups));
  const QByteArray old = "{\"old\": true}\n";
  const QString named = backups + "/20261215010203-" + common::sha256Hex(old).left(10) + ".json";
  const auto link = [](const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  };
  const struct {
    const char* name;
    std::function<bool(const QString& temporary)> leave;
    bool namedAfter;
  } cases[] = {
      {"a second name of config.json", [&](const QString& t) { return link(config, t); }, false},
      {"config.json replaced since", [&](const QString& t) {
         return link(config, t) && common::writeFileAtomically(config, "{\"new\": true}\n").ok;
       }, true},
      {"the backup named already", [&](const QString& t) {
         return link(config, t) && common::writeFileAtomically(config, "{\"new\": true}\n").ok && link(t, named);
       }, true},
      {"an incomplete copy", [&](const QString& t) { return common::writeFileAtomically(t, old.left(5)).ok; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(named);
    ASSERT_TRUE(common::writeFileAtomically(config, old).ok);
    const QString temporary = named + ".tmp-Ab3xYz";
    ASSERT_TRUE(c.leave(temporary));
    EXPECT_EQ(common::removeStaleBackupTemporaryFiles(backups, config), 1);
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(QFileInfo::exists(named), c.namedAfter);
    if (c.namedAfter) {
      QFile file(named);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), old);
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(named).constData(), &st), 0);
      EXPECT_EQ(st.st_nlink, 1u) << "the backup shares its file with another";
    }
  }
}

// Two configuration files of one folder share backups/, each writer under its
// own file's lock. While another writer has a backup in the making (it marks
// the folder), a save of config.json removes only the second names of
// config.json left there; every other temporary file stays for later.
TEST(AtomicFile, ASweepLeavesTheBackupsOfAnotherWriterAtWork) {
  QTemporaryDir dir;
  const QString config = dir.filePath("config.json");
  const QString other = dir.filePath("other.json");
  const QString backups = dir.filePath("backups");
  ASSERT_TRUE(QDir().mkpath(backups));
  const QByteArray old = "{\"old\": true}\n";
  ASSERT_TRUE(common::writeFileAtomically(config, "{\"config\": true}\n").ok);
  ASSERT_TRUE(common::writeFileAtomically(other, old).ok);
  const QString stamp = backups + "/20261215010203-";
  const auto link = [](const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  };
  const struct {
    const char* name;
    QString temporary;
    std::function<bool(const QString& temporary)> make;
    bool removedWhileInUse;
  } cases[] = {
      {"a second name of config.json", stamp + "aaaaaaaaaa.json.tmp-Ab3xYz",
       [&](const QString& t) { return link(config, t); }, true},
      {"a second name of other.json", stamp + common::sha256Hex(old).left(10) + ".json.tmp-Cd4xYz",
       [&](const QString& t) { return link(other, t); }, false},
      {"a whole copy, its only name", stamp + common::sha256Hex(old).left(10) + ".json.tmp-Ef5xYz",
       [&](const QString& t) { return common::writeFileAtomically(t, old).ok; }, false},
      {"a copy in the making", stamp + common::sha256Hex(old).left(10) + ".json.tmp-Gh6xYz",
       [&](const QString& t) { return common::writeFileAtomically(t, old.left(5)).ok; }, false},
  };
  int inUse = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(c.make(c.temporary)) << c.name;
    if (c.removedWhileInUse) ++inUse;
  }
  {
    const common::BackupFolderUse writerAtWork(backups);
    ASSERT_TRUE(writerAtWork.isMarked());
    EXPECT_EQ(common::removeStaleBackupTemporaryFiles(backups, config), inUse);
    for (const auto& c : cases) EXPECT_NE(QFileInfo::exists(c.temporary), c.removedWhileInUse) << c.name;
    EXPECT_FALSE(QFileInfo::exists(stamp + common::sha256Hex(old).left(10) + ".json"));
  }
  // That writer gone, what it left goes; the whole copy takes its name.
  EXPECT_EQ(common::removeStaleBackupTemporaryFiles(backups, config), int(std::size(cases)) - inUse);
  EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{"20261215010203-" + common::sha256Hex(old).left(10) + ".json"});
}

// A backup's name that is a link (a backup linked out to be kept, a dotfiles
// tool that puts links in place of files) leads the sweep nowhere: files
// beside the file it names, named like temporary files, are the user's.
TEST(AtomicFile, ASweepFollowsNoLinkOutOfTheBackupsFolder) {
  QTemporaryDir dir;
  const QString config = dir.filePath("config.json");
  const QString backups = dir.filePath("backups");
  const QString notes = dir.filePath("notes");
  ASSERT_TRUE(QDir().mkpath(backups) && QDir().mkpath(notes));
  ASSERT_TRUE(common::writeFileAtomically(config, "{}").ok);
  ASSERT_TRUE(common::writeFileAtomically(notes + "/todo.txt", "draft\n").ok);
  ASSERT_TRUE(common::writeFileAtomically(notes + "/todo.txt.tmp-Ab12Cd", "my other draft\n").ok);
  const QString named = backups + "/20250101000000-0123456789.json";
  ASSERT_TRUE(QFile::link(notes + "/todo.txt", named));
  // What the sweep may take: a temporary file of that backup in the folder.
  ASSERT_TRUE(common::writeFileAtomically(named + ".tmp-QQQQQQ", "x\n").ok);
  // A link under a temporary backup name is no file the program made.
  ASSERT_TRUE(QFile::link(notes + "/todo.txt", backups + "/20250101000000-0123456789.json.tmp-RRRRRR"));

  EXPECT_EQ(common::removeStaleBackupTemporaryFiles(backups, config), 1);
  EXPECT_EQ(QDir(notes).entryList(QDir::Files, QDir::Name), (QStringList{"todo.txt", "todo.txt.tmp-Ab12Cd"}));
  EXPECT_EQ(contents(notes + "/todo.txt.tmp-Ab12Cd"), "my other draft\n");
  EXPECT_EQ(contents(notes + "/todo.txt"), "draft\n");
  EXPECT_FALSE(QFileInfo::exists(named + ".tmp-QQQQQQ"));
  EXPECT_TRUE(QFileInfo(backups + "/20250101000000-0123456789.json.tmp-RRRRRR").isSymLink());

  // A whole copy whose name a link holds is left as it is, too.
  const QByteArray whole = "{\"kept\": 1}";
  const QString wholeNamed = backups + "/20250101000000-" + common::sha256Hex(whole).left(10) + ".json";
  ASSERT_TRUE(QFile::link(notes + "/todo.txt", wholeNamed));
  ASSERT_TRUE(common::writeFileAtomically(wholeNamed + ".tmp-SSSSSS", whole).ok);
  EXPECT_EQ(common::removeStaleBackupTemporaryFiles(backups, config), 0);
  EXPECT_EQ(contents(wholeNamed + ".tmp-SSSSSS"), whole);
  EXPECT_EQ(contents(notes + "/todo.txt"), "draft\n");
}

// Links of every shape a dotfiles repository has, followed as the system
// follows them when it opens the file: a relative link from the folder it
// really is in (its folder may be a link itself), ".." from the folder
// reached. What is written is what reading the same path gives, and nothing
// else is replaced.
TEST(AtomicFile, ALinkNamesTheFileTheSystemOpens) {
  QTemporaryDir dir;
  const QString root = QFileInfo(dir.path()).canonicalFilePath();
  const auto at = [&](const QString& path) { return root + '/' + path; };
  for (const char* folder : {"home/.local/share", "home/dotfiles/orvane", "home/dotfiles/orvane-data", "elsewhere/sub"}) {
    ASSERT_TRUE(QDir().mkpath(at(folder)));
  }
  // The data folders are links into the repository.
  ASSERT_TRUE(QFile::link(at("home/dotfiles/orvane"), at("home/.local/share/Orvane")));
  ASSERT_TRUE(QFile::link(at("home/dotfiles/orvane-data"), at("home/.local/share/Data")));
  ASSERT_TRUE(QFile::link(at("elsewhere/sub"), at("home/dotfiles/orvane/sub")));
  // Files of the user's and of other programs that the text of the links names.
  const std::map<QString, QByteArray> others{{"home/.local/share/config.json", "another program's file"},
                                             {"home/dotfiles/orvane.json", "the user's own"}};
  for (const auto& [path, text] : others) ASSERT_TRUE(common::writeFileAtomically(at(path), text).ok);

  const struct {
    const char* name;
    const char* path;    // written
    const char* link;    // what the last part of `path` is a link to (none: no link)
    const char* opened;  // the file the system opens for `path`
  } cases[] = {
      {"up out of a linked folder", "home/.local/share/Orvane/a.json", "../orv.json", "home/dotfiles/orv.json"},
      {"a name another program uses there", "home/.local/share/Orvane/b.json", "../config.json",
       "home/dotfiles/config.json"},
      {"written from the folder's apparent place", "home/.local/share/Data/c.json", "../../../dotfiles/orvane.json",
       "dotfiles/orvane.json"},
      {"into a folder not there", "home/.local/share/Orvane/d.json", "../shared/orv.json",
       "home/dotfiles/shared/orv.json"},
      {"a chain", "home/.local/share/Orvane/e.json", "a.json", "home/dotfiles/orv.json"},
      {"through a linked folder and up", "home/.local/share/Orvane/f.json", "sub/../f.json", "elsewhere/f.json"},
      {"an absolute link", "home/.local/share/Orvane/g.json", "/home/dotfiles/g.json", "home/dotfiles/g.json"},
      {"no link, up out of a linked folder", "home/.local/share/Orvane/../h.json", nullptr, "home/dotfiles/h.json"},
      {"no link at all", "home/.local/share/i.json", nullptr, "home/.local/share/i.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = at(c.path);
    if (c.link) {
      const QString target = c.link[0] == '/' ? root + c.link : QString(c.link);
      ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }
    const QString opened = at(c.opened);
    const QString named = c.link || QString(c.path).contains("..") ? opened : path;
    EXPECT_EQ(common::replacedFile(path).toStdString(), named.toStdString());
    EXPECT_EQ(QFileInfo(common::ConfigurationLock::lockPath(path)).absolutePath(), QFileInfo(opened).absolutePath());

    const common::WriteResult written = common::writeFileAtomically(path, QByteArray(c.name));
    if (QFileInfo(QFileInfo(opened).absolutePath()).isDir()) {
      EXPECT_TRUE(written.ok) << written.error.toStdString();
      EXPECT_EQ(contents(path), c.name) << "read back through the same path";
      EXPECT_EQ(contents(opened), c.name);
      if (c.link) EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link was replaced";
    } else {
      EXPECT_FALSE(written.ok);
      EXPECT_TRUE(written.error.contains(QFileInfo(opened).absolutePath())) << written.error.toStdString();
    }
  }
  for (const auto& [path, text] : others) EXPECT_EQ(contents(at(path)), text) << path.toStdString();
  EXPECT_FALSE(QFileInfo::exists(at("home/.local/share/orv.json"))) << "a stray file";

  // A path given with ".." is made absolute as the system takes it.
  EXPECT_EQ(common::absolutePathAsOpened(at("home/.local/share/Orvane/../x/./y.json")), at("home/dotfiles/x/y.json"));
  EXPECT_EQ(common::absolutePathAsOpened(at("home/.local/share/Orvane/x.json")), at("home/.local/share/Orvane/x.json"));
  EXPECT_EQ(common::absolutePathAsOpened(at("home/missing/../x.json")), at("home/x.json"));
}

TEST(Paths, FollowXdgFoldersAndTheHomeFolder) {
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  EXPECT_EQ(common::paths::configurationFile(), data + "/Orvane/config.json");
  EXPECT_EQ(common::paths::backupsDirectory(), data + "/Orvane/backups");
  EXPECT_EQ(common::paths::preferencesDirectory(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Orvane");
  const QString home = common::paths::homeDirectory();
  EXPECT_EQ(common::paths::abbreviateWithTilde(home + "/Documents/a.txt"), "~/Documents/a.txt");
  EXPECT_EQ(common::paths::abbreviateWithTilde(home), "~");
  EXPECT_EQ(common::paths::abbreviateWithTilde(home + "x/a"), home + "x/a");
  EXPECT_EQ(common::paths::abbreviateWithTilde("/etc/hosts"), "/etc/hosts");
  EXPECT_EQ(common::paths::expandTilde("~/a"), home + "/a");
}

// HOME unset, empty or relative names no folder: the home folder is the one
// the password database names, and the folders below it follow; a relative
// XDG_* value is ignored, as the base-directory rules say.
TEST(Paths, WithoutAUsableHomeTheAccountsHomeFolderCounts) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_TRUE(entry && entry->pw_dir && *entry->pw_dir);
  const QString account = QFile::decodeName(entry->pw_dir);
  const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
  struct Case {
    const char* name;
    std::optional<QByteArray> home;  // nothing: unset
    QString expected;
  };
  const Case cases[] = {
      {"unset", std::nullopt, account},
      {"empty", QByteArray(), account},
      {"relative", QByteArray("some/folder"), account},
      {"dot", QByteArray("."), account},
      {"absolute", QByteArray("/srv/ann"), "/srv/ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.home) qputenv("HOME", *c.home);
    else qunsetenv("HOME");
    qputenv("XDG_DATA_HOME", "relative/data");
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(common::paths::homeDirectory(), c.expected);
    EXPECT_EQ(common::paths::configurationFile(), c.expected + "/.local/share/Orvane/config.json");
    EXPECT_EQ(common::paths::preferencesDirectory(), c.expected + "/.config/Orvane");
    EXPECT_EQ(common::paths::expandTilde("~/a"), c.expected + "/a");
  }
  qputenv("HOME", home);
  qputenv("XDG_DATA_HOME", data);
  qputenv("XDG_CONFIG_HOME", config);
}

TEST(Paths, RuntimeFolderIsPrivate) {
  const QString dir = common::paths::runtimeDirectory();
  ASSERT_FALSE(dir.isEmpty());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(Paths, RuntimeFolderIsMadePrivateAgainWhenLoosened) {
  const QString dir = common::paths::runtimeDirectory();
  ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
  EXPECT_EQ(common::paths::runtimeDirectory(), dir);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without XDG_RUNTIME_DIR the folder has a fixed name in the shared temp
// folder. Whatever holds that name when it is not ours, a private folder of
// our own beside it is used, and every later call finds the same one.
TEST(Paths, RuntimeFolderNameTakenBySomethingElseIsRefused) {
  struct Case {
    const char* name;
    std::function<bool(const QString& path, const QString& temp)> occupy;
  };
  std::vector<Case> cases = {
      {"a link to a folder of ours", [](const QString& path, const QString& temp) {
         return QDir().mkdir(temp + "/elsewhere") && QFile::link(temp + "/elsewhere", path);
       }},
      {"a file", [](const QString& path, const QString&) {
         QFile file(path);
         return file.open(QIODevice::WriteOnly);
       }},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's folder", [](const QString& path, const QString&) {
                       return QDir().mkdir(path) && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
                     }});
  }
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray savedTemp = qgetenv("TMPDIR");
  qunsetenv("XDG_RUNTIME_DIR");
  for (const Case& c : cases) {
    QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString fixed = temp.path() + QStringLiteral("/orvane-%1").arg(::getuid());
    ASSERT_TRUE(c.occupy(fixed, temp.path())) << c.name;
    const QString dir = common::paths::runtimeDirectory();
    EXPECT_TRUE(dir.startsWith(fixed + ".")) << c.name << ": " << dir.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    EXPECT_EQ(st.st_uid, ::getuid()) << c.name;
    EXPECT_EQ(common::paths::runtimeDirectory(), dir) << c.name;
    EXPECT_EQ(QDir(temp.path()).entryList({"orvane-*"}, QDir::AllEntries | QDir::System).size(), 2) << c.name;
  }
  qputenv("XDG_RUNTIME_DIR", savedRuntime);
  if (savedTemp.isNull()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", savedTemp);
  }
}

TEST(Hashing, Sha256OfKnownInputs) {
  EXPECT_EQ(common::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(common::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const QByteArray large(3 * 1024 * 1024 + 7, 'x');
  EXPECT_EQ(common::sha256Hex(large),
            QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex()));
}
