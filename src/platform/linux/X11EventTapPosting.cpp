// Posting: the keys the engine passes or replays and the app's own, each run
// inside a server grab with the keyboard let go, and the keyboards held apart
// for it given back (see X11EventTapImpl.h).
#include "platform/linux/X11EventTapImpl.h"

namespace platform::linux_x11 {

void X11EventTap::Impl::flush() {
  if (!display || inCallback) return;
  postAndHold(false);
}

// Whether the app's own keys may go out: the tap has read back most of
// those posted before. Then it posts many, so that few posts go between the
// keys it reads.
bool X11EventTap::Impl::ownPostsMayGo() {
  std::lock_guard lock(crossThreadMutex);
  return crossThreadPosts.mayGo();
}

bool X11EventTap::Impl::ownKeysQueued() {
  if (textsGoing > 0) return true;
  std::lock_guard lock(crossThreadMutex);
  return crossThreadPosts.queued();
}

// The runs of the app's own keys that may go out now, whole. Every key
// posted before has been read: the count is exact.
void X11EventTap::Impl::takeOwnPosts() {
  std::lock_guard lock(crossThreadMutex);
  const std::vector<PendingPost> own = crossThreadPosts.take();
  posts.insert(posts.end(), own.begin(), own.end());
  if (!crossThreadPosts.queued() && !ownPostsWaiters.empty() && context) {
    // Once the server has them.
    QMetaObject::invokeMethod(
        context,
        [this, waiters = std::move(ownPostsWaiters)] {
          {
            std::lock_guard lock(mutex);
            if (display) XSync(display, False);
            afterCalls();
          }
          for (const auto& done : waiters) done();
        },
        Qt::QueuedConnection);
    ownPostsWaiters.clear();
  }
}

bool X11EventTap::Impl::lockKeyHeldElsewhere(SteadyClock::time_point now) {
  const auto held = [&] {
    const std::set<int>& locks = keyboard->lockKeycodes();
    if (locks.empty() || !ownKeysQueued()) return false;
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    // Not one our posts hold: the user's, posted for them, goes up with its
    // release, which waits behind the app's keys.
    return std::any_of(locks.begin(), locks.end(), [&](int key) {
      return (keymap[key / 8] & (1 << (key % 8))) && !ownDown.count(key);
    });
  }();
  bool began = false;
  const bool waits = lockKeyWait.waits(held, now, &began);
  if (began) wakeReader();  // it keeps the time
  return waits;
}

// Posts what waits to be posted, and takes or ends the keyboard grab the
// engine and the keys waiting for it ask for. `lettingGo`: the oldest key
// waiting has waited kHoldBoundMs (the reader calls it, the callback perhaps
// still running): every key the engine has not settled is posted, in the
// order typed, and the tap holds nothing until the engine has caught up.
void X11EventTap::Impl::postAndHold(bool lettingGo) {
  if (!display) return;
  // What the running callback replayed so far is among the events it could
  // replay, which are posted below in their place.
  if (lettingGo && inCallback) posts.clear();
  if (thaw == Thaw::replay) {
    XIAllowEvents(display, masterKeyboard, XIReplayDevice, CurrentTime);
    activePassiveKey.reset();
    thaw = Thaw::none;
    noteThawed(true);
  }
  // While a lock key is held on a keyboard, the app's own keys wait for it.
  const bool ownMayGo = ownPostsMayGo() && !lockKeyHeldElsewhere(SteadyClock::now());
  if (!posts.empty() || lettingGo || ownMayGo || (!behindOwnKeys.empty() && !ownKeysQueued())) {
    // No other client's request runs inside the server grab. The keyboard is
    // let go first: a posted event must reach the focused window, not come
    // back to us; and a passive grab whose press we have not read yet would
    // hold our events back until after the closing marker. Letting go plays
    // the keys the server held back behind such a freeze, the user's: they
    // come before the `postsOwn` marker, and the XTest events after it are ours.
    // Every passive grab of ours is lifted before that, so that none of the
    // keys played sets one off again where nobody would answer it, and none
    // takes a posted press of a leader key.
    XGrabServer(display);
    sendMarker(Marker::postsBegin);
    ++bracketsSent;
    passive.lift();
    // Taken over a freeze, the keyboard grab gets the keys held back behind
    // it, in order: let go straight away, they would reach the focused window
    // ahead of the frozen press still to be answered. Every event sent so far
    // is read first, so that a freeze not read yet is known too.
    XSync(display, False);
    readAvailable();
    // Keys pressed or let go of on the user's keyboards while a run goes out
    // come after it: from here on those keyboards are held apart (and the
    // server grab holds off other clients' keys). So for the app's own keys,
    // and for keys of the user's we pass on or replay: a release of a key
    // replayed while the user still holds it would otherwise reach the
    // window amid the run, ahead of the replayed press; and a repeat, whose
    // key is checked against the server's below, would go out after a release
    // let go of between that look and its post. A lock key held is asked
    // about again now: none can go down from here until the run is out.
    const bool userKeysGo =
        std::any_of(posts.begin(), posts.end(), [](const PendingPost& post) { return post.user; });
    if (enabled && watch.mayGrab() && !lettingGo && (ownKeysQueued() || userKeysGo)) {
      userKeyboards.hold(display, masterKeyboard, xtestKeyboard, grabWindow);
    }
    if (!lockKeyHeldElsewhere(SteadyClock::now())) takeOwnPosts();
    if (!activeGrab && (frozenSince || grabbedKeyAtRead)) grabKeyboard();
    if (lettingGo) {
      // The keys the server held back behind a freeze came to that grab.
      XSync(display, False);
      readAvailable();
      readBeforeLetGo = eventsRead + 1;
      std::vector<PendingPost> unsettled = keysToLetGo();
      posts.insert(posts.begin(), unsettled.begin(), unsettled.end());
      // No grab of ours until the engine has caught up: a key it cannot
      // answer in time would hold the keyboard again.
      passive.forgetLifted();
      activePassiveKey.reset();
    }
    // The user's keys passed on while own keys still wait to go out follow
    // them, and the keyboard stays held until then. After a let-go nothing
    // holds it: they all go now, in the order typed.
    const bool holdForOwnKeys = enabled && watch.mayGrab() && !lettingGo && ownKeysQueued();
    orderBehindOwnKeys(posts, behindOwnKeys, holdForOwnKeys, lettingGo);
    XIUngrabDevice(display, masterKeyboard, CurrentTime);
    activeGrab = false;
    thaw = Thaw::none;
    noteThawed(false);
    sendMarker(Marker::postsOwn);
    postRun(holdForOwnKeys, userKeysGo);
    if (userKeyboards.holding()) letUserKeyboardsBack();
    // One that cannot be put back (its window closed meanwhile): the reader
    // follows the focus and asks for it again.
    if (!passive.putBack()) wakeReader();
    posts.clear();
    sendMarker(Marker::postsEnd);
    XUngrabServer(display);
  }
  // While own keys wait to go out, the hold is only tried: another program
  // that holds the keyboard (a password prompt) gets the text as before.
  const bool asked = enabled && wanted.wholeKeyboard && watch.mayGrab();
  applyHold(asked || (enabled && ownKeysQueued() && watch.mayGrab()), asked);
  if (thaw == Thaw::async) {
    XIAllowEvents(display, masterKeyboard, XIAsyncDevice, CurrentTime);
    thaw = Thaw::none;
    noteThawed(false);
  }
  XFlush(display);
}

// One run of posts, inside the server grab the caller holds, after the
// `postsOwn` marker: each post goes out with the locks, the layout group and
// the modifier keys it was typed with, and the user's are put back after it.
// `holdForOwnKeys`: the app's own keys still wait, and the keyboard stays
// ours until they are out. `userKeysGo`: keys of the user's are among the posts.
void X11EventTap::Impl::postRun(bool holdForOwnKeys, bool userKeysGo) {
  // What the XTest device holds now, with no other client able to change
  // it until the server is let go: the keys down that are not ours belong
  // to another XTest client (the user's, when a tool types for them).
  std::set<int> down = xtestKeysDown();
  // A key of ours that is up now was let go by another client's release:
  // it is no longer ours.
  std::erase_if(ownDown, [&](int key) { return !down.count(key); });
  std::set<int> heldByOthers;
  std::set_difference(down.begin(), down.end(), ownDown.begin(), ownDown.end(),
                      std::inserter(heldByOthers, heldByOthers.end()));
  // Keys the user has let go of already, as the server knows now.
  char keymap[32] = {};
  XQueryKeymap(display, keymap);
  coreDown.clear();
  for (int key = 0; key < 256; ++key) {
    if (keymap[key / 8] & (1 << (key % 8))) coreDown.insert(key);
  }
  // The server reads a keyboard of the user's between any two requests: a
  // release it took before the hold above and shows up here was sent to us.
  // It is read now, so that the engine answers it in its place among the
  // keys read before it (see `releaseRead` below).
  if (userKeysGo) {
    XSync(display, False);
    readAvailable();
  }
  // The locks and the layout group as the user left them: a key of theirs
  // goes out under those it was typed with (a tool may lock Shift where no
  // key of the keymap does), one of the app's under none that change what it
  // types; the user's are put back after.
  const unsigned numLockMask = keyboard->numLockMask();
  const unsigned lockMods = keyboard->lockableMask() | keyboard->lockMask() | numLockMask | ShiftMask;
  const auto serverState = [&] {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return PostRunLocks::State{state.locked_mods, static_cast<unsigned>(state.group),
                               static_cast<unsigned>(state.locked_group)};
  };
  PostRunLocks locks(serverState(), lockMods, lockMods & ~(numLockMask | keyboard->scrollLockMask()),
                     keyboard->groupCount());
  const auto setLocks = [&](const PostRunLocks::Change& change) {
    if (change.lockedMods) XkbLockModifiers(display, XkbUseCoreKbd, lockMods, *change.lockedMods);
    if (change.lockedGroup) XkbLockGroup(display, XkbUseCoreKbd, *change.lockedGroup);
  };
  // The modifier keys down at the server, and down as the posts leave them.
  // A key of the user's goes out with the modifier keys it was typed with:
  // those pressed or let go since are put right for it, and back after the
  // last post, out of the focused window's sight. A lock key too: held, it
  // sets its modifier besides the lock (a key typed before Caps Lock went
  // down and replayed while it is held would carry Lock); its lock is put
  // right as a lock.
  ModifierKeys modifiers;
  for (int key : keyboard->modifierKeycodes()) {
    const bool isDown = keymap[key / 8] & (1 << (key % 8));
    modifiers.keys.push_back(key);
    modifiers.down[key] = modifiers.afterPosts[key] = isDown;
  }
  // A key of the user's that turns a lock or the group (Caps Lock, Shift
  // with Alt under a group toggle) did so at the server as it was typed,
  // before any grab took it, and does so again as it is posted: the window
  // sees it as typed, and what its post turned is the app's, put back after
  // the last post like any lock the posts set.
  const auto postFollowingLocks = [&](const PendingPost& post) {
    const bool mayTurnLocks = post.user && keyboard->modifierKeycodes().count(post.xKeycode);
    const PostRunLocks::State before = mayTurnLocks ? serverState() : PostRunLocks::State{};
    postOnXTestDevice(post, down, heldByOthers);
    if (mayTurnLocks) locks.turned(before, serverState());
  };
  // The modifier keys the app's own posts hold down at this point.
  std::set<int> ownHeld;
  std::vector<int> releasesAfterPosts;
  const bool ownKeysGo =
      ownKeysQueued() || std::any_of(posts.begin(), posts.end(), [](const PendingPost& post) { return post.own; });
  for (size_t i = 0; i < posts.size(); ++i) {
    const PendingPost& post = posts[i];
    if (post.repeat && post.press && !coreDown.count(post.xKeycode)) {
      // A repeat of a key the server has up: the user let go of it before
      // their keyboards were held apart, and the release is on its way to
      // us. Posted, it would press the key anew after that release. (One
      // let go of since comes to us after the run.)
      repeatDriver.userKey(post.xKeycode, false);
      continue;
    }
    setLocks(locks.beforeKey(post.own, post.press, post.locked, post.group));
    // A key of the user's is let go of with the modifiers it was let go of
    // with too, a modifier key among them (Shift let go of while Alt was
    // still down, both let go of by the time it goes out). The app's own
    // modifier keys go down with its own alone: Shift pressed while the user
    // still holds Alt would be Alt+Shift, which switches the layout under an
    // Alt+Shift toggle.
    const bool modifierKey = keyboard->modifierKeycodes().count(post.xKeycode) > 0;
    const bool withModifiers = !modifierKey || (post.own && post.press) || (post.user && !post.press);
    if ((post.press || post.user) && (post.modifiers || post.own) && withModifiers) {
      std::map<int, bool> typedWith;
      for (int key : modifiers.keys) {
        if (key == post.xKeycode) continue;
        typedWith[key] = post.own ? ownHeld.count(key) > 0 : post.modifiers->count(key) > 0;
      }
      // A modifier key let go of that the XTest device does not hold goes
      // down again first, out of the window's sight, as it went down: after
      // the modifier keys held then, in the order they were pressed (Shift
      // pressed after Alt turned the layout and set no Shift, and does so
      // again); those it was not let go of with go up again before the release.
      const auto pressed = userModifierPressed.find(post.xKeycode);
      const bool downAgain = post.user && !post.press && modifierKey && !down.count(post.xKeycode) &&
                             pressed != userModifierPressed.end() && !heldByOthers.count(post.xKeycode);
      if (downAgain) {
        std::map<int, bool> asPressed = typedWith;
        for (int key : pressed->second.heldThen) {
          if (asPressed.count(key)) asPressed[key] = true;
        }
        asPressed[post.xKeycode] = true;
        setModifierKeys(modifiers, asPressed, down, heldByOthers, true);
      }
      setModifierKeys(modifiers, typedWith, down, heldByOthers, post.user);
      if (downAgain && down.count(post.xKeycode)) typeKeyOfNoMeaningAmid(post.xKeycode, heldByOthers);
    }
    postFollowingLocks(post);
    if (post.own && keyboard->modifierKeycodes().count(post.xKeycode)) {
      if (post.press) ownHeld.insert(post.xKeycode);
      else ownHeld.erase(post.xKeycode);
    }
    if (modifiers.down.count(post.xKeycode)) {
      modifiers.down[post.xKeycode] = post.press;
      // The app's own modifier keys are its alone: the user's are put back after.
      if (post.own) modifiers.changed.insert(post.xKeycode);
      else modifiers.afterPosts[post.xKeycode] = post.press;
      if (!post.press) modifiersHeldForOtherKeyboards.erase(post.xKeycode);
    }
    // A press of the user's passed on after they let go of the key: its
    // release goes with this run of posts. Left down until the engine
    // answers the release, the key would be down on the XTest device the
    // user may type on too, and the server would drop the user's next press
    // of it. It goes last: the keys posted with it were typed before it.
    const int key = post.xKeycode;
    const bool upAtServer = !(keymap[key / 8] & (1 << (key % 8)));
    const bool releaseFollows = std::any_of(posts.begin() + static_cast<std::ptrdiff_t>(i) + 1, posts.end(),
                                            [&](const PendingPost& later) { return later.xKeycode == key; });
    // Let go of on a keyboard of the user's own, whose press the server
    // takes whatever the XTest device holds, and read already: the engine
    // answers that release in its place among the other keys.
    const auto releaseRead = std::find_if(incoming.begin(), incoming.end(), [&](const Incoming& event) {
      return event.kind == Incoming::Kind::rawKey && !event.press && event.detail == key &&
             event.sourceID != xtestKeyboard;
    });
    // A lock key too, even when its release waits to be answered, while the
    // app's own keys go out: held on the XTest device it would also hold its
    // modifier (Shift under Shift Lock) for every key posted until then, the
    // app's own text among them. Not otherwise ahead of a key of the user's
    // typed before that release and still to be answered (A let go of
    // before Caps Lock, both read before the replay of them goes out).
    const bool lockKey = keyboard->lockKeycodes().count(key) > 0;
    const bool lockReleaseMayGoFirst =
        lockKey && (ownKeysGo || std::none_of(incoming.begin(), releaseRead, [](const Incoming& event) {
                      return event.kind == Incoming::Kind::rawKey && !event.own;
                    }));
    // Nor when the engine has passed that release already and it waits
    // behind keys typed before it that are still to be replayed (A pressed
    // and let go of after Caps Lock, behind a Space that may still lead): it
    // goes out in its place.
    const bool releaseWaits =
        std::any_of(keysBehindReplays.begin(), keysBehindReplays.end(),
                    [&](const PostTypedAt& waiting) { return waiting.post.xKeycode == key && !waiting.post.press; });
    if (post.user && post.press && upAtServer && !releaseFollows &&
        (releaseRead == incoming.end() || lockReleaseMayGoFirst) && (ownKeysGo || !releaseWaits) &&
        (!keyboard->modifierKeycodes().count(key) || lockKey) && !heldByOthers.count(key)) {
      releasesAfterPosts.push_back(key);
    }
  }
  for (int key : releasesAfterPosts) {
    postFollowingLocks({key, false, true});
    // Only when the engine has that release still to answer.
    if (converter.isXKeyDown(key)) releasedAhead.insert(key);
    else releasedBeforeReplay.insert(key);
  }
  std::map<int, bool> asLeft;
  for (int key : modifiers.changed) asLeft[key] = modifiers.afterPosts[key];
  setModifierKeys(modifiers, asLeft, down, heldByOthers);
  // A lock or group a keyboard changed meanwhile (the server grab holds no device) stays changed.
  if (locks.changedAny()) setLocks(locks.afterRun(serverState()));
  // A key another client holds and our posts let go would lose its release
  // at the server, and a sequence it leads would never end: it goes down
  // again, into a grab of ours so that no window takes it for a new press.
  std::vector<int> giveBack;
  for (int key : heldByOthers) {
    if (!down.count(key)) giveBack.push_back(key);
  }
  if (!giveBack.empty() && !activeGrab) activeGrab = grabKeyboard() == Success;
  if (activeGrab) {
    for (int key : giveBack) XTestFakeKeyEvent(display, static_cast<unsigned>(key), True, CurrentTime);
  }
  // Keys our grabs took that the engine has not answered yet are posted
  // later: until then the keyboard stays ours, so that no key typed after
  // them reaches the focused window first.
  if (!activeGrab && watch.mayGrab() && (holdForOwnKeys || userKeysWaiting())) {
    activeGrab = grabKeyboard() == Success;
  }
}

// The next repeat of a key we post repeats of, until its release (or another
// key's press) is read: also once our keyboard grab is over, for the server
// would start the key's repeats afresh from the delay after our last one.
void X11EventTap::Impl::postDrivenRepeat(SteadyClock::time_point now) {
  if (!repeatDriver.due(now)) return;
  if (!enabled || !watch.mayGrab()) {
    repeatDriver.stop();
    return;
  }
  // The engine is busy with a key, which decides what comes next.
  if (inCallback) return;
  posts.push_back(drivenRepeatPost);
  postAndHold(false);
}

// Alt or Super went down on its own, straight to the focused window, and its
// lone tap leads a sequence: a key of no meaning goes to the window while the
// modifier is down, so that the tap that follows is the leader's alone and
// the window's menu bar or the desktop's launcher does not take it too. The
// key has no grab of ours, so it goes out at once, behind any key a grab
// holds. A tap quicker than this reader (a few milliseconds) still reaches
// the window whole.
void X11EventTap::Impl::breakLoneTap(const Incoming& raw, const TapEvent& event) {
  const int noMeaning = keyboard->keyOfNoMeaning();
  if (!raw.press || !noMeaning || activeGrab || !keyboard->loneTapKeycodes().count(raw.detail)) return;
  if (!wanted.loneTapKeys.count(event.keyCode)) return;
  // Alone: no other modifier is down with it.
  const std::uint64_t own = X11KeyEventConverter::flagsOfModifierKey(event.keyCode) & kEventFlagSideIndependentMask;
  if ((event.flags & kEventFlagSideIndependentMask) != own) return;
  XTestFakeKeyEvent(display, static_cast<unsigned>(noMeaning), True, CurrentTime);
  XTestFakeKeyEvent(display, static_cast<unsigned>(noMeaning), False, CurrentTime);
  XFlush(display);
}

// The keys a let-go posts, in the order typed: the events the engine may
// still replay (as they were when the running callback began, if one runs),
// the key it is answering, and every key read since that waits for it. The
// waiting ones count as handed on from now.
std::vector<PendingPost> X11EventTap::Impl::keysToLetGo() {
  // The keys that could still be replayed and the keys passed behind them,
  // in the order typed.
  std::vector<PostTypedAt> replays;
  for (const TapEvent& event : inCallback ? mayReplayAtCall : wanted.mayReplay) {
    bool valid = false;
    const auto post = postOf(event, valid);
    if (post && (post->press || !releasedBeforeReplay.erase(post->xKeycode))) {
      replays.push_back({event.timestampNs, *post});
    }
  }
  wanted.mayReplay.clear();
  for (const PostTypedAt& waiting : keysBehindReplays) {
    const auto after = std::find_if(replays.begin(), replays.end(),
                                    [&](const PostTypedAt& replay) { return replay.typedAtNs > waiting.typedAtNs; });
    replays.insert(after, waiting);
  }
  keysBehindReplays.clear();
  std::vector<PendingPost> keys;
  for (const PostTypedAt& replay : replays) keys.push_back(replay.post);
  if (inCallback) {
    letGoDuringCall = true;
    if (inFlightPass) keys.push_back(*inFlightPass);
    inFlightPass.reset();
  }
  for (Incoming& event : incoming) {
    if (event.kind != Incoming::Kind::deviceKey || !event.waiting || event.letGo) continue;
    event.letGo = true;
    // A release whose press went out with it is done.
    if (!event.press && releasedAhead.count(event.detail)) continue;
    keys.push_back({event.detail, event.press, true, event.locked});
  }
  watch.letGo();
  return keys;
}

// The user's keyboards held apart for a run come back to the core keyboard
// (inside the run's server grab). The keys they took wait for the engine like
// those of the keyboard grab: it is taken before they go back, so that no key
// typed after them reaches the window first, and kept while any waits.
void X11EventTap::Impl::letUserKeyboardsBack() {
  const bool tookForThem = !activeGrab && grabKeyboard() == Success;
  activeGrab = activeGrab || tookForThem;
  userKeyboards.letGo(display);
  XSync(display, False);
  readAvailable();
  const X11UserKeyboardHold::Keys keys = userKeyboards.takeKeys();
  char keymap[32] = {};
  if (activeGrab && (!keys.released.empty() || !keys.pressed.empty())) XQueryKeymap(display, keymap);
  const auto atCore = [&](int key) { return (keymap[key / 8] & (1 << (key % 8))) != 0; };
  // A key let go of on one that the core keyboard has down still (pressed
  // before the hold: the core keyboard never saw the release) goes up there
  // now, out of the window's sight, as the release would have taken it up;
  // the window gets the release with the engine's answer, after the app's
  // keys. Left down, it would hold its modifier for the app's keys meanwhile
  // (Shift, under Shift Lock). The core keyboard takes no press of a key it
  // has down: the press on the XTest device only gives the release a key to
  // let go of.
  if (activeGrab && !keys.released.empty()) {
    const std::set<int> onXTestDevice = xtestKeysDown();
    for (int key : keys.released) {
      if (!atCore(key)) continue;
      const auto code = static_cast<unsigned>(key);
      if (!onXTestDevice.count(key)) XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
  }
  // A modifier key pressed on one and held still: the core keyboard never saw
  // it go down, and would take no release of it. It goes down there too, as
  // one of ours held for that keyboard (let go of when the user lets go of it
  // there), so that its release reaches us and the window. (Other keys
  // pressed then go up with their press when no release follows it: their
  // presses come from the engine's answer, after the app's keys.)
  // Those presses turn no lock or layout: the keyboard's own turns were
  // handed over as it came back (Shift then Alt pressed here would turn the
  // layout again under an Alt+Shift toggle).
  if (activeGrab && !keys.pressed.empty()) {
    XkbStateRec before{};
    XkbGetState(display, XkbUseCoreKbd, &before);
    for (int key : keys.pressed) {
      if (!keyboard->modifierKeycodes().count(key) || keyboard->lockKeycodes().count(key) || atCore(key)) continue;
      XTestFakeKeyEvent(display, static_cast<unsigned>(key), True, CurrentTime);
      ownDown.insert(key);
      ownDownSince[key] = bracketsSent;
      modifiersHeldForOtherKeyboards.insert(key);
    }
    putLocksBack(before);
  }
  if (tookForThem && frozenUnlessKeysWait()) {
    XIUngrabDevice(display, masterKeyboard, CurrentTime);
    activeGrab = false;
  }
}

// The XTest device is shared with every other XTest client (a tool typing
// for the user, on-screen keyboards, remote desktops), and the server ignores
// a press of a key already down on it and a release of a key that is not. So
// a press of a key down there is posted as release and press. A release and a
// press at one time is how windows tell a key repeat: for a fresh press of the
// user's or a repeat, the release goes to a keyboard grab of ours, out of the
// window's sight, and the window sees a new press (a held key's repeats with
// no release between them, as the server repeats it). The core keyboard the
// windows see keeps a down state of its own, from every device: a key the
// user holds on a keyboard of their own is down there, and the server drops
// our press of it (and, once they let go into a grab of ours, our release),
// so the key goes up (or down) there first, out of the window's sight. The
// release of a modifier that is not down on the device (it went down on
// another keyboard) as press and release, so that the focused window learns
// that it is up. Another key
// released elsewhere cannot be posted without typing it again; the server
// ignores it. A key another client holds that this lets go is given back
// afterwards (see flush).
void X11EventTap::Impl::postOnXTestDevice(const PendingPost& post, std::set<int>& down,
                                          const std::set<int>& heldByOthers) {
  const auto fake = [&](bool press) {
    XTestFakeKeyEvent(display, static_cast<unsigned>(post.xKeycode), press ? True : False, CurrentTime);
  };
  const int key = post.xKeycode;
  // Out of the focused window's sight: inside a keyboard grab of ours.
  const auto hiddenly = [&](auto keys) {
    if (grabKeyboard() != Success) return;
    keys();
    XIUngrabDevice(display, masterKeyboard, CurrentTime);
  };
  if (post.press) {
    if (down.count(key) || !xtestDevice) {
      const bool hidden = post.user && grabKeyboard() == Success;
      fake(false);
      if (hidden) XIUngrabDevice(display, masterKeyboard, CurrentTime);
    } else if ((post.user || post.own) && coreDown.count(key)) {
      // Still held on the user's own keyboard: the core keyboard has it down
      // and would drop the press. Down and up on ours lets it go there.
      hiddenly([&] {
        fake(true);
        fake(false);
      });
    }
    fake(true);
    down.insert(key);
    coreDown.insert(key);
    releasedBeforeReplay.erase(key);
    if (post.user) keysHeldForOtherKeyboards.insert(key);
    if (!heldByOthers.count(key)) {
      ownDown.insert(key);
      ownDownSince[key] = bracketsSent;
    }
  } else {
    if (!down.count(key) && keyboard->modifierKeycodes().count(key)) {
      // Let go of into a grab of ours while the window holds it still: down
      // again out of the window's sight. That press only gives the release a
      // key to let go of: a lock or a layout group it turns (Shift with Alt
      // under an Alt+Shift toggle) is put back at once.
      XkbStateRec before{};
      XkbGetState(display, XkbUseCoreKbd, &before);
      if (keyboard->lockKeycodes().count(key)) lockAsWhenPressed(key);
      if (post.user && !coreDown.count(key)) hiddenly([&] { fake(true); });
      else fake(true);
      putLocksBack(before);
      typeKeyOfNoMeaningAmid(key, heldByOthers);
    } else if (!down.count(key) && post.user) {
      // The user let go of it into a grab of ours, and the window still holds
      // it (it got the press, straight or from us): the key goes down again
      // out of the window's sight, so that the release reaches the window.
      const bool hidden = grabKeyboard() == Success;
      if (hidden) {
        fake(true);
        XIUngrabDevice(display, masterKeyboard, CurrentTime);
      }
    } else if (down.count(key) && !coreDown.count(key) && post.user) {
      // Down on ours and let go of on the user's keyboard into a grab of
      // ours: the core keyboard has it up and would drop the release. Up and
      // down again on ours puts it down there, so that the release reaches
      // the window.
      hiddenly([&] {
        fake(false);
        fake(true);
      });
    }
    fake(false);
    down.erase(key);
    coreDown.erase(key);
    ownDown.erase(key);
    keysHeldForOtherKeyboards.erase(key);
  }
}

// Presses or lets go of the modifier keys that differ from `wanted`, inside
// a keyboard grab of ours: the focused window sees no key of it, only the
// modifiers of the keys that follow.
void X11EventTap::Impl::setModifierKeys(ModifierKeys& modifiers, const std::map<int, bool>& wanted,
                                        std::set<int>& down, const std::set<int>& heldByOthers, bool asTyped) {
  std::vector<PendingPost> changes;
  for (const auto& [xKeycode, press] : wanted) {
    if (modifiers.down[xKeycode] != press) changes.push_back({xKeycode, press});
  }
  if (changes.empty()) return;
  std::optional<XkbStateRec> before;
  if (asTyped) {
    // Let go of first, then down in the order pressed.
    const auto pressedAt = [&](int key) {
      const auto at = userModifierPressed.find(key);
      return at == userModifierPressed.end() ? std::uint64_t{0} : at->second.order;
    };
    std::stable_sort(changes.begin(), changes.end(), [&](const PendingPost& a, const PendingPost& b) {
      if (a.press != b.press) return !a.press;
      return a.press && pressedAt(a.xKeycode) < pressedAt(b.xKeycode);
    });
    if (std::any_of(changes.begin(), changes.end(), [](const PendingPost& change) { return change.press; })) {
      before.emplace();
      XkbGetState(display, XkbUseCoreKbd, &*before);
    }
  }
  const bool hidden = grabKeyboard() == Success;
  for (const PendingPost& change : changes) {
    // Pressed here for a key held on another keyboard: ours on the XTest
    // device until the user lets go of it there.
    if (change.press && !heldByOthers.count(change.xKeycode)) modifiersHeldForOtherKeyboards.insert(change.xKeycode);
    if (!change.press) modifiersHeldForOtherKeyboards.erase(change.xKeycode);
    // A lock key going up or down here turns no lock, and its release
    // unlocks later what it would have unlocked as the user pressed it.
    const bool lockKey = keyboard->lockKeycodes().count(change.xKeycode) > 0;
    XkbStateRec lockedBefore{};
    if (lockKey) {
      XkbGetState(display, XkbUseCoreKbd, &lockedBefore);
      if (change.press) lockAsWhenPressed(change.xKeycode);
    }
    postOnXTestDevice(change, down, heldByOthers);
    if (lockKey) putLocksBack(lockedBefore);
    modifiers.down[change.xKeycode] = change.press;
    modifiers.changed.insert(change.xKeycode);
  }
  if (before) putLocksBack(*before);
  if (hidden) XIUngrabDevice(display, masterKeyboard, CurrentTime);
}

// A modifier key let go of into a grab of ours, down again out of the
// window's sight: the window saw it go down, and none of the keys we took
// since. A key of no meaning between keeps it from taking the release for a
// tap of Alt or Super to act on.
void X11EventTap::Impl::typeKeyOfNoMeaningAmid(int modifierKey, const std::set<int>& heldByOthers) {
  const int noMeaning = keyboard->keyOfNoMeaning();
  if (!keyboard->loneTapKeycodes().count(modifierKey) || !noMeaning || heldByOthers.count(noMeaning)) return;
  XTestFakeKeyEvent(display, static_cast<unsigned>(noMeaning), True, CurrentTime);
  XTestFakeKeyEvent(display, static_cast<unsigned>(noMeaning), False, CurrentTime);
}

// Before a lock key of the user's goes down out of the window's sight: the
// locks as they were when the user pressed it, which its release unlocks (it
// locked Caps then, and its release leaves Caps locked). The caller puts the
// locks back right after the press.
void X11EventTap::Impl::lockAsWhenPressed(int lockKey) {
  const auto pressed = userModifierPressed.find(lockKey);
  if (pressed == userModifierPressed.end()) return;
  XkbLockModifiers(display, XkbUseCoreKbd, 0xff, pressed->second.lockedThen);
}

void X11EventTap::Impl::putLocksBack(const XkbStateRec& before) {
  XkbStateRec after{};
  XkbGetState(display, XkbUseCoreKbd, &after);
  if (after.locked_mods != before.locked_mods) {
    XkbLockModifiers(display, XkbUseCoreKbd, after.locked_mods ^ before.locked_mods, before.locked_mods);
  }
  if (after.locked_group != before.locked_group) XkbLockGroup(display, XkbUseCoreKbd, before.locked_group);
}

std::set<int> X11EventTap::Impl::xtestKeysDown() {
  std::set<int> down;
  if (!xtestDevice) return down;
  XDeviceState* state = XQueryDeviceState(display, xtestDevice);
  if (!state) return down;
  auto* item = reinterpret_cast<unsigned char*>(state->data);
  for (int i = 0; i < state->num_classes; ++i) {
    const auto* inputClass = reinterpret_cast<XInputClass*>(item);
    if (inputClass->c_class == KeyClass) {
      const auto* keys = reinterpret_cast<XKeyState*>(item);
      for (int code = 0; code < 256; ++code) {
        if (keys->keys[code / 8] & (1 << (code % 8))) down.insert(code);
      }
    }
    item += inputClass->length;
  }
  XFreeDeviceState(state);
  return down;
}

// How a held event of the user's the engine passes or replays is posted. A
// lock key too: it acted at the server when it was typed, and acts again as
// it is posted, which the posts then undo (see postAndHold). `valid` is false
// for an event that is not a key of a known code.
std::optional<PendingPost> X11EventTap::Impl::postOf(const TapEvent& event, bool& valid) {
  valid = false;
  // The key that made the event; an event made up names its key by position.
  const auto xKeycode = event.nativeKeyCode ? std::optional(event.nativeKeyCode) : xKeycodeForMacKeyCode(event.keyCode);
  if (!xKeycode) return std::nullopt;
  bool press = event.type == kTapKeyDown;
  if (event.type == kTapFlagsChanged) {
    // A modifier goes down when the event's flags hold its bit.
    std::uint64_t bits = X11KeyEventConverter::flagsOfModifierKey(event.keyCode) & ~kEventFlagSideIndependentMask;
    if (!bits) bits = X11KeyEventConverter::flagsOfModifierKey(event.keyCode);  // a modifier with no sides (AltGr)
    press = bits ? (event.flags & bits) != 0 : !converter.isXKeyDown(*xKeycode);
  } else if (event.type != kTapKeyUp && event.type != kTapKeyDown) {
    return std::nullopt;
  }
  valid = true;
  const TypedKeyRecords::Record* typed = typedWith.replay(event.type, event.keyCode, event.timestampNs);
  return PendingPost{.xKeycode = *xKeycode,
                     .press = typed ? typed->press : press,
                     .user = true,
                     .locked = typed ? typed->locked : std::nullopt,
                     .modifiers = typed ? std::optional(typed->modifiers) : std::nullopt,
                     .repeat = event.isAutoRepeat,
                     .group = typed ? std::optional(typed->group) : std::nullopt};
}

}  // namespace platform::linux_x11
