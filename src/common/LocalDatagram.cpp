#include "common/LocalDatagram.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace common {
namespace {

bool fillAddress(const QString& path, sockaddr_un& addr) {
  const QByteArray p = QFile::encodeName(path);
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (p.size() >= static_cast<int>(sizeof addr.sun_path)) return false;
  std::memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
  return true;
}

}  // namespace

DatagramListener::DatagramListener(const QString& path, std::function<void(const QByteArray&)> onMessage,
                                   QObject* context)
    : m_path(path), m_onMessage(std::move(onMessage)) {
  sockaddr_un addr{};
  if (!fillAddress(path, addr)) return;
  m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  ::unlink(addr.sun_path);
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  ::chmod(addr.sun_path, 0600);
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  if (context) m_notifier->moveToThread(context->thread());
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

DatagramListener::~DatagramListener() {
  m_notifier.reset();
  if (m_fd >= 0) {
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
  }
}

void DatagramListener::drain() {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: nothing more queued
    }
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
  const int err = errno;
  ::close(fd);
  if (sent >= 0) return SendOutcome::Sent;
  if (err == ECONNREFUSED || err == ENOENT || err == ENOTSOCK) return SendOutcome::NoListener;
  if (err == EAGAIN || err == EWOULDBLOCK || err == ENOBUFS) return SendOutcome::Busy;
  return SendOutcome::Failed;
}

}  // namespace common
