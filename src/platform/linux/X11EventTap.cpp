#include "platform/linux/X11EventTap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11ErrorHandling.h"
#include "platform/linux/X11KeyEventConverter.h"

// X11 headers last: they define macros (None, Bool, Status) that clash with other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace platform::linux_x11 {
namespace {

struct PendingPost {
  int xKeycode;
  bool press;
};

// One event read from the connection, reduced to what the tap needs.
struct Incoming {
  enum class Kind { rawKey, rawButton, deviceKey, postsBegin, postsEnd };
  Kind kind;
  bool press = false;
  int detail = 0;
  unsigned long time = 0;
  int sourceID = 0;
};

constexpr double kSecureInputProbeInterval = 0.25;  // seconds

// What a grab of ours reports: the keys, and the raw events too, which the
// server sends the grabbing client only when its grab asks for them.
void grabEventMask(unsigned char* bits) {
  XISetMask(bits, XI_KeyPress);
  XISetMask(bits, XI_KeyRelease);
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
}

}  // namespace

struct X11EventTap::Impl {
  Display* display = nullptr;
  Window root = 0;
  Window markerWindow = 0;
  Atom markerAtom = 0;
  int xiOpcode = 0;
  int masterKeyboard = 3;
  int xtestKeyboard = -1;
  unsigned lockMask = LockMask, numLockMask = 0, scrollLockMask = 0, altMask = Mod1Mask, superMask = Mod4Mask;

  QObject* context = nullptr;  // lives on the tap's thread
  QSocketNotifier* notifier = nullptr;
  Callback callback;
  std::uint64_t eventMask = 0;
  bool enabled = false;

  TapGrabs wanted;
  // Passive grabs in place: X keycode and base modifiers (lock variants aside).
  std::set<std::pair<int, unsigned>> installed;
  std::set<std::pair<int, unsigned>> refusalsReported;
  bool activeGrab = false;
  std::optional<int> activePassiveKey;  // a passive grab went off on this X keycode

  bool inCallback = false;
  // How to let a keyboard frozen by one of our passive grabs go on.
  enum class Thaw { none, replay, async } thaw = Thaw::none;
  std::vector<PendingPost> posts;
  std::deque<Incoming> incoming;
  int postBrackets = 0;
  // Post brackets sent and closing markers read: a difference means posts of
  // ours are on their way, and the keyboard was let go before them.
  std::uint64_t bracketsSent = 0, bracketsEnded = 0;
  X11KeyEventConverter converter;

  mutable bool secureInput = false;
  mutable QElapsedTimer sinceProbe;

  std::mutex crossThreadMutex;
  std::vector<PendingPost> crossThreadPosts;

  // The installed tap, for posts from other threads.
  static std::mutex& registryMutex() {
    static std::mutex m;
    return m;
  }
  static Impl*& installedTap() {
    static Impl* tap = nullptr;
    return tap;
  }

  bool open();
  void close();
  void readModifierMasks();
  void readAvailable();
  void drain();
  void handleRawKey(const Incoming& event);
  void handleRawButton(const Incoming& event);
  bool takeDeliveredEvent(const Incoming& raw);
  bool grabWasExpected(int xKeycode) const;
  std::optional<TapEvent> callBack(const TapEvent& event);
  void flush();
  void sendMarker(bool begin);
  void applyHold(bool hold);
  void postOnXTestDevice(const PendingPost& post);
  void releaseKeyboard();
  void updatePassiveGrabs();
  void ungrabAllPassive();
  bool grabPassive(const std::pair<int, unsigned>& grab);
  void ungrabPassive(const std::pair<int, unsigned>& grab);
  std::vector<XIGrabModifiers> lockVariants(unsigned base) const;
  std::optional<unsigned> xModifiers(std::uint32_t carbon) const;
  void reportRefusal(bool secure);
  void deliverTapDisabled();
  bool probeSecureInput() const;
  void drainLater();
};

// ---- Connection ------------------------------------------------------------

