#pragma once
// What the tests that start the real orvane program in the test desktop
// share: a private home for it, and whether its hold leader is live.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QProcess>
#include <QWidget>
#include <chrono>

#include "desktop/PassiveGrab.h"
#include "desktop/TestDesktop.h"
#include "desktop/UserKeyboard.h"

// Xlib last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace testdesktop {

// This environment with `home` as the home, data, config and runtime folders,
// on the desktop's X server.
inline QProcessEnvironment orvaneEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  QDir().mkpath(home.filePath("runtime"));
  QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
  env.insert("QT_QPA_PLATFORM", "xcb");
  return env;
}

// Text files open in the environment of `home` with a desktop entry of the
// test's own that runs `command` on the file: "true" opens them, "false"
// fails as an editor that cannot start does. What xdg-open would do
// otherwise depends on what the machine has installed.
inline bool textFilesOpenWith(const QTemporaryDir& home, const QByteArray& command) {
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  };
  return write(home.filePath("data/applications/orvane-test-text-editor.desktop"),
               "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=" + command +
                   " %f\nMimeType=text/plain;\n") &&
         write(home.filePath("config/mimeapps.list"),
               "[Default Applications]\ntext/plain=orvane-test-text-editor.desktop\n");
}

// Whether the Space key is grabbed by someone (the app's hold leader).
inline bool spaceIsGrabbed() { return keyIsGrabbed("space", 0); }

// The app moves its leaders onto the window that has the keyboard focus a
// moment after the focus moves there: far longer than a person takes on a
// machine as busy as the test runs make it. A step whose keys start right
// after it moved the focus waits for that first (a few seconds at most: the
// step may hold Space where the app does not grab it).
inline void leadersFollowedTheFocus() { waitFor([] { return spaceIsGrabbed(); }, std::chrono::seconds(3)); }

// Shows `target` as the window the person types in, and waits until it has
// the focus; false when it never gets it.
inline bool showFocusedTarget(QWidget& target, const QString& title, int width, int height) {
  target.setWindowTitle(title);
  target.resize(width, height);
  target.show();
  target.activateWindow();
  const bool focused = waitFor([&] { return target.hasFocus(); });
  if (focused) leadersFollowedTheFocus();
  return focused;
}

// Whether another client can take the keyboard (nobody holds it).
inline bool keyboardIsFree() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int status =
      XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
  XCloseDisplay(display);
  return status == GrabSuccess;
}

// Whether the X server has the key `keysym` down.
inline bool keyIsDown(const char* keysym) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
  char keys[32] = {};
  XQueryKeymap(display, keys);
  XCloseDisplay(display);
  return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

// How long a person holds Space before a binding's keys: well past the hold
// leader's activation delay (a quicker key is typing).
inline constexpr std::chrono::milliseconds kSpaceHold{500};

// Presses Space and holds it as a person does before a binding's keys. The
// engine judges the hold by the X server's times of the keys, and a busy
// server can take Space late and the next keys on time: the hold counts from
// when the server has Space down, so the keys that follow come `hold` later by
// the server's clock whatever the load. A failure of the step when Space never
// goes down.
inline void holdSpace(std::chrono::milliseconds hold = kSpaceHold, Keyboard keyboard = Keyboard::xtest) {
  leadersFollowedTheFocus();
  typeOn(keyboard, {"keydown", "space"});
  EXPECT_TRUE(waitFor([] { return keyIsDown("space"); })) << "the X server never had Space down";
  processEventsFor(hold);  // the gesture's length, counted from what the server shows
}

// Holds Space as above, types `keys`, releases Space.
inline void holdSpaceAndType(const QString& keys, std::chrono::milliseconds hold = kSpaceHold,
                             Keyboard keyboard = Keyboard::xtest) {
  holdSpace(hold, keyboard);
  typeOn(keyboard, {"type", "--delay", "30", keys});
  typeOn(keyboard, {"keyup", "space"});
}

}  // namespace testdesktop
