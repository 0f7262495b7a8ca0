#include "cli/PathUtilities.h"

#include <QDir>
#include <pwd.h>

#include "common/Paths.h"

namespace cli {

QString expandTildeInPath(const QString& path) {
  if (!path.startsWith(QLatin1Char('~'))) return path;
  const qsizetype slash = path.indexOf(QLatin1Char('/'));
  const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
  const QString rest = slash < 0 ? QString() : path.mid(slash);
  QString home;
  if (user.isEmpty()) {
    home = common::paths::homeDirectory();
  } else {
    const QByteArray name = user.toLocal8Bit();
    if (const passwd* entry = ::getpwnam(name.constData())) home = QString::fromLocal8Bit(entry->pw_dir);
    else return path;  // no such user: left as written
  }
  if (home.endsWith(QLatin1Char('/')) && rest.startsWith(QLatin1Char('/'))) home.chop(1);
  return home + rest;
}

QString absoluteFilePath(const QString& path) {
  const QString expanded = expandTildeInPath(path);
  return QDir::cleanPath(QDir::current().absoluteFilePath(expanded));
}

}  // namespace cli