bool X11EventTap::Impl::open() {
  installX11ErrorHandlers();
  display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event, error;
  if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error)) return false;
  // Raw events reach every client whatever the grabs from XInput 2.1 on.
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) return false;
  int xtestEvent, xtestError, xtestMajor, xtestMinor;
  if (!XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor)) return false;
  root = DefaultRootWindow(display);

  int pointer = 0;
  if (XIGetClientPointer(display, 0, &pointer)) {
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display, pointer, &count)) {
      if (count > 0) masterKeyboard = info[0].attachment;
      XIFreeDeviceInfo(info);
    }
  }
  // The XTest keyboard of that master: events the app posts come from it.
  const Atom xtestProperty = XInternAtom(display, "XTEST Device", False);
  int count = 0;
  if (XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count)) {
    for (int i = 0; i < count; ++i) {
      if (info[i].use != XISlaveKeyboard || info[i].attachment != masterKeyboard) continue;
      int propertyCount = 0;
      Atom* properties = XIListProperties(display, info[i].deviceid, &propertyCount);
      for (int p = 0; p < propertyCount; ++p) {
        if (properties[p] == xtestProperty) xtestKeyboard = info[i].deviceid;
      }
      if (properties) XFree(properties);
    }
    XIFreeDeviceInfo(info);
  }

  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_RawKeyPress);
  XISetMask(mask, XI_RawKeyRelease);
  XISetMask(mask, XI_RawButtonPress);
  XISetMask(mask, XI_RawButtonRelease);
  XIEventMask eventMaskSpec{XIAllMasterDevices, sizeof mask, mask};
  XISelectEvents(display, root, &eventMaskSpec, 1);

  XSetWindowAttributes attributes{};
  markerWindow = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
  markerAtom = XInternAtom(display, "_ORVANE_POSTED_EVENTS", False);
  readModifierMasks();
  XSync(display, False);
  return true;
}

void X11EventTap::Impl::close() {
  if (!display) return;
  {
    std::lock_guard lock(registryMutex());
    if (installedTap() == this) installedTap() = nullptr;
  }
  delete notifier;
  notifier = nullptr;
  releaseKeyboard();
  ungrabAllPassive();
  XDestroyWindow(display, markerWindow);
  XCloseDisplay(display);  // the server drops every grab of ours with the connection
  display = nullptr;
  incoming.clear();
  posts.clear();
  converter.reset();
  postBrackets = 0;
  bracketsSent = bracketsEnded = 0;
  if (context) {
    context->deleteLater();
    context = nullptr;
  }
}

void X11EventTap::Impl::readModifierMasks() {
  numLockMask = scrollLockMask = 0;
  altMask = superMask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  const KeyCode scrollLock = XKeysymToKeycode(display, XK_Scroll_Lock);
  const KeyCode altL = XKeysymToKeycode(display, XK_Alt_L);
  const KeyCode superL = XKeysymToKeycode(display, XK_Super_L);
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
      if (!code) continue;
      if (code == numLock) numLockMask |= 1u << modifier;
      if (code == scrollLock) scrollLockMask |= 1u << modifier;
      if (code == altL) altMask |= 1u << modifier;
      if (code == superL) superMask |= 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  if (!altMask) altMask = Mod1Mask;
  if (!superMask) superMask = Mod4Mask;
}

// ---- Reading events ----------------------------------------------------------

void X11EventTap::Impl::readAvailable() {
  while (display && XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == GenericEvent && e.xcookie.extension == xiOpcode && XGetEventData(display, &e.xcookie)) {
      const int type = e.xcookie.evtype;
      if (type == XI_RawKeyPress || type == XI_RawKeyRelease || type == XI_RawButtonPress ||
          type == XI_RawButtonRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
        const bool isKey = type == XI_RawKeyPress || type == XI_RawKeyRelease;
        incoming.push_back({isKey ? Incoming::Kind::rawKey : Incoming::Kind::rawButton,
                            type == XI_RawKeyPress || type == XI_RawButtonPress, raw->detail, raw->time,
                            raw->sourceid});
      } else if (type == XI_KeyPress || type == XI_KeyRelease) {
        const auto* device = static_cast<const XIDeviceEvent*>(e.xcookie.data);
        incoming.push_back({Incoming::Kind::deviceKey, type == XI_KeyPress, device->detail, device->time,
                            device->sourceid});
      }
      XFreeEventData(display, &e.xcookie);
    } else if (e.type == ClientMessage && e.xclient.message_type == markerAtom) {
      incoming.push_back({e.xclient.data.l[0] ? Incoming::Kind::postsBegin : Incoming::Kind::postsEnd});
    } else if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
      if (e.xmapping.request == MappingModifier || e.xmapping.request == MappingKeyboard) {
        // Grabs name keycodes and modifier bits: take them again under the new mapping.
        readModifierMasks();
        ungrabAllPassive();
        updatePassiveGrabs();
      }
    }
  }
}

