/*
 * Receives and sends Unix datagrams through a socket file. DatagramListener binds the file, and a
 * notifier then triggers drain, which passes each queued message that fits to the callback. A
 * FolderWatch is given keep, which binds again when the file at the path is no longer the
 * listener's own. m_inode carries that identity from bind to isBound and close. sendDatagram
 * stands apart: it opens a socket for one message and reports the outcome.
 */
#include "common/LocalDatagram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/FolderWatch.h"

namespace common {
namespace {

bool fillAddress(const QString& path, sockaddr_un& addr) {
  const QByteArray p = QFile::encodeName(path);
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Leaves room for the closing zero byte that memset has put there: with a 108-byte sun_path, 107
  // bytes pass and 108 do not.
  if (p.size() >= static_cast<int>(sizeof addr.sun_path)) return false;
  std::memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
  return true;
}

// Makes `folder` and the missing folders above it, each private to the user:
// the runtime folder must stay private for the other processes to use it.
bool makePrivateFolder(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  if (QFileInfo(clean).isDir()) return true;
  const QString parent = QFileInfo(clean).path();
  // Parents come first, and the recursion ends at a folder that exists or at the root, whose
  // parent is itself. Folders already there keep their mode.
  if (parent == clean || !makePrivateFolder(parent)) return false;
  // EEXIST counts as success, since another process can make the folder after the isDir check.
  return ::mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool fitsSocketAddress(const QString& path) {
  sockaddr_un addr{};
  return fillAddress(path, addr);
}

DatagramListener::DatagramListener(const QString& path, std::function<void(const QByteArray&)> onMessage,
                                   QObject* context)
    : m_path(path), m_context(context), m_onMessage(std::move(onMessage)) {
  bind();
  // Without a first successful bind there is no watch, so nothing tries again later.
  if (m_fd < 0) return;
  m_watch = std::make_unique<FolderWatch>([this] { return keep(); }, m_context);
  m_watch->look();
}

DatagramListener::~DatagramListener() {
  // Goes first, because its callback could bind the socket again after close().
  m_watch.reset();
  close();
}

void DatagramListener::bind() {
  sockaddr_un addr{};
  if (!fillAddress(m_path, addr) || !makePrivateFolder(QFileInfo(m_path).path())) return;
  m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  ::unlink(addr.sun_path);
  // Needs the unlink above: binding to a path where a file exists fails.
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  ::chmod(addr.sun_path, 0600);
  struct stat st {};
  m_inode = ::lstat(addr.sun_path, &st) == 0 ? static_cast<quint64>(st.st_ino) : 0;
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  if (m_context) m_notifier->moveToThread(m_context->thread());
  // The notifier is its own receiver, so drain() runs on the thread it was moved to, and the
  // connection ends with it.
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

void DatagramListener::close() {
  // Dropped before the descriptor closes, or it would watch a number the system can give to
  // another file.
  m_notifier.reset();
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
  // Only our own socket file: one made at the same path since is another's.
  struct stat st {};
  const QByteArray path = QFile::encodeName(m_path);
  if (::lstat(path.constData(), &st) == 0 && static_cast<quint64>(st.st_ino) == m_inode) ::unlink(path.constData());
}

bool DatagramListener::isBound() const {
  struct stat st {};
  return m_fd >= 0 && ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
         static_cast<quint64>(st.st_ino) == m_inode;
}

bool DatagramListener::keep() {
  if (!isBound()) {
    qWarning("the socket %s was removed or moved; making it again", qPrintable(m_path));
    close();
    bind();
  }
  // The folder above tells when the socket's own folder is moved away.
  const QString folder = QFileInfo(m_path).path();
  // Watching comes before the second check, so that a removal between the first check and the
  // watch still shows in the result.
  return m_watch->watch({folder, QFileInfo(folder).path()}) && isBound();
}

void DatagramListener::drain() {
  char buffer[kLongestDatagram];
  // Reads until the queue is empty, which relies on SOCK_NONBLOCK: a blocking recv would hang here
  // once nothing is left.
  for (;;) {
    // With MSG_TRUNC the length is the datagram's own, also when it did not fit.
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_TRUNC);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: nothing more queued
    }
    if (n > static_cast<ssize_t>(sizeof buffer)) {
      qWarning("a message of %lld bytes to %s was refused: it is longer than %lld bytes", static_cast<long long>(n),
               qPrintable(m_path), static_cast<long long>(kLongestDatagram));
      continue;
    }
    // An empty datagram has n of 0 and is handed on too. The callback must not destroy the
    // listener, as the loop reads m_fd again.
    if (m_onMessage) m_onMessage(QByteArray(buffer, static_cast<int>(n)));
  }
}

SendOutcome sendDatagram(const QString& path, const QByteArray& payload) {
  sockaddr_un addr{};
  if (!fillAddress(path, addr)) return SendOutcome::Failed;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SendOutcome::Failed;
  ssize_t sent;
  do {
    sent = ::sendto(fd, payload.constData(), static_cast<size_t>(payload.size()), MSG_DONTWAIT,
                    reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (sent < 0 && errno == EINTR);
  // Saved at once, because close() can change errno.
  const int err = errno;
  ::close(fd);
  // Sent means queued for the receiver; drain() can still refuse a message over kLongestDatagram.
  if (sent >= 0) return SendOutcome::Sent;
  if (err == ECONNREFUSED || err == ENOENT || err == ENOTSOCK) return SendOutcome::NoListener;
  if (err == EAGAIN || err == EWOULDBLOCK || err == ENOBUFS) return SendOutcome::Busy;
  return SendOutcome::Failed;
}

}  // namespace common
