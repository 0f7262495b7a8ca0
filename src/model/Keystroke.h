#pragma once
// A simulated key press: a key code with four modifier flags. It posts itself
// as marked keyboard events so the app's own event tap lets them pass.
#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <functional>

#include "common/JSONDecoder.h"

namespace platform {
class KeyEventPoster;
}

struct Keystroke {
  int mainKeyCode = 0;
  bool cmd = false;
  bool shift = false;
  bool option = false;
  bool control = false;

  // "Ctrl+Shift+A": the modifiers as the desktop names them, then the key name
  // (or the decimal key code when the key has no name).
  QString description() const;

  // Posts the modifier key-downs (command, shift, option, control) and then the
  // main key-down carrying the modifier flags. True when every event was posted.
  bool keyDown(platform::KeyEventPoster& poster) const;
  // Posts the main key-up carrying the flags, then the modifier key-ups.
  bool keyUp(platform::KeyEventPoster& poster) const;

  // All five members are written and required.
  QJsonObject toJSON() const;
  static Keystroke fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const Keystroke&) const = default;
};

size_t qHash(const Keystroke& keystroke, size_t seed = 0);

template <>
struct std::hash<Keystroke> {
  size_t operator()(const Keystroke& keystroke) const { return qHash(keystroke); }
};
