/*
 * Plays scripted keyboard and mouse events through an installed callback and records what the
 * application gets. The scripting methods build an event for type(), which passes it to
 * deliverThroughTap(); that decides under the lock whether the event is held, then runs the
 * callback on the thread that called create(). A held event goes on only as the callback returns
 * it, while an unheld one is recorded first and cannot be changed. m_mutex is not recursive, so it
 * is released before the callback or another locking method runs.
 */
#include "platform/sim/SimEventTap.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cmath>

namespace platform::sim {

SimEventTap::SimEventTap() = default;

SimEventTap::~SimEventTap() {
  // The context may live on another thread, so its own event loop has to delete it.
  if (m_tapThreadContext) m_tapThreadContext->deleteLater();
}

bool SimEventTap::create(std::uint64_t eventMask, Callback callback) {
  std::lock_guard lock(m_mutex);
  // A failed creation leaves an earlier tap as it was and is not counted.
  if (m_creationFails) return false;
  m_mask = eventMask;
  m_callback = std::move(callback);
  m_exists = true;
  m_enabled = true;
  ++m_createCount;
  if (m_tapThreadContext) m_tapThreadContext->deleteLater();
  m_tapThreadContext = new QObject;  // belongs to the calling (engine) thread
  return true;
}

void SimEventTap::setEnabled(bool enabled) {
  std::lock_guard lock(m_mutex);
  // Ignored without a tap, so m_enabled is never true while m_exists is false.
  if (m_exists) m_enabled = enabled;
}

bool SimEventTap::isEnabled() const {
  std::lock_guard lock(m_mutex);
  return m_exists && m_enabled;
}

bool SimEventTap::exists() const {
  std::lock_guard lock(m_mutex);
  return m_exists;
}

void SimEventTap::remove() {
  std::lock_guard lock(m_mutex);
  m_exists = false;
  m_enabled = false;
  m_callback = nullptr;
  // A QObject may be deleted directly only on its own thread. Doing so also drops the deliveries
  // that post() has queued to it.
  if (m_tapThreadContext && m_tapThreadContext->thread() == QThread::currentThread()) {
    delete m_tapThreadContext.data();
  } else if (m_tapThreadContext) {
    m_tapThreadContext->deleteLater();
  }
}

bool SimEventTap::isSecureInputEnabled() const {
  std::lock_guard lock(m_mutex);
  return m_secureInput;
}

QPointF SimEventTap::pointerLocation() const {
  std::lock_guard lock(m_mutex);
  return m_pointer;
}

std::optional<bool> SimEventTap::isPointerInside(std::uintptr_t window) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_windowFrames.find(window);
  // No frame set for this window means "unknown", which differs from false. A pointer on the edge
  // counts as inside: a frame from (0, 0) to (100, 50) contains (100, 50).
  if (found == m_windowFrames.end()) return std::nullopt;
  return found->second.contains(m_pointer);
}

void SimEventTap::setWindowFrame(std::uintptr_t window, QRectF frame) {
  std::lock_guard lock(m_mutex);
  m_windowFrames[window] = frame;
}

bool SimEventTap::isTrusted() const {
  std::lock_guard lock(m_mutex);
  return m_trusted;
}

void SimEventTap::setCreationFails(bool fails) {
  std::lock_guard lock(m_mutex);
  m_creationFails = fails;
}

void SimEventTap::setSecureInputEnabled(bool enabled) {
  std::lock_guard lock(m_mutex);
  m_secureInput = enabled;
}

void SimEventTap::setPointerLocation(QPointF location) {
  std::lock_guard lock(m_mutex);
  m_pointer = location;
}

void SimEventTap::setTrusted(bool trusted) {
  std::lock_guard lock(m_mutex);
  m_trusted = trusted;
}

