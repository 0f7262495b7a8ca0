// The developer's event log: its path from the launch arguments, a private
// regular file written line by line, never through a link, kept open.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DeveloperEventLog.h"
#include "support/FileModes.h"

namespace {

QStringList lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(DeveloperEventLog, PathIsTheArgumentAfterTheFirstFlag) {
  struct Case {
    QStringList arguments;
    std::optional<QString> path;
  } cases[] = {
      {{"orvane"}, std::nullopt},
      {{"orvane", "--runtime-smoke-debug-log"}, std::nullopt},
      {{"orvane", "--runtime-smoke-debug-log", "/a", "--runtime-smoke-debug-log", "/b"}, QString("/a")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeveloperEventLog::path(c.arguments), c.path) << c.arguments.join(' ').toStdString();
  }
}

TEST(DeveloperEventLog, IsAPrivateFileOfOneLinePerCall) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/engine.log";
  DeveloperEventLog log(path);
  log.append("first");
  log.append("second");
  EXPECT_EQ(lines(path), (QStringList{"first", "second"}));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DeveloperEventLog, NeverFollowsALinkAndStaysOpen) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/elsewhere";
  const QString link = dir.path() + "/link.log";
  QFile(target).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(target, link));
  DeveloperEventLog linked(link);
  linked.append("typed keys");
  EXPECT_EQ(QFileInfo(target).size(), 0);

  const QString path = dir.path() + "/engine.log";
  DeveloperEventLog log(path);
  log.append("first");
  ASSERT_TRUE(QFile::exists(path));
  // The file stays open: removed after its first line, it is not made anew.
  QFile::remove(path);
  log.append("second");
  EXPECT_FALSE(QFile::exists(path));
}

// A file already at the path is written only when it is the user's own and
// has no other name; it is then narrowed to the owner alone.
TEST(DeveloperEventLog, AnExistingFileMustBeTheUsersOwnAndIsMadePrivate) {
  QTemporaryDir dir;
  auto existing = [&](const QString& name, int mode) {
    const QString path = dir.path() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier\n");
    file.close();
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    return path;
  };

  const QString shared = existing("shared.log", 0666);
  DeveloperEventLog log(shared);
  log.append("typed keys");
  EXPECT_EQ(lines(shared), (QStringList{"earlier", "typed keys"}));
  EXPECT_EQ(testsupport::modeOf(shared), 0600);

  // A second name for a file elsewhere is a link too.
  const QString target = existing("elsewhere", 0600);
  const QString hardLink = dir.path() + "/hard.log";
  ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(hardLink).constData()), 0);
  DeveloperEventLog linked(hardLink);
  linked.append("typed keys");
  EXPECT_EQ(lines(target), QStringList{"earlier"});

  // Another user's file (only root can make one here).
  if (::geteuid() == 0) {
    const QString foreign = existing("foreign.log", 0666);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    DeveloperEventLog other(foreign);
    other.append("typed keys");
    EXPECT_EQ(lines(foreign), QStringList{"earlier"});
    EXPECT_EQ(testsupport::modeOf(foreign), 0666) << "left as it was";
  }
}
