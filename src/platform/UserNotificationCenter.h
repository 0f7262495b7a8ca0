#pragma once
// The desktop's notification service as the app uses it: ask whether the app
// may post, ask for permission, post one notification, and hear clicks. On
// Linux this is org.freedesktop.Notifications; tests use a scripted double.
// Callbacks may run on any thread.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace platform {

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral, unknown };

struct UserNotificationRequest {
  QString identifier;  // a fresh UUID text per post
  QString title;
  std::optional<QString> body;
  QVariantMap userInfo;  // the click action's keys; empty for none
};

class UserNotificationCenter {
 public:
  virtual ~UserNotificationCenter() = default;
  // The status and its raw number (for the log of an unknown one).
  virtual void authorizationStatus(std::function<void(NotificationAuthorizationStatus, int raw)> completion) = 0;
  // `provisional`: a quiet request that never prompts.
  virtual void requestAuthorization(bool provisional,
                                    std::function<void(bool granted, std::optional<QString> error)> completion) = 0;
  virtual void add(const UserNotificationRequest& request, std::function<void(std::optional<QString> error)> completion) = 0;
  // Runs on the main thread with the user info of a notification whose body
  // the user clicked (its default action).
  std::function<void(const QVariantMap& userInfo)> onDefaultActionInvoked;
};

}  // namespace platform
