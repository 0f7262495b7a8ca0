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
// codes are the same on both servers.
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
    if (!isXTest) found = {info[i].deviceid, info[i].name};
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
// Xephyr brings its modifiers in line with those each outer key event carries
// before it takes the key, with keys of its own where they differ: it taps
// Caps Lock for a Lock that differs, and presses or lets go of a modifier key.
// So the outer server turns modifiers by the desktop's keymap (copied to it),
// its locks follow the desktop's core keyboard, and no key goes out before
// the one ahead of it is in: a key taken in the same pass as the one before
// would meet modifiers that one has not turned yet. A lock a key of ours
// turned stays as the outer server turned it until the desktop reports the
// same, which may come a little after the key itself. While another client
// holds the device or freezes the core keyboard no report comes, and the
// core keyboard's locks stay as they are: when none came within 20 ms, the
// outer server's follow them again from the next key on.
class OuterKeyboard {
 public:
  OuterKeyboard(Display* desktop, int keyboard) : m_desktop(desktop), m_keyboard(keyboard) {}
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
    XkbDescPtr keymap = XkbGetMap(m_desktop, XkbAllMapComponentsMask, XkbUseCoreKbd);
    const bool copied = keymap && XkbSetMap(m_outer, XkbAllMapComponentsMask, keymap);
    if (keymap) XkbFreeKeyboard(keymap, 0, True);
    XkbStateRec state{};
    if (!copied || XkbGetState(m_desktop, XkbUseCoreKbd, &state) != Success) {
      std::fprintf(stderr, "user-keyboard: cannot give the outer display the desktop's keymap\n");
      return false;
    }
    m_locked = state.locked_mods;
    XkbLockModifiers(m_outer, XkbUseCoreKbd, 0xff, m_locked);
    m_outerLocked = m_locked;
    // The keyboard's own: the app's posts, thousands of them, stay away.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{m_keyboard, sizeof bits, bits};
    XISelectEvents(m_desktop, DefaultRootWindow(m_desktop), &mask, 1);
    XkbSelectEventDetails(m_desktop, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);
    // Name lookups from here on need no request: the desktop's server may be
    // grabbed while the keys go out.
    int min = 0, max = 0;
    XDisplayKeycodes(m_desktop, &min, &max);
    XkbKeycodeToKeysym(m_desktop, static_cast<KeyCode>(min), 0, 0);
    XSync(m_desktop, False);
    // The keys down on the outer server: it takes no second press of one (it
    // repeats no key) and no release of a key that is up.
    char keys[32] = {};
    XQueryKeymap(m_outer, keys);
    for (int code = 0; code < 256; ++code) m_down[code] = keys[code / 8] & (1 << (code % 8));
    return true;
  }

  bool send(KeyCode code, bool press) {
    read();
    for (const auto until = m_turnedAt + std::chrono::milliseconds(20); m_turned && Clock::now() < until; read()) {
      wait(until);
    }
    m_turned = 0;
    if (m_locked != m_outerLocked) {
      XkbLockModifiers(m_outer, XkbUseCoreKbd, 0xff, m_locked);
      m_outerLocked = m_locked;
    }
    XTestFakeKeyEvent(m_outer, code, press ? True : False, CurrentTime);
    // A round trip: the outer server has the key.
    XkbStateRec outer{};
    if (XkbGetState(m_outer, XkbUseCoreKbd, &outer) == Success && outer.locked_mods != m_outerLocked) {
      m_turned = outer.locked_mods ^ m_outerLocked;
      m_turnedAt = Clock::now();
      m_outerLocked = outer.locked_mods;
    }
    if (m_down[code] == press) return true;
    m_down[code] = press;
    m_expected.push_back({code, press});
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

  // Reads the events that have come, without a request.
  void read() {
    while (XEventsQueued(m_desktop, QueuedAfterReading) > 0) {
      XEvent event;
      XNextEvent(m_desktop, &event);
      if (event.type == m_xkbEvent) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify) {
          m_locked = xkb.state.locked_mods;
          m_turned &= m_locked ^ m_outerLocked;
        }
        continue;
      }
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != m_xinput || !XGetEventData(m_desktop, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      const bool press = cookie->evtype == XI_RawKeyPress;
      // Keys Xephyr adds of its own are passed over.
      if (raw->deviceid == m_keyboard && !m_expected.empty() && m_expected.front().code == raw->detail &&
          m_expected.front().press == press) {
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
  int m_xinput = 0;
  int m_xkbEvent = 0;
  unsigned m_locked = 0;       // the desktop's locked modifiers, as last reported
  unsigned m_outerLocked = 0;  // the outer server's
  unsigned m_turned = 0;       // those of them the last key turned, not reported yet
  Clock::time_point m_turnedAt;
  std::bitset<256> m_down;
  std::deque<Sent> m_expected;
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
    outer.emplace(display, keyboard.id);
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
