#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "platform/FileUserDefaults.h"
#include "support/FullDisk.h"

using platform::FileUserDefaults;

namespace {

class FileUserDefaultsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FileUserDefaults> open(const QString& suite = QStringLiteral("name.tirl.Orvane")) {
    return std::make_shared<FileUserDefaults>(m_dir.path(), suite);
  }
  QTemporaryDir m_dir;
};

TEST_F(FileUserDefaultsTest, TypedValuesSurviveTheFile) {
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
  {
    auto defaults = open();
    EXPECT_FALSE(defaults->hasPersistentDomain());
    defaults->setBool(QStringLiteral("flag"), true);
    defaults->setNumber(QStringLiteral("delay"), 0.25);
    defaults->setString(QStringLiteral("text"), QStringLiteral("a/b \"c\""));
    defaults->setData(QStringLiteral("data"), QByteArray("\x00\x01{}", 4));
    defaults->setDate(QStringLiteral("date"), date);
    defaults->setStringArray(QStringLiteral("paths"), {QStringLiteral("/x"), QStringLiteral("/y")});
    EXPECT_TRUE(defaults->hasPersistentDomain());
  }
  // A fresh domain object: read everything back from disk.
  common::writeFileAtomically(m_dir.filePath(QStringLiteral("other.json")), "{}");
  auto reread = std::make_shared<FileUserDefaults>(m_dir.path(), QStringLiteral("name.tirl.Orvane"));
  EXPECT_TRUE(reread->boolValue(QStringLiteral("flag")));
  EXPECT_EQ(reread->numberValue(QStringLiteral("delay")), 0.25);
  EXPECT_EQ(reread->stringValue(QStringLiteral("text")), QStringLiteral("a/b \"c\""));
  EXPECT_EQ(reread->dataValue(QStringLiteral("data")), QByteArray("\x00\x01{}", 4));
  EXPECT_EQ(reread->dateValue(QStringLiteral("date")), date);
  EXPECT_EQ(reread->stringArrayValue(QStringLiteral("paths")), (QStringList{QStringLiteral("/x"), QStringLiteral("/y")}));
  // Wrong types read as nothing.
  EXPECT_FALSE(reread->numberValue(QStringLiteral("text")));
  EXPECT_FALSE(reread->dataValue(QStringLiteral("text")));
  EXPECT_FALSE(reread->stringArrayValue(QStringLiteral("delay")));
  EXPECT_EQ(QFileInfo(m_dir.filePath(QStringLiteral("name.tirl.Orvane.json"))).permissions() &
                (QFile::ReadOther | QFile::ReadGroup),
            QFile::Permissions());
}

TEST_F(FileUserDefaultsTest, RegisteredDefaultsAreSeenButNotStored) {
  auto defaults = open();
  defaults->registerDefaults({{QStringLiteral("GlobalEnabled"), true}});
  EXPECT_TRUE(defaults->boolValue(QStringLiteral("GlobalEnabled")));
  EXPECT_FALSE(defaults->persistentValue(QStringLiteral("GlobalEnabled")));
  defaults->setBool(QStringLiteral("GlobalEnabled"), false);
  EXPECT_FALSE(defaults->boolValue(QStringLiteral("GlobalEnabled")));
  defaults->removeValue(QStringLiteral("GlobalEnabled"));
  EXPECT_TRUE(defaults->boolValue(QStringLiteral("GlobalEnabled")));
  EXPECT_FALSE(QFile(m_dir.filePath(QStringLiteral("name.tirl.Orvane.json"))).readAll().contains("GlobalEnabled"));
}

TEST_F(FileUserDefaultsTest, InstancesOfOneSuiteShareValuesAndListeners) {
  auto first = open();
  auto second = first->suite(QStringLiteral("name.tirl.Orvane"));
  auto other = first->suite(QStringLiteral("name.tirl.Orvane.disabled_apps"));
  ASSERT_TRUE(second && other);
  int changes = 0;
  const auto id = first->addChangeListener([&] { ++changes; });
  second->setNumber(QStringLiteral("n"), 1);
  EXPECT_EQ(first->numberValue(QStringLiteral("n")), 1.0);
  EXPECT_EQ(changes, 1);
  second->setNumber(QStringLiteral("n"), 1);
  EXPECT_EQ(changes, 1) << "storing the same value is no change";
  other->setNumber(QStringLiteral("n"), 2);
  EXPECT_EQ(changes, 1) << "another suite";
  EXPECT_EQ(first->numberValue(QStringLiteral("n")), 1.0);
  first->removeChangeListener(id);
  second->setNumber(QStringLiteral("n"), 3);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(first->suite(QStringLiteral("../escape")), nullptr);
  EXPECT_EQ(first->suite(QString()), nullptr);
}

