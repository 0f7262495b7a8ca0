#include "common/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace common::paths {
namespace {

QString envOr(const char* name, const QString& fallback) {
  const char* value = std::getenv(name);
  if (value && *value && QDir::isAbsolutePath(QString::fromLocal8Bit(value))) {
    return QString::fromLocal8Bit(value);
  }
  return fallback;
}

// A folder owned by us with mode 0700, or false.
bool makePrivateDirectory(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(p.constData(), 0700) != 0) return false;
  return true;
}

}  // namespace

QString homeDirectory() { return envOr("HOME", QDir::homePath()); }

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
  if (runtime && *runtime && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))) {
    const QString dir = QString::fromLocal8Bit(runtime) + QStringLiteral("/orvane");
    if (makePrivateDirectory(dir)) return dir;
  }
  const QString dir = QDir::tempPath() + QStringLiteral("/orvane-%1").arg(::getuid());
  if (makePrivateDirectory(dir)) return dir;
  return {};
}

QString abbreviateWithTilde(const QString& path) {
  const QString home = QDir::cleanPath(homeDirectory());
  if (home.isEmpty() || home == QStringLiteral("/")) return path;
  if (path == home) return QStringLiteral("~");
  if (path.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(home.size());
  return path;
}

QString expandTilde(const QString& path) {
  if (path == QStringLiteral("~")) return homeDirectory();
  if (path.startsWith(QStringLiteral("~/"))) return homeDirectory() + path.mid(1);
  return path;
}

}  // namespace common::paths
