#pragma once
// A private D-Bus daemon for the lifetime of the object: tests and benchmarks
// stand up their own services (a fake logind) on it.
#include <QProcess>
#include <QString>

namespace testing_support {

class PrivateBusDaemon {
 public:
  PrivateBusDaemon() {
    m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000)) {
      address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
  }
  ~PrivateBusDaemon() {
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
  }
  PrivateBusDaemon(const PrivateBusDaemon&) = delete;
  PrivateBusDaemon& operator=(const PrivateBusDaemon&) = delete;

  // Empty when the daemon did not start.
  QString address;

 private:
  QProcess m_daemon;
};

}  // namespace testing_support
