// The person's own keyboard in the test desktop: it types on a keyboard
// device of the X server that is not the XTest device the app posts on
// (Xvfb's own keyboard), through XTest's device request. The server keeps a
// key's down state per device, and the app's posts and the person's keys
// meet there as on a real desktop.
//
//   user-keyboard COMMAND...      plays the commands in order, then exits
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

class Player {
 public:
  Player(Display* display, XDevice* device) : m_display(display), m_device(device) {}

  void send(KeyCode code, bool press) {
    XTestFakeDeviceKeyEvent(m_display, m_device, code, press ? True : False, nullptr, 0, CurrentTime);
    XFlush(m_display);
  }

  bool key(const std::string& name, bool press) {
    const auto code = keyNamed(m_display, name);
    if (!code) {
      std::fprintf(stderr, "user-keyboard: no key types \"%s\" in the keymap in use\n", name.c_str());
      return false;
    }
    send(*code, press);
    return true;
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
    for (auto it = names.rbegin(); it != names.rend(); ++it) key(*it, false);
    return true;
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
      if (key->shift) send(shift->code, true);
      send(key->code, true);
      send(key->code, false);
      if (key->shift) send(shift->code, false);
      std::this_thread::sleep_for(delay);
    }
    return true;
  }

 private:
  Display* m_display;
  XDevice* m_device;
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
  int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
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
  XDevice* device = XOpenDevice(display, static_cast<XID>(keyboard.id));
  if (!device) {
    std::fprintf(stderr, "user-keyboard: cannot open the device \"%s\"\n", keyboard.name.c_str());
    return 1;
  }
  Player player(display, device);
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
      std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(args[++i].c_str())));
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
  XSync(display, False);
  XCloseDevice(display, device);
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
