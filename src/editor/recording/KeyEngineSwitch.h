#pragma once
// How key-capturing widgets switch the key engine off while they record and
// back on afterwards (dropping its cached preferences first). The host wires
// it to the running engine; tests pass recorders.
#include <functional>

namespace editor {

struct KeyEngineSwitch {
  std::function<void()> disable;
  std::function<void()> invalidateCachedPreferences;
  std::function<void()> enable;

  void switchOff() const {
    if (disable) disable();
  }
  void switchOn() const {
    if (invalidateCachedPreferences) invalidateCachedPreferences();
    if (enable) enable();
  }
};

}  // namespace editor
