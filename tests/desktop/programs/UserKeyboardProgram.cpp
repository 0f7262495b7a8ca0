// The person's own keyboard in the test desktop: it types on a keyboard
// device of the X server that is not the XTest device the app posts on
// (Xvfb's own keyboard), through XTest's device request. The server keeps a
// key's down state per device, and the app's posts and the person's keys
// meet there as on a real desktop.
//
// In a nested test desktop (ORVANE_TEST_DESKTOP_OUTER_DISPLAY names the outer
// display) the keys are typed on the outer display instead, into the window
// of the desktop's X server, which reads them from its keyboard device as a
// server reads a person's keys: between any two requests of its clients, a
// server grab or not. Key names still go by the desktop's keymap; the key
// codes are the same on both servers. The program's own start asks the
// desktop's server for what it needs, and those requests wait out another
// client's server grab as any do: the first keys of a list go out as a grab
// ends, keys after a `sleep` at a moment of their own.
//
//   user-keyboard COMMAND...      plays the commands in order, then exits
//                                 once the server has them all
//   user-keyboard --device        prints the device's XInput id and name
//
// Commands, as xdotool's of the same names:
//   keydown KEY, keyup KEY        KEY: a keysym name of the keymap in use
//                                 (space, a, Alt_L; ctrl, alt, shift and
//                                 super name the left ones), or an X key code
//   key KEY[+KEY...]              presses them in order, lets go in reverse
//   type [--delay MS] TEXT        types each character (Shift where its key
//                                 needs it), MS apart (default 12)
//   sleep SECONDS                 waits, in this process: timings are exact
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <array>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Keyboard {
  int id = -1;
  std::string name;
  int master = -1;
};

// A slave of the core keyboard that is not an XTest device.
Keyboard findUserKeyboard(Display* display) {
  Keyboard found;
  const Atom xtest = XInternAtom(display, "XTEST Device", False);
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
  int master = -1;
  for (int i = 0; i < count; ++i) {
    if (info[i].use == XIMasterKeyboard && master < 0) master = info[i].deviceid;
  }
  for (int i = 0; i < count && found.id < 0; ++i) {
    if (info[i].use != XISlaveKeyboard || info[i].attachment != master) continue;
    int propertyCount = 0;
    Atom* properties = XIListProperties(display, info[i].deviceid, &propertyCount);
    bool isXTest = false;
    for (int p = 0; p < propertyCount; ++p) isXTest = isXTest || properties[p] == xtest;
    if (properties) XFree(properties);
    if (!isXTest) found = {info[i].deviceid, info[i].name, master};
  }
  if (info) XIFreeDeviceInfo(info);
  return found;
}

struct KeyOnMap {
  KeyCode code = 0;
  bool shift = false;
};

// The key (of the first group) that types `sym`, plain or with Shift.
std::optional<KeyOnMap> keyFor(Display* display, KeySym sym) {
  int min = 0, max = 0;
  XDisplayKeycodes(display, &min, &max);
  for (int level = 0; level < 2; ++level) {
    for (int code = min; code <= max; ++code) {
      if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, level) == sym) {
        return KeyOnMap{static_cast<KeyCode>(code), level == 1};
      }
    }
  }
  return std::nullopt;
}

