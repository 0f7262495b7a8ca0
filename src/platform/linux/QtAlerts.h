#pragma once
// Alerts on the desktop session: Qt message boxes on the main thread.
#include "platform/Alerts.h"

namespace platform::linux_x11 {

class QtAlerts final : public Alerts {
 public:
  void showCriticalAlert(const QString& messageText, const QString& informativeText) override;
};

}  // namespace platform::linux_x11