// Returns what the application is to have: the callback's answer for a held event, or else the
// original event. With alreadyReceived the event is not recorded again, because post() has done
// so.
std::optional<TapEvent> SimEventTap::deliverThroughTap(const TapEvent& event, bool alreadyReceived) {
  Callback callback;
  QObject* context = nullptr;
  TapEvent tapped = event;
  {
    std::lock_guard lock(m_mutex);
    // Disable notices pass regardless of the mask and of m_enabled, since disableBySystem()
    // switches the tap off before it sends one.
    const bool isDisableNotice = event.type == kTapDisabledByTimeout || event.type == kTapDisabledByUserInput;
    // An event of type 10 is wanted when bit 10 of the mask is set. The check against 64 comes
    // first because a shift by 64 or more is undefined.
    const bool wanted = isDisableNotice || (event.type < 64 && (m_mask & (1ull << event.type)) != 0);
    // An event that bypasses the tap is returned without being recorded; type() records it.
    if (!m_exists || !m_callback || !wanted || (!m_enabled && !isDisableNotice)) return event;
    // Copied under the lock, so that the callback can run without it and call post() or setGrabs()
    // itself.
    callback = m_callback;
    context = m_tapThreadContext.data();
    const bool isKey = event.type == kTapKeyDown || event.type == kTapKeyUp || event.type == kTapFlagsChanged;
    const bool isOwn = event.userData == kSelfGeneratedEventMarker;
    bool held = isDisableNotice;
    if (isKey && !isOwn) {
      // A grabbed key's press holds everything up to and including its release.
      if (!m_activePassiveKey && event.type == kTapKeyDown &&
          m_grabs.keys.count({event.keyCode, carbonModifiers(event.flags)})) {
        m_activePassiveKey = event.keyCode;
      }
      // Worked out before the reset below, so the release is still held. With key 12 grabbed, 12
      // down, 0 down and 12 up are all held; a following 0 up is not, unless the whole keyboard is
      // grabbed.
      held = m_grabs.wholeKeyboard || m_activePassiveKey.has_value();
      if (m_activePassiveKey && event.type == kTapKeyUp && event.keyCode == *m_activePassiveKey) {
        m_activePassiveKey.reset();
      }
    }
    tapped.isHeld = held;
  }
  auto run = [&] {
    // A blocking queued call to the current thread would deadlock, hence the direct call below.
    // From another thread, the caller waits until the tap thread's event loop has run the
    // callback, so that loop must be running.
    if (context && context->thread() != QThread::currentThread()) {
      std::optional<TapEvent> result;
      QMetaObject::invokeMethod(
          context, [&] { result = callback(tapped.type, tapped); }, Qt::BlockingQueuedConnection);
      return result;
    }
    return callback(tapped.type, tapped);
  };
  if (tapped.isHeld) return run();
  // Not held: the application has it before the tap sees it.
  if (!alreadyReceived) receive(event);
  // Tells type(), on this same thread, that the event is already recorded.
  m_receivedUnheld = true;
  const bool swallowed = !run().has_value();
  const bool isKey = event.type == kTapKeyDown || event.type == kTapKeyUp || event.type == kTapFlagsChanged;
  // Swallowing comes too late here and is only counted. The app's own events and mouse events are
  // left out of the count.
  if (swallowed && isKey && event.userData != kSelfGeneratedEventMarker) {
    std::lock_guard lock(m_mutex);
    ++m_unheldKeysAnsweredSwallow;
  }
  return event;
}

void SimEventTap::setGrabs(const TapGrabs& grabs) {
  std::lock_guard lock(m_mutex);
  m_grabs = grabs;
}

TapGrabs SimEventTap::grabs() const {
  std::lock_guard lock(m_mutex);
  return m_grabs;
}

void SimEventTap::receive(const TapEvent& event) {
  // These notices are meant for the tap, not for the application.
  if (event.type == kTapDisabledByTimeout || event.type == kTapDisabledByUserInput) return;
  std::lock_guard lock(m_mutex);
  m_received.push_back(event);
}

bool SimEventTap::type(const TapEvent& event) {
  // Cleared first, because the flag keeps its value from the previous event on this thread.
  // Afterwards a held or bypassing event is recorded here, a swallowed one is not recorded and
  // gives false.
  m_receivedUnheld = false;
  const auto delivered = deliverThroughTap(event);
  if (delivered && !m_receivedUnheld) receive(*delivered);
  return delivered.has_value();
}