std::optional<KeyCode> keyNamed(Display* display, const std::string& name) {
  static const std::pair<const char*, const char*> aliases[] = {
      {"ctrl", "Control_L"}, {"control", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"},
      {"super", "Super_L"},  {"meta", "Meta_L"}};
  std::string symName = name;
  for (const auto& [alias, sym] : aliases) {
    if (name == alias) symName = sym;
  }
  const KeySym sym = XStringToKeysym(symName.c_str());
  if (sym != NoSymbol) {
    if (const auto key = keyFor(display, sym)) return key->code;
  }
  char* end = nullptr;
  const long code = std::strtol(name.c_str(), &end, 10);
  if (!name.empty() && *end == '\0' && code >= 8 && code <= 255) return static_cast<KeyCode>(code);
  return std::nullopt;
}

using Clock = std::chrono::steady_clock;

// The keys of a nested desktop, typed on the outer display into the window of
// the desktop's server (Xephyr). Each is sent once the desktop's server has
// the one before, and a command list ends once it has them all: its keyboard
// device sends a raw key event for each, which reaches us while another
// client grabs the server, grabs or freezes the core keyboard, or holds the
// device itself grabbed (floating; for a client of XInput 2.1 or later, as we
// are). Only while another client holds the device frozen does it wait, until
// the device thaws.
//
// Xephyr brings the core keyboard's modifiers in line with the state each key
// event of the outer server carries, before it takes the key, with keys of
// its own on the device where they differ: for a Lock that differs it taps the
// first key that locks it; for another modifier the core keyboard lacks it
// presses the first key that sets it, and never lets go; for one the core
// keyboard has it lets go of the keys down there that set it. A person's
// keyboard does none of that. So the outer server's keys turn no modifiers,
// and the state a key carries is the outer server's locked modifiers, set
// before each key to what adds nothing:
// - Lock as the core keyboard last reported it;
// - another modifier where a key held on this keyboard sets it, and that key
//   is the first that sets it (a press of a key that is down already goes
//   nowhere) or the core keyboard holds it: while another client holds the
//   device (which then floats) or freezes the core keyboard, the core
//   keyboard has none of the device's keys, and Xephyr would press another
//   key or let go of the held one.
// After a key that sets modifiers the next waits, briefly, for the core
// keyboard to take it, and after a Lock key for its report too; a key taken in
// the same pass as the one before would meet modifiers it has not turned yet.
class OuterKeyboard {
 public:
  OuterKeyboard(Display* desktop, int keyboard, int master)
      : m_desktop(desktop), m_keyboard(keyboard), m_master(master) {}
  ~OuterKeyboard() {
    if (m_outer) XCloseDisplay(m_outer);
  }
  OuterKeyboard(const OuterKeyboard&) = delete;
  OuterKeyboard& operator=(const OuterKeyboard&) = delete;

  bool open(const char* name) {
    m_outer = XOpenDisplay(name);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!m_outer || !XTestQueryExtension(m_outer, &event, &error, &major, &minor)) {
      std::fprintf(stderr, "user-keyboard: cannot type on the outer display %s\n", name);
      return false;
    }
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XQueryExtension(m_desktop, "XInputExtension", &m_xinput, &event, &error) ||
        !XkbQueryExtension(m_desktop, nullptr, &m_xkbEvent, &error, &major, &minor)) {
      std::fprintf(stderr, "user-keyboard: the X server lacks XInput or XKB\n");
      return false;
    }
    if (!readKeymap()) {
      std::fprintf(stderr, "user-keyboard: cannot read the desktop's keymap\n");
      return false;
    }
    // The device's raw key events, and the core keyboard's (of every device:
    // which keys it holds).
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask masks[] = {{m_keyboard, sizeof bits, bits}, {m_master, sizeof bits, bits}};
    XISelectEvents(m_desktop, DefaultRootWindow(m_desktop), masks, 2);
    // Reports of the modifiers, and of the keys that turn them.
    const unsigned long reported = XkbModifierStateMask | XkbModifierBaseMask;
    XkbSelectEventDetails(m_desktop, XkbUseCoreKbd, XkbStateNotify, reported, reported);
    // Name lookups from here on need no request: the desktop's server may be
    // grabbed while the keys go out.
    int min = 0, max = 0;
    XDisplayKeycodes(m_desktop, &min, &max);
    XkbKeycodeToKeysym(m_desktop, static_cast<KeyCode>(min), 0, 0);
    // What came before is older than the state read now.
    XSync(m_desktop, True);
    XkbStateRec desktop{}, outer{};
    char core[32] = {};
    if (XkbGetState(m_desktop, XkbUseCoreKbd, &desktop) != Success || !XQueryKeymap(m_desktop, core) ||
        !stopTurningModifiers() || XkbGetState(m_outer, XkbUseCoreKbd, &outer) != Success) {
      std::fprintf(stderr, "user-keyboard: cannot set the outer display's keyboard up\n");
      return false;
    }
    m_mods = desktop.mods;
    m_outerLocked = outer.locked_mods;
    // The keys down on the outer server: it takes no second press of one (it
    // repeats no key) and no release of a key that is up.
    char keys[32] = {};
    XQueryKeymap(m_outer, keys);
    for (int code = 0; code < 256; ++code) {
      m_down[code] = keys[code / 8] & (1 << (code % 8));
      m_coreDown[code] = core[code / 8] & (1 << (code % 8));
    }
    return true;
  }

  bool send(KeyCode code, bool press) {
    read();
    awaitCoreKeyboard();
    const unsigned state = stateToCarry();
    if (state != m_outerLocked) {
      XkbLockModifiers(m_outer, XkbUseCoreKbd, 0xff, state);
      m_outerLocked = state;
    }
    XTestFakeKeyEvent(m_outer, code, press ? True : False, CurrentTime);
    XFlush(m_outer);
    if (m_down[code] == press) return true;
    m_down[code] = press;
    m_expected.push_back({code, press});
    if (m_sets[code]) m_awaited = Awaited{code, press, Clock::now()};
    return settle();
  }

  // Waits for `duration`, reading what the desktop's server sends meanwhile.
  void sleepFor(std::chrono::duration<double> duration) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(duration);
    while (Clock::now() < until) {
      read();
      wait(until);
    }
  }

  // Waits, bounded, until the desktop's server has every key sent.
  bool settle() {
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (read(); !m_expected.empty(); read()) {
      if (Clock::now() >= until) {
        std::fprintf(stderr, "user-keyboard: warning: the X server did not take key %d within 10 s\n",
                     m_expected.front().code);
        return false;
      }
      wait(until);
    }
    return true;
  }

 private:
  struct Sent {
    KeyCode code;
    bool press;
  };
  struct Awaited {
    KeyCode code;
    bool press;
    Clock::time_point sent;
    bool taken = false;     // by the core keyboard
    bool reported = false;  // its modifiers
  };

  // The modifiers each key sets while down, and the first key of each
  // modifier in the modifier map (where Xephyr looks).
  bool readKeymap() {
    XkbDescPtr keymap = XkbGetMap(m_desktop, XkbKeyActionsMask | XkbModifierMapMask, XkbUseCoreKbd);
    if (!keymap) return false;
    for (int code = keymap->min_key_code; code <= keymap->max_key_code; ++code) {
      const unsigned modMap = keymap->map->modmap[code];
      for (int bit = 0; bit < 8; ++bit) {
        if ((modMap & (1u << bit)) && !m_first[bit]) m_first[bit] = code;
      }
      const XkbAction* action = XkbKeyAction(keymap, code, 0);
      if (action && (action->type == XkbSA_SetMods || action->type == XkbSA_LatchMods ||
                     action->type == XkbSA_LockMods)) {
        m_sets[code] = action->mods.flags & XkbSA_UseModMapMods ? modMap : action->mods.mask;
      }
    }
    XkbFreeKeyboard(keymap, 0, True);
    return true;
  }

  // No key of the outer server turns a modifier: it has no key symbols and
  // no modifier map (set up by the first use).
  bool stopTurningModifiers() {
    XModifierKeymap* modifiers = XGetModifierMapping(m_outer);
    const bool turning = modifiers && modifiers->max_keypermod > 0;
    if (modifiers) XFreeModifiermap(modifiers);
    if (!turning) return true;
    int min = 0, max = 0;
    XDisplayKeycodes(m_outer, &min, &max);
    std::vector<KeySym> none(static_cast<size_t>(max - min + 1), NoSymbol);
    XChangeKeyboardMapping(m_outer, min, 1, none.data(), max - min + 1);
    XModifierKeymap* empty = XNewModifiermap(0);
    const bool set = XSetModifierMapping(m_outer, empty) == MappingSuccess;
    XFreeModifiermap(empty);
    return set;
  }

  unsigned stateToCarry() const {
    unsigned state = m_mods & LockMask;
    for (int code = 0; code < 256; ++code) {
      if (!m_down[code] || !m_sets[code]) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const unsigned mod = 1u << bit;
        if (mod != LockMask && (m_sets[code] & mod) && (m_first[bit] == code || m_coreDown[code])) state |= mod;
      }
    }
    return state;
  }

  // The last key that sets modifiers, taken by the core keyboard (in the same
  // pass as by the device, unless it takes none of the device's keys now),
  // and for Lock reported: waited for before the next key, not after the key
  // itself, so that a pause after it stays as long as asked.
  void awaitCoreKeyboard() {
    if (!m_awaited) return;
    const auto takenBy = m_awaited->sent + std::chrono::milliseconds(20);
    for (read(); !m_awaited->taken && Clock::now() < takenBy; read()) wait(takenBy);
    if (m_awaited->taken && (m_sets[m_awaited->code] & LockMask)) {
      const auto reportedBy = Clock::now() + std::chrono::milliseconds(200);
      for (read(); !m_awaited->reported && Clock::now() < reportedBy; read()) wait(reportedBy);
    }
    m_awaited.reset();
  }

  // Reads the events that have come, without a request.
  void read() {
    while (XEventsQueued(m_desktop, QueuedAfterReading) > 0) {
      XEvent event;
      XNextEvent(m_desktop, &event);
      if (event.type == m_xkbEvent) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type != XkbStateNotify) continue;
        m_mods = xkb.state.mods;
        if (m_awaited && xkb.state.keycode == m_awaited->code &&
            xkb.state.event_type == (m_awaited->press ? KeyPress : KeyRelease)) {
          m_awaited->reported = true;
        }
        continue;
      }
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != m_xinput || !XGetEventData(m_desktop, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      const bool press = cookie->evtype == XI_RawKeyPress;
      const auto code = static_cast<KeyCode>(raw->detail);
      if (raw->deviceid == m_master) {
        m_coreDown[code] = press;
        if (m_awaited && raw->sourceid == m_keyboard && m_awaited->code == code && m_awaited->press == press) {
          m_awaited->taken = true;
        }
      } else if (raw->deviceid == m_keyboard && !m_expected.empty() && m_expected.front().code == code &&
                 m_expected.front().press == press) {
        // Keys Xephyr adds of its own are passed over.
        m_expected.pop_front();
      }
      XFreeEventData(m_desktop, cookie);
    }
  }

  void wait(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    pollfd ready{ConnectionNumber(m_desktop), POLLIN, 0};
    if (left.count() > 0) poll(&ready, 1, static_cast<int>(left.count()));
  }

  Display* m_desktop;
  Display* m_outer = nullptr;
  int m_keyboard;
  int m_master;
  int m_xinput = 0;
  int m_xkbEvent = 0;
  std::array<unsigned, 256> m_sets{};  // by key code
  std::array<int, 8> m_first{};        // by modifier bit
  unsigned m_mods = 0;                 // the core keyboard's, as last reported
  unsigned m_outerLocked = 0;
  std::bitset<256> m_down;      // on the outer server, and so on the device
  std::bitset<256> m_coreDown;  // on the core keyboard
  std::deque<Sent> m_expected;
  std::optional<Awaited> m_awaited;
};

