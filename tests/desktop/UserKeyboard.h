#pragma once
// The keyboards a test types on. A person types on a keyboard device of their
// own (here Xvfb's keyboard, or in a nested test desktop Xephyr's, played by
// the user-keyboard program); scripted tools (xdotool) type on the XTest
// device, which the app posts its own keys on too. The X server keeps each
// key's down state per device and once more for the core keyboard the windows
// see, so a gesture can arrive differently from the two. Both take xdotool's
// commands: keydown, keyup, key, type, sleep.
#include <QProcess>
#include <QStringList>

#include "support/BuildPaths.h"

namespace testdesktop {

enum class Keyboard {
  user,   // the person's own keyboard
  xtest,  // the XTest device, as xdotool types
};

// Plays `commands` on `keyboard` and returns once the server has them all; the
// tool's exit status.
inline int typeOn(Keyboard keyboard, const QStringList& commands) {
  return keyboard == Keyboard::user ? QProcess::execute(testsupport::builtProgram("user-keyboard"), commands)
                                    : QProcess::execute("xdotool", commands);
}

// Plays `commands` on the person's own keyboard.
inline int userKeyboard(const QStringList& commands) { return typeOn(Keyboard::user, commands); }

// The keyboard's name for a test's trace.
inline const char* nameOf(Keyboard keyboard) { return keyboard == Keyboard::user ? "user keyboard" : "XTest"; }

}  // namespace testdesktop