void X11EventTap::Impl::drain() {
  // Replies read while handling an event may bring more events into Xlib's
  // queue without the socket turning readable again: read until both are empty.
  for (readAvailable(); display && !incoming.empty(); readAvailable()) {
    const Incoming event = incoming.front();
    incoming.pop_front();
    switch (event.kind) {
      case Incoming::Kind::postsBegin: ++postBrackets; break;
      case Incoming::Kind::postsEnd:
        postBrackets = std::max(0, postBrackets - 1);
        ++bracketsEnded;
        break;
      case Incoming::Kind::rawKey: handleRawKey(event); break;
      case Incoming::Kind::rawButton: handleRawButton(event); break;
      case Incoming::Kind::deviceKey: break;  // paired with its raw event already, or outlived its grab
    }
    flush();
  }
}

void X11EventTap::Impl::drainLater() {
  if (display && context && XQLength(display) > 0) {
    QMetaObject::invokeMethod(context, [this] { drain(); }, Qt::QueuedConnection);
  }
}

// The server sends the raw event and then, when one of our grabs took the
// key, the same event to the grab: find that second event. It follows before
// the next raw event; a round trip makes sure it has arrived when it exists.
bool X11EventTap::Impl::takeDeliveredEvent(const Incoming& raw) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (auto it = incoming.begin(); it != incoming.end(); ++it) {
      if (it->kind == Incoming::Kind::rawKey || it->kind == Incoming::Kind::rawButton) return false;
      if (it->kind == Incoming::Kind::deviceKey && it->detail == raw.detail && it->press == raw.press) {
        incoming.erase(it);
        return true;
      }
    }
    if (attempt == 0) {
      XSync(display, False);
      readAvailable();
    }
  }
  return false;
}

bool X11EventTap::Impl::grabWasExpected(int xKeycode) const {
  const auto mac = macKeyCodeForXKeycode(xKeycode);
  if (!mac) return false;
  const std::uint32_t held = carbonModifiers(converter.flags());
  for (const auto& [keyCode, carbon] : wanted.keys) {
    if (keyCode == *mac && carbon == held) return true;
  }
  return false;
}

std::optional<TapEvent> X11EventTap::Impl::callBack(const TapEvent& event) {
  if (!callback) return event;
  inCallback = true;
  auto result = callback(event.type, event);
  inCallback = false;
  return result;
}

void X11EventTap::Impl::handleRawKey(const Incoming& raw) {
  const bool own = raw.sourceID == xtestKeyboard && postBrackets > 0;
  const bool mayBeHeld =
      !own && (activeGrab || activePassiveKey ||
               (raw.press && std::any_of(installed.begin(), installed.end(),
                                         [&](const auto& grab) { return grab.first == raw.detail; })));
  const bool held = mayBeHeld && takeDeliveredEvent(raw);
  // This press set off a passive grab: the keyboard is frozen until we answer.
  const bool froze = held && raw.press && !activeGrab && !activePassiveKey;
  if (held && !activeGrab) {
    if (raw.press && !activePassiveKey) activePassiveKey = raw.detail;
    else if (!raw.press && activePassiveKey == raw.detail) activePassiveKey.reset();
  }
  // A grabbed key that should have come to us and did not: another client
  // holds the keyboard.
  if (!held && !own && raw.press && enabled && grabWasExpected(raw.detail) && !secureInput) {
    secureInput = probeSecureInput();
  }

  auto event = converter.convert(raw.detail, raw.press, raw.time);
  const bool wanted = event && enabled && callback && (eventMask & (1ull << event->type));
  if (!wanted) {
    // Never keep a key the engine does not see.
    if (froze) thaw = Thaw::replay;
    else if (held) posts.push_back({raw.detail, raw.press});
    return;
  }
  event->isHeld = held;
  if (own) {
    event->userData = kSelfGeneratedEventMarker;
    event->sourceProcessID = ::getpid();
  }
  const auto result = callBack(*event);
  if (froze && bracketsSent != bracketsEnded) {
    // Posts of ours since then let go of the grab: the press stays with us,
    // and passing it means posting it again.
    thaw = Thaw::async;
    if (result) posts.push_back({raw.detail, raw.press});
  } else if (froze) {
    // Passing the grabbed press gives it to the focused window as if we had
    // not grabbed it; swallowing it lets the keyboard go on under our grab.
    thaw = result ? Thaw::replay : Thaw::async;
  } else if (held && result) {
    posts.push_back({raw.detail, raw.press});
  }
}