class Player {
 public:
  Player(Display* display, XDevice* device) : m_display(display), m_device(device) {}
  Player(Display* display, OuterKeyboard* outer) : m_display(display), m_outer(outer) {}

  bool send(KeyCode code, bool press) {
    if (m_outer) return m_outer->send(code, press);
    XTestFakeDeviceKeyEvent(m_display, m_device, code, press ? True : False, nullptr, 0, CurrentTime);
    XFlush(m_display);
    return true;
  }

  void sleepFor(std::chrono::duration<double> duration) {
    if (m_outer) {
      m_outer->sleepFor(duration);
    } else {
      std::this_thread::sleep_for(duration);
    }
  }

  bool key(const std::string& name, bool press) {
    const auto code = keyNamed(m_display, name);
    if (!code) {
      std::fprintf(stderr, "user-keyboard: no key types \"%s\" in the keymap in use\n", name.c_str());
      return false;
    }
    return send(*code, press);
  }

  bool chord(const std::string& keys) {
    std::vector<std::string> names;
    for (size_t from = 0;;) {
      const size_t plus = keys.find('+', from + 1);
      names.push_back(keys.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
      if (plus == std::string::npos) break;
      from = plus + 1;
    }
    for (const auto& name : names) {
      if (!key(name, true)) return false;
    }
    bool ok = true;
    for (auto it = names.rbegin(); it != names.rend(); ++it) ok = key(*it, false) && ok;
    return ok;
  }

  bool type(const std::string& text, std::chrono::milliseconds delay) {
    const auto shift = keyFor(m_display, XK_Shift_L);
    for (const unsigned char c : text) {
      const KeySym sym = c == '\n' ? XK_Return : c == '\t' ? XK_Tab : static_cast<KeySym>(c);
      const auto key = keyFor(m_display, sym);
      if (!key || (key->shift && !shift)) {
        std::fprintf(stderr, "user-keyboard: no key types '%c' in the keymap in use\n", c);
        return false;
      }
      if ((key->shift && !send(shift->code, true)) || !send(key->code, true) || !send(key->code, false) ||
          (key->shift && !send(shift->code, false))) {
        return false;
      }
      sleepFor(delay);
    }
    return true;
  }

 private:
  Display* m_display;
  XDevice* m_device = nullptr;
  OuterKeyboard* m_outer = nullptr;
};

int usage() {
  std::fprintf(stderr,
               "usage: user-keyboard --device | COMMAND...\n"
               "  keydown KEY | keyup KEY | key KEY[+KEY...] | type [--delay MS] TEXT | sleep SECONDS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "user-keyboard: cannot open the display\n");
    return 1;
  }
  // XInput 2.1 or later: raw events of a device another client has grabbed still come.
  int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "user-keyboard: the X server lacks XInput 2 or XTest\n");
    return 1;
  }
  const Keyboard keyboard = findUserKeyboard(display);
  if (keyboard.id < 0) {
    std::fprintf(stderr, "user-keyboard: the X server has no keyboard but the XTest one\n");
    return 1;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--device") {
    std::printf("%d %s\n", keyboard.id, keyboard.name.c_str());
    return 0;
  }
  const char* outerDisplay = std::getenv("ORVANE_TEST_DESKTOP_OUTER_DISPLAY");
  std::optional<OuterKeyboard> outer;
  XDevice* device = nullptr;
  if (outerDisplay && *outerDisplay) {
    outer.emplace(display, keyboard.id, keyboard.master);
    if (!outer->open(outerDisplay)) return 1;
  } else if (!(device = XOpenDevice(display, static_cast<XID>(keyboard.id)))) {
    std::fprintf(stderr, "user-keyboard: cannot open the device \"%s\"\n", keyboard.name.c_str());
    return 1;
  }
  Player player = outer ? Player(display, &*outer) : Player(display, device);
  bool ok = true;
  for (size_t i = 0; i < args.size() && ok; ++i) {
    const std::string& command = args[i];
    const bool hasArgument = i + 1 < args.size();
    if (!hasArgument) {
      ok = false;
    } else if (command == "keydown" || command == "keyup") {
      ok = player.key(args[++i], command == "keydown");
    } else if (command == "key") {
      ok = player.chord(args[++i]);
    } else if (command == "sleep") {
      player.sleepFor(std::chrono::duration<double>(std::atof(args[++i].c_str())));
    } else if (command == "type") {
      std::chrono::milliseconds delay(12);
      if (args[i + 1] == "--delay" && i + 3 < args.size()) {
        delay = std::chrono::milliseconds(std::atoi(args[i + 2].c_str()));
        i += 2;
      }
      ok = player.type(args[++i], delay);
    } else {
      ok = false;
    }
    if (!ok && (!hasArgument || (command != "keydown" && command != "keyup" && command != "key" &&
                                 command != "type"))) {
      std::fprintf(stderr, "user-keyboard: cannot read \"%s\"\n", command.c_str());
      usage();
    }
  }
  if (outer) {
    // Its keys are all in (or one never came). The connection to the
    // desktop's server closes with the program: closing it here would wait
    // out another client's server grab.
    return ok ? 0 : 1;
  }
  XSync(display, False);
  XCloseDevice(display, device);
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
