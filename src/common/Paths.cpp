#include "common/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/UserAccount.h"

namespace common::paths {
namespace {

QString envOr(const char* name, const QString& fallback) {
  const char* value = std::getenv(name);
  if (value && *value && QDir::isAbsolutePath(QString::fromLocal8Bit(value))) {
    return QString::fromLocal8Bit(value);
  }
  return fallback;
}

// Why `path` cannot be our private folder, or nothing when it is one (made
// when missing, tightened to mode 0700 when it was looser).
std::optional<QString> privateDirectoryProblem(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return QString::fromLocal8Bit(std::strerror(errno));
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return QStringLiteral("it is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("it is not a folder");
  if (st.st_uid != ::getuid()) return QStringLiteral("it belongs to user id %1").arg(st.st_uid);
  if ((st.st_mode & 0077) != 0 && ::chmod(p.constData(), 0700) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  return std::nullopt;
}

bool isPrivateDirectory(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0077) == 0;
}

// The user's private fallback folder "<stem>.XXXXXX" in `temp`: the first by
// name of those that are ours, so that every process of the user (the app, a
// second start, the tool) meets in the same one; made with mkdtemp when there
// is none.
QString fallbackDirectory(const QString& temp, const QString& stem) {
  const auto first = [&]() -> QString {
    const QStringList names = QDir(temp).entryList({stem + QStringLiteral(".*")},
                                                   QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name);
    for (const QString& name : names) {
      const QString path = temp + QLatin1Char('/') + name;
      if (isPrivateDirectory(path)) return path;
    }
    return {};
  };
  if (QString found = first(); !found.isEmpty()) return found;
  QByteArray pattern = QFile::encodeName(temp + QLatin1Char('/') + stem + QStringLiteral(".XXXXXX"));
  if (!::mkdtemp(pattern.data())) return {};
  const QString made = QFile::decodeName(pattern);
  // Another process may have made one at the same moment: both use the first.
  const QString chosen = first();
  if (chosen != made) ::rmdir(pattern.constData());
  return chosen;
}

// Says once per process, on standard error, that a folder was refused.
void reportRefusedFolder(const QString& path, const QString& reason, const QString& replacement) {
  static std::mutex mutex;
  static QSet<QString> reported;
  std::lock_guard lock(mutex);
  if (reported.contains(path)) return;
  reported.insert(path);
  std::fprintf(stderr, "%s\n",
               QStringLiteral("Orvane does not use the folder %1 (%2); it uses %3 instead.")
                   .arg(path, reason, replacement.isEmpty() ? QStringLiteral("no folder") : replacement)
                   .toLocal8Bit()
                   .constData());
}

// Why sockets cannot be made in `folder`: a socket address holds a path of
// 107 bytes, and the names of the sockets in it need their room.
std::optional<QString> socketRoomProblem(const QString& folder) {
  constexpr qsizetype kLongest = qsizetype(sizeof(sockaddr_un::sun_path)) - 1 - kRuntimeSocketRoom;
  const qsizetype bytes = QFile::encodeName(folder).size();
  if (bytes <= kLongest) return std::nullopt;
  return QStringLiteral("its path of %1 bytes is too long for the sockets in it, which allow at most %2")
      .arg(bytes)
      .arg(kLongest);
}

// "orvane-<uid>" in the temp folder, else the user's private folder beside it.
QString temporaryRuntimeDirectory() {
  const QString temp = QDir::tempPath();
  const QString stem = QStringLiteral("orvane-%1").arg(::getuid());
  const QString dir = temp + QLatin1Char('/') + stem;
  if (const auto tooLong = socketRoomProblem(dir)) {
    reportRefusedFolder(dir, *tooLong, QString());
    return {};
  }
  // A fixed name in a shared folder can be taken by anyone: use it only when
  // it is ours, else a private folder of our own beside it.
  const auto problem = privateDirectoryProblem(dir);
  if (!problem) return dir;
  // Its name is longer by the part mkdtemp fills in.
  const QString fallback =
      socketRoomProblem(dir + QStringLiteral(".XXXXXX")) ? QString() : fallbackDirectory(temp, stem);
  reportRefusedFolder(dir, *problem, fallback);
  return fallback;
}

}  // namespace

QString homeDirectory() {
  // An unset, empty or relative HOME names no folder: the password database's
  // entry does, for every program alike (never the file-system root or a
  // folder relative to where a program was started).
  return envOr("HOME", account::homeDirectory());
}

QString noHomeDirectoryReason() {
  return QStringLiteral(
      "There is no home folder: HOME is not set to an absolute path, and the password database names none for this "
      "user.");
}

bool hasDataDirectory() {
  return !envOr("XDG_DATA_HOME", QString()).isEmpty() || !homeDirectory().isEmpty();
}

QString applicationSupportDirectory() {
  return envOr("XDG_DATA_HOME", homeDirectory() + QStringLiteral("/.local/share")) + QStringLiteral("/Orvane");
}

QString configurationFile() { return applicationSupportDirectory() + QStringLiteral("/config.json"); }
QString backupsDirectory() { return applicationSupportDirectory() + QStringLiteral("/backups"); }
QString usageFile() { return applicationSupportDirectory() + QStringLiteral("/usage.json"); }

QString preferencesDirectory() {
  return envOr("XDG_CONFIG_HOME", homeDirectory() + QStringLiteral("/.config")) + QStringLiteral("/Orvane");
}

QString runtimeDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  QString refused;
  std::optional<QString> tooLong;
  if (runtime && *runtime && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))) {
    const QString dir = QString::fromLocal8Bit(runtime) + QStringLiteral("/orvane");
    tooLong = socketRoomProblem(dir);
    if (!tooLong && !privateDirectoryProblem(dir)) return dir;
    if (tooLong) refused = dir;
  }
  const QString chosen = temporaryRuntimeDirectory();
  if (tooLong) reportRefusedFolder(refused, *tooLong, chosen);
  return chosen;
}

QStringList runtimeDirectoryPlaces(const QString& chosen) {
  QStringList places;
  if (!chosen.isEmpty()) places << chosen;
  const QString runtime = envOr("XDG_RUNTIME_DIR", QString());
  if (!runtime.isEmpty()) places << runtime;
  if (runtime.isEmpty() || !chosen.startsWith(runtime + QLatin1Char('/'))) places << QDir::tempPath();
  return places;
}

QString abbreviateWithTilde(const QString& path) {
  const QString home = QDir::cleanPath(homeDirectory());
  if (home.isEmpty() || home == QStringLiteral("/")) return path;
  if (path == home) return QStringLiteral("~");
  if (path.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(home.size());
  return path;
}

QString expandTilde(const QString& path) {
  const QString home = homeDirectory();
  if (home.isEmpty()) return path;
  if (path == QStringLiteral("~")) return home;
  if (path.startsWith(QStringLiteral("~/"))) return home + path.mid(1);
  return path;
}

}  // namespace common::paths
