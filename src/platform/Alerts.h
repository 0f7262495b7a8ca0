#pragma once
// Modal alerts shown to the user.
#include <QString>

namespace platform {

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Shows a critical alert with the message, the informative text and one
  // "Cancel" button, on the main thread. Callable from any thread; returns at
  // once without waiting for the user.
  virtual void showCriticalAlert(const QString& messageText, const QString& informativeText) = 0;
};

}  // namespace platform