namespace {
// Rounds to the nearest nanosecond instead of truncating: 0.25 becomes 250000000.
std::uint64_t nanoseconds(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1e9)); }
}  // namespace

bool SimEventTap::keyDown(int keyCode, double timestamp, std::uint64_t flags, bool autoRepeat) {
  return type(keyboardEvent(kTapKeyDown, keyCode, timestamp, flags, autoRepeat));
}

bool SimEventTap::keyUp(int keyCode, double timestamp, std::uint64_t flags) {
  return type(keyboardEvent(kTapKeyUp, keyCode, timestamp, flags, false));
}

namespace {

// sideFlag tells the physical key, modifierFlag is shared by both keys of a pair. For fn the two
// are the same bit.
struct ModifierKey {
  int keyCode;
  std::uint64_t sideFlag;
  std::uint64_t modifierFlag;
};
// The left key must stay first in each pair, since withSideFlags() falls back to the first one
// listed.
constexpr ModifierKey kModifierKeys[] = {
    {55, kEventFlagLeftCommand, kEventFlagCommand},  {54, kEventFlagRightCommand, kEventFlagCommand},
    {56, kEventFlagLeftShift, kEventFlagShift},      {60, kEventFlagRightShift, kEventFlagShift},
    {58, kEventFlagLeftOption, kEventFlagOption},    {61, kEventFlagRightOption, kEventFlagOption},
    {59, kEventFlagLeftControl, kEventFlagControl},  {62, kEventFlagRightControl, kEventFlagControl},
    {63, kEventFlagFunction, kEventFlagFunction},
};

const ModifierKey* modifierKey(int keyCode) {
  for (const ModifierKey& key : kModifierKeys)
    if (key.keyCode == keyCode) return &key;
  return nullptr;
}

}  // namespace

// Adds side bits to side-independent flags. Command with key 54 held gains the right Command bit;
// with neither Command key held it gains the left one. Side bits already in the flags are kept,
// and fn is skipped because it has no sides.
std::uint64_t SimEventTap::withSideFlags(std::uint64_t flags) const {
  std::uint64_t held;
  {
    std::lock_guard lock(m_mutex);
    held = m_heldModifierKeys;
  }
  // For each modifier the flags name, the side bits of its keys held (the left
  // key when the script never pressed one).
  for (const ModifierKey& key : kModifierKeys) {
    if (key.modifierFlag == kEventFlagFunction || !(flags & key.modifierFlag)) continue;
    if (held & key.sideFlag) flags |= key.sideFlag;
  }
  for (const ModifierKey& key : kModifierKeys) {
    if (key.modifierFlag == kEventFlagFunction || !(flags & key.modifierFlag)) continue;
    bool anySide = false;
    for (const ModifierKey& other : kModifierKeys)
      if (other.modifierFlag == key.modifierFlag && (flags & other.sideFlag)) anySide = true;
    if (!anySide) flags |= key.sideFlag;  // the first listed key of a pair is the left one
  }
  return flags;
}

bool SimEventTap::flagsChanged(int keyCode, double timestamp, std::uint64_t flags) {
  // Works out from the flags whether the key went down or up. With Command set, 55 and then 54
  // mark both sides held; 54 again, still with Command, is a release of the right side; 55 without
  // Command clears both. Other key codes leave the held keys alone.
  if (const ModifierKey* key = modifierKey(keyCode)) {
    std::lock_guard lock(m_mutex);
    const bool wasHeld = m_heldModifierKeys & key->sideFlag;
    if ((flags & key->modifierFlag) && !wasHeld) {
      m_heldModifierKeys |= key->sideFlag;
    } else if (!(flags & key->modifierFlag)) {
      for (const ModifierKey& other : kModifierKeys)
        if (other.modifierFlag == key->modifierFlag) m_heldModifierKeys &= ~other.sideFlag;
    } else {
      m_heldModifierKeys &= ~key->sideFlag;  // released while the other side stays down
    }
  }
  return type(keyboardEvent(kTapFlagsChanged, keyCode, timestamp, flags, false));
}