TEST_F(FileUserDefaultsTest, ChangesOnDiskAreReadAndAnnounced) {
  auto defaults = open();
  defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 5);
  int changes = 0;
  defaults->addChangeListener([&] { ++changes; });
  // Another process replaces the file.
  common::writeFileAtomically(m_dir.filePath(QStringLiteral("name.tirl.Orvane.json")),
                              "{\"TapLeaderIdleTimeout\": 9, \"GlobalEnabled\": false}");
  EXPECT_EQ(defaults->numberValue(QStringLiteral("TapLeaderIdleTimeout")), 9.0) << "reads see the new file";
  defaults->checkForExternalChanges();
  EXPECT_EQ(changes, 1);
  common::writeFileAtomically(m_dir.filePath(QStringLiteral("name.tirl.Orvane.json")),
                              "{\"TapLeaderIdleTimeout\": 10, \"GlobalEnabled\": false}");
  defaults->checkForExternalChanges();
  EXPECT_EQ(changes, 2);
  defaults->checkForExternalChanges();
  EXPECT_EQ(changes, 2) << "nothing changed since";
}

// A file that cannot be used is not read, is moved aside as it is by the next
// write, and is reported; reports made before a handler was installed reach it
// when it is. An empty file holds nothing to keep.
TEST_F(FileUserDefaultsTest, UnusableFilesAreSetAsideByTheNextWriteAndReported) {
  struct Case {
    const char* name;
    std::function<void(const QByteArray& path)> make;
    std::optional<QString> reason;  // nothing: no report, nothing kept
    mode_t keptType;
  };
  const Case cases[] = {
      {"not JSON", [](const QByteArray& path) { common::writeFileAtomically(QFile::decodeName(path), "{not json"); },
       QStringLiteral("It is not a JSON object."), S_IFREG},
      {"a FIFO", [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
       QStringLiteral("It is not a regular file."), S_IFIFO},
      {"empty", [](const QByteArray& path) { common::writeFileAtomically(QFile::decodeName(path), ""); }, std::nullopt,
       0},
      // A dotfiles link made under a wrong name: it names itself.
      {"a link loop", [](const QByteArray& path) { ASSERT_EQ(::symlink(path.constData(), path.constData()), 0); },
       QStringLiteral("It is a symbolic link that cannot be followed: Too many levels of symbolic links."), S_IFLNK},
      // Valid JSON, but no preferences file the app writes is this large.
      {"too large",
       [](const QByteArray& path) {
         common::writeFileAtomically(QFile::decodeName(path),
                                     "{\"a\": \"" + QByteArray(FileUserDefaults::kMaximumFileSize, 'x') + "\"}");
       },
       QStringLiteral("It is larger than 4 MB."), S_IFREG},
  };
  std::vector<FileUserDefaults::SetAsideFile> reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    const QString suite = QStringLiteral("suite-") + QString::fromLatin1(c.name).replace(' ', '-');
    const QString path = m_dir.filePath(suite + QStringLiteral(".json"));
    const QByteArray name = QFile::encodeName(path);
    c.make(name);
    auto defaults = open(suite);
    // Reading never waits for a writer of a FIFO.
    auto read = std::async(std::launch::async, [&] { return defaults->value(QStringLiteral("anything")); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "reading the preferences waits for a writer of the FIFO";
      ::close(::open(name.constData(), O_WRONLY));  // lets the read end
    }
    EXPECT_FALSE(read.get());

    defaults->setBool(QStringLiteral("GlobalEnabled"), true);
    FileUserDefaults::setSetAsideFileHandler([&](const FileUserDefaults::SetAsideFile& f) { reports.push_back(f); });
    FileUserDefaults::setSetAsideFileHandler({});

    struct stat st {};
    ASSERT_EQ(::lstat(name.constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "written as a regular file";
    EXPECT_TRUE(open(suite)->boolValue(QStringLiteral("GlobalEnabled")));
    const QStringList kept = QDir(m_dir.path()).entryList({suite + QStringLiteral(".json.damaged-*")}, QDir::AllEntries | QDir::System);
    if (!c.reason) {
      EXPECT_TRUE(reports.empty());
      EXPECT_TRUE(kept.isEmpty());
      continue;
    }
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = m_dir.filePath(kept.first());
    ASSERT_EQ(::lstat(QFile::encodeName(keptPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.keptType) << "kept as it was";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (FileUserDefaults::SetAsideFile{path, *c.reason, keptPath, std::nullopt}));

    // Written again: nothing more to set aside or tell.
    FileUserDefaults::setSetAsideFileHandler([&](const FileUserDefaults::SetAsideFile& f) { reports.push_back(f); });
    defaults->setBool(QStringLiteral("GlobalEnabled"), false);
    FileUserDefaults::setSetAsideFileHandler({});
    EXPECT_EQ(reports.size(), 1u);
  }
  EXPECT_EQ(common::readFile(m_dir.filePath(QDir(m_dir.path())
                                                 .entryList({QStringLiteral("suite-not-JSON.json.damaged-*")})
                                                 .value(0))),
            QByteArray("{not json"));
}

// A preferences file linked from elsewhere (dotfiles) that cannot be used:
// the link stays and the values go into the file it names; the unusable
// content is kept beside the link as a file of its own. A write that fails
// keeps nothing aside, since nothing was replaced.
TEST_F(FileUserDefaultsTest, AnUnusableFileBehindALinkIsKeptAndTheLinkStays) {
  const QString dotfile = m_dir.filePath(QStringLiteral("dotfiles-prefs.json"));
  const QString path = m_dir.filePath(QStringLiteral("name.tirl.Orvane.json"));
  ASSERT_TRUE(common::writeFileAtomically(dotfile, "{not json"));
  ASSERT_TRUE(QFile::link(dotfile, path));
  const auto keptFiles = [&] {
    return QDir(m_dir.path()).entryList({QStringLiteral("name.tirl.Orvane.json.damaged-*")}, QDir::AllEntries | QDir::System);
  };
  std::vector<FileUserDefaults::SetAsideFile> reports;
  FileUserDefaults::setSetAsideFileHandler([&](const FileUserDefaults::SetAsideFile& f) { reports.push_back(f); });
  reports.clear();  // reports of other tests' files that waited for a handler
  auto defaults = open();
  {
    const testsupport::ScopedFileSizeLimit full(0);
    defaults->setBool(QStringLiteral("GlobalEnabled"), true);
  }
  EXPECT_TRUE(keptFiles().isEmpty()) << "kept aside though nothing was replaced";
  EXPECT_EQ(common::readFile(dotfile), QByteArray("{not json"));

  defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 3);
  FileUserDefaults::setSetAsideFileHandler({});
  EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link was replaced";
  EXPECT_TRUE(common::readFile(dotfile)->contains("TapLeaderIdleTimeout")) << "the values did not reach the linked file";
  const QStringList kept = keptFiles();
  ASSERT_EQ(kept.size(), 1);
  const QString keptPath = m_dir.filePath(kept.first());
  EXPECT_FALSE(QFileInfo(keptPath).isSymLink());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].keptAs, keptPath);
  // The kept content is its own: emptying the linked file leaves it.
  QFile(dotfile).resize(0);
  EXPECT_EQ(common::readFile(keptPath), QByteArray("{not json"));
}

// A preferences file linked from dotfiles before the file is there: no
// preferences yet, and the first value written makes the file the link
// names, keeping the link. While that file's folder is not there, the failed
// write names the file the link names and says its folder is missing; the
// link stays.
TEST_F(FileUserDefaultsTest, ALinkToAFileNotThereYetIsAMissingFile) {
  const QString dotfile = m_dir.filePath(QStringLiteral("dotfiles/prefs.json"));
  const QString path = m_dir.filePath(QStringLiteral("name.tirl.Orvane.json"));
  ASSERT_TRUE(QFile::link(dotfile, path));
  std::vector<FileUserDefaults::WriteFailure> failures;
  open(QStringLiteral("written"))->setBool(QStringLiteral("GlobalEnabled"), true);  // earlier failures are behind
  FileUserDefaults::setWriteFailureHandler([&](const FileUserDefaults::WriteFailure& f) { failures.push_back(f); });
  failures.clear();  // reports of other tests' files that waited for a handler
  auto defaults = open();
  EXPECT_FALSE(defaults->hasPersistentDomain());
  defaults->setBool(QStringLiteral("GlobalEnabled"), true);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].error.contains(dotfile) && failures[0].error.contains(QStringLiteral("does not exist")))
      << failures[0].error.toStdString();
  EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link was replaced";

  ASSERT_TRUE(QDir().mkpath(QFileInfo(dotfile).path()));
  defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 3);
  FileUserDefaults::setWriteFailureHandler({});
  EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link was replaced";
  EXPECT_TRUE(common::readFile(dotfile).value_or(QByteArray()).contains("TapLeaderIdleTimeout"));
  EXPECT_TRUE(open()->hasPersistentDomain());
  EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("name.tirl.Orvane.json.damaged-*")}, QDir::AllEntries | QDir::System).isEmpty());
}

