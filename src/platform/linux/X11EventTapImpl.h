#pragma once
// What the X11 event tap's parts share: the events as it reads them, the keys
// it posts, and its state (`X11EventTap::Impl`). Reading and answering the
// keyboard's events, the grabs and the interface are in X11EventTap.cpp;
// posting keys and giving the keyboard back after a run of posts are in
// X11EventTapPosting.cpp. Only those two include it.
#include "platform/linux/X11EventTap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/linux/HeldKeyWatch.h"
#include "platform/linux/KeyRepeatDriver.h"
#include "platform/linux/LockKeyWait.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/OwnKeyPacing.h"
#include "platform/linux/PostRunLocks.h"
#include "platform/linux/TypedKeyRecords.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11CoreGrabProbe.h"
#include "platform/linux/X11ErrorHandling.h"
#include "platform/linux/X11FocusGrabWindow.h"
#include "platform/linux/X11PassiveGrabs.h"
#include "platform/linux/X11UserKeyboardHold.h"
#include "platform/linux/X11KeyEventConverter.h"
#include "platform/linux/X11KeyboardModel.h"
#include "platform/linux/X11KeyboardSetup.h"

#include <xcb/xcb.h>

// X11 headers last: they define macros (None, Bool, Status) that clash with other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace platform::linux_x11 {

struct PendingPost {
  int xKeycode;
  bool press;
  // A key of the user's the engine passed on, not one the app types itself.
  bool user = false;
  // The locked modifiers (Caps and Num Lock) when the user typed it.
  std::optional<unsigned> locked = std::nullopt;
  // The modifier keys (X keycodes) down when the user typed it: a press is
  // posted with exactly those down, whatever is down by then.
  std::optional<std::set<int>> modifiers = std::nullopt;
  // A key repeat: posted as the server repeats a key, a release and a press
  // at one time, which is how windows tell a repeat.
  bool repeat = false;
  // A key the app types itself: it goes out with no lock on and with only
  // the modifier keys its own run holds, whatever the user holds meanwhile.
  bool own = false;
  // The layout group a press goes out in: the one the user typed it in, or
  // the one the app chose its own key for.
  std::optional<unsigned> group = std::nullopt;
};

// The marker messages the tap sends itself. They arrive among the input
// events at the point where the server carried out the requests around them,
// so the reader knows which grabs of ours held an event when it was made,
// not only which ones are on when it is read.
enum Marker : long {
  // A post bracket: it opens with the keyboard let go, so keys the server
  // held back behind a freeze of ours (the user's) come before `postsOwn`;
  // the XTest events from there to `postsEnd` are the app's own.
  postsEnd = 0,
  postsBegin = 1,
  postsOwn = 2,
  // The keyboard grab of ours just began or ended (an active grab taken
  // over a frozen passive one thaws the keyboard too).
  grabChanged = 3,
  // The passive grabs were set anew.
  passiveGrabsChanged = 4,
};

// One event read from the connection, reduced to what the tap needs.
struct Incoming {
  enum class Kind { rawKey, rawButton, deviceKey, marker };
  Kind kind;
  bool press = false;
  int detail = 0;  // the key or button; for a marker, its Marker
  unsigned long time = 0;
  int sourceID = 0;
  // A device event that came to the whole-keyboard grab, not to a passive
  // grab of a key (which freezes the keyboard when it goes off).
  bool toActiveGrab = false;
  // A device event the tap handed on unanswered: a freeze it let go (the
  // press went on to the focused window), or a key it posted itself when it
  // let the keyboard go for an engine too slow to answer.
  bool letGo = false;
  // The locked modifiers as the key was typed: a device event's own; a raw
  // event's, as followed at the point read.
  unsigned locked = 0;
  // A device event that is the server's repeat of a held key: no raw event
  // goes with it.
  bool repeat = false;
  std::uint64_t number = 0;  // in the order read
  // A device event of the user's: its number in the held-key watch.
  std::uint64_t waiting = 0;
  // A raw key event of the app's own posts.
  bool own = false;
  // A raw key event's keyboard group in effect (the raw event names none).
  unsigned group = 0;
};

using SteadyClock = std::chrono::steady_clock;

constexpr double kSecureInputProbeInterval = 0.25;  // seconds
// How soon a passive grab another client holds is asked for again: at once
// for a moment's hold, then less and less often for a lasting one.
constexpr auto kRefusedGrabFirstRetry = std::chrono::milliseconds(250);
constexpr auto kRefusedGrabLongestRetry = std::chrono::milliseconds(4000);
// How long the app's own keys wait for a lock key held on a keyboard to go
// up: a tap of it lasts a tenth of a second.
constexpr auto kLockKeyHoldWaitMs = std::chrono::milliseconds(1000);

