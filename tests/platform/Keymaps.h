#pragma once
// XKB keymaps compiled from the system's keyboard descriptions, without an X
// server, for the tests of what keys type.
#include <memory>

#include <xkbcommon/xkbcommon.h>

namespace testkeymaps {

struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

inline xkb_context* context() {
  // The system's keyboard descriptions, whatever the environment says.
  static xkb_context* shared = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  return shared;
}

inline Keymap keymapNamed(const char* layouts, const char* variants = "", const char* options = "") {
  const xkb_rule_names names{"evdev", "pc105", layouts, variants, options};
  return Keymap(xkb_keymap_new_from_names(context(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

inline Keymap keymapFromText(const char* text) {
  return Keymap(xkb_keymap_new_from_string(context(), text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// us,ru as the X server compiles it: a key whose groups are alike keeps one
// group (1, 5, 9, 0, -, =).
inline Keymap usRuWithOneGroupKeys() {
  const char* text = R"keymap(xkb_keymap {
    xkb_keycodes { include "evdev+aliases(qwerty)" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols {
      include "pc+us+ru:2+inet(evdev)"
      replace key <AE01> { [ 1, exclam ] };
      replace key <AE05> { [ 5, percent ] };
      replace key <AE09> { [ 9, parenleft ] };
      replace key <AE10> { [ 0, parenright ] };
      replace key <AE11> { [ minus, underscore ] };
      replace key <AE12> { [ equal, plus ] };
    };
  };)keymap";
  return keymapFromText(text);
}

}  // namespace testkeymaps
