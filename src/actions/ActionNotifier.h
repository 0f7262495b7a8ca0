#pragma once
// The one path through which the app posts user notifications: notification
// actions, failed actions, the configuration store's reports and the engine.
// It reads the notification authorization before posting; `fallback`, when
// given, runs (at most once, on any thread) instead when the notification
// cannot be shown. Callable from any thread; returns at once.
#include <QString>
#include <functional>
#include <optional>

#include "model/Action.h"

namespace actions {

class ActionNotifier {
 public:
  virtual ~ActionNotifier() = default;
  virtual void showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                                const Action::Kind::NotificationClickAction& clickAction,
                                std::function<void()> permissionUnavailableFallback) = 0;
};

}  // namespace actions
