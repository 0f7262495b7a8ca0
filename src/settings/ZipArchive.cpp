#include "settings/ZipArchive.h"

#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace settings {

namespace {

QString zipErrorText(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

}  // namespace

std::optional<QString> writeZipArchive(const QString& destination, const std::vector<ZipEntry>& entries) {
  const QByteArray path = QFile::encodeName(destination);
  int code = 0;
  // ZIP_TRUNCATE: whatever is at the destination is replaced, never read.
  zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
  }
  auto fail = [archive]() -> std::optional<QString> {
    const QString text = zipErrorText(zip_get_error(archive));
    zip_discard(archive);  // writes nothing, removes no existing file
    return text;
  };
  for (const ZipEntry& entry : entries) {
    const QByteArray name = entry.name.toUtf8();
    if (entry.name.endsWith(QLatin1Char('/'))) {
      if (zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0) return fail();
      continue;
    }
    zip_source_t* source = nullptr;
    if (!entry.sourcePath.isEmpty()) {
      source = zip_source_file(archive, QFile::encodeName(entry.sourcePath).constData(), 0, -1);
    } else {
      // The bytes stay alive in `entries` until zip_close has written them.
      source = zip_source_buffer(archive, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
    }
    if (!source) return fail();
    if (zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      return fail();
    }
  }
  // libzip writes a temporary file in the destination's folder and renames it
  // into place; on failure it removes the temporary file.
  if (zip_close(archive) < 0) return fail();
  return std::nullopt;
}

std::vector<ZipEntry> folderEntries(const QString& folder, const QString& prefix) {
  std::vector<ZipEntry> entries;
  const QDir dir(folder);
  if (!dir.exists() || !dir.isReadable()) return entries;
  entries.push_back(ZipEntry{prefix, {}, {}});
  const QFileInfoList items =
      dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QFileInfo& item : items) {
    if (item.isSymLink()) continue;
    if (item.isDir()) {
      std::vector<ZipEntry> inner = folderEntries(item.filePath(), prefix + item.fileName() + QLatin1Char('/'));
      entries.insert(entries.end(), inner.begin(), inner.end());
    } else {
      entries.push_back(ZipEntry{prefix + item.fileName(), {}, item.filePath()});
    }
  }
  return entries;
}

}  // namespace settings