// The preferences folder a link into a dotfiles repository, the file a
// relative link climbing out of it: the file written and read again is the
// one the system opens, beside the folder's real place.
TEST_F(FileUserDefaultsTest, ARelativeLinkOutOfALinkedFolderNamesTheFileTheSystemOpens) {
  const QString repository = m_dir.filePath(QStringLiteral("dotfiles/orvane"));
  const QString config = m_dir.filePath(QStringLiteral("home/.config"));
  ASSERT_TRUE(QDir().mkpath(repository) && QDir().mkpath(config));
  const QString folder = config + QStringLiteral("/Orvane");
  ASSERT_TRUE(QFile::link(repository, folder));
  ASSERT_TRUE(QFile::link(QStringLiteral("../prefs.json"), folder + QStringLiteral("/name.tirl.Orvane.json")));

  std::make_shared<FileUserDefaults>(folder, QStringLiteral("name.tirl.Orvane"))
      ->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 3);
  EXPECT_TRUE(common::readFile(m_dir.filePath(QStringLiteral("dotfiles/prefs.json")))
                  .value_or(QByteArray())
                  .contains("TapLeaderIdleTimeout"));
  EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/prefs.json"))) << "a stray file";
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/name.tirl.Orvane.json")).isSymLink()) << "the link was replaced";
  EXPECT_EQ(std::make_shared<FileUserDefaults>(folder, QStringLiteral("name.tirl.Orvane"))
                ->numberValue(QStringLiteral("TapLeaderIdleTimeout")),
            3);
}

