#include "cli/PathUtilities.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <pwd.h>

#include "cli/CLIError.h"
#include "common/AtomicFile.h"
#include "common/Paths.h"

namespace cli {

std::optional<QString> homeDirectory() {
  // The app's home folder, so that both programs name the same files.
  QString home = common::paths::homeDirectory();
  if (home.isEmpty()) return std::nullopt;
  return home;
}

std::optional<QString> expandTildeInPath(const QString& path) {
  if (!path.startsWith(QLatin1Char('~'))) return path;
  const qsizetype slash = path.indexOf(QLatin1Char('/'));
  const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
  const QString rest = slash < 0 ? QString() : path.mid(slash);
  QString home;
  if (user.isEmpty()) {
    const auto own = homeDirectory();
    if (!own) return std::nullopt;
    home = *own;
  } else {
    const QByteArray name = user.toLocal8Bit();
    if (const passwd* entry = ::getpwnam(name.constData())) home = QString::fromLocal8Bit(entry->pw_dir);
    else return path;  // no such user: left as written
  }
  if (home.endsWith(QLatin1Char('/')) && rest.startsWith(QLatin1Char('/'))) home.chop(1);
  return home + rest;
}

void requireNoNul(const QString& path, const QString& option) {
  if (path.contains(QChar(u'\0'))) throw CLIError::invalidValue(option, path);
}

QString toolFilePath(const QString& path, const QString& option) {
  requireNoNul(path, option);
  if (path.isEmpty()) return path;  // names no file: the file operation reports it
  const auto expanded = expandTildeInPath(path);
  if (!expanded) throw CLIError::invalidValue(option, path);
  // ".." as the system takes it: from the folder a linked folder really is.
  const QString absolute = common::absolutePathAsOpened(*expanded);
  // No file operation takes a longer path; refused here, it is not repeated
  // whole in the error of the operation that fails.
  if (QFile::encodeName(absolute).size() >= PATH_MAX) throw CLIError::invalidValue(option, path);
  return absolute;
}

}  // namespace cli
