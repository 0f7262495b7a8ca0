#pragma once
// Alerts on the desktop session: Qt message boxes on the main thread, in front
// of other windows on the current workspace, with plain-text texts.
#include <QMessageBox>
#include <QStringList>

#include "platform/Alerts.h"

namespace platform::linux_x11 {

class QtAlerts final : public Alerts {
 public:
  void showCriticalAlert(const QString& messageText, const QString& informativeText) override;
  void showCriticalAlertWithoutFocus(const QString& messageText, const QString& informativeText) override;

 private:
  struct Pending {
    QString messageText;
    QString informativeText;
    AlertFocus focus;
    bool operator==(const Pending&) const = default;
  };
  static void show(const QString& messageText, const QString& informativeText, AlertFocus focus);
  static void showInTurn(const Pending& alert);
};

// Runs a modal message box titled "Orvane" with `buttons` (the first is the
// default, the last answers Escape and the window's close button) and returns
// the index of the chosen one, or -1 when the run ended while it was open.
// Main thread only.
int runAlertBox(QMessageBox::Icon icon, const QString& messageText, const QString& informativeText,
                const QStringList& buttons, AlertFocus focus);

}  // namespace platform::linux_x11