// A damaged file set aside where no new file can be written: its report says
// so, and no second report of the failed write follows it.
TEST_F(FileUserDefaultsTest, ASetAsideFileWithNothingWrittenInItsPlaceIsToldOnce) {
  const QString path = m_dir.filePath(QStringLiteral("name.tirl.Orvane.json"));
  ASSERT_TRUE(common::writeFileAtomically(path, "{not json"));
  std::vector<FileUserDefaults::SetAsideFile> setAside;
  std::vector<FileUserDefaults::WriteFailure> failures;
  FileUserDefaults::setSetAsideFileHandler([&](const FileUserDefaults::SetAsideFile& f) { setAside.push_back(f); });
  FileUserDefaults::setWriteFailureHandler([&](const FileUserDefaults::WriteFailure& f) { failures.push_back(f); });
  setAside.clear();  // reports of other tests' files that waited for a handler
  failures.clear();
  auto defaults = open();
  {
    const testsupport::ScopedFileSizeLimit full(0);
    defaults->setBool(QStringLiteral("GlobalEnabled"), true);
    defaults->setBool(QStringLiteral("GlobalEnabled"), false);
  }
  FileUserDefaults::setSetAsideFileHandler({});
  FileUserDefaults::setWriteFailureHandler({});
  ASSERT_EQ(setAside.size(), 1u);
  EXPECT_TRUE(setAside[0].keptAs.has_value());
  ASSERT_TRUE(setAside[0].writeError.has_value());
  EXPECT_TRUE(setAside[0].writeError->contains(QStringLiteral("name.tirl.Orvane.json"))) << setAside[0].writeError->toStdString();
  EXPECT_TRUE(failures.empty()) << failures[0].error.toStdString();
  EXPECT_FALSE(QFile::exists(path));
}

// Preferences that cannot be written are told once for every suite, and
// again only after a write went through.
TEST_F(FileUserDefaultsTest, FailedWritesAreToldOnceUntilAWriteSucceeds) {
  // The folder cannot be made: a file stands where it belongs.
  const QString blocker = m_dir.filePath(QStringLiteral("config"));
  ASSERT_TRUE(common::writeFileAtomically(blocker, "a file"));
  const QString folder = blocker + QStringLiteral("/Orvane");
  std::vector<FileUserDefaults::WriteFailure> failures;
  FileUserDefaults::setWriteFailureHandler([&](const FileUserDefaults::WriteFailure& f) { failures.push_back(f); });
  failures.clear();  // reports of other tests' files that waited for a handler
  open(QStringLiteral("written"))->setBool(QStringLiteral("GlobalEnabled"), true);  // earlier failures are behind
  auto defaults = std::make_shared<FileUserDefaults>(folder, QStringLiteral("name.tirl.Orvane"));
  defaults->setBool(QStringLiteral("GlobalEnabled"), true);
  defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 2);
  // Another suite in the same folder: the notice told of it too.
  std::make_shared<FileUserDefaults>(folder, QStringLiteral("statistics"))->setNumber(QStringLiteral("count"), 1);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, defaults->filePath());
  EXPECT_TRUE(failures[0].error.contains(folder)) << failures[0].error.toStdString();
  EXPECT_TRUE(defaults->boolValue(QStringLiteral("GlobalEnabled"))) << "the value stays in use";

  ASSERT_TRUE(QFile::remove(blocker));
  defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 3);
  EXPECT_EQ(failures.size(), 1u);
  {
    const testsupport::ScopedFileSizeLimit full(0);
    defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 4);
    defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 5);
  }
  FileUserDefaults::setWriteFailureHandler({});
  ASSERT_EQ(failures.size(), 2u) << "a failure after a write that went through is told again";
}

