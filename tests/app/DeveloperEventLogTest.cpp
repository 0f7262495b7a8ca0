// The developer's event log: its path from the launch arguments, a private
// regular file written line by line, never through a link, kept open.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "app/DeveloperEventLog.h"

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
