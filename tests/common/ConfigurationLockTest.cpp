// The lock every writer of the configuration holds from reading to replacing
// the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/ConfigurationLock.h"

namespace {

using namespace std::chrono_literals;

TEST(ConfigurationLock, OneHolderAtATimeAndTheFileGoesWithTheLastOne) {
  QTemporaryDir dir;
  const QString config = dir.filePath("config.json");
  const QString lockFile = common::ConfigurationLock::lockPath(config);
  common::ConfigurationLock first(config);
  common::ConfigurationLock second(config);
  ASSERT_TRUE(first.lock(0ms));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(second.lock(0ms));
  EXPECT_EQ(second.failure(), common::ConfigurationLock::Failure::busy);
  first.unlock();
  EXPECT_FALSE(QFileInfo::exists(lockFile));
  EXPECT_TRUE(second.lock(0ms));
  EXPECT_TRUE(QFileInfo::exists(lockFile));
  second.unlock();
  EXPECT_FALSE(QFileInfo::exists(lockFile));

  // A folder that cannot hold the lock file is no wait for a holder.
  common::ConfigurationLock nowhere(dir.filePath("missing/config.json"));
  EXPECT_FALSE(nowhere.lock(0ms));
  EXPECT_EQ(nowhere.failure(), common::ConfigurationLock::Failure::unavailable);
}

// A configuration reached through symbolic links (config.json linked into a
// dotfiles folder, a script naming the real file) has one lock whatever path
// a writer names it by. Where no lock file can be made beside the file the
// links name, nothing can replace that file either: the lock beside the link
// serves.
TEST(ConfigurationLock, EveryPathToOneFileTakesTheSameLock) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath("dot")) && QDir().mkpath(dir.filePath("data")));
  const QString real = dir.filePath("dot/orv.json");
  QFile(real).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(real, dir.filePath("data/config.json")));
  ASSERT_EQ(::symlink("../dot/orv.json", QFile::encodeName(dir.filePath("data/relative.json")).constData()), 0);
  ASSERT_TRUE(QFile::link(dir.filePath("data/config.json"), dir.filePath("data/chain.json")));
  ASSERT_TRUE(QFile::link(dir.filePath("dot/later.json"), dir.filePath("data/later.json")));  // not there yet
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"data/config.json", "dot/orv.json"},
      {"dot/orv.json", "data/relative.json"},
      {"data/chain.json", "data/config.json"},
      {"data/later.json", "dot/later.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    common::ConfigurationLock first(dir.filePath(c.first));
    common::ConfigurationLock second(dir.filePath(c.second));
    ASSERT_TRUE(first.lock(0ms));
    EXPECT_FALSE(second.lock(0ms));
    EXPECT_EQ(second.failure(), common::ConfigurationLock::Failure::busy);
    first.unlock();
    EXPECT_TRUE(second.lock(0ms));
    EXPECT_TRUE(QDir(dir.filePath("data")).entryList({"*.lock"}).isEmpty()) << "a lock beside a link";
  }

  // A link into a folder that is not there yet locks beside the link.
  ASSERT_TRUE(QFile::link(dir.filePath("unmounted/orv.json"), dir.filePath("data/unmounted.json")));
  common::ConfigurationLock unmounted(dir.filePath("data/unmounted.json"));
  ASSERT_TRUE(unmounted.lock(0ms));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("data/unmounted.json.lock")));
}

// A link into a folder not there yet (a dotfiles folder not cloned yet) is
// locked beside the link, which is no lock for a writer that names the file
// itself once the folder is there. The holder beside the link replaces the
// file only under the file's own lock too, and only as it read it: another
// writer's change is never lost, and the refusal says why.
TEST(ConfigurationLock, ALockBesideALinkReplacesNoFileItDidNotRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
  const QString link = dir.filePath("data/config.json");
  const QString real = dir.filePath("dot/orv.json");
  ASSERT_TRUE(QFile::link(real, link));
  const auto contents = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };

  common::ConfigurationLock first(link);
  ASSERT_TRUE(first.lock(0ms));
  ASSERT_TRUE(QFileInfo::exists(link + ".lock"));
  // Meanwhile the folder is made, and a writer naming the file changes it.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("dot")));
  std::thread([&] {
    common::ConfigurationLock second(real);
    ASSERT_TRUE(second.lock(0ms)) << "the file's own lock is free";
    ASSERT_TRUE(common::writeFileAtomically(real, "second's change").ok);
    // A file of that writer's in the making is no leftover for the first.
    ASSERT_TRUE(common::writeFileAtomically(real + ".tmp-AbCdEf", "in the making").ok);
  }).join();
  EXPECT_EQ(common::removeStaleTemporaryFiles(link), 0);
  EXPECT_TRUE(QFileInfo::exists(real + ".tmp-AbCdEf"));
  QFile::remove(real + ".tmp-AbCdEf");
  const common::WriteResult lost = common::writeFileAtomically(link, "first's change");
  EXPECT_FALSE(lost.ok);
  EXPECT_TRUE(lost.error.contains("try again")) << lost.error.toStdString();
  EXPECT_EQ(contents(real), "second's change");
  first.unlock();

  // Taken again, the lock is the file's own.
  common::ConfigurationLock again(link);
  ASSERT_TRUE(again.lock(0ms));
  EXPECT_FALSE(QFileInfo::exists(link + ".lock"));
  EXPECT_TRUE(common::writeFileAtomically(link, "first's change").ok);
  EXPECT_EQ(contents(real), "first's change");
  again.unlock();

  // A folder that comes while nobody else writes: the change lands, under
  // the file's own lock, which goes with it.
  ASSERT_TRUE(QDir(dir.filePath("dot")).removeRecursively());
  common::ConfigurationLock beside(link);
  ASSERT_TRUE(beside.lock(0ms));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("dot")));
  EXPECT_TRUE(common::writeFileAtomically(link, "made").ok);
  EXPECT_EQ(contents(real), "made");
  EXPECT_EQ(QDir(dir.filePath("dot")).entryList(QDir::Files), QStringList{"orv.json"});
}

// A holder killed while it holds the lock (a tool run ended by the user, an
// app that crashed) leaves no lock behind, whatever its name or age.
TEST(ConfigurationLock, AKilledHolderReleasesItAtOnce) {
  QTemporaryDir dir;
  const QString config = dir.filePath("config.json");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    common::ConfigurationLock held(config);
    const char answer = held.lock(0ms) ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    for (;;) ::pause();
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  common::ConfigurationLock waiting(config);
  EXPECT_FALSE(waiting.lock(0ms));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(waiting.lock(0ms));
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
