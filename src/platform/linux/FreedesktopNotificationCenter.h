#pragma once
// Notifications through org.freedesktop.Notifications on the session bus. The
// app may post while a notification server answers; with none on the bus the
// status is denied. Asking for permission asks nothing of the user: it checks
// the server again. Every call is asynchronous.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <mutex>

#include "platform/UserNotificationCenter.h"

namespace platform::linux_x11 {

class FreedesktopNotificationCenter final : public QObject, public UserNotificationCenter {
  Q_OBJECT

 public:
  // `service`: the bus name of the server (another name only in tests).
  explicit FreedesktopNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                         QString service = QStringLiteral("org.freedesktop.Notifications"),
                                         QObject* parent = nullptr);

  void authorizationStatus(std::function<void(NotificationAuthorizationStatus, int raw)> completion) override;
  void requestAuthorization(bool provisional,
                            std::function<void(bool granted, std::optional<QString> error)> completion) override;
  void add(const UserNotificationRequest& request, std::function<void(std::optional<QString> error)> completion) override;

  // Notifications on screen that still carry a click action.
  int pendingClickCount() const;

 private Q_SLOTS:
  void actionInvoked(uint id, const QString& actionKey);
  void notificationClosed(uint id, uint reason);

 private:
  QDBusConnection m_bus;
  QString m_service;
  mutable std::mutex m_lock;
  // Server id -> the request's identifier and user info.
  QHash<uint, std::pair<QString, QVariantMap>> m_posted;
};

}  // namespace platform::linux_x11
