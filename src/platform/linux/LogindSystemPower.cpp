#include "platform/linux/LogindSystemPower.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>

namespace platform::linux_x11 {

namespace {
// How long logind may take to accept the request (it may ask for authorisation).
constexpr int kReplyTimeoutMs = 25000;
}  // namespace

LogindSystemPower::LogindSystemPower(QString busAddress) : m_busAddress(std::move(busAddress)) {}

void LogindSystemPower::suspend(std::function<void(Outcome)> done) {
  const QString name = QStringLiteral("orvane-logind ") + m_busAddress;
  QDBusConnection bus =
      m_busAddress.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection::connectToBus(m_busAddress, name);
  if (!bus.isConnected()) {
    // Forget the failed connection, so that a later request tries again.
    if (!m_busAddress.isEmpty()) QDBusConnection::disconnectFromBus(name);
    QMetaObject::invokeMethod(
        &m_context, [done = std::move(done)] { done(Outcome::serviceUnavailable); }, Qt::QueuedConnection);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Suspend"));
  call << true;  // interactive: logind may ask for authorisation
  // logind answers once it has accepted the request, before the machine sleeps.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs), &m_context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                   [watcher, done = std::move(done)] {
                     watcher->deleteLater();
                     done(watcher->isError() ? Outcome::refused : Outcome::requested);
                   });
}

}  // namespace platform::linux_x11
