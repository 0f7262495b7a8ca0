#pragma once
// The app's one road for user notifications, and the checks that the desktop
// can show them. A post never asks the user: without a decision it asks
// quietly; explicit requests happen only right after the user added
// notification actions. When notifications cannot be shown, the user learns it
// from an alert at most once a day.
#include <QDateTime>
#include <QString>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "actions/ActionNotifier.h"
#include "app/AppDelegate.h"
#include "model/PreferenceKeys.h"
#include "platform/UserNotificationCenter.h"
#include "model/Action.h"
#include "model/FlatKeysAndActionRow.h"

class QObject;
namespace common {
class Clock;
}
namespace platform {
class UserDefaults;
}

class ActionNotifications final : public actions::ActionNotifier {
 public:
  struct Dependencies {
    std::shared_ptr<platform::UserNotificationCenter> center;
    std::shared_ptr<platform::UserDefaults> userDefaults;
    std::shared_ptr<common::Clock> clock;
    // Main-thread work is queued to this object's thread.
    QObject* mainThreadContext = nullptr;
    // Modal alerts (main thread); returns the chosen button's index.
    std::function<int(ShellHooks::AlertStyle, const QString&, const QString&, const QStringList&)> runAlert;
    std::function<bool()> isAppActive;
    // The system log.
    std::function<void(const QString&)> log;
  };
  explicit ActionNotifications(Dependencies dependencies);
  ~ActionNotifications() override;

  // Posts a notification; any thread, returns at once. `fallback` runs (at most
  // once, on any thread) when it could not be posted.
  void showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                        const Action::Kind::NotificationClickAction& clickAction,
                        std::function<void()> fallback) override;

  // Main thread.
  void ensureAuthorization(const std::vector<FlatKeysAndActionRow>& rows, NotificationAuthorizationContext context);
  static std::vector<FlatKeysAndActionRow> notificationRows(const std::vector<FlatKeysAndActionRow>& rows);
  void noteRuntimeDeniedExecution(const QDateTime& now);
  bool hasPendingExternalChangeCheck() const { return m_hasPendingExternalChangeCheck; }
  // Clears the pending flag; returns whether it was set.
  bool takePendingExternalChangeCheck();

  static constexpr double kMinimumDeniedAlertInterval = 86400;
  static inline const QString& kDeniedAlertLastShownKey = PreferenceKeys::NotificationDeniedRuntimeAlertLastShownAt.key;

 private:
  void add(const QString& messageText, const std::optional<QString>& informativeText,
           const Action::Kind::NotificationClickAction& clickAction, std::function<void()> fallback);
  void onMainThread(std::function<void()> work);
  void decide(platform::NotificationAuthorizationStatus status, int notificationRowCount, NotificationAuthorizationContext context);
  bool confirmExplanation(int notificationRowCount, NotificationAuthorizationContext context);
  void requestExplicitAuthorization();
  void showDeniedAlert(const QString& informativeText);
  void log(const QString& line) const;

  Dependencies d;
  // Main-thread work is queued to this object, so none runs after we are gone.
  std::unique_ptr<QObject> m_context;
  bool m_hasPendingExternalChangeCheck = false;
};
