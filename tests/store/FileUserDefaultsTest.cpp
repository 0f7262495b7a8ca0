#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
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

TEST_F(FileUserDefaultsTest, DamagedFileIsKeptAsideBeforeTheNextWrite) {
  const QString path = m_dir.filePath(QStringLiteral("name.tirl.Orvane.json"));
  common::writeFileAtomically(path, "{not json");
  auto defaults = open();
  EXPECT_FALSE(defaults->value(QStringLiteral("anything")));
  defaults->setBool(QStringLiteral("GlobalEnabled"), true);
  const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("name.tirl.Orvane.json.damaged-*")});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(common::readFile(m_dir.filePath(aside.first())), QByteArray("{not json"));
  EXPECT_TRUE(open()->boolValue(QStringLiteral("GlobalEnabled")));
}

TEST_F(FileUserDefaultsTest, AFIFOInPlaceOfTheFileIsNotReadAndTheNextWriteReplacesIt) {
  const QString path = m_dir.filePath(QStringLiteral("name.tirl.Orvane.json"));
  const QByteArray name = QFile::encodeName(path);
  ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
  auto defaults = open();
  auto read = std::async(std::launch::async, [&] { return defaults->value(QStringLiteral("anything")); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "reading the preferences waits for a writer of the FIFO";
    ::close(::open(name.constData(), O_WRONLY));  // lets the read end
  }
  EXPECT_FALSE(read.get());

  defaults->setBool(QStringLiteral("GlobalEnabled"), true);
  struct stat st {};
  ASSERT_EQ(::lstat(name.constData(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "written as a regular file";
  EXPECT_TRUE(common::readFile(path).value_or(QByteArray()).contains("\"GlobalEnabled\": true"));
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
