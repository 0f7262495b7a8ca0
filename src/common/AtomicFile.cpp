#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Paths.h"

namespace common {

WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<int> permissions) {
  QSaveFile file(path);
  // QSaveFile writes "<name>.XXXXXX" in the target folder, fsyncs and renames on commit.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    return {false, QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString())};
  }
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return {false, QStringLiteral("Could not write \"%1\": %2").arg(path, reason)};
  }
  if (permissions) {
    // The temporary file becomes the target: set the mode before it is
    // visible. A file replaced this way loses a looser mode it had.
    ::fchmod(file.handle(), static_cast<mode_t>(*permissions));
  }
  if (!file.commit()) {
    return {false, QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString())};
  }
  return {};
}

std::optional<QByteArray> readFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return bytes;
}

bool ensureDirectory(const QString& path, QString* error) {
  if (QDir().mkpath(path)) return true;
  if (error) *error = QStringLiteral("Could not create the folder \"%1\".").arg(path);
  return false;
}

bool ensurePrivateDirectory(const QString& path, QString* error) {
  const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString data = QDir::cleanPath(QFileInfo(paths::applicationSupportDirectory()).absoluteFilePath());
  const bool inDataFolder = folder == data || folder.startsWith(data + QLatin1Char('/'));
  // The missing folders, outermost first.
  QStringList missing;
  for (QString at = folder; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
    missing.prepend(at);
    const QString parent = QFileInfo(at).path();
    if (parent == at) break;
    at = parent;
  }
  for (const QString& create : missing) {
    const QByteArray name = QFile::encodeName(create);
    if (::mkdir(name.constData(), kPrivateFolderMode) == 0) {
      ::chmod(name.constData(), kPrivateFolderMode);  // the umask may have taken bits away
    } else if (errno != EEXIST) {
      if (error) *error = QStringLiteral("Could not create the folder \"%1\".").arg(create);
      return false;
    }
  }
  struct stat st {};
  const QByteArray name = QFile::encodeName(folder);
  if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = QStringLiteral("Could not create the folder \"%1\".").arg(folder);
    return false;
  }
  if (inDataFolder) {
    // Folders made under a looser umask, or by an older version, close now.
    for (const QString& existing : {data, folder}) {
      const QByteArray at = QFile::encodeName(existing);
      if (::stat(at.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077)) {
        ::chmod(at.constData(), st.st_mode & 07700);
      }
    }
  }
  return true;
}

}  // namespace common