void X11EventTap::Impl::handleRawButton(const Incoming& raw) {
  if (!enabled || !callback) return;
  if (raw.detail >= 4 && raw.detail <= 7) return;  // wheel steps, not clicks
  TapEvent event;
  if (raw.detail == 1) event.type = raw.press ? kTapLeftMouseDown : kTapLeftMouseUp;
  else if (raw.detail == 3) event.type = raw.press ? kTapRightMouseDown : kTapRightMouseUp;
  else event.type = raw.press ? kTapOtherMouseDown : kTapOtherMouseUp;
  if (!(eventMask & (1ull << event.type))) return;
  event.flags = converter.flags();
  event.timestampNs = static_cast<std::uint64_t>(raw.time) * 1'000'000u;
  event.isHeld = false;  // the pointer is never grabbed
  callBack(event);
}

// ---- Posting and grabbing ------------------------------------------------------

void X11EventTap::Impl::sendMarker(bool begin) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = markerWindow;
  e.xclient.message_type = markerAtom;
  e.xclient.format = 32;
  e.xclient.data.l[0] = begin ? 1 : 0;
  XSendEvent(display, markerWindow, False, NoEventMask, &e);
}

void X11EventTap::Impl::flush() {
  if (!display || inCallback) return;
  {
    std::lock_guard lock(crossThreadMutex);
    posts.insert(posts.end(), crossThreadPosts.begin(), crossThreadPosts.end());
    crossThreadPosts.clear();
  }
  if (thaw == Thaw::replay) {
    XIAllowEvents(display, masterKeyboard, XIReplayDevice, CurrentTime);
    activePassiveKey.reset();
    thaw = Thaw::none;
  }
  if (!posts.empty()) {
    // No other client's request runs between the markers, so the XTest
    // events between them are ours. The keyboard is let go first: a posted
    // event must reach the focused window, not come back to us.
    XGrabServer(display);
    sendMarker(true);
    ++bracketsSent;
    // Also a passive grab whose press we have not read yet: a keyboard frozen
    // by it would hold our events back until after the closing marker.
    XIUngrabDevice(display, masterKeyboard, CurrentTime);
    activeGrab = false;
    activePassiveKey.reset();
    thaw = Thaw::none;
    // Our own passive grabs would take a posted press of a leader key: lift
    // them for the moment (no other client runs meanwhile).
    std::set<std::pair<int, unsigned>> lifted;
    for (const PendingPost& post : posts) {
      for (const auto& grab : installed) {
        if (post.press && grab.first == post.xKeycode) lifted.insert(grab);
      }
    }
    for (const auto& grab : lifted) ungrabPassive(grab);
    for (const PendingPost& post : posts) postOnXTestDevice(post);
    for (const auto& grab : lifted) grabPassive(grab);
    sendMarker(false);
    XUngrabServer(display);
    posts.clear();
  }
  applyHold(enabled && wanted.wholeKeyboard);
  if (thaw == Thaw::async) {
    XIAllowEvents(display, masterKeyboard, XIAsyncDevice, CurrentTime);
    thaw = Thaw::none;
  }
  XFlush(display);
}

// The XTest device is shared with every other XTest client (on-screen
// keyboards, remote desktops), and the server ignores a press of a key already
// down on it and a release of a key that is not. Whether a key is down there
// cannot be known before the server runs our requests, so a press is posted
// as release and press (the release changes nothing when the key is up), and
// the release of a modifier as press and release, so that the focused window
// learns that the modifier is up even when it went down on another device. A
// release of another key pressed elsewhere cannot be posted without typing it
// again; the server ignores it.
void X11EventTap::Impl::postOnXTestDevice(const PendingPost& post) {
  const auto fake = [&](bool press) {
    XTestFakeKeyEvent(display, static_cast<unsigned>(post.xKeycode), press ? True : False, CurrentTime);
  };
  const auto mac = macKeyCodeForXKeycode(post.xKeycode);
  if (post.press) {
    fake(false);
    fake(true);
  } else if (mac && X11KeyEventConverter::isModifierKey(*mac)) {
    fake(true);
    fake(false);
  } else {
    fake(false);
  }
}

