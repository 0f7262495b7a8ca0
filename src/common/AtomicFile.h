#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace common {

// The modes of the user's data: files only the user may read and write,
// folders only the user may enter.
inline constexpr int kPrivateFileMode = 0600;
inline constexpr int kPrivateFolderMode = 0700;

// Writes `bytes` to `path` atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. On any failure the old
// file is left as it was and the error text is returned. `permissions` are the
// POSIX mode bits of the written file (e.g. kPrivateFileMode), whatever the
// umask and whatever the mode of the file it replaces; nullopt keeps the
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

// Creates a folder for the user's data and its missing parents with mode
// kPrivateFolderMode, whatever the umask. An existing folder is narrowed to
// that mode when it is the data folder (paths::applicationSupportDirectory())
// or lies inside it; a folder elsewhere that already exists (one the user
// chose) keeps its mode.
bool ensurePrivateDirectory(const QString& path, QString* error = nullptr);

}  // namespace common
