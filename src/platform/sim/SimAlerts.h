/*
 * Stands in for the alert display in tests, keeping text and keyboard focus behaviour as
 * comparable records that can be read back and cleared.
 */
#pragma once
// Records the alerts the app would show.
#include <QString>
#include <mutex>
#include <vector>

#include "platform/Alerts.h"

namespace platform::sim {

struct ShownAlert {
  QString messageText;
  QString informativeText;
  AlertFocus focus = AlertFocus::takesKeyboard;
  bool operator==(const ShownAlert&) const = default;
};

class SimAlerts final : public Alerts {
 public:
  void showCriticalAlert(const QString& messageText, const QString& informativeText) override;
  void showCriticalAlertWithoutFocus(const QString& messageText, const QString& informativeText) override;
  std::vector<ShownAlert> shown() const;
  void clear();

 private:
  // Mutable because shown() is const and still has to lock.
  mutable std::mutex m_mutex;
  std::vector<ShownAlert> m_shown;
};

}  // namespace platform::sim