void X11EventTap::Impl::applyHold(bool hold) {
  if (hold && !activeGrab) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    grabEventMask(bits);
    XIEventMask mask{masterKeyboard, sizeof bits, bits};
    const int status = XIGrabDevice(display, masterKeyboard, root, CurrentTime, None, XIGrabModeAsync,
                                    XIGrabModeAsync, False, &mask);
    if (status == Success) {
      activeGrab = true;
    } else {
      reportRefusal(status == AlreadyGrabbed || status == GrabFrozen);
    }
  } else if (!hold && activeGrab) {
    releaseKeyboard();
  }
}

void X11EventTap::Impl::releaseKeyboard() {
  if (!display || (!activeGrab && !activePassiveKey)) return;
  XIUngrabDevice(display, masterKeyboard, CurrentTime);
  activeGrab = false;
  activePassiveKey.reset();
  if (thaw == Thaw::async) thaw = Thaw::none;  // letting go thaws too
}

std::optional<unsigned> X11EventTap::Impl::xModifiers(std::uint32_t carbon) const {
  unsigned mods = 0;
  if (carbon & kCarbonCommand) mods |= ControlMask;
  if (carbon & kCarbonShift) mods |= ShiftMask;
  if (carbon & kCarbonOption) mods |= altMask;
  if (carbon & kCarbonControl) mods |= superMask;
  if (carbon & ~(kCarbonCommand | kCarbonShift | kCarbonOption | kCarbonControl)) return std::nullopt;
  return mods;
}

std::vector<XIGrabModifiers> X11EventTap::Impl::lockVariants(unsigned base) const {
  // The grab must hold whatever lock keys are on.
  std::vector<unsigned> locks = {0};
  for (unsigned lock : {lockMask, numLockMask, scrollLockMask}) {
    if (!lock) continue;
    const size_t n = locks.size();
    for (size_t i = 0; i < n; ++i) locks.push_back(locks[i] | lock);
  }
  std::vector<XIGrabModifiers> out;
  for (unsigned lock : locks) out.push_back(XIGrabModifiers{static_cast<int>(base | lock), 0});
  return out;
}

void X11EventTap::Impl::updatePassiveGrabs() {
  if (!display) return;
  std::set<std::pair<int, unsigned>> desired;
  if (enabled) {
    for (const auto& [keyCode, carbon] : wanted.keys) {
      const auto xKeycode = xKeycodeForMacKeyCode(keyCode);
      const auto mods = xModifiers(carbon);
      if (xKeycode && mods) desired.insert({*xKeycode, *mods});
    }
  }
  for (const auto& grab : installed) {
    if (!desired.count(grab)) ungrabPassive(grab);
  }
  bool refused = false;
  for (const auto& grab : desired) {
    if (installed.count(grab)) continue;
    // Another client owns this combination: its presses cannot be held.
    if (!grabPassive(grab) && refusalsReported.insert(grab).second) refused = true;
  }
  installed = desired;
  if (refused) reportRefusal(false);
}

bool X11EventTap::Impl::grabPassive(const std::pair<int, unsigned>& grab) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  grabEventMask(bits);
  XIEventMask mask{masterKeyboard, sizeof bits, bits};
  auto variants = lockVariants(grab.second);
  // Synchronous: the keyboard stands still from the grabbed press until we
  // answer, so that keys typed meanwhile keep their order whatever we decide.
  return XIGrabKeycode(display, masterKeyboard, grab.first, root, XIGrabModeSync, XIGrabModeAsync, False, &mask,
                       static_cast<int>(variants.size()), variants.data()) == 0;
}

void X11EventTap::Impl::ungrabPassive(const std::pair<int, unsigned>& grab) {
  auto variants = lockVariants(grab.second);
  XIUngrabKeycode(display, masterKeyboard, grab.first, root, static_cast<int>(variants.size()), variants.data());
}

void X11EventTap::Impl::ungrabAllPassive() {
  if (!display) return;
  for (const auto& grab : installed) ungrabPassive(grab);
  installed.clear();
}

void X11EventTap::Impl::reportRefusal(bool secure) {
  if (secure) {
    secureInput = true;
    sinceProbe.start();
  }
  // As a system-disabled tap: off until the engine turns it on again.
  enabled = false;
  releaseKeyboard();
  ungrabAllPassive();
  if (context) QMetaObject::invokeMethod(context, [this] { deliverTapDisabled(); }, Qt::QueuedConnection);
}

void X11EventTap::Impl::deliverTapDisabled() {
  if (!display) return;
  TapEvent event;
  event.type = kTapDisabledByUserInput;
  callBack(event);
  flush();
}

