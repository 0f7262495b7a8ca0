#include "editor/recording/KeyCodeRecorder.h"

#include <chrono>
#include <poll.h>

#include "editor/recording/ShortcutRecordingState.h"
#include "model/Assertion.h"
#include "platform/NativeKeyCodes.h"

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace editor {

KeyCodeRecorder::KeyCodeRecorder() : m_thread([this] { run(); }) {}

KeyCodeRecorder::~KeyCodeRecorder() {
  m_quit = true;
  if (m_thread.joinable()) m_thread.join();
}

void KeyCodeRecorder::setChangeHandler(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void KeyCodeRecorder::enable() {
  if (m_created) m_enabled = true;
}

void KeyCodeRecorder::stop() {
  if (!m_created) {
    reportSoftAssertion(QStringLiteral("key recorder stop requested before event tap was created"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  m_enabled = false;
  setChangeHandler(nullptr);
}

bool KeyCodeRecorder::waitUntilReady(double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!m_created && !m_failed) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return m_created;
}

void KeyCodeRecorder::deliver(int macKeyCode) {
  if (!m_enabled) return;
  // Modifier keys alone never count as a looked-up key (Caps Lock and Fn included).
  if (ShortcutRecordingState::isModifierKey(macKeyCode) || macKeyCode == 57 || macKeyCode == 63) return;
  Handler handler;
  {
    std::lock_guard lock(m_mutex);
    handler = m_handler;
  }
  if (handler) handler(macKeyCode);
}

void KeyCodeRecorder::run() {
  Display* display = XOpenDisplay(nullptr);
  int opcode = 0, firstEvent = 0, firstError = 0;
  int major = 2, minor = 0;
  if (!display || !XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    if (display) XCloseDisplay(display);
    m_failed = true;
    reportSoftAssertion(QStringLiteral("failed to create key recorder event tap"), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(maskBits, XI_RawKeyPress);
  XISetMask(maskBits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(maskBits)), maskBits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  m_created = true;
  m_enabled = true;

  pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
  while (!m_quit) {
    if (XPending(display) == 0) {
      poll(&descriptor, 1, 100);  // wake regularly to notice the end of the process
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      if (const auto mac = platform::keyCodeForNativeKeyCode(raw->detail)) deliver(*mac);
    }
    XFreeEventData(display, cookie);
  }
  XCloseDisplay(display);
}

}  // namespace editor