// The whole-keyboard grab is on a window of ours, not the root: the raw
// events keep coming to the root window's selection, once.
inline void activeGrabEventMask(unsigned char* bits) {
  XISetMask(bits, XI_KeyPress);
  XISetMask(bits, XI_KeyRelease);
}

struct X11EventTap::Impl {
  // Guards the display and every member below it; taken by each entry point,
  // and let go only while the callback runs.
  std::mutex mutex;

  Display* display = nullptr;
  Window root = 0;
  // Every X screen's root: a passive grab holds a key only while the focus is
  // on its screen, so each leader is grabbed on all of them. (Raw events come
  // from every screen to the one selection on `root`.)
  std::vector<Window> roots;
  Window markerWindow = 0;
  // The whole-keyboard grab is on windows of ours (this one, or a child in
  // the focus window) and passive grabs on other clients' windows, so each
  // device event says which of them took it.
  Window grabWindow = 0;
  X11FocusGrabWindow focusGrab;  // where keyboard grabs go while a window has the focus
  X11UserKeyboardHold userKeyboards;  // held apart while the app's own keys go out
  Atom markerAtom = 0;
  int xiOpcode = 0;
  int masterKeyboard = 3;
  int xtestKeyboard = -1;
  // The keyboard as the keymap in use makes it, read on a connection of its
  // own and again at every mapping change. Every question about keys and
  // modifier bits goes to it; until it is first read, the keys go by their
  // positions and the usual masks.
  xcb_connection_t* keyboardConnection = nullptr;
  std::unique_ptr<X11KeyboardModel> keyboardModel;
  std::shared_ptr<const KeyboardSnapshot> keyboard = std::make_shared<const KeyboardSnapshot>();
  bool mappingChanged = false;     // since the grabs were taken
  // The keyboard group in effect at the point read so far: a key's role is
  // the one it has in that group. The locked modifiers likewise.
  unsigned groupAtRead = 0;
  unsigned lockedAtRead = 0;

  QObject* context = nullptr;  // lives on the tap's thread
  Callback callback;
  std::uint64_t eventMask = 0;
  bool enabled = false;

  TapGrabs wanted;
  // The leaders' passive grabs, on the focused window or the roots.
  X11PassiveGrabs passive;
  std::set<std::pair<int, unsigned>> refusalsReported;
  // While a wanted grab is refused, the reader asks for it again from then on:
  // another program holding a combination for a moment (a probe, a dialog)
  // must not leave the leader dead until the bindings next change.
  std::optional<SteadyClock::time_point> refusedRetryAt;
  std::chrono::milliseconds refusedRetryDelay = kRefusedGrabFirstRetry;
  bool activeGrab = false;
  std::optional<int> activePassiveKey;  // a passive grab went off on this X keycode

