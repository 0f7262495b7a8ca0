/*
 * Posts notifications over D-Bus and turns a click on one back into the user info it was posted
 * with. Every method call gets a watcher whose finished signal runs the caller's completion, so an
 * event loop must be running. The id in the server's reply links a post to later signals: add()
 * stores the user info under it, actionInvoked() looks it up and notificationClosed() drops it.
 * That table is shared by these methods and guarded by m_lock.
 */
#include "platform/linux/FreedesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace platform::linux_x11 {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kTimeoutMs = 5000;
}  // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_service(std::move(service)) {
  m_bus.connect(m_service, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
  m_bus.connect(m_service, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void FreedesktopNotificationCenter::authorizationStatus(
    std::function<void(NotificationAuthorizationStatus, int raw)> completion) {
  // A server that answers (or is started by the bus to answer) may be posted to.
  QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("GetServerInformation"));
  // The watcher is a child of this object, so if the center is destroyed first, the completion is
  // not called. A server silent for 5000 ms gives an error reply, which counts as denied.
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [completion, watcher] {
    watcher->deleteLater();
    const bool answered = !watcher->isError();
    completion(answered ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied,
               answered ? 2 : 1);
  });
}

void FreedesktopNotificationCenter::requestAuthorization(
    bool, std::function<void(bool granted, std::optional<QString> error)> completion) {
  // The provisional flag has no effect, and a refusal comes back as granted = false with no error
  // text.
  authorizationStatus([completion](NotificationAuthorizationStatus status, int) {
    completion(status == NotificationAuthorizationStatus::authorized, std::nullopt);
  });
}

void FreedesktopNotificationCenter::add(const UserNotificationRequest& request,
                                        std::function<void(std::optional<QString> error)> completion) {
  QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("Notify"));
  const bool clickable = !request.userInfo.isEmpty();
  // The body is plain text to us; servers that read markup must not see tags in it.
  QString body = request.body.value_or(QString());
  // The ampersand must go first: "a<b" becomes "a&lt;b", but replacing '&' last would turn that
  // into "a&amp;lt;b".
  body.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;")).replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("name.tirl.Orvane"));
  // The 0 asks for a new notification instead of replacing one, and the -1 leaves the expiry time
  // to the server. Actions are a flat list of key and label pairs; "default" is the key
  // actionInvoked() tests for.
  call << QStringLiteral("Orvane") << uint(0) << QStringLiteral("name.tirl.Orvane") << request.title << body
       << (clickable ? QStringList{QStringLiteral("default"), QStringLiteral("Open")} : QStringList{}) << hints
       << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
  const auto identifier = request.identifier;
  const auto userInfo = request.userInfo;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, completion, watcher, identifier, userInfo, clickable] {
    watcher->deleteLater();
    QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
      completion(reply.error().message());
      return;
    }
    // Only the reply tells the server's id, so the entry cannot be made earlier. Notifications
    // without user info are not stored.
    if (clickable) {
      std::lock_guard lock(m_lock);
      m_posted.insert(reply.value(), {identifier, userInfo});
    }
    completion(std::nullopt);
  });
}

int FreedesktopNotificationCenter::pendingClickCount() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_posted.size());
}

void FreedesktopNotificationCenter::actionInvoked(uint id, const QString& actionKey) {
  if (actionKey != QStringLiteral("default")) return;
  QVariantMap userInfo;
  {
    std::lock_guard lock(m_lock);
    auto it = m_posted.find(id);
    if (it == m_posted.end()) return;  // not one of ours
    userInfo = it->second;
  }
  // Called after the lock is released: the mutex is not recursive, so a handler that asks for
  // pendingClickCount() would otherwise deadlock. The entry stays until notificationClosed()
  // removes it.
  if (onDefaultActionInvoked) onDefaultActionInvoked(userInfo);
}

void FreedesktopNotificationCenter::notificationClosed(uint id, uint) {
  std::lock_guard lock(m_lock);
  m_posted.remove(id);
}

}  // namespace platform::linux_x11
