#include "platform/linux/LogindSystemPower.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform::linux_x11 {

LogindSystemPower::LogindSystemPower(QString busAddress) : m_busAddress(std::move(busAddress)) {}

SystemPower::Outcome LogindSystemPower::suspend() {
  const QString name = QStringLiteral("orvane-logind ") + m_busAddress;
  QDBusConnection bus =
      m_busAddress.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection::connectToBus(m_busAddress, name);
  if (!bus.isConnected()) {
    // Forget the failed connection, so that a later request tries again.
    if (!m_busAddress.isEmpty()) QDBusConnection::disconnectFromBus(name);
    return Outcome::serviceUnavailable;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Suspend"));
  call << true;  // interactive: logind may ask for authorisation
  // logind answers once it has accepted the request, before the machine sleeps.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage ? Outcome::requested : Outcome::refused;
}

}  // namespace platform::linux_x11
