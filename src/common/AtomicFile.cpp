#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace common {

WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<int> permissions) {
  const QFileInfo info(path);
  const bool existed = info.exists();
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
  if (permissions && !existed) {
    // The temporary file becomes the target: set the mode before it is visible.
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

}  // namespace common
