/*
 * Packs files, folders and in-memory bytes into a zip archive and lists a folder's contents in the
 * form the packer takes. folderEntries() walks the disk and yields only names and paths;
 * writeZipArchive() feeds such entries to libzip, closes the archive into a memory buffer, reads
 * that buffer back through sourceBytes() and hands the bytes to the atomic writer. Files named by
 * path are read when the archive is closed, so they must still be there at that point.
 */
#include "settings/ZipArchive.h"

#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "common/AtomicFile.h"
#include "settings/SettingsTranslation.h"

namespace settings {

namespace {

QString zipErrorText(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

// The bytes of a finished in-memory archive.
std::optional<QByteArray> sourceBytes(zip_source_t* source) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // libzip fills in only the fields it knows and flags them in `valid`; without the size flag,
  // `size` must not be used for the allocation below.
  if (zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE)) return std::nullopt;
  QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
  if (zip_source_open(source) < 0) return std::nullopt;
  zip_uint64_t done = 0;
  // A read may deliver less than asked for, so it repeats until the size is reached. An error or
  // an early end leaves `done` short, and the check after closing turns that into nullopt.
  while (done < stat.size) {
    const zip_int64_t read = zip_source_read(source, bytes.data() + done, stat.size - done);
    if (read <= 0) break;
    done += static_cast<zip_uint64_t>(read);
  }
  zip_source_close(source);
  if (done != stat.size) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<QString> writeZipArchive(const QString& destination, const std::vector<ZipEntry>& entries) {
  // The archive is made in memory and written as every other file is, so a
  // full disk never leaves a partial archive at the destination.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
  if (!archive) {
    // A failed open does not take over the source, so it is still ours to free.
    if (buffer) zip_source_free(buffer);
    const QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
  }
  zip_error_fini(&error);
  // Both zip_close() and zip_discard() drop one reference to the buffer. The extra one taken here
  // keeps it alive, and each path below has to release it exactly once.
  zip_source_keep(buffer);  // for reading after zip_close
  auto fail = [archive, buffer]() -> std::optional<QString> {
    const QString text = zipErrorText(zip_get_error(archive));
    zip_discard(archive);
    zip_source_free(buffer);
    return text;
  };
  for (const ZipEntry& entry : entries) {
    const QByteArray name = entry.name.toUtf8();
    if (entry.name.endsWith(QLatin1Char('/'))) {
      if (zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0) return fail();
      continue;
    }
    zip_source_t* source = nullptr;
    // An empty path selects `data`, so an entry with neither becomes a file of zero length.
    if (!entry.sourcePath.isEmpty()) {
      source = zip_source_file(archive, QFile::encodeName(entry.sourcePath).constData(), 0, -1);
    } else {
      // The bytes stay alive in `entries` until zip_close has written them.
      source = zip_source_buffer(archive, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
    }
    if (!source) return fail();
    if (zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // The archive takes over the source only when adding succeeds; after a failure it must be
      // freed here.
      zip_source_free(source);
      return fail();
    }
  }
  // A failed zip_close() leaves the archive open, which is why fail() can still read its error and
  // discard it.
  if (zip_close(archive) < 0) return fail();
  const std::optional<QByteArray> bytes = sourceBytes(buffer);
  zip_source_free(buffer);
  if (!bytes) return tr("The archive could not be made.");
  if (const common::WriteResult written = common::writeFileAtomically(destination, *bytes); !written) {
    return written.error;
  }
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
    // Tested before isDir(), which follows links: a link to a parent folder would otherwise make
    // the recursion go round in circles.
    if (item.isSymLink()) continue;
    if (item.isDir()) {
      // The trailing slash marks the name as a folder for writeZipArchive(): prefix "orvane/" and
      // subfolder "a" give "orvane/a/", and a file "b" in it "orvane/a/b".
      std::vector<ZipEntry> inner = folderEntries(item.filePath(), prefix + item.fileName() + QLatin1Char('/'));
      entries.insert(entries.end(), inner.begin(), inner.end());
    } else {
      entries.push_back(ZipEntry{prefix + item.fileName(), {}, item.filePath()});
    }
  }
  return entries;
}

}  // namespace settings