bool SimEventTap::modifierDown(int keyCode, double timestamp) {
  if (const ModifierKey* key = modifierKey(keyCode)) {
    std::lock_guard lock(m_mutex);
    // Updated before heldModifierFlags() is read, so the event shows the state after the change.
    m_heldModifierKeys |= key->sideFlag;
  }
  return type(keyboardEvent(kTapFlagsChanged, keyCode, timestamp, heldModifierFlags(), false));
}

bool SimEventTap::modifierUp(int keyCode, double timestamp) {
  if (const ModifierKey* key = modifierKey(keyCode)) {
    std::lock_guard lock(m_mutex);
    // With both Shift keys down, releasing 60 sends an event that still carries Shift and its left
    // side bit.
    m_heldModifierKeys &= ~key->sideFlag;
  }
  return type(keyboardEvent(kTapFlagsChanged, keyCode, timestamp, heldModifierFlags(), false));
}

std::uint64_t SimEventTap::heldModifierFlags() const {
  std::lock_guard lock(m_mutex);
  std::uint64_t flags = 0;
  for (const ModifierKey& key : kModifierKeys)
    if (m_heldModifierKeys & key.sideFlag) flags |= key.sideFlag | key.modifierFlag;
  return flags;
}

// withSideFlags() and pointerLocation() each take the lock, so callers must not hold it.
TapEvent SimEventTap::keyboardEvent(std::uint32_t eventType, int keyCode, double timestamp, std::uint64_t flags,
                                    bool autoRepeat) const {
  TapEvent e;
  e.type = eventType;
  e.keyCode = keyCode;
  e.flags = withSideFlags(flags);
  e.timestampNs = nanoseconds(timestamp);
  e.isAutoRepeat = autoRepeat;
  e.location = pointerLocation();
  return e;
}

bool SimEventTap::mouseDown(double timestamp, QPointF location) {
  // Moved before delivery, so that pointerLocation() and isPointerInside() agree with the event
  // inside the callback.
  setPointerLocation(location);
  TapEvent e;
  e.type = kTapLeftMouseDown;
  e.timestampNs = nanoseconds(timestamp);
  e.location = location;
  return type(e);
}

bool SimEventTap::mouseUp(double timestamp, QPointF location) {
  setPointerLocation(location);
  TapEvent e;
  e.type = kTapLeftMouseUp;
  e.timestampNs = nanoseconds(timestamp);
  e.location = location;
  return type(e);
}

void SimEventTap::disableBySystem(std::uint32_t type) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_exists) return;
    // Switched off before the notice goes out, so the callback finds the tap disabled and can
    // enable it again.
    m_enabled = false;
  }
  TapEvent e;
  e.type = type;
  deliverThroughTap(e);
}

bool SimEventTap::post(const TapEvent& event) {
  QObject* context = nullptr;
  {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(event);
    context = m_tapThreadContext.data();
    // The tap lets go of a grabbed key's hold before it posts, so that the
    // posted event reaches the application instead of coming back held.
    m_activePassiveKey.reset();
  }
  // Posted events are never held: the application has them at once, and
  // they pass the tap later, like real ones.
  receive(event);
  if (context) {
    // Queued even when the caller is on the tap thread, so post() returns before the callback sees
    // the event. The event is captured by value because the caller's reference may be gone by
    // then. Before create() there is no context and the event is only recorded.
    QMetaObject::invokeMethod(context, [this, event] { deliverThroughTap(event, true); }, Qt::QueuedConnection);
  }
  return true;
}

std::vector<TapEvent> SimEventTap::received() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

void SimEventTap::clearReceived() {
  std::lock_guard lock(m_mutex);
  m_received.clear();
}

int SimEventTap::createCount() const {
  std::lock_guard lock(m_mutex);
  return m_createCount;
}

std::vector<TapEvent> SimEventTap::posted() const {
  std::lock_guard lock(m_mutex);
  return m_posted;
}

void SimEventTap::clearPosted() {
  std::lock_guard lock(m_mutex);
  m_posted.clear();
}

}  // namespace platform::sim

namespace platform::sim {
int SimEventTap::unheldKeysAnsweredSwallow() const {
  std::lock_guard lock(m_mutex);
  return m_unheldKeysAnsweredSwallow;
}
}  // namespace platform::sim
