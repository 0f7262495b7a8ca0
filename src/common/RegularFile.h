#pragma once
// Reading files that come from outside with a size cap, and writing outputs
// that may be a pipe or a device instead of a file.
#include <QByteArray>
#include <QString>
#include <optional>

namespace common {

// The largest configuration, package or backup file that the app and the tool
// read, the same for both so that neither writes or keeps what the other
// refuses: twice the largest configuration seen in use (125 MB, 79,000
// bindings), small enough to hold in memory.
inline constexpr qint64 kMaximumInputFileSize = 256ll * 1024 * 1024;
// A size cap as messages give it: "256 MB", or "4096 bytes" for one that is
// no whole number of megabytes.
QString fileSizeLimitText(qint64 maxBytes);

enum class ReadFailure { none, unreadable, notRegularFile, tooLarge };

// Which file a path reaches and in what state, without reading it: the same
// device and inode, with the same size and modification time.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = -1;
  qint64 modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const QString& path);

// Whether no file is at `path` yet: nothing there at all, or a symbolic link
// to a file that is not there yet (a link into a dotfiles folder made before
// the file, or before the folder is cloned or mounted). A link that cannot be
// followed for another reason (a loop, a folder that may not be entered) is
// not missing: reading it reports why.
bool isMissingFile(const QString& path);

struct RegularFileContents {
  std::optional<QByteArray> bytes;
  FileIdentity identity;  // of the file read, when there are bytes
  ReadFailure failure = ReadFailure::none;
  QString error;  // user-readable reason when there are no bytes
  int errorNumber = 0;  // errno of the failure: EINVAL for no regular file, EFBIG for too large
};

// Reads a whole regular file of at most `maxBytes` bytes. Anything else (a
// folder, a FIFO, a device such as /dev/zero) is refused without being read;
// a file that grows past the cap while it is read is refused after at most
// `maxBytes` + 1 bytes. The bytes are read straight into a buffer of the
// file's size.
RegularFileContents readRegularFile(const QString& path, qint64 maxBytes);

// What a write to `path` would meet.
enum class OutputTarget {
  file,         // a regular file or nothing yet: write atomically
  stream,       // a FIFO or character device (/dev/null), or one of the process's
                // descriptors by name (/dev/stdout, /dev/fd/N): write into it
  unsupported,  // a folder, socket or block device: refuse
};
OutputTarget outputTarget(const QString& path);

// Writes all bytes into an existing FIFO or character device, without
// creating, truncating or replacing it. The error text when it fails.
std::optional<QString> writeIntoStream(const QString& path, const QByteArray& bytes);

// Writes every byte to an open descriptor, in as few writes as it takes,
// retrying after interruptions and waiting while a non-blocking one is full.
// The errno of a failure.
std::optional<int> writeAll(int fd, const QByteArray& bytes);

}  // namespace common
