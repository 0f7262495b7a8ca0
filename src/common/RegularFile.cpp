#include "common/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>
#include <unistd.h>

namespace common {
namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
};

// Reads until `size` bytes are in `out` or the file ends; the count, or -1.
qint64 readFully(int fd, char* out, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Reads `size` bytes from offset 0 into `out` in slices on several threads
// (copying a large file out of the page cache is a good part of reading it),
// then leaves the file offset after them. False when any slice comes short
// or fails: the caller then reads it all again in one pass.
bool readSlicesInParallel(int fd, char* out, qint64 size) {
  constexpr qint64 kSlice = 4 * 1024 * 1024;
  const qint64 slices = std::min<qint64>(std::max(1u, std::thread::hardware_concurrency()), std::min<qint64>(8, size / kSlice));
  if (slices < 2) return false;
  std::vector<char> complete(size_t(slices), 0);
  auto read = [&](qint64 slice) {
    qint64 at = size * slice / slices;
    const qint64 end = size * (slice + 1) / slices;
    while (at < end) {
      const ssize_t n = ::pread(fd, out + at, size_t(end - at), off_t(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      at += n;
    }
    complete[size_t(slice)] = 1;
  };
  std::vector<std::thread> threads;
  for (qint64 slice = 1; slice < slices; ++slice) {
    try {
      threads.emplace_back(read, slice);
    } catch (const std::system_error&) {
      read(slice);  // no thread to be had: read it here
    }
  }
  read(0);
  for (std::thread& t : threads) t.join();
  if (std::find(complete.begin(), complete.end(), 0) != complete.end()) return false;
  return ::lseek(fd, off_t(size), SEEK_SET) == off_t(size);
}

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                      qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

RegularFileContents failed(ReadFailure failure, QString error, int errorNumber) {
  return {std::nullopt, {}, failure, std::move(error), errorNumber};
}

}  // namespace

QString fileSizeLimitText(qint64 maxBytes) {
  constexpr qint64 kMB = 1024 * 1024;
  if (maxBytes % kMB == 0) return QStringLiteral("%1 MB").arg(maxBytes / kMB);
  return QStringLiteral("%1 bytes").arg(maxBytes);
}

namespace {

RegularFileContents failedWithErrno(int errorNumber) {
  return failed(ReadFailure::unreadable, errnoText(errorNumber), errorNumber);
}

QString tooLargeText(qint64 maxBytes) { return QStringLiteral("It is larger than %1.").arg(fileSizeLimitText(maxBytes)); }

const QString kNotRegular = QStringLiteral("It is not a regular file.");

}  // namespace

RegularFileContents readRegularFile(const QString& path, qint64 maxBytes) {
  const QByteArray name = QFile::encodeName(path);
  if (path.isEmpty() || name.contains('\0')) return failedWithErrno(ENOENT);
  struct stat st {};
  // Checked before opening: opening a FIFO would wait for a writer.
  if (::stat(name.constData(), &st) != 0) return failedWithErrno(errno);
  if (!S_ISREG(st.st_mode)) return failed(ReadFailure::notRegularFile, kNotRegular, EINVAL);
  const Descriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd < 0) return failedWithErrno(errno);
  // The path may have been replaced since; what was opened counts.
  if (::fstat(file.fd, &st) != 0) return failedWithErrno(errno);
  if (!S_ISREG(st.st_mode)) return failed(ReadFailure::notRegularFile, kNotRegular, EINVAL);
  if (st.st_size > maxBytes) return failed(ReadFailure::tooLarge, tooLargeText(maxBytes), EFBIG);

  QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
  qint64 size = st.st_size;
  if (!readSlicesInParallel(file.fd, bytes.data(), st.st_size)) {
    // pread left the offset at 0.
    size = readFully(file.fd, bytes.data(), st.st_size);
    if (size < 0) return failedWithErrno(errno);
  }
  if (size == st.st_size) {
    // The file may have grown since fstat: read on, never past the cap + 1.
    char probe[65536];
    for (;;) {
      const qint64 room = std::min<qint64>(qint64(sizeof probe), maxBytes + 1 - size);
      const qint64 n = readFully(file.fd, probe, room);
      if (n < 0) return failedWithErrno(errno);
      if (n == 0) break;
      size += n;
      if (size > maxBytes) return failed(ReadFailure::tooLarge, tooLargeText(maxBytes), EFBIG);
      bytes.append(probe, qsizetype(n));
      if (n < room) break;
    }
  }
  bytes.truncate(qsizetype(size));
  return {std::move(bytes), identityOf(st), ReadFailure::none, {}, 0};
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

bool isMissingFile(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(encoded.constData(), &st) != 0) return true;
  if (!S_ISLNK(st.st_mode)) return false;
  return ::stat(encoded.constData(), &st) != 0 && errno == ENOENT;
}

// The descriptor that "/dev/stdout", "/dev/fd/3" or "/proc/self/fd/3" names.
// Written through that descriptor, the bytes land where the process's other
// output goes (at its offset), also when it is redirected into a file.
std::optional<int> namedDescriptor(const QString& path) {
  if (path == QLatin1String("/dev/stdout")) return STDOUT_FILENO;
  if (path == QLatin1String("/dev/stderr")) return STDERR_FILENO;
  for (const QLatin1String prefix : {QLatin1String("/dev/fd/"), QLatin1String("/proc/self/fd/")}) {
    if (!path.startsWith(prefix)) continue;
    bool ok = false;
    const int fd = path.mid(prefix.size()).toInt(&ok, 10);
    if (ok && fd >= 0 && ::fcntl(fd, F_GETFD) != -1) return fd;
  }
  return std::nullopt;
}

OutputTarget outputTarget(const QString& path) {
  if (namedDescriptor(path)) return OutputTarget::stream;
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) return OutputTarget::file;  // nothing there yet (or unreachable)
  if (S_ISREG(st.st_mode)) return OutputTarget::file;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return OutputTarget::stream;
  return OutputTarget::unsupported;
}

std::optional<QString> writeIntoStream(const QString& path, const QByteArray& bytes) {
  const auto named = namedDescriptor(path);
  // No O_CREAT and no O_TRUNC: only what is already there is written into.
  const Descriptor opened(named ? -1 : ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  const int fd = named ? *named : opened.fd;
  if (fd < 0) return errnoText(errno);
  if (!named) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errnoText(errno);
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return QStringLiteral("It changed before it could be written.");
  }
  if (const auto failure = writeAll(fd, bytes)) return errnoText(*failure);
  return std::nullopt;
}

std::optional<int> writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return errno;
    }
    data += n;
    left -= n;
  }
  return std::nullopt;
}

}  // namespace common
