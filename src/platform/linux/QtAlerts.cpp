#include "platform/linux/QtAlerts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

namespace platform::linux_x11 {

void QtAlerts::showCriticalAlert(const QString& messageText, const QString& informativeText) {
  // Message boxes need a widget application; without one there is nowhere to show it.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // Queued even on the main thread, so the caller never waits for the user.
  QMetaObject::invokeMethod(
      app,
      [messageText, informativeText] {
        QMessageBox box;
        box.setIcon(QMessageBox::Critical);
        box.setText(messageText);
        box.setInformativeText(informativeText);
        box.addButton(QCoreApplication::translate("Alerts", "Cancel"), QMessageBox::RejectRole);
        box.exec();
      },
      Qt::QueuedConnection);
}

}  // namespace platform::linux_x11
