#include "platform/sim/SimEventTap.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cmath>

namespace platform::sim {

SimEventTap::SimEventTap() = default;

SimEventTap::~SimEventTap() {
  if (m_tapThreadContext) m_tapThreadContext->deleteLater();
}

bool SimEventTap::create(std::uint64_t eventMask, Callback callback) {
  std::lock_guard lock(m_mutex);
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

std::optional<TapEvent> SimEventTap::deliverThroughTap(const TapEvent& event) {
  Callback callback;
  QObject* context = nullptr;
  {
    std::lock_guard lock(m_mutex);
    const bool isDisableNotice = event.type == kTapDisabledByTimeout || event.type == kTapDisabledByUserInput;
    const bool wanted = isDisableNotice || (event.type < 64 && (m_mask & (1ull << event.type)) != 0);
    if (!m_exists || !m_callback || !wanted || (!m_enabled && !isDisableNotice)) return event;
    callback = m_callback;
    context = m_tapThreadContext.data();
  }
  if (!context || context->thread() == QThread::currentThread()) return callback(event.type, event);
  std::optional<TapEvent> result;
  QMetaObject::invokeMethod(
      context, [&] { result = callback(event.type, event); }, Qt::BlockingQueuedConnection);
  return result;
}

void SimEventTap::receive(const TapEvent& event) {
  if (event.type == kTapDisabledByTimeout || event.type == kTapDisabledByUserInput) return;
  std::lock_guard lock(m_mutex);
  m_received.push_back(event);
}

bool SimEventTap::type(const TapEvent& event) {
  const auto delivered = deliverThroughTap(event);
  if (delivered) receive(*delivered);
  return delivered.has_value();
}

namespace {
std::uint64_t nanoseconds(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1e9)); }
}  // namespace

bool SimEventTap::keyDown(int keyCode, double timestamp, std::uint64_t flags, bool autoRepeat) {
  return type(keyboardEvent(kTapKeyDown, keyCode, timestamp, flags, autoRepeat));
}

bool SimEventTap::keyUp(int keyCode, double timestamp, std::uint64_t flags) {
  return type(keyboardEvent(kTapKeyUp, keyCode, timestamp, flags, false));
}

namespace {

struct ModifierKey {
  int keyCode;
  std::uint64_t sideFlag;
  std::uint64_t modifierFlag;
};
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
    m_heldModifierKeys |= key->sideFlag;
  }
  return type(keyboardEvent(kTapFlagsChanged, keyCode, timestamp, heldModifierFlags(), false));
}

bool SimEventTap::modifierUp(int keyCode, double timestamp) {
  if (const ModifierKey* key = modifierKey(keyCode)) {
    std::lock_guard lock(m_mutex);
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
  }
  // Posted events come back through the tap later, like real ones.
  if (!context) {
    receive(event);
    return true;
  }
  QMetaObject::invokeMethod(context, [this, event] { type(event); }, Qt::QueuedConnection);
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

}  // namespace platform::sim
