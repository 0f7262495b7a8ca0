/*
 * Connects the release gate to the application's keyboard events: start registers one observer,
 * key-ups and modifier changes go through m_gate, and the first event that leaves it open ends the
 * watch and runs the callback. m_monitor holds the registration, and 0 means there is none.
 */
#include "editor/recording/ShortcutRecordingInvocationReleaseMonitor.h"

#include "ui/LocalEventMonitor.h"

namespace editor {

ShortcutRecordingInvocationReleaseMonitor::ShortcutRecordingInvocationReleaseMonitor(
    int invocationKeyCode, ShortcutRecordingState::Modifiers pressedModifiers)
    : m_gate(invocationKeyCode, std::move(pressedModifiers)) {}

// Unlike a monitor that outlives its owner, ours is removed with it.
ShortcutRecordingInvocationReleaseMonitor::~ShortcutRecordingInvocationReleaseMonitor() { cancel(); }

void ShortcutRecordingInvocationReleaseMonitor::start(std::function<void()> onRelease) {
  cancel();
  m_monitor = ui::LocalEventMonitor::instance().add(
      ui::LocalEventMonitor::keyUp | ui::LocalEventMonitor::flagsChanged, ui::LocalEventMonitor::Mode::observing,
      [this, onRelease](const ui::MonitoredEvent& event) {
        bool released = false;
        if (event.type == ui::MonitoredEvent::Type::keyUp) {
          // A key-up without a key code is passed as -1, so its flags still update the modifiers.
          released = m_gate.handleKeyUp(event.keyCode.value_or(-1), event.flags);
        } else {
          released = m_gate.handleFlagsChanged(event.flags);
        }
        if (!released) return;
        cancel();
        if (onRelease) onRelease();
      });
}

void ShortcutRecordingInvocationReleaseMonitor::cancel() {
  // Lets start and the destructor call this when no watch is registered.
  if (m_monitor == 0) return;
  ui::LocalEventMonitor::instance().remove(m_monitor);
  m_monitor = 0;
}

}  // namespace editor