bool X11EventTap::Impl::probeSecureInput() const {
  sinceProbe.start();
  if (!display) return false;
  if (activeGrab || activePassiveKey) return false;  // we hold it: nobody else does
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XIEventMask mask{masterKeyboard, sizeof bits, bits};
  const int status = XIGrabDevice(display, masterKeyboard, root, CurrentTime, None, XIGrabModeAsync,
                                  XIGrabModeAsync, False, &mask);
  if (status == Success) {
    XIUngrabDevice(display, masterKeyboard, CurrentTime);
    XFlush(display);
    return false;
  }
  return status == AlreadyGrabbed || status == GrabFrozen;
}

// ---- The interface ------------------------------------------------------------

X11EventTap::X11EventTap() : d(std::make_unique<Impl>()) {}

X11EventTap::~X11EventTap() { d->close(); }

bool X11EventTap::create(std::uint64_t eventMask, Callback callback) {
  d->close();
  if (!d->open()) {
    if (d->display) XCloseDisplay(d->display);
    d->display = nullptr;
    return false;
  }
  d->eventMask = eventMask;
  d->callback = std::move(callback);
  d->context = new QObject;  // belongs to the calling (engine) thread
  d->notifier = new QSocketNotifier(ConnectionNumber(d->display), QSocketNotifier::Read);
  QObject::connect(d->notifier, &QSocketNotifier::activated, d->context, [impl = d.get()] { impl->drain(); });
  {
    std::lock_guard lock(Impl::registryMutex());
    Impl::installedTap() = d.get();
  }
  d->enabled = true;
  d->updatePassiveGrabs();
  d->flush();
  d->drainLater();
  return true;
}

void X11EventTap::setEnabled(bool enabled) {
  if (!d->display || d->enabled == enabled) return;
  d->enabled = enabled;
  if (!enabled) d->releaseKeyboard();
  d->updatePassiveGrabs();
  d->flush();
  d->drainLater();
}

bool X11EventTap::isEnabled() const { return d->display && d->enabled; }

bool X11EventTap::exists() const { return d->display != nullptr; }

void X11EventTap::remove() { d->close(); }

bool X11EventTap::post(const TapEvent& event) {
  if (!d->display) return false;
  const auto xKeycode = xKeycodeForMacKeyCode(event.keyCode);
  if (!xKeycode) return false;
  bool press = event.type == kTapKeyDown;
  if (event.type == kTapFlagsChanged) {
    // A modifier goes down when the event's flags hold its bit.
    const std::uint64_t bits = X11KeyEventConverter::flagsOfModifierKey(event.keyCode) & ~kEventFlagSideIndependentMask;
    press = bits ? (event.flags & bits) != 0 : !d->converter.isDown(event.keyCode);
  } else if (event.type != kTapKeyUp && event.type != kTapKeyDown) {
    return false;
  }
  d->posts.push_back({*xKeycode, press});
  d->flush();
  d->drainLater();
  return true;
}

void X11EventTap::setGrabs(const TapGrabs& grabs) {
  const bool keysChanged = grabs.keys != d->wanted.keys;
  d->wanted = grabs;
  if (!d->display) return;
  if (keysChanged) d->updatePassiveGrabs();
  d->flush();
  d->drainLater();
}

bool X11EventTap::isSecureInputEnabled() const {
  if (!d->secureInput) return false;
  if (d->sinceProbe.isValid() && d->sinceProbe.elapsed() < kSecureInputProbeInterval * 1000) return true;
  d->secureInput = d->probeSecureInput();
  return d->secureInput;
}

QPointF X11EventTap::pointerLocation() const {
  if (!d->display) return {};
  Window rootReturn, child;
  int rootX = 0, rootY = 0, x, y;
  unsigned mask;
  XQueryPointer(d->display, d->root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
  return QPointF(rootX, rootY);
}

bool X11EventTap::postThroughInstalledTap(int macKeyCode, bool keyDown) {
  const auto xKeycode = xKeycodeForMacKeyCode(macKeyCode);
  if (!xKeycode) return false;
  std::lock_guard lock(Impl::registryMutex());
  Impl* tap = Impl::installedTap();
  if (!tap || !tap->context) return false;
  {
    std::lock_guard postsLock(tap->crossThreadMutex);
    tap->crossThreadPosts.push_back({*xKeycode, keyDown});
  }
  QMetaObject::invokeMethod(
      tap->context,
      [tap] {
        tap->flush();
        tap->drainLater();
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace platform::linux_x11
