#include "platform/linux/QtAlerts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include "platform/linux/X11Connection.h"

namespace platform::linux_x11 {
namespace {

// Asks the window manager to focus and raise `window` as the user's own
// request (defined at the end of the file, beside Xlib).
void requestActivationAsUser(quint64 window);

void activateAsUser(QWidget& window) {
  window.raise();
  window.activateWindow();
  requestActivationAsUser(window.winId());
}

// Activates the box once it is on screen (the window manager manages it by
// then, so the request is not lost).
class ActivateWhenExposed : public QObject {
 public:
  explicit ActivateWhenExposed(QWidget& box) : QObject(&box), m_box(&box) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && m_box && m_box->windowHandle() == watched &&
        m_box->windowHandle()->isExposed()) {
      watched->removeEventFilter(this);
      activateAsUser(*m_box);
    }
    return false;
  }

 private:
  QPointer<QWidget> m_box;
};

}  // namespace

int runAlertBox(QMessageBox::Icon icon, const QString& messageText, const QString& informativeText,
                const QStringList& buttons, AlertFocus focus) {
  QMessageBox box(icon, QStringLiteral("Orvane"), QString());
  box.setTextFormat(Qt::PlainText);
  box.setText(messageText);
  box.setInformativeText(informativeText);
  // The informative label guesses its format on its own; it must not.
  if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  QList<QAbstractButton*> added;
  for (const QString& title : buttons) added.append(box.addButton(title, QMessageBox::AcceptRole));
  if (!added.isEmpty()) {
    box.setDefaultButton(qobject_cast<QPushButton*>(added.first()));
    box.setEscapeButton(added.last());
  }
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (focus == AlertFocus::leavesKeyboard) {
    box.setAttribute(Qt::WA_ShowWithoutActivating);
  } else {
    box.winId();  // the native window exists now, so its events can be watched
    if (QWindow* window = box.windowHandle()) window->installEventFilter(new ActivateWhenExposed(box));
  }
  box.exec();
  return static_cast<int>(added.indexOf(box.clickedButton()));
}

void QtAlerts::showCriticalAlert(const QString& messageText, const QString& informativeText) {
  show(messageText, informativeText, AlertFocus::takesKeyboard);
}

void QtAlerts::showCriticalAlertWithoutFocus(const QString& messageText, const QString& informativeText) {
  show(messageText, informativeText, AlertFocus::leavesKeyboard);
}

void QtAlerts::show(const QString& messageText, const QString& informativeText, AlertFocus focus) {
  // Message boxes need a widget application; without one there is nowhere to show it.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // Queued even on the main thread, so the caller never waits for the user.
  QMetaObject::invokeMethod(
      app,
      [messageText, informativeText, focus] {
        runAlertBox(QMessageBox::Critical, messageText, informativeText,
                    {QCoreApplication::translate("Alerts", "Cancel")}, focus);
      },
      Qt::QueuedConnection);
}

}  // namespace platform::linux_x11

// Xlib last: its macros (Expose, ...) clash with Qt names.
#include <X11/Xlib.h>

namespace platform::linux_x11 {
namespace {

// An application's request may be refused as focus stealing; this alert
// follows the user's own key sequence, so it asks as a pager does.
void requestActivationAsUser(quint64 window) {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display || window == 0) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // source: the user's request
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace
}  // namespace platform::linux_x11