  bool inCallback = false;
  // How to let a keyboard frozen by one of our passive grabs go on.
  enum class Thaw { none, replay, async } thaw = Thaw::none;
  std::vector<PendingPost> posts;
  std::deque<Incoming> incoming;
  std::uint64_t eventsRead = 0;
  // The events read before the last let-go are those numbered below this.
  std::uint64_t readBeforeLetGo = 0;
  int postBrackets = 0;  // own-post sections open at the point drained so far
  // Post brackets sent and closing markers read: a difference means posts of
  // ours are on their way, and the keyboard was let go before them.
  std::uint64_t bracketsSent = 0, bracketsEnded = 0;
  // Keyboard grab changes sent and their markers drained: events before a
  // change's marker came to the grabs before it.
  std::uint64_t grabChangesSent = 0, grabChangesDrained = 0;
  std::uint64_t passiveGrabChangesSent = 0, passiveGrabChangesDrained = 0;
  // Drained up to the keys a post bracket let go, before its own ones.
  bool playingHeldBack = false;
  // The user's keys and the app's own are followed apart, so that a key the
  // app types never changes what the user holds.
  X11KeyEventConverter converter;
  X11KeyEventConverter ownConverter;
  // The XTest keyboard opened for its key state, and the keys our posts left
  // down on it (a keystroke's press, its release still to come).
  XDevice* xtestDevice = nullptr;
  std::set<int> ownDown;
  // The bracket that last posted each key of `ownDown`: a key event of
  // another XTest client takes the key over only when it came after that
  // bracket, not when it was made before and merely handled later.
  std::map<int, std::uint64_t> ownDownSince;
  // The user's keys whose press we posted with its release, because the user
  // had let go of the key already: the engine's answer to that release, still
  // to come, posts nothing more.
  std::set<int> releasedAhead;
  // Likewise for a replayed press whose release the engine has answered
  // already: its replay of that release posts nothing more.
  std::set<int> releasedBeforeReplay;
  // Keys the engine passed while keys typed before them could still be
  // replayed (postKeysBehindReplays), with when each was typed.
  struct PostTypedAt {
    std::uint64_t typedAtNs = 0;
    PendingPost post;
  };
  std::vector<PostTypedAt> keysBehindReplays;
  // While the engine answers such a release: replaying it posts nothing.
  std::optional<int> releaseSentAheadInCall;
  // Modifier keys we pressed on the XTest device for the user, who holds
  // them on another keyboard: let go of them there when the user does.
  std::set<int> modifiersHeldForOtherKeyboards;
  // Keys we pressed on the XTest device for the user: when the user lets go
  // of one on a keyboard of their own, it goes up on the XTest device too, or
  // a scripted tool's later press of it there would be taken for a repeat.
  std::set<int> keysHeldForOtherKeyboards;
  // The keys the core keyboard has down (what the focused window has seen go
  // down and not up, from any device) as one run of posts leaves them.
  std::set<int> coreDown;
  // The modifier keys (X keycodes) the user holds, and those each key event
  // handed to the engine lately was typed with: a replay posts it with them.
  std::set<int> userModifiersDown;
  // When the user last pressed each modifier key, the modifier keys they held
  // then, and the locks then: the same modifier keys pressed in another order
  // can set other modifiers (Shift pressed with Alt held turns the layout
  // under an Alt+Shift toggle, and sets no Shift), and a lock key's release
  // unlocks what was locked when it was pressed.
  struct ModifierPress {
    std::uint64_t order = 0;
    std::set<int> heldThen;
    unsigned lockedThen = 0;
  };
  std::map<int, ModifierPress> userModifierPressed;
  std::uint64_t userModifierPresses = 0;
  // What each key event handed to the engine was typed with, for its replay.
  TypedKeyRecords typedWith;
  // The repeats of held keys that go straight to a window, worked out from
  // the repeat controls (read again when the server says they changed).
  KeyRepeatModel repeats;
  // A held key whose repeats we post since our keyboard grab took one (see
  // KeyRepeatDriver), and what each of them posts: the repeat the engine
  // passed on.
  KeyRepeatDriver repeatDriver;
  PendingPost drivenRepeatPost{0, false};
  void postDrivenRepeat(SteadyClock::time_point now);
  int xkbEventBase = -1;
  bool repeatControlsChanged = true;
  unsigned long repeatControlsChangedAt = 0;  // server time

  // The freeze of a passive grab, as read from the connection: the server
  // holds the keyboard from that press until we answer.
  std::optional<SteadyClock::time_point> frozenSince;
  std::optional<std::pair<int, unsigned long>> frozenBy;  // X keycode and time of the press
  std::optional<int> grabbedKeyAtRead;                     // a passive grab is on for this key
  // The freeze waits in the held-key watch beside its press, until it ends
  // (not when the press is answered): whatever becomes of the press, a
  // keyboard left frozen is let go within the bound.
  std::uint64_t frozenWaiting = 0;
  int ownPostsAtRead = 0;  // own-post sections open at the point read so far
  bool answering = false;   // the callback runs for the press that froze the keyboard
  bool letGoInFlight = false;  // ... and giving up the grabs let that freeze go meanwhile
  // The user's keys our grabs took and the engine has not answered: the
  // reader lets the keyboard go when the oldest has waited kHoldBoundMs,
  // whichever grab holds it (see HeldKeyWatch).
  HeldKeyWatch watch{std::chrono::milliseconds(kHoldBoundMs)};
  // While the callback runs: the key it answers (its watch number, and how to
  // pass it on), and the events the engine may replay as they were before.
  // A let-go meanwhile types them in their place, and the answer then
  // changes nothing (letGoDuringCall).
  std::uint64_t inFlightKey = 0;
  std::optional<PendingPost> inFlightPass;
  std::vector<TapEvent> mayReplayAtCall;
  bool letGoDuringCall = false;

  bool secureInput = false;
  QElapsedTimer sinceProbe;

  // The reader thread: reads the connection, hands events to the tap's
  // thread, and lets a freeze go that was not answered in time.
  std::thread reader;
  int wakeFd = -1;
  bool stopping = false;
  std::atomic<bool> drainQueued{false};
  std::atomic<bool> ownPostsQueued{false};

