#pragma once
// Modal alerts shown to the user. Their texts are shown as plain text: much of
// what they say comes from the user's data (a URL, a command's output).
#include <QString>

namespace platform {

// Whether an alert takes the keyboard when it comes up. Every alert comes up
// in front, on the current workspace.
enum class AlertFocus {
  // The user just caused it with a key sequence: it takes the keyboard.
  takesKeyboard,
  // Something the user did not just do raised it (a process that ended later,
  // a failure in the background, another program): it stays above other
  // windows but leaves the keyboard with the window the user types in.
  leavesKeyboard,
};

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Shows a critical alert with the message, the informative text and one
  // "Cancel" button, on the main thread, taking the keyboard. Callable from
  // any thread; returns at once without waiting for the user.
  virtual void showCriticalAlert(const QString& messageText, const QString& informativeText) = 0;
  // The same, for an alert the user did not just cause: AlertFocus::leavesKeyboard.
  virtual void showCriticalAlertWithoutFocus(const QString& messageText, const QString& informativeText) {
    showCriticalAlert(messageText, informativeText);
  }
};

}  // namespace platform
