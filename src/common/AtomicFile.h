#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace common {

// Writes `bytes` to `path` atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. On any failure the old
// file is left as it was and the error text is returned. `permissions` are the
// POSIX mode bits of a newly created file (e.g. 0600); nullopt keeps the
// process umask default (or the existing file's mode when replacing one).
struct WriteResult {
  bool ok = true;
  QString error;  // user-readable reason when !ok
  explicit operator bool() const { return ok; }
};
WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes,
                                std::optional<int> permissions = std::nullopt);

// Reads a whole file. Returns nullopt (and sets `error`) when it cannot be read.
std::optional<QByteArray> readFile(const QString& path, QString* error = nullptr);

// Creates a folder and its parents; true when it exists afterwards.
bool ensureDirectory(const QString& path, QString* error = nullptr);

}  // namespace common
