#pragma once
// The user's own keyboards held apart while a run of the app's keys goes out.
//
// The app posts its keys on the XTest device, whose events reach the focused
// window through the core keyboard, so the tap lets that keyboard go for the
// run. A key pressed meanwhile on a keyboard of the user's would reach the
// window amid the run: the server reads its devices between any client's
// requests, whether a client grabs the server or not. So for the run each of
// those keyboards is grabbed on its own. The server floats a grabbed
// keyboard off the core one for the grab's time: its keys come to the tap
// alone (as device events of that keyboard, with no raw event on the core
// one), and the tap passes them on after the app's keys, as it does the
// keys its grab of the core keyboard takes.
//
// A floated keyboard keeps a state of its own: a lock or the layout group
// its keys turn meanwhile is handed to the core keyboard when it comes back,
// as if the keys had gone to it straight.
#include <optional>
#include <set>
#include <vector>

typedef struct _XDisplay Display;
typedef unsigned long Window;

namespace platform::linux_x11 {

// The locked modifiers and the locked group a keyboard's keys turned.
struct KeyboardLocksTurned {
  unsigned mods = 0;    // which locked modifiers changed
  unsigned values = 0;  // their values now
  std::optional<unsigned> lockedGroup;
};

struct KeyboardLocks {
  unsigned lockedMods = 0;
  unsigned lockedGroup = 0;
};

// What changed between the two states of one keyboard.
KeyboardLocksTurned locksTurned(const KeyboardLocks& before, const KeyboardLocks& after);

class X11UserKeyboardHold {
 public:
  // Grabs, on `window`, every keyboard attached to `masterKeyboard` but the
  // XTest one. A keyboard another client holds is left as it is.
  void hold(Display* display, int masterKeyboard, int xtestKeyboard, Window window);
  bool holding() const { return !m_held.empty(); }
  // Lets them go back to the core keyboard, which takes over the locks and
  // the group their keys turned meanwhile.
  void letGo(Display* display);

  // A key event of a keyboard held apart, as the tap reads it (perhaps after
  // `letGo`).
  void taken(int key, bool press);
  // The keys let go of on them during the last hold, and those pressed then
  // and held still: the core keyboard saw neither. Cleared as they are told.
  struct Keys {
    std::set<int> released, pressed;
  };
  Keys takeKeys();

 private:
  struct Held {
    int device = 0;
    KeyboardLocks locks;
  };
  std::vector<Held> m_held;
  Keys m_keys;
};

}  // namespace platform::linux_x11
