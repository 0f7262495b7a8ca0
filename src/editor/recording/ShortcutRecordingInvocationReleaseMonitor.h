#pragma once
// Watches, without consuming anything, until the key that opened a recorder
// and every modifier are released, then calls its owner once.
#include <functional>
#include <memory>

#include "editor/recording/ShortcutRecordingInvocationReleaseGate.h"

namespace editor {

class ShortcutRecordingInvocationReleaseMonitor {
 public:
  ShortcutRecordingInvocationReleaseMonitor(int invocationKeyCode, ShortcutRecordingState::Modifiers pressedModifiers);
  ~ShortcutRecordingInvocationReleaseMonitor();

  // Replaces any earlier watch of this object.
  void start(std::function<void()> onRelease);
  void cancel();
  bool isWatching() const { return m_monitor != 0; }
  const ShortcutRecordingInvocationReleaseGate& gate() const { return m_gate; }

  static ShortcutRecordingState::Modifiers modifiers(std::uint64_t eventFlags) {
    return ShortcutRecordingInvocationReleaseGate::modifiers(eventFlags);
  }

 private:
  ShortcutRecordingInvocationReleaseGate m_gate;
  int m_monitor = 0;
};

}  // namespace editor
