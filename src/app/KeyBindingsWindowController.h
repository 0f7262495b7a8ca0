#pragma once
// The key-bindings window as the rest of the app reaches it: made on the first
// request from the app's services, then kept (closing hides it, its state and
// geometry stay). Showing places it inside the visible area of its screen,
// brings it to the front and has the window manager activate it as a click on
// it would, so the keyboard goes to it whichever road opened it (tray menu,
// URL, key binding, notification, hint window, settings, launch).
// Main thread only.
#include <QPointer>
#include <QSize>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "editor/window/KeyBindingsWindow.h"

class QWidget;

class KeyBindingsWindowController {
 public:
  struct Dependencies {
    // The window's services; `windowDidClose` is the controller's own.
    editor::KeyBindingsWindow::Dependencies window;
    // Asks the window manager to bring the window to the user's workspace and
    // activate it (a user's request), with the startup notification id of
    // the start that asked for it (empty for the app's own requests).
    std::function<bool(QWidget*, const QString& startupId)> activateWindow;
    // The startup id of the start now being served, taken once; may be empty.
    std::function<QString()> takeStartupId;
    // Whether the window manager has the window in front with the keyboard.
    // While a key sequence runs the engine's keyboard grab makes the toolkit
    // call no window active; the window manager's answer is the one from
    // before the sequence began.
    std::function<bool(QWidget*)> isFrontmost;
    // The window the window manager names active (none without one), and a
    // request to activate another window: the toggle that hides the window
    // hands the focus back to the one that had it before.
    std::function<std::optional<quint64>()> activeWindow;
    std::function<void(quint64)> activateOtherWindow;
    // Whether a window is on screen where the user is: mapped, not
    // minimized, on a workspace that shows. Only such a window gets the
    // focus back; one the user has put away since is left alone, and the
    // window manager chooses.
    std::function<bool(quint64)> isWindowInView;
    // Runs `then` once the window manager is done with the hidden window
    // (none: at once). A request sent earlier can be undone by its own
    // handling of the hide: i3, focus following the mouse, focuses the
    // monitor under the pointer as the window's frame goes, after the
    // window asked for on the other monitor.
    std::function<void(quint64 window, std::function<void()> then)> afterHidden;
    // UI-testing runs put the window at one fixed place.
    bool isRunningUITests = false;
    // Called each time the window is about to show (reloads desktop lists).
    std::function<void()> willShow;
  };

  explicit KeyBindingsWindowController(Dependencies dependencies);
  ~KeyBindingsWindowController();
  KeyBindingsWindowController(const KeyBindingsWindowController&) = delete;
  KeyBindingsWindowController& operator=(const KeyBindingsWindowController&) = delete;

  // Makes the window when needed, places it, shows it in front and activates it.
  void show();
  // Hides the window when it is the active window (for the toolkit or the
  // window manager); otherwise shows it.
  void toggle();
  // Hides the window when it was made (the launch decided against it).
  void hideIfLoaded();
  // Closes the window when it is open, as its close button does (a restore
  // replaces what it shows).
  void closeIfOpen();
  // Shows the window and reveals one binding in it.
  void revealRow(const QUuid& id);
  // The window manager made `window` the active window (0: none). The last
  // window of another program the user was in is the one the toggle's hide
  // gives the focus back to.
  void activeWindowChanged(quint64 window);

  bool isLoaded() const { return m_window != nullptr; }
  editor::KeyBindingsWindow* window() const { return m_window; }

 private:
  void load();
  void placeForDisplay();

  Dependencies d;
  QPointer<editor::KeyBindingsWindow> m_window;
  QSize m_designedMinimumSize;  // the window's own least size, before a small screen lowers it
  bool m_framedOnce = false;    // placed again once its decoration was known
  bool isOwnWindow(quint64 window) const;
  // The window of another program the user was in last, followed while the
  // window is not active: where the toggle's hide sends the focus.
  std::optional<quint64> m_focusBefore;
};
