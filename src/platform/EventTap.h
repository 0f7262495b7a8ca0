#pragma once
// The session-wide keyboard and mouse event tap: observe every event, answer
// pass or swallow, post events of our own, and know whether secure input is on.
//
// Only events the tap holds back wait for the callback's answer. On X11 the
// tap observes every event (XInput2 raw events) but can hold back only what
// it grabs: the keys named in its TapGrabs (a passive grab, which also holds
// every event until that key is released) and, while asked to, the whole
// keyboard. Every other event has reached the focused window before the
// callback runs, and the callback's answer for it is ignored. The engine tells
// the tap what to grab, so it never needs to swallow an event that was not
// held. Events the app posts come back through the tap marked as its own.
#include "platform/KeyEventPoster.h"

#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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
  // The desktop's own code of the key that made the event (an X keycode), 0
  // when the event was made up. Posting goes by it: the keymap in use may
  // make a key another modifier than its position says (Caps Lock as Ctrl).
  int nativeKeyCode = 0;
  // Modifier state after the event: platform::EventFlag bits, side-independent
  // and side-specific (see KeyEventPoster.h).
  std::uint64_t flags = 0;
  std::uint64_t timestampNs = 0;
  bool isAutoRepeat = false;
  std::int64_t userData = 0;         // kSelfGeneratedEventMarker on events the app posted
  std::int64_t sourceProcessID = 0;  // the posting process on such events
  QPointF location;                  // pointer position in screen coordinates
  // Whether the event waits for the callback: swallowing it keeps it from the
  // focused window. False for an event the desktop has already delivered.
  bool isHeld = true;
  bool operator==(const TapEvent&) const = default;
};

// What the tap must be able to hold back.
struct TapGrabs {
  // Keys whose press, with exactly these Carbon modifiers (lock keys aside),
  // is held, together with every key event until that key is released: hold
  // leaders and combination leaders. Pairs of macOS key code and Carbon mask.
  std::set<std::pair<int, std::uint32_t>> keys;
  // Hold every keyboard event (a sequence or search is under way, or the
  // release of a swallowed key is still to come).
  bool wholeKeyboard = false;
  // The held events the engine swallowed and may still replay (a leader's
  // press while its sequence may yet turn out to be typing), in typing order.
  // A tap that lets the keyboard go because the engine leaves keys unanswered
  // too long types them first, so that every key still arrives in order.
  std::vector<TapEvent> mayReplay;
  // Modifier keys (macOS key codes) whose lone tap leads a sequence. A window
  // that sees such a key go down and up with nothing between takes the tap
  // for its own (a menu bar, a launcher): the tap lets it see a key of no
  // meaning while the modifier is down.
  std::set<int> loneTapKeys;
  bool operator==(const TapGrabs&) const = default;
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
  // What to hold back from now on. A grab the desktop refuses (another
  // program owns the key or the keyboard) is reported to the callback as a
  // tap-disabled event. So is a let-go for a callback too slow to answer
  // (kTapDisabledByTimeout): the held events went on unanswered, in order,
  // and the notice comes behind them.
  virtual void setGrabs(const TapGrabs& grabs) = 0;
  virtual bool isSecureInputEnabled() const = 0;
  virtual QPointF pointerLocation() const = 0;
  // Whether the pointer is inside the native window `window` where it is on
  // screen now, whoever put it there (nothing when that cannot be told: the
  // window is gone, or the tap knows no windows).
  virtual std::optional<bool> isPointerInside(std::uintptr_t window) const {
    (void)window;
    return std::nullopt;
  }
  // Whether the process may observe and post input (always on X11).
  virtual bool isTrusted() const { return true; }
};

}  // namespace platform