  // The app's own keys from other threads, a run for each character, posted
  // no faster than the tap reads them back. A key the user types meanwhile
  // waits behind them for the engine's answer.
  std::mutex crossThreadMutex;
  OwnKeyPacing<PendingPost> crossThreadPosts{512};  // under crossThreadMutex
  // The keys of the user's passed on while the app's own keys still wait to
  // go out: they follow the last of them. The keyboard stays held meanwhile,
  // so that no key typed later reaches the window before them.
  std::vector<PendingPost> behindOwnKeys;
  bool ownKeysQueued();
  // Waiting for every own key queued so far to be posted.
  std::vector<std::function<void()>> ownPostsWaiters;
  bool ownPostsMayGo();
  void takeOwnPosts();
  // While a lock key is held on a keyboard, the app's own keys wait for its release (see LockKeyWait).
  bool lockKeyHeldElsewhere(SteadyClock::time_point now);
  LockKeyWait lockKeyWait{kLockKeyHoldWaitMs};
  Incoming takeFront();

  // Key observers, told on the reader thread outside the connection's lock.
  // observerMutex is held while they run, so removal waits for a running one.
  std::mutex observerMutex;
  std::vector<std::pair<int, KeyObserver::Handler>> observers;
  int nextObserverID = 1;
  std::atomic<int> observerCount{0};  // read under `mutex` without taking observerMutex
  std::vector<std::pair<int, bool>> observed;  // X keycode, press; under `mutex`
  void tellObservers();

  // The installed tap, for posts from other threads.
  static std::mutex& registryMutex() {
    static std::mutex m;
    return m;
  }
  static Impl*& installedTap() {
    static Impl* tap = nullptr;
    return tap;
  }
  // This tap while it is installed; under registryMutex.
  Impl* ifInstalled() { return installedTap() == this && context ? this : nullptr; }
  // Texts of the app's own begun and not ended.
  std::atomic<int> textsGoing{0};

  bool open();
  void close();
  void readKeyboard();
  void applyMappingChange();
  void startReader();
  void stopReader();
  void readerLoop();
  void wakeReader();
  void scheduleDrain();
  void readAvailable();
  void noteDeviceKey(const Incoming& event);
  void drain();
  void handleMarker(Marker marker);
  void handleRawKey(const Incoming& event);
  void handleRawButton(const Incoming& event);
  bool reportRepeat(int xKeycode, unsigned long time, bool held = false);
  std::optional<Incoming> takeDeliveredEvent(const Incoming& raw, bool mayBeHeld);
  bool grabWasExpected(int xKeycode) const;
  std::optional<TapEvent> callBack(const TapEvent& event);
  std::optional<PendingPost> postOf(const TapEvent& event, bool& valid);
  void flush();
  void postAndHold(bool lettingGo);
  void postRun(bool holdForOwnKeys, bool userKeysGo);
  void letUserKeyboardsBack();
  void breakLoneTap(const Incoming& raw, const TapEvent& event);
  std::vector<PendingPost> keysToLetGo();
  void postKeysBehindReplays();
  void deliverLetGoNotice();
  void sendMarker(Marker marker);
  // `asked`: the engine asks for the hold, and a refusal turns the tap off.
  void applyHold(bool hold, bool asked);
  bool userKeysWaiting();
  bool frozenUnlessKeysWait();
  std::set<int> xtestKeysDown();
  // The modifier keys of one run of posts: down at the server, down as the
  // posts themselves leave them, and those put right for a key.
  struct ModifierKeys {
    std::vector<int> keys;
    std::map<int, bool> down, afterPosts;
    std::set<int> changed;
  };
  // `asTyped`: for a key of the user's, the keys go down in the order the
  // user pressed them, and turn no lock or layout.
  void setModifierKeys(ModifierKeys& modifiers, const std::map<int, bool>& wanted, std::set<int>& down,
                       const std::set<int>& heldByOthers, bool asTyped = false);
  void postOnXTestDevice(const PendingPost& post, std::set<int>& down, const std::set<int>& heldByOthers);
  void lockAsWhenPressed(int lockKey);
  // The locked modifiers and the layout group as they were `before` keys
  // pressed out of the window's sight turned them.
  void putLocksBack(const XkbStateRec& before);
  void typeKeyOfNoMeaningAmid(int modifierKey, const std::set<int>& heldByOthers);
  // `freeze`: the keyboard's events wait in the server from the grab on.
  int grabKeyboard(bool freeze = false);
  // Ends a grab of ours; with `evenUnknown`, also one set off by a press not read yet.
  void releaseKeyboard(bool evenUnknown = false);
  void noteGrabChanged();
  void letFreezeGo();
  void giveUpGrabs();
  void noteThawed(bool grabEnded);
  void updatePassiveGrabs(bool reportRefusals = true);
  void followFocus();
  std::optional<unsigned> xModifiers(std::uint32_t carbon) const;
  void reportRefusal(bool secure);
  void deliverTapDisabled();
  bool probeSecureInput();
  void afterCalls();
};

}  // namespace platform::linux_x11
