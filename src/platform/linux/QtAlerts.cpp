#include "platform/linux/QtAlerts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <optional>

#include "platform/linux/X11Connection.h"

namespace platform::linux_x11 {
namespace {

// Requests to the window manager about a mapped window, made as the user's
// own (defined at the end of the file, beside Xlib): focus and raise it; keep
// it above other windows.
void requestActivationAsUser(quint64 window);
void requestAlwaysAbove(quint64 window);

// Once the box is on screen (the window manager manages it by then, so no
// request is lost): keep it above other windows, and for an alert the user
// caused, give it the keyboard.
class OnceExposed : public QObject {
 public:
  OnceExposed(QWidget& box, AlertFocus focus) : QObject(&box), m_box(&box), m_focus(focus) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && m_box && m_box->windowHandle() == watched &&
        m_box->windowHandle()->isExposed()) {
      watched->removeEventFilter(this);
      const quint64 id = m_box->windowHandle()->winId();
      requestAlwaysAbove(id);
      if (m_focus == AlertFocus::takesKeyboard) {
        m_box->raise();
        m_box->activateWindow();
        requestActivationAsUser(id);
      }
    }
    return false;
  }

 private:
  QPointer<QWidget> m_box;
  AlertFocus m_focus;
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
  if (focus == AlertFocus::leavesKeyboard) {
    // Qt activates an application-modal window when it is shown, so this one
    // is not modal: it is mapped with a user time of 0 and the window manager
    // leaves the focus where it is. The caller still waits for the answer.
    box.setWindowModality(Qt::NonModal);  // resets the window flags: first
    box.setAttribute(Qt::WA_ShowWithoutActivating);
  }
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.winId();  // the native window exists from here on
  if (QWindow* window = box.windowHandle()) window->installEventFilter(new OnceExposed(box, focus));
  if (focus == AlertFocus::leavesKeyboard) {
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
  } else {
    box.exec();
  }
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
      app, [messageText, informativeText, focus] { showInTurn({messageText, informativeText, focus}); },
      Qt::QueuedConnection);
}

void QtAlerts::showInTurn(const Pending& alert) {
  // One alert at a time, the others after it: an alert that comes while one
  // is open waits instead of opening a loop inside its loop. One that says
  // the same as the open one or a waiting one adds nothing.
  static std::deque<Pending> waiting;
  static std::optional<Pending> open;
  if (open == alert || std::find(waiting.begin(), waiting.end(), alert) != waiting.end()) return;
  waiting.push_back(alert);
  if (open) return;
  while (!waiting.empty()) {
    open = waiting.front();
    waiting.pop_front();
    runAlertBox(QMessageBox::Critical, open->messageText, open->informativeText,
                {QCoreApplication::translate("Alerts", "Cancel")}, open->focus);
    open.reset();
  }
}

}  // namespace platform::linux_x11

// Xlib last: its macros (Expose, ...) clash with Qt names.
#include <X11/Xlib.h>

namespace platform::linux_x11 {
namespace {

void sendRootMessage(quint64 window, const char* type, long data0, long data1, long data2) {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display || window == 0) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = data0;
  event.xclient.data.l[1] = data1;
  event.xclient.data.l[2] = data2;
  event.xclient.data.l[3] = 2;  // _NET_WM_STATE's source: the user's request
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

// An application's request may be refused as focus stealing; this alert
// follows the user's own key sequence, so it asks as a pager does (source 2).
void requestActivationAsUser(quint64 window) { sendRootMessage(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0); }

// A window manager may map a window it does not focus below the focused one
// and drop its "above" state: ask again once it is mapped (1: add).
void requestAlwaysAbove(quint64 window) {
  long above = 0;
  {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return;
    above = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
  }
  sendRootMessage(window, "_NET_WM_STATE", 1, above, 0);
}

}  // namespace
}  // namespace platform::linux_x11
