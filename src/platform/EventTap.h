#pragma once
// The session-wide keyboard and mouse event tap: observe every event, answer
// pass or swallow, post events of our own, and know whether secure input is on.
// On X11 the tap is built from XInput2 raw events and keyboard grabs; events
// the app posts come from its XTest device and are marked accordingly.
#include "platform/KeyEventPoster.h"

#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// Event type numbers (the values configurations and logs use).
enum TapEventType : std::uint32_t {
  kTapLeftMouseDown = 1,
  kTapLeftMouseUp = 2,
  kTapRightMouseDown = 3,
  kTapRightMouseUp = 4,
  kTapKeyDown = 10,
  kTapKeyUp = 11,
  kTapFlagsChanged = 12,
  kTapOtherMouseDown = 25,
  kTapOtherMouseUp = 26,
  kTapDisabledByTimeout = 0xFFFFFFFEu,
  kTapDisabledByUserInput = 0xFFFFFFFFu,
};

// The mark carried by events the app posts: 'ORVN' and the app's process id.
inline constexpr std::int64_t kSelfGeneratedEventMarker = 0x4F52564E;

struct TapEvent {
  std::uint32_t type = kTapKeyDown;
  // macOS virtual key code; on a flags-changed event, the code of the
  // physical modifier key that changed (e.g. 60 for Right Shift, 63 for fn).
  int keyCode = 0;
  // Modifier state after the event: platform::EventFlag bits, side-independent
  // and side-specific (see KeyEventPoster.h).
  std::uint64_t flags = 0;
  std::uint64_t timestampNs = 0;
  bool isAutoRepeat = false;
  std::int64_t userData = 0;         // kSelfGeneratedEventMarker on events the app posted
  std::int64_t sourceProcessID = 0;  // the posting process on such events
  QPointF location;                  // pointer position in screen coordinates
  bool operator==(const TapEvent&) const = default;
};

class EventTap {
 public:
  // Returns the event to deliver (possibly changed) or nullopt to swallow it.
  using Callback = std::function<std::optional<TapEvent>(std::uint32_t type, const TapEvent& event)>;

  virtual ~EventTap() = default;
  // Installs the tap for the event types in `eventMask` (bit 1 << type); the
  // callback runs on the calling thread. False when the tap cannot be made.
  virtual bool create(std::uint64_t eventMask, Callback callback) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  virtual bool exists() const = 0;
  virtual void remove() = 0;
  // Posts the event into the session; it passes the tap again.
  virtual bool post(const TapEvent& event) = 0;
  virtual bool isSecureInputEnabled() const = 0;
  virtual QPointF pointerLocation() const = 0;
  // Whether the process may observe and post input (always on X11).
  virtual bool isTrusted() const { return true; }
};

}  // namespace platform
