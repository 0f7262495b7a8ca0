/*
 * Passes key presses from the session's key observer to one replaceable handler. The constructor
 * registers with the observer and the destructor unregisters, while enable() and stop() only flip
 * an atomic flag that deliver() checks. The handler is guarded by a mutex because it is set and
 * called on different threads.
 */
#include "editor/recording/KeyCodeRecorder.h"

#include "editor/recording/ShortcutRecordingState.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/KeyObserver.h"

namespace editor {

KeyCodeRecorder::KeyCodeRecorder(platform::KeyObserver* observer) : m_observer(observer) {
  if (!m_observer) {
    reportSoftAssertion(QStringLiteral("failed to create key recorder event tap"), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  m_observerID = m_observer->addKeyObserver([this](int keyCode, bool down) {
    // Releases are dropped, so a press and its release give one code.
    if (down) deliver(keyCode);
  });
  m_enabled = true;
}

KeyCodeRecorder::~KeyCodeRecorder() {
  if (m_observer) m_observer->removeKeyObserver(m_observerID);
}

void KeyCodeRecorder::setChangeHandler(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void KeyCodeRecorder::enable() {
  if (m_observer) m_enabled = true;
}

void KeyCodeRecorder::stop() {
  if (!m_observer) {
    reportSoftAssertion(QStringLiteral("key recorder stop requested before event tap was created"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  m_enabled = false;
  setChangeHandler(nullptr);
}

bool KeyCodeRecorder::waitUntilReady(double) const { return isCreated(); }

void KeyCodeRecorder::deliver(int macKeyCode) {
  if (!m_enabled) return;
  // Modifier keys alone never count as a looked-up key (Caps Lock and Fn included).
  if (ShortcutRecordingState::isModifierKey(macKeyCode) || macKeyCode == KeyCodes::capsLock || macKeyCode == KeyCodes::function) return;
  // Copied under the lock but called outside it, so a handler may call setChangeHandler() or
  // stop() without deadlocking. A call already past this point can still finish after stop()
  // returns.
  Handler handler;
  {
    std::lock_guard lock(m_mutex);
    handler = m_handler;
  }
  if (handler) handler(macKeyCode);
}

}  // namespace editor
