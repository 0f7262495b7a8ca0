// The lock every writer of the configuration holds from reading to replacing
// the file.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