// While a hold lives, changes are seen at once but wait for its end, which
// writes the file once with every change, also over what another process
// wrote meanwhile.
TEST_F(FileUserDefaultsTest, HeldWritesAreWrittenOnceWhenTheHoldEnds) {
  {
    // A fresh suite with a held change has its file as much as a written one.
    auto fresh = open(QStringLiteral("fresh"));
    const FileUserDefaults::WriteHold hold;
    EXPECT_FALSE(fresh->hasPersistentDomain());
    fresh->setBool(QStringLiteral("GlobalEnabled"), true);
    EXPECT_TRUE(fresh->hasPersistentDomain());
    EXPECT_FALSE(QFile::exists(fresh->filePath()));
  }
  EXPECT_TRUE(QFile::exists(open(QStringLiteral("fresh"))->filePath()));
  auto defaults = open();
  defaults->setBool(QStringLiteral("GlobalEnabled"), true);
  const QString path = defaults->filePath();
  const QByteArray before = common::readFile(path).value_or(QByteArray());
  const auto inode = [&] {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
  };
  const auto written = inode();
  std::optional<FileUserDefaults::WriteHold> hold;
  hold.emplace();
  {
    const FileUserDefaults::WriteHold nested;
    defaults->setBool(QStringLiteral("GlobalEnabled"), false);
    defaults->setNumber(QStringLiteral("TapLeaderIdleTimeout"), 2);
  }
  defaults->removeValue(QStringLiteral("GlobalEnabled"));
  EXPECT_EQ(open()->numberValue(QStringLiteral("TapLeaderIdleTimeout")), 2.0);
  EXPECT_FALSE(open()->persistentValue(QStringLiteral("GlobalEnabled")).has_value());
  EXPECT_EQ(inode(), written) << "written while held";
  EXPECT_EQ(common::readFile(path), before);
  // Another process writes the file meanwhile.
  ASSERT_TRUE(common::writeFileAtomically(path, R"({"GlobalEnabled": true, "StarterBannerDismissed": true})"));
  EXPECT_EQ(defaults->boolValue(QStringLiteral("StarterBannerDismissed")), true);
  EXPECT_FALSE(defaults->persistentValue(QStringLiteral("GlobalEnabled")).has_value()) << "the held change stays";
  const auto external = inode();

  hold.reset();
  EXPECT_NE(inode(), external) << "nothing written when the hold ended";
  const QByteArray file = common::readFile(path).value_or(QByteArray());
  EXPECT_TRUE(file.contains("TapLeaderIdleTimeout")) << file.constData();
  EXPECT_TRUE(file.contains("StarterBannerDismissed")) << file.constData();
  EXPECT_FALSE(file.contains("GlobalEnabled")) << file.constData();

  // No change, no write.
  const auto after = inode();
  { const FileUserDefaults::WriteHold idle; }
  EXPECT_EQ(inode(), after);
}

TEST_F(FileUserDefaultsTest, BooleansReadFromOtherTypes) {
  auto defaults = open();
  const std::vector<std::pair<QVariant, std::optional<bool>>> cases = {
      {QVariant(true), true},           {QVariant(0.0), false},  {QVariant(2.0), true},
      {QVariant(QStringLiteral("YES")), true}, {QVariant(QStringLiteral("no")), false},
      {QVariant(QStringLiteral("maybe")), std::nullopt}, {QVariant(QVariantList{}), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    defaults->setValue(QStringLiteral("b"), value);
    EXPECT_EQ(defaults->optionalBoolValue(QStringLiteral("b")), expected) << value.toString().toStdString();
  }
}

}  // namespace
