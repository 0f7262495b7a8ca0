#pragma once
// The current keyboard layout: what character a key produces.
#include <QString>
#include <vector>

namespace platform {

struct KeyTranslation {
  int status = 0;  // 0 on success; non-zero is the layout service's error code
  QString text;    // the produced characters (UTF-16), for status 0
};

class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  // False when the layout has no translation data (the default names apply).
  virtual bool hasLayoutData() const = 0;
  // The characters the key with this macOS virtual key code produces with no
  // modifiers held and dead keys off.
  virtual KeyTranslation translate(int macKeyCode) const = 0;
  // translate() for several keys, in their order, all read from the layout of
  // one moment (a layout that reads the desktop's keymap reads it once).
  virtual std::vector<KeyTranslation> translateAll(const std::vector<int>& macKeyCodes) const {
    std::vector<KeyTranslation> out;
    out.reserve(macKeyCodes.size());
    for (int code : macKeyCodes) out.push_back(translate(code));
    return out;
  }
};

}  // namespace platform
