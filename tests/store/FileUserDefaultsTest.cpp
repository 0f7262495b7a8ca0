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
    EXPECT_EQ(reports[0], (FileUserDefaults::SetAsideFile{path, *c.reason, keptPath}));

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
