#pragma once
// Writes a zip archive in-process with libzip. The archive is made in memory
// and written atomically (common::writeFileAtomically), so a failed write
// leaves whatever was at the destination as it was and no partial file behind.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace settings {

struct ZipEntry {
  QString name;  // path inside the archive; ends in "/" for a folder
  // Exactly one of the two: the bytes of a file, or a file on disk to copy.
  QByteArray data;
  QString sourcePath;
};

// The entries in order; returns the failure's description, or nothing.
std::optional<QString> writeZipArchive(const QString& destination, const std::vector<ZipEntry>& entries);

// The entries of the folder `folder` under the archive folder `prefix` ("orvane/"):
// the folder itself, then its subfolders and files, recursively and sorted by
// name; links are left out. Empty when the folder cannot be read.
std::vector<ZipEntry> folderEntries(const QString& folder, const QString& prefix);

}  // namespace settings
