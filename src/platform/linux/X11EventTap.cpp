#include "platform/linux/X11EventTapImpl.h"

namespace platform::linux_x11 {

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
  roots.clear();
  for (int screen = 0; screen < ScreenCount(display); ++screen) roots.push_back(RootWindow(display, screen));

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

  if (xtestKeyboard >= 0) xtestDevice = XOpenDevice(display, static_cast<XID>(xtestKeyboard));

  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_RawKeyPress);
  XISetMask(mask, XI_RawKeyRelease);
  XISetMask(mask, XI_RawButtonPress);
  XISetMask(mask, XI_RawButtonRelease);
  // The roots hear of the focus moving from or to none or the pointer's
  // root; the passive grabs follow it.
  XISetMask(mask, XI_FocusIn);
  XISetMask(mask, XI_FocusOut);
  XIEventMask eventMaskSpec{XIAllMasterDevices, sizeof mask, mask};
  XISelectEvents(display, root, &eventMaskSpec, 1);
  unsigned char focusBits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(focusBits, XI_FocusIn);
  XISetMask(focusBits, XI_FocusOut);
  XIEventMask focusMask{XIAllMasterDevices, sizeof focusBits, focusBits};
  for (Window screenRoot : roots) {
    if (screenRoot != root) XISelectEvents(display, screenRoot, &focusMask, 1);
  }

  XSetWindowAttributes attributes{};
  markerWindow = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
  // A grab needs a viewable window: mapped, off screen, and left alone by the window manager.
  attributes.override_redirect = True;
  grabWindow = XCreateWindow(display, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect,
                             &attributes);
  XMapWindow(display, grabWindow);
  markerAtom = XInternAtom(display, "_ORVANE_POSTED_EVENTS", False);
  keyboardConnection = xcb_connect(DisplayString(display), nullptr);
  keyboardModel = std::make_unique<X11KeyboardModel>(keyboardConnection);
  int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (XkbQueryExtension(display, &xkbOpcode, &xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
    // A keymap put in place whole (setxkbmap) comes as a new keyboard, not
    // as a core mapping change.
    constexpr unsigned kXkbEvents = XkbControlsNotifyMask | XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, kXkbEvents, kXkbEvents);
    constexpr unsigned long kStateDetails = XkbGroupStateMask | XkbModifierLockMask;
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, kStateDetails, kStateDetails);
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
      groupAtRead = state.group;
      lockedAtRead = state.locked_mods;
    }
  } else {
    xkbEventBase = -1;
  }
  repeatControlsChanged = true;
  readKeyboard();
  passive.open(display, masterKeyboard, roots, keyboard);
  XSync(display, False);
  return true;
}

void X11EventTap::Impl::close() {
  {
    std::lock_guard lock(registryMutex());
    if (installedTap() == this) installedTap() = nullptr;
  }
  stopReader();
  std::lock_guard lock(mutex);
  if (!display) return;
  // Keys already handed to us are posted before the connection goes: a press
  // must not lose its release.
  for (int xKeycode : std::vector<int>(ownDown.begin(), ownDown.end())) posts.push_back({xKeycode, false});
  {
    std::lock_guard postsLock(crossThreadMutex);
    crossThreadPosts.letAllGo(true);
  }
  flush();
  {
    std::lock_guard postsLock(crossThreadMutex);
    crossThreadPosts.letAllGo(false);
  }
  behindOwnKeys.clear();
  releaseKeyboard();
  passive.ungrabAll();
  if (xtestDevice) XCloseDevice(display, xtestDevice);
  xtestDevice = nullptr;
  XDestroyWindow(display, markerWindow);
  focusGrab.close(display);
  XDestroyWindow(display, grabWindow);
  XCloseDisplay(display);  // the server drops every grab of ours with the connection
  display = nullptr;
  passive.close();
  keyboardModel.reset();
  if (keyboardConnection) xcb_disconnect(keyboardConnection);
  keyboardConnection = nullptr;
  incoming.clear();
  {
    std::lock_guard postsLock(crossThreadMutex);
    crossThreadPosts.forgetRead();
  }
  eventsRead = readBeforeLetGo = 0;
  posts.clear();
  converter.reset();
  ownConverter.reset();
  ownDown.clear();
  releasedBeforeReplay.clear();
  keysBehindReplays.clear();
  ownDownSince.clear();
  modifiersHeldForOtherKeyboards.clear();
  keysHeldForOtherKeyboards.clear();
  userModifiersDown.clear();
  userModifierPressed.clear();
  typedWith.clear();
  repeats.reset();
  repeatDriver.stop();
  frozenSince.reset();
  frozenBy.reset();
  grabbedKeyAtRead.reset();
  frozenWaiting = 0;
  refusedRetryAt.reset();
  refusedRetryDelay = kRefusedGrabFirstRetry;
  answering = letGoInFlight = false;
  watch.reset();
  inFlightKey = 0;
  inFlightPass.reset();
  mayReplayAtCall.clear();
  letGoDuringCall = false;
  activeGrab = false;
  activePassiveKey.reset();
  thaw = Thaw::none;
  inCallback = false;
  // A drain or a post queued on the old context dies with it.
  drainQueued = false;
  ownPostsQueued = false;
  postBrackets = ownPostsAtRead = 0;
  bracketsSent = bracketsEnded = 0;
  grabChangesSent = grabChangesDrained = 0;
  passiveGrabChangesSent = passiveGrabChangesDrained = 0;
  playingHeldBack = false;
  if (context) {
    // Deleted at once on its own thread, so that no queued work of ours runs
    // after the tap is gone.
    if (context->thread() == QThread::currentThread()) delete context;
    else context->deleteLater();
    context = nullptr;
  }
}

void X11EventTap::Impl::readKeyboard() {
  // Unread, the keyboard stays as it was.
  auto now = keyboardModel->refresh();
  if (!now) return;
  keyboard = std::move(now);
  converter.setKeyboard(keyboard);
  ownConverter.setKeyboard(keyboard);
}

// ---- The reader thread -------------------------------------------------------

void X11EventTap::Impl::startReader() {
  wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopping = false;
  reader = std::thread([this] { readerLoop(); });
}

void X11EventTap::Impl::stopReader() {
  if (!reader.joinable()) return;
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wakeReader();
  reader.join();
  ::close(wakeFd);
  wakeFd = -1;
}

void X11EventTap::Impl::wakeReader() {
  if (wakeFd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

void X11EventTap::Impl::scheduleDrain() {
  if (!context || drainQueued.exchange(true)) return;
  QMetaObject::invokeMethod(
      context,
      [this] {
        drainQueued = false;
        drain();
      },
      Qt::QueuedConnection);
}

void X11EventTap::Impl::tellObservers() {
  std::vector<std::pair<int, bool>> keys;
  {
    std::lock_guard lock(mutex);
    keys.swap(observed);
  }
  if (keys.empty()) return;
  std::lock_guard lock(observerMutex);
  for (const auto& [xKeycode, press] : keys) {
    const auto keyCode = macKeyCodeForXKeycode(xKeycode);
    if (!keyCode) continue;
    for (const auto& [id, handler] : observers) handler(*keyCode, press);
  }
}

void X11EventTap::Impl::readerLoop() {
  for (;;) {
    tellObservers();
    int timeoutMs = -1;
    int fd = -1;
    {
      std::lock_guard lock(mutex);
      if (stopping || !display) return;
      readAvailable();
      if (!incoming.empty()) scheduleDrain();
      if (watch.mustLetGo(SteadyClock::now())) {
        // Whatever the tap's thread is doing, the callback among it.
        postAndHold(true);
        scheduleDrain();
      }
      // The wait ends by the earliest time something is due.
      const auto wakeBy = [&](std::optional<SteadyClock::time_point> at) {
        if (!at) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - SteadyClock::now()).count();
        const int wait = static_cast<int>(std::max<long long>(left, 0)) + 1;
        timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
      };
      wakeBy(watch.letGoAt());
      postDrivenRepeat(SteadyClock::now());
      wakeBy(repeatDriver.nextAt());
      // The app's keys go on once a wait for a lock key is over, if no key event comes first.
      if (lockKeyWait.ranOut(SteadyClock::now())) scheduleDrain();
      wakeBy(lockKeyWait.wakeAt());
      if (refusedRetryAt && SteadyClock::now() >= *refusedRetryAt) {
        refusedRetryAt.reset();
        if (enabled) updatePassiveGrabs();  // sets the next retry while one is still refused
      }
      wakeBy(refusedRetryAt);
      // The last call before the wait reads: flushing alone may move events
      // that came meanwhile into Xlib's queue, where the wait would not see
      // them, and a press our grab froze the keyboard on would stay frozen.
      applyMappingChange();
      followFocus();
      readAvailable();
      if (!incoming.empty()) scheduleDrain();
      fd = ConnectionNumber(display);
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN)) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
    }
  }
}

// Every entry point ends here: requests made since may have brought events
// into Xlib's queue, where neither the socket nor the reader would see them.
// Reading also flushes our requests; a flush after it could move new events
// into the queue unseen.
void X11EventTap::Impl::afterCalls() {
  if (!display) return;
  readAvailable();
  applyMappingChange();
  if (!incoming.empty()) scheduleDrain();
}

// Grabs name key codes, which go by position, and modifier bits: they are
// taken again only when a new keymap moves the bits. The server says the
// keymap is new whenever another keyboard types (it copies that keyboard's
// keymap), and the typer lends key codes a symbol for a while: neither moves
// a modifier.
void X11EventTap::Impl::applyMappingChange() {
  if (!mappingChanged) return;
  mappingChanged = false;
  readKeyboard();
  if (passive.keyboardChanged(keyboard)) updatePassiveGrabs();
}

// ---- Reading events ----------------------------------------------------------

void X11EventTap::Impl::readAvailable() {
  const auto numbered = qScopeGuard([&] {
    for (auto it = incoming.rbegin(); it != incoming.rend() && it->number == 0; ++it) it->number = ++eventsRead;
  });
  while (display && XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == GenericEvent && e.xcookie.extension == xiOpcode && XGetEventData(display, &e.xcookie)) {
      const int type = e.xcookie.evtype;
      if (type == XI_RawKeyPress || type == XI_RawKeyRelease || type == XI_RawButtonPress ||
          type == XI_RawButtonRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
        const bool isKey = type == XI_RawKeyPress || type == XI_RawKeyRelease;
        if (isKey && observerCount > 0 && !(ownPostsAtRead > 0 && raw->sourceid == xtestKeyboard)) {
          observed.emplace_back(raw->detail, type == XI_RawKeyPress);
          wakeReader();  // the reader tells them, whichever thread read the event
        }
        incoming.push_back({isKey ? Incoming::Kind::rawKey : Incoming::Kind::rawButton,
                            type == XI_RawKeyPress || type == XI_RawButtonPress, raw->detail, raw->time,
                            raw->sourceid});
        incoming.back().own = isKey && ownPostsAtRead > 0 && raw->sourceid == xtestKeyboard;
        incoming.back().group = groupAtRead;
        incoming.back().locked = lockedAtRead;
        if (incoming.back().own) {
          std::lock_guard postsLock(crossThreadMutex);
          crossThreadPosts.readBack();
        }
      } else if (type == XI_KeyPress || type == XI_KeyRelease) {
        const auto* device = static_cast<const XIDeviceEvent*>(e.xcookie.data);
        // A key of a keyboard of the user's held apart while our keys went
        // out (userKeyboards): off the core keyboard, it came with no raw
        // event, and stands in for its own here. It then comes to the tap as
        // the keys its keyboard grab takes do, typed in that keyboard's group.
        const bool heldApart = device->deviceid != masterKeyboard;
        const bool repeat = (device->flags & XIKeyRepeat) != 0;
        if (heldApart && !repeat) {
          userKeyboards.taken(device->detail, type == XI_KeyPress);
          incoming.push_back({Incoming::Kind::rawKey, type == XI_KeyPress, device->detail, device->time,
                              device->sourceid});
          incoming.back().group = static_cast<unsigned>(device->group.effective);
          if (observerCount > 0) {
            observed.emplace_back(device->detail, type == XI_KeyPress);
            wakeReader();
          }
        }
        incoming.push_back({Incoming::Kind::deviceKey, type == XI_KeyPress, device->detail, device->time,
                            device->sourceid, heldApart || device->event == grabWindow || focusGrab.made(device->event),
                            false, static_cast<unsigned>(device->mods.locked), repeat});
        // A key our posts give back into our grab is the app's own; any
        // other key a grab of ours takes is the user's, and waits for the
        // engine from now on.
        if (!(ownPostsAtRead > 0 && device->sourceid == xtestKeyboard)) {
          const bool first = !watch.anyWaiting();
          incoming.back().waiting = watch.taken(SteadyClock::now());
          if (first) wakeReader();  // it keeps the time
        }
        noteDeviceKey(incoming.back());
      } else if (type == XI_FocusIn || type == XI_FocusOut) {
        // Grabs (ours too) move the focus for their time and give it back:
        // only a real change moves the passive grabs.
        const auto* focus = static_cast<const XIFocusInEvent*>(e.xcookie.data);
        if (focus->deviceid == masterKeyboard && focus->mode != XINotifyGrab && focus->mode != XINotifyUngrab) {
          passive.focusMayHaveMoved();
          wakeReader();  // it follows the focus
        }
      }
      XFreeEventData(display, &e.xcookie);
    } else if (e.type == ClientMessage && e.xclient.message_type == markerAtom) {
      const auto marker = static_cast<int>(e.xclient.data.l[0]);
      incoming.push_back({Incoming::Kind::marker, false, marker});
      if (marker == Marker::postsOwn) ++ownPostsAtRead;
      if (marker == Marker::postsEnd) ownPostsAtRead = std::max(0, ownPostsAtRead - 1);
      // The keyboard was let go here: a press after this point that comes to
      // a passive grab sets it off afresh.
      if (marker == Marker::postsOwn || marker == Marker::grabChanged) grabbedKeyAtRead.reset();
    } else if (xkbEventBase >= 0 && e.type == xkbEventBase) {
      if (reinterpret_cast<const XkbAnyEvent&>(e).xkb_type == XkbControlsNotify) {
        repeatControlsChanged = true;
        repeatControlsChangedAt = reinterpret_cast<const XkbEvent*>(&e)->ctrls.time;
      } else if (reinterpret_cast<const XkbAnyEvent&>(e).xkb_type == XkbStateNotify) {
        // Among the key events in the server's order: the keys after it are
        // pressed in this group, under these locks.
        const XkbStateNotifyEvent& state = reinterpret_cast<const XkbEvent*>(&e)->state;
        groupAtRead = static_cast<unsigned>(state.group);
        lockedAtRead = state.locked_mods;
      } else {
        mappingChanged = true;  // read later, as for MappingNotify below
      }
    } else if ((e.type == DestroyNotify || e.type == UnmapNotify) && passive.watched() &&
               e.xany.window == passive.watched()) {
      // The focus window went: the focus went elsewhere with it.
      passive.focusMayHaveMoved();
      wakeReader();
    } else if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
      // Not here: this may be read amid our posts, whose presses no grab may
      // take (typing lends key codes a keysym while it posts).
      if (e.xmapping.request == MappingModifier || e.xmapping.request == MappingKeyboard) mappingChanged = true;
    }
  }
}

// Follows, in the order the server sent them, the key events our grabs
// receive: a press that comes to a passive grab while none is on set it off,
// and the keyboard is frozen from then until we answer.
void X11EventTap::Impl::noteDeviceKey(const Incoming& event) {
  if (event.press && !event.toActiveGrab && !grabbedKeyAtRead) {
    grabbedKeyAtRead = event.detail;
    frozenSince = SteadyClock::now();
    frozenBy = std::make_pair(event.detail, event.time);
    watch.answered(frozenWaiting);
    if (!watch.anyWaiting()) wakeReader();  // it keeps the time
    frozenWaiting = watch.taken(*frozenSince);
  } else if (!event.press && grabbedKeyAtRead == event.detail) {
    grabbedKeyAtRead.reset();  // a passive grab ends with the release of its key
  }
}

void X11EventTap::Impl::noteThawed(bool grabEnded) {
  frozenSince.reset();
  frozenBy.reset();
  watch.answered(frozenWaiting);
  frozenWaiting = 0;
  if (grabEnded) grabbedKeyAtRead.reset();
}

// Giving up the grabs for good: the frozen press goes on to the focused
// window as if we had not grabbed it. When the answer comes after all, the
// event counts as one the desktop delivered already.
void X11EventTap::Impl::letFreezeGo() {
  if (!frozenSince || !display) return;
  XIAllowEvents(display, masterKeyboard, XIReplayDevice, CurrentTime);
  bool found = false;
  for (Incoming& event : incoming) {
    if (event.kind == Incoming::Kind::deviceKey && event.press && frozenBy &&
        event.detail == frozenBy->first && event.time == frozenBy->second) {
      event.letGo = true;
      watch.answered(event.waiting);
      found = true;
      break;
    }
  }
  if (!found && answering) {
    letGoInFlight = true;
    // Replayed in place: a let-go for a slow engine must not post it again.
    watch.answered(inFlightKey);
    inFlightPass.reset();
  }
  noteThawed(true);
  XFlush(display);
}

// Lets go of every grab of ours. A press that froze the keyboard goes on to
// the focused window in its place, whether we read it yet or not: ungrabbed
// instead, it would stay ours and the keys held back behind it would reach
// the window first. The passive grabs go before the keyboard is let go, so
// that no key sets one off again meanwhile.
void X11EventTap::Impl::giveUpGrabs() {
  if (!display) return;
  XGrabServer(display);
  XSync(display, False);
  readAvailable();
  letFreezeGo();
  passive.ungrabAll();
  releaseKeyboard(true);  // ends the server grab too
}

void X11EventTap::Impl::drain() {
  std::lock_guard lock(mutex);
  // Replies read while handling an event may bring more events into Xlib's
  // queue without the socket turning readable again: read until both are empty.
  for (readAvailable(); display && !incoming.empty(); readAvailable()) {
    // After a let-go the engine hears of it once the events read before it
    // are handled, not once the queue is empty: the keys of a long text the
    // app types keep coming meanwhile.
    if (!watch.mayGrab() && !inCallback && incoming.front().number >= readBeforeLetGo) {
      deliverLetGoNotice();
      if (incoming.empty()) break;
    }
    const Incoming event = takeFront();
    // The app's own key while a key of the user's waits: the engine only
    // notes it, and there is nothing to post or thaw. Thousands of them may
    // stand ahead of the user's key after a long text.
    const auto ownWhileWaiting = [&](const Incoming& key) { return key.own && watch.anyWaiting(); };
    if (ownWhileWaiting(event)) {
      handleRawKey(event);
      // The whole run of them, with no reading in between.
      while (!incoming.empty() && ownWhileWaiting(incoming.front())) handleRawKey(takeFront());
      continue;
    }
    switch (event.kind) {
      case Incoming::Kind::marker: handleMarker(static_cast<Marker>(event.detail)); break;
      case Incoming::Kind::rawKey: handleRawKey(event); break;
      case Incoming::Kind::rawButton: handleRawButton(event); break;
      case Incoming::Kind::deviceKey:
        // No raw event goes with it: its own came without it (it outlived the
        // grab that took it), or it has none (the server's auto-repeat of a
        // held key). When it set off a passive grab of ours, nobody answers
        // the freeze: it goes on to the focused window as if we had not
        // grabbed it. (While the engine keeps a press it swallowed, it holds
        // the whole keyboard until the release, and repeats freeze nothing:
        // a repeat that freezes it is of a key that went on as typing.)
        if (!event.letGo && event.press && frozenBy && frozenBy->first == event.detail &&
            frozenBy->second == event.time) {
          thaw = Thaw::replay;
          watch.answered(event.waiting);
          flush();
          if (event.waiting) reportRepeat(event.detail, event.time);
          break;
        }
        // A repeat of a key held while our keyboard grab is on (a binding's
        // key whose release is still to come, a sequence under way): it is
        // the engine's to pass or swallow, as the press it repeats was.
        if (!event.letGo && event.press && event.repeat && event.toActiveGrab && event.waiting) {
          const auto answered = qScopeGuard([&] { watch.answered(event.waiting); });
          const PendingPost pass{.xKeycode = event.detail, .press = true, .user = true, .locked = event.locked,
                                 .modifiers = userModifiersDown, .repeat = true};
          inFlightKey = event.waiting;
          inFlightPass = pass;
          const bool passed = reportRepeat(event.detail, event.time, true);
                  inFlightKey = 0;
          inFlightPass.reset();
          // A let-go while the engine decided posted it already.
          if (passed && !letGoDuringCall) {
            posts.push_back(pass);
            const auto interval = std::chrono::milliseconds(repeats.controls().intervalMs);
            if (repeatDriver.start(event.detail, SteadyClock::now(), interval)) {
              drivenRepeatPost = pass;
              wakeReader();  // it keeps the time
            }
          }
          letGoDuringCall = false;
          break;
        }
        watch.answered(event.waiting);
        break;
    }
    flush();
  }
  // Everything read so far has been handled: after a let-go, the engine hears
  // of it now, and the tap takes its grabs again.
  if (display && !watch.mayGrab() && !inCallback) deliverLetGoNotice();
  // The app's own keys held back until the tap caught up.
  bool ownKeysLeft = false;
  {
    std::lock_guard postsLock(crossThreadMutex);
    ownKeysLeft = crossThreadPosts.queued();
  }
  if (ownKeysLeft) flush();
  afterCalls();
}

void X11EventTap::Impl::handleMarker(Marker marker) {
  switch (marker) {
    case Marker::postsBegin: playingHeldBack = true; break;
    case Marker::postsOwn:
      playingHeldBack = false;
      ++postBrackets;
      activePassiveKey.reset();  // the bracket let the keyboard go
      break;
    case Marker::postsEnd:
      postBrackets = std::max(0, postBrackets - 1);
      ++bracketsEnded;
      if (postBrackets == 0) ownConverter.reset();
      break;
    case Marker::grabChanged:
      ++grabChangesDrained;
      activePassiveKey.reset();
      break;
    case Marker::passiveGrabsChanged: ++passiveGrabChangesDrained; break;
  }
}

// The server sends the raw event and then, when one of our grabs took the
// key, the same event to the grab: find that second event. It follows before
// the next raw event, so what has been read tells; when the raw event is the
// last one read and a grab of ours may have taken it, a round trip makes sure
// the second event has arrived when it exists.
std::optional<Incoming> X11EventTap::Impl::takeDeliveredEvent(const Incoming& raw, bool mayBeHeld) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (auto it = incoming.begin(); it != incoming.end(); ++it) {
      if (it->kind == Incoming::Kind::rawKey || it->kind == Incoming::Kind::rawButton) return std::nullopt;
      if (it->kind == Incoming::Kind::deviceKey && !it->repeat && it->detail == raw.detail &&
          it->press == raw.press) {
        const Incoming delivered = *it;
        incoming.erase(it);
        return delivered;
      }
    }
    if (attempt == 0 && mayBeHeld) {
      XSync(display, False);
      readAvailable();
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool X11EventTap::Impl::grabWasExpected(int xKeycode) const {
  const auto mac = macKeyCodeForXKeycode(xKeycode);
  if (!mac) return false;
  const std::uint32_t held = carbonModifiers(converter.flags());
  for (const auto& [keyCode, carbon] : wanted.keys) {
    if (keyCode != *mac || carbon != held) continue;
    // A combination another client holds (we were refused it) goes to them.
    const auto mods = xModifiers(carbon);
    return mods && passive.held().count({xKeycode, *mods}) > 0;
  }
  return false;
}

std::optional<TapEvent> X11EventTap::Impl::callBack(const TapEvent& event) {
  if (!callback) return event;
  inCallback = true;
  letGoDuringCall = false;
  mayReplayAtCall = wanted.mayReplay;
  // The engine's answer may take its time; meanwhile the reader and other
  // threads use the connection.
  mutex.unlock();
  auto result = callback(event.type, event);
  mutex.lock();
  inCallback = false;
  inFlightKey = 0;
  inFlightPass.reset();
  mayReplayAtCall.clear();
  return result;
}

void X11EventTap::Impl::handleRawKey(const Incoming& raw) {
  const bool own = raw.sourceID == xtestKeyboard && postBrackets > 0;
  // Another key pressed takes the repeat over; the key's release ends it.
  if (!own) repeatDriver.userKey(raw.detail, raw.press);
  // A held key that repeated straight into a window since the last key event
  // was typing as well: the engine hears of its last repeat first.
  if (repeatControlsChanged) {
    repeatControlsChanged = false;
    repeats.setControls(readKeyRepeatControls(display), repeatControlsChangedAt);
  }
  if (!own) {
    if (const auto repeat = repeats.lastRepeatBefore(raw.time)) reportRepeat(repeat->xKeycode, repeat->time);
  }
  // Another XTest client pressed or let go of this key: it is theirs now.
  if (!own && raw.sourceID == xtestKeyboard) {
    const auto since = ownDownSince.find(raw.detail);
    if (since == ownDownSince.end() || since->second <= bracketsEnded) ownDown.erase(raw.detail);
  }
  // A modifier key we hold on the XTest device for the user's other keyboard
  // is let go of there too, unless a post of ours does it: the key is up at
  // the server already, so the window sees nothing of it.
  const bool heldForThisKeyboard =
      !own && raw.sourceID != xtestKeyboard && !raw.press &&
      modifiersHeldForOtherKeyboards.erase(raw.detail) + keysHeldForOtherKeyboards.erase(raw.detail) > 0;
  const auto letGoOnXTestDevice = qScopeGuard([&] {
    const bool posted = std::any_of(posts.begin(), posts.end(), [&](const PendingPost& post) {
      return post.xKeycode == raw.detail;
    });
    if (heldForThisKeyboard && ownDown.count(raw.detail) && !posted) posts.push_back({raw.detail, false});
  });
  // Grabs change while events are on their way: a grab let go or lifted may
  // still have taken this one.
  const bool mayBeHeld =
      !own && (activeGrab || activePassiveKey || grabChangesSent != grabChangesDrained || bracketsSent != bracketsEnded ||
               (raw.press && passive.holdsKey(raw.detail)));
  const std::optional<Incoming> delivered = own ? std::nullopt : takeDeliveredEvent(raw, mayBeHeld);
  // Answered once this returns, whatever the answer.
  const std::uint64_t waiting = delivered ? delivered->waiting : 0;
  const auto answered = qScopeGuard([&] { watch.answered(waiting); });
  // The tap handed the key on while it waited (a freeze let go, or a let-go
  // for a slow engine): it has been delivered, and its grab is over.
  const bool letGo = delivered && delivered->letGo;
  bool held = delivered && !letGo;
  // This press set off a passive grab: the keyboard is frozen until we answer.
  bool froze = held && raw.press && !delivered->toActiveGrab && !activePassiveKey;
  if (!froze && frozenBy && frozenBy->first == raw.detail && frozenBy->second == raw.time) {
    // Read as a freeze, but it came to a grab of ours already under way.
    noteThawed(true);
    grabbedKeyAtRead = activePassiveKey;
  }
  if (held) {
    if (raw.press && froze) activePassiveKey = raw.detail;
    else if (!raw.press && activePassiveKey == raw.detail) activePassiveKey.reset();
  }
  // A grabbed key that should have come to us and did not: another client
  // holds the keyboard. Not while our grabs were changing when it was made
  // (the tap just started, or a post lifted them): it came before them.
  const bool grabsSettled = !playingHeldBack && bracketsSent == bracketsEnded &&
                            grabChangesSent == grabChangesDrained && passiveGrabChangesSent == passiveGrabChangesDrained;
  if (!held && !letGo && !own && raw.press && enabled && grabsSettled && grabWasExpected(raw.detail) &&
      !secureInput) {
    secureInput = probeSecureInput();
  }

  // Its release went out with the press we posted for it.
  const bool releaseSentAhead = !own && !raw.press && releasedAhead.erase(raw.detail) > 0;
  // The server repeats the key on the keyboard it went down on. Its repeats
  // are typing when they reach a window straight: a key of the user's no
  // grab of ours holds, or one we posted for the user, who still holds it.
  if (raw.press) {
    repeats.press(raw.sourceID, raw.detail, raw.time, own ? converter.isXKeyDown(raw.detail) : !held);
  } else {
    repeats.release(raw.sourceID, raw.detail);
  }
  if (!own && keyboard->modifierKeycodes().count(raw.detail)) {
    if (!raw.press) {
      userModifiersDown.erase(raw.detail);
    } else if (!userModifiersDown.count(raw.detail)) {
      userModifierPressed[raw.detail] = {++userModifierPresses, userModifiersDown, raw.locked};
      userModifiersDown.insert(raw.detail);
    }
  }
  auto event = own ? ownConverter.convert(raw.detail, raw.press, raw.time, raw.group)
                   : converter.convert(raw.detail, raw.press, raw.time, raw.group);
  // We let the keyboard go since the press froze it (to post, or taking or
  // ending a grab, as the markers not yet drained tell): the press stays
  // with us, and passing it means posting it again.
  const bool letGoSince = froze && (bracketsSent != bracketsEnded || grabChangesSent != grabChangesDrained);
  // After a let-go the engine sees nothing until it has caught up with what
  // was read before: the keys went on as typed.
  // The app's own keys change nothing in the engine, which only notes them:
  // while a key of the user's waits for its answer, they do not go before
  // it, or a long text the app types would keep the user's key waiting until
  // the keyboard is let go, and the hold leader typed after it.
  const bool wanted = event && enabled && callback && (eventMask & (1ull << event->type)) && watch.mayGrab() &&
                      !(own && watch.anyWaiting());
  const PendingPost pass{.xKeycode = raw.detail,
                         .press = raw.press,
                         .user = true,
                         .locked = delivered ? std::optional(delivered->locked) : std::nullopt,
                         .modifiers = userModifiersDown,
                         .repeat = event && event->isAutoRepeat,
                         .group = raw.group};
  if (!wanted) {
    // Never keep a key the engine does not see.
    if (froze && !letGoSince) thaw = Thaw::replay;
    else if (held && !releaseSentAhead) posts.push_back(pass);
    return;
  }
  event->isHeld = held;
  if (own) {
    event->userData = kSelfGeneratedEventMarker;
    event->sourceProcessID = ::getpid();
  } else {
    typedWith.add(
        {event->type, event->keyCode, event->timestampNs, raw.press, userModifiersDown, pass.locked, raw.group});
  }
  answering = froze;
  inFlightKey = waiting;
  if (held && !releaseSentAhead) inFlightPass = pass;
  if (!own && !held && event->type == kTapFlagsChanged) breakLoneTap(raw, *event);
  if (releaseSentAhead) releaseSentAheadInCall = raw.detail;
  const auto result = callBack(*event);
  releaseSentAheadInCall.reset();
  answering = false;
  if (letGoDuringCall) {
    // The keyboard was let go while the engine was deciding: this key went
    // on in its place, and the answer changes nothing.
    letGoDuringCall = false;
    return;
  }
  if (froze && letGoInFlight) {
    // Giving up the grabs let the press go while the engine was deciding: it
    // reached the focused window, and there is nothing left to thaw.
    letGoInFlight = false;
    froze = false;
    held = false;
    if (activePassiveKey == raw.detail) activePassiveKey.reset();
    return;
  }
  if (froze && (letGoSince || bracketsSent != bracketsEnded || grabChangesSent != grabChangesDrained)) {
    // Nothing is left to thaw; a thaw now could only let another freeze go
    // unanswered.
    if (result) posts.push_back(pass);
  } else if (froze) {
    // Passing the grabbed press gives it to the focused window as if we had
    // not grabbed it; swallowing it lets the keyboard go on under our grab.
    thaw = result ? Thaw::replay : Thaw::async;
  } else if (held && result && !releaseSentAhead) {
    // The engine passes a lock key at once, as it cannot tell its press from
    // its release, and the release of a key pressed before a key it holds (a
    // letter still down as Space goes down); keys typed before it may still
    // wait for their replay, and it goes out after them (and a key passed
    // after it, after it).
    const bool mayWait = keyboard->lockKeycodes().count(raw.detail) || (!raw.press && !pass.repeat);
    if (!keysBehindReplays.empty() ||
        (mayWait && std::any_of(this->wanted.mayReplay.begin(), this->wanted.mayReplay.end(),
                                [&](const TapEvent& e) { return e.timestampNs <= event->timestampNs; }))) {
      keysBehindReplays.push_back({event->timestampNs, pass});
    } else {
      posts.push_back(pass);
    }
  }
}

// A key passed behind keys that could still be replayed goes out once none
// typed before it can: replayed, or swallowed for good. Those typed after it
// (a modifier the engine holds with the leader) are replayed after it.
void X11EventTap::Impl::postKeysBehindReplays() {
  while (!keysBehindReplays.empty()) {
    const PostTypedAt& waiting = keysBehindReplays.front();
    if (std::any_of(wanted.mayReplay.begin(), wanted.mayReplay.end(),
                    [&](const TapEvent& event) { return event.timestampNs <= waiting.typedAtNs; })) {
      return;
    }
    posts.push_back(waiting.post);
    keysBehindReplays.erase(keysBehindReplays.begin());
  }
}

// The server's repeat of a key that went on as typing, replayed to the focused
// window: the engine hears of it as a key repeat it cannot hold, for a held
// key keeps counting as typing while it repeats. A `held` repeat came to a
// grab of ours: true when the engine passes it on.
bool X11EventTap::Impl::reportRepeat(int xKeycode, unsigned long time, bool held) {
  repeats.told(time);
  const auto mac = converter.keyCodeOfDown(xKeycode);
  if (!mac || converter.changesFlags(xKeycode)) return false;
  if (!enabled || !callback || !(eventMask & (1ull << kTapKeyDown)) || !watch.mayGrab()) return false;
  TapEvent repeat;
  repeat.type = kTapKeyDown;
  repeat.keyCode = *mac;
  repeat.nativeKeyCode = xKeycode;
  repeat.flags = converter.flags();
  repeat.timestampNs = static_cast<std::uint64_t>(time) * 1'000'000u;
  repeat.isAutoRepeat = true;
  repeat.isHeld = held;
  return callBack(repeat).has_value();
}

void X11EventTap::Impl::handleRawButton(const Incoming& raw) {
  if (!enabled || !callback || !watch.mayGrab()) return;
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

// ---- Grabbing ----------------------------------------------------------------

void X11EventTap::Impl::sendMarker(Marker marker) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = markerWindow;
  e.xclient.message_type = markerAtom;
  e.xclient.format = 32;
  e.xclient.data.l[0] = marker;
  XSendEvent(display, markerWindow, False, NoEventMask, &e);
}

Incoming X11EventTap::Impl::takeFront() {
  const Incoming event = incoming.front();
  incoming.pop_front();
  if (event.own) {
    std::lock_guard postsLock(crossThreadMutex);
    crossThreadPosts.handled();
  }
  return event;
}

// The engine has caught up with everything read since a let-go: it hears of
// the let-go as of a tap switched off for an answer that came too late (it
// forgets its sequence, whose keys went on), and the grabs are taken again.
void X11EventTap::Impl::deliverLetGoNotice() {
  watch.caughtUp();
  updatePassiveGrabs();
  TapEvent event;
  event.type = kTapDisabledByTimeout;
  callBack(event);
  flush();
}

int X11EventTap::Impl::grabKeyboard(bool freeze) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  activeGrabEventMask(bits);
  XIEventMask mask{masterKeyboard, sizeof bits, bits};
  const int mode = freeze ? XIGrabModeSync : XIGrabModeAsync;
  // Inside the focused window where there is one, so that it sees no focus change.
  if (const Window inFocus = focusGrab.current(display)) {
    const int status =
        XIGrabDevice(display, masterKeyboard, inFocus, CurrentTime, None, mode, XIGrabModeAsync, False, &mask);
    if (status != GrabNotViewable) return status;
  }
  return XIGrabDevice(display, masterKeyboard, grabWindow, CurrentTime, None, mode, XIGrabModeAsync, False, &mask);
}

// A change of the keyboard grab and its marker go out inside a server grab,
// so that no other client's keys fall between them: the marker tells the
// reader exactly which events came before the change. Either change ends a
// freeze of a passive grab of ours (taking the keyboard over it thaws it).
void X11EventTap::Impl::applyHold(bool hold, bool asked) {
  if (hold && !activeGrab) {
    XGrabServer(display);
    const int status = grabKeyboard();
    if (status == Success) {
      activeGrab = true;
      noteGrabChanged();
    }
    XUngrabServer(display);
    if (status != Success && asked) reportRefusal(status == AlreadyGrabbed || status == GrabFrozen);
  } else if (!hold && activeGrab) {
    // Not while keys our grab took wait for their answer: the next key typed
    // would overtake them. The reader bounds that wait (HeldKeyWatch).
    // One server grab for the look and the release (server grabs do not nest).
    XGrabServer(display);
    if (frozenUnlessKeysWait()) releaseKeyboard();
    else XUngrabServer(display);
  }
}

// Whether a key event our grabs took is read but not answered yet. It asks the
// server first, so that every event it sent so far is read: called inside a
// server grab, the answer holds until the grab ends for other clients' keys
// (a tool typing), not for a keyboard's, which the server reads between any
// requests (see frozenUnlessKeysWait).
bool X11EventTap::Impl::userKeysWaiting() {
  const auto waitingIn = [](auto from, auto to) {
    return std::any_of(from, to, [](const Incoming& event) {
      return event.kind == Incoming::Kind::deviceKey && !event.letGo;
    });
  };
  // One read already says yes: no round trip (this runs after every event
  // handled while such a key waits).
  if (waitingIn(incoming.begin(), incoming.end())) return true;
  const size_t known = incoming.size();
  XSync(display, False);
  readAvailable();
  return waitingIn(incoming.begin() + static_cast<std::ptrdiff_t>(known), incoming.end());
}

// Before our keyboard grab is let go, inside a server grab: true when no key
// it took waits for its answer, the keyboard then frozen for the release.
// The server reads a keyboard between any two requests, a server grab or
// not: a key typed between the look and the release would come to the grab
// unseen, and the keys typed after it would reach the window ahead of it.
// So the grab turns synchronous first, which freezes the keyboard at once:
// a key typed from then on waits in the server, and goes to the focused
// window, in order, when the grab is let go. When a key waits, the grab
// takes keys on again (the keys that waited in the server come to it).
bool X11EventTap::Impl::frozenUnlessKeysWait() {
  const bool frozen = grabKeyboard(true) == Success;
  if (!userKeysWaiting()) return true;
  if (frozen) grabKeyboard();
  return false;
}

void X11EventTap::Impl::releaseKeyboard(bool evenUnknown) {
  if (!display || (!evenUnknown && !activeGrab && !activePassiveKey)) return;
  XGrabServer(display);
  XIUngrabDevice(display, masterKeyboard, CurrentTime);
  noteGrabChanged();
  XUngrabServer(display);
  activeGrab = false;
  if (thaw == Thaw::async) thaw = Thaw::none;  // letting go thaws too
}

void X11EventTap::Impl::noteGrabChanged() {
  sendMarker(Marker::grabChanged);
  ++grabChangesSent;
  noteThawed(false);
}

std::optional<unsigned> X11EventTap::Impl::xModifiers(std::uint32_t carbon) const {
  unsigned mods = 0;
  if (carbon & kCarbonCommand) mods |= ControlMask;
  if (carbon & kCarbonShift) mods |= ShiftMask;
  if (carbon & kCarbonOption) mods |= keyboard->altMask();
  if (carbon & kCarbonControl) mods |= keyboard->superMask();
  if (carbon & ~(kCarbonCommand | kCarbonShift | kCarbonOption | kCarbonControl)) return std::nullopt;
  return mods;
}

// `reportRefusals`: a combination refused now is reported (once) as the tap
// turned off; without, it is only asked for again shortly, as a window that
// just took the focus may be held for a moment by another program's probe.
void X11EventTap::Impl::updatePassiveGrabs(bool reportRefusals) {
  if (!display) return;
  std::set<std::pair<int, unsigned>> desired;
  if (enabled && watch.mayGrab()) {
    for (const auto& [keyCode, carbon] : wanted.keys) {
      const auto xKeycode = xKeycodeForMacKeyCode(keyCode);
      const auto mods = xModifiers(carbon);
      if (xKeycode && mods) desired.insert({*xKeycode, *mods});
    }
  }
  const std::set<X11PassiveGrabs::Combination> held = passive.held();
  for (const auto& grab : held) {
    if (!desired.count(grab)) passive.ungrab(grab);
  }
  bool refused = false;
  bool stillRefused = false;
  // A combination another client holds by a core grab stays theirs: the
  // server would let our XInput2 grab take it from them. The probe's core
  // grab is asked for inside a keyboard grab of ours, as every probe: a key
  // typed in its moment comes to us and goes on from there, and never sets
  // off the probe (whose key would reach nobody).
  const auto heldElsewhere = [&](const std::pair<int, unsigned>& grab) {
    const std::vector<unsigned> variants = passive.variants(grab.second);
    XGrabServer(display);
    const bool hold = !(activeGrab || activePassiveKey || grabbedKeyAtRead) && grabKeyboard() == Success;
    const bool held = coreGrabHeldElsewhere(display, roots, grab.first, variants);
    if (hold) {
      XIUngrabDevice(display, masterKeyboard, CurrentTime);
      noteGrabChanged();
    }
    XUngrabServer(display);
    return held;
  };
  for (const auto& grab : desired) {
    if (passive.held().count(grab)) continue;
    if (!heldElsewhere(grab)) {
      const X11PassiveGrabs::Answer answer = passive.grab(grab);
      // The focus window closed: the reader follows the focus and asks again.
      if (answer == X11PassiveGrabs::Answer::gone) wakeReader();
      if (answer != X11PassiveGrabs::Answer::refused) continue;
    }
    // Another client owns this combination: its presses cannot be held. Only
    // what was granted counts as ours; the reader asks again until it is
    // granted. The refusal is reported once.
    stillRefused = true;
    if (reportRefusals && refusalsReported.insert(grab).second) refused = true;
  }
  if (stillRefused) {
    if (!refusedRetryAt) {
      refusedRetryAt = SteadyClock::now() + refusedRetryDelay;
      refusedRetryDelay = std::min(refusedRetryDelay * 2, kRefusedGrabLongestRetry);
      wakeReader();  // it keeps the time
    }
  } else {
    refusedRetryAt.reset();
    refusedRetryDelay = kRefusedGrabFirstRetry;
  }
  sendMarker(Marker::passiveGrabsChanged);
  ++passiveGrabChangesSent;
  if (refused) reportRefusal(false);
}

// The passive grabs move along with the keyboard focus. A combination the
// newly focused window refused is asked for again shortly, and reported only
// if it stays refused.
void X11EventTap::Impl::followFocus() {
  if (!display) return;
  const X11PassiveGrabs::Followed followed = passive.followFocus();
  if (followed.moved) {
    sendMarker(Marker::passiveGrabsChanged);
    ++passiveGrabChangesSent;
  }
  if (followed.lost && enabled) updatePassiveGrabs(false);
}

void X11EventTap::Impl::reportRefusal(bool secure) {
  if (secure) {
    secureInput = true;
    sinceProbe.start();
  }
  // As a system-disabled tap: off until the engine turns it on again.
  enabled = false;
  giveUpGrabs();
  if (context) QMetaObject::invokeMethod(context, [this] { deliverTapDisabled(); }, Qt::QueuedConnection);
}

void X11EventTap::Impl::deliverTapDisabled() {
  std::lock_guard lock(mutex);
  if (!display) return;
  TapEvent event;
  event.type = kTapDisabledByUserInput;
  callBack(event);
  flush();
  afterCalls();
}

bool X11EventTap::Impl::probeSecureInput() {
  sinceProbe.start();
  if (!display) return false;
  if (activeGrab || activePassiveKey || grabbedKeyAtRead) return false;  // we hold it: nobody else does
  // The probe is a grab of ours like any other: a key typed in its moment
  // comes to us, held, and goes on from there; it is never dropped.
  XGrabServer(display);
  const int status = grabKeyboard();
  if (status == Success) {
    XIUngrabDevice(display, masterKeyboard, CurrentTime);
    noteGrabChanged();
  }
  XUngrabServer(display);
  XFlush(display);
  return status == AlreadyGrabbed || status == GrabFrozen;
}

// ---- The interface ------------------------------------------------------------

X11EventTap::X11EventTap() : d(std::make_unique<Impl>()) {}

X11EventTap::~X11EventTap() { d->close(); }

bool X11EventTap::create(std::uint64_t eventMask, Callback callback) {
  d->close();
  {
    std::lock_guard lock(d->mutex);
    if (!d->open()) {
      if (d->display) XCloseDisplay(d->display);
      d->display = nullptr;
      return false;
    }
    d->eventMask = eventMask;
    d->callback = std::move(callback);
    d->context = new QObject;  // belongs to the calling (engine) thread
    // Nothing is grabbed until the engine, ready to answer, says what.
    d->wanted = {};
    d->enabled = true;
    d->flush();
  }
  {
    std::lock_guard lock(Impl::registryMutex());
    Impl::installedTap() = d.get();
  }
  d->startReader();
  return true;
}

void X11EventTap::setEnabled(bool enabled) {
  std::lock_guard lock(d->mutex);
  if (!d->display || d->enabled == enabled) return;
  d->enabled = enabled;
  if (!enabled) {
    d->giveUpGrabs();  // nobody will answer what they hold now
  }
  d->updatePassiveGrabs();
  d->flush();
  d->afterCalls();
}

bool X11EventTap::isEnabled() const {
  std::lock_guard lock(d->mutex);
  return d->display && d->enabled;
}

int X11EventTap::addKeyObserver(Handler handler) {
  std::lock_guard lock(d->observerMutex);
  const int id = d->nextObserverID++;
  d->observers.emplace_back(id, std::move(handler));
  d->observerCount = static_cast<int>(d->observers.size());
  return id;
}

void X11EventTap::removeKeyObserver(int id) {
  std::lock_guard lock(d->observerMutex);
  std::erase_if(d->observers, [id](const auto& entry) { return entry.first == id; });
  d->observerCount = static_cast<int>(d->observers.size());
}

bool X11EventTap::exists() const {
  std::lock_guard lock(d->mutex);
  return d->display != nullptr;
}

void X11EventTap::remove() { d->close(); }

bool X11EventTap::post(const TapEvent& event) {
  std::lock_guard lock(d->mutex);
  if (!d->display) return false;
  bool valid = false;
  const auto post = d->postOf(event, valid);
  if (!valid) return false;
  if (event.isHeld) {
    // A replay: the event is no longer the engine's to replay. After a
    // let-go the tap posted every such event itself, until the engine
    // has heard of it.
    const auto same = std::find_if(d->wanted.mayReplay.begin(), d->wanted.mayReplay.end(), [&](const TapEvent& e) {
      return e.type == event.type && e.keyCode == event.keyCode && e.timestampNs == event.timestampNs;
    });
    if (same != d->wanted.mayReplay.end()) d->wanted.mayReplay.erase(same);
    if (!d->watch.mayGrab()) return true;
  }
  if (!post) return true;
  if (event.isHeld && !post->press && d->releaseSentAheadInCall == post->xKeycode) return true;
  if (event.isHeld && !post->press && d->releasedBeforeReplay.erase(post->xKeycode)) return true;
  d->posts.push_back(*post);
  d->postKeysBehindReplays();
  d->flush();
  d->afterCalls();
  return true;
}

void X11EventTap::setGrabs(const TapGrabs& grabs) {
  std::lock_guard lock(d->mutex);
  const bool keysChanged = grabs.keys != d->wanted.keys;
  d->wanted = grabs;
  if (!d->display) return;
  if (keysChanged) d->updatePassiveGrabs();
  d->postKeysBehindReplays();
  d->flush();
  d->afterCalls();
}

bool X11EventTap::isSecureInputEnabled() const {
  // Any thread: the action executor asks from the main thread.
  std::lock_guard lock(d->mutex);
  if (!d->secureInput) return false;
  if (d->sinceProbe.isValid() && d->sinceProbe.elapsed() < kSecureInputProbeInterval * 1000) return true;
  d->secureInput = d->probeSecureInput();
  d->afterCalls();
  return d->secureInput;
}

QPointF X11EventTap::pointerLocation() const {
  std::lock_guard lock(d->mutex);
  if (!d->display) return {};
  Window rootReturn, child;
  int rootX = 0, rootY = 0, x, y;
  unsigned mask;
  XQueryPointer(d->display, d->root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
  d->afterCalls();
  return QPointF(rootX, rootY);
}

std::optional<bool> X11EventTap::isPointerInside(std::uintptr_t window) const {
  std::lock_guard lock(d->mutex);
  if (!d->display || window == 0) return std::nullopt;
  const auto id = static_cast<Window>(window);
  XWindowAttributes attributes{};
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  const bool exists = XGetWindowAttributes(d->display, id, &attributes) != 0;
  // False: the pointer is on another X screen than the window.
  const bool sameScreen = exists && XQueryPointer(d->display, id, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
  d->afterCalls();
  if (!exists) return std::nullopt;
  return sameScreen && attributes.map_state == IsViewable && x >= 0 && y >= 0 && x < attributes.width &&
         y < attributes.height;
}

Display* X11EventTap::openDisplay() {
  // Every server grab of the tap begins and ends inside one hold of its
  // mutex, and what it sends is flushed before the mutex is let go.
  std::lock_guard registry(Impl::registryMutex());
  Impl* tap = Impl::installedTap();
  if (!tap) return XOpenDisplay(nullptr);
  std::lock_guard lock(tap->mutex);
  return XOpenDisplay(nullptr);
}

void X11EventTap::whenOwnKeysPosted(std::function<void()> done) {
  {
    std::lock_guard lock(Impl::registryMutex());
    if (Impl* tap = d->ifInstalled()) {
      // Behind the posts' own calls, which were queued the same way before.
      QMetaObject::invokeMethod(
          tap->context,
          [tap, done = std::move(done)] {
            {
              std::lock_guard lock(tap->mutex);
              tap->flush();
              {
                // Some wait for the tap to read back those posted before.
                std::lock_guard postsLock(tap->crossThreadMutex);
                if (tap->crossThreadPosts.queued()) {
                  tap->ownPostsWaiters.push_back(std::move(done));
                  return;
                }
              }
              if (tap->display) XSync(tap->display, False);
              tap->afterCalls();
            }
            done();
          },
          Qt::QueuedConnection);
      return;
    }
  }
  // Without a tap every post ended with a round trip.
  done();
}

void X11EventTap::textBegins() { ++d->textsGoing; }

void X11EventTap::textEnds() {
  int going = d->textsGoing;
  while (going > 0 && !d->textsGoing.compare_exchange_weak(going, going - 1)) {
  }
  // The keys the user typed meanwhile go out, and the keyboard is let go.
  std::lock_guard lock(Impl::registryMutex());
  if (Impl* tap = d->ifInstalled()) {
    QMetaObject::invokeMethod(
        tap->context,
        [tap] {
          std::lock_guard lock(tap->mutex);
          tap->flush();
          tap->afterCalls();
        },
        Qt::QueuedConnection);
  }
}

bool X11EventTap::postOwnKeys(const std::vector<OwnKey>& keys, std::optional<unsigned> group) {
  if (keys.empty()) return true;
  {
    std::lock_guard lock(Impl::registryMutex());
    if (Impl* tap = d->ifInstalled()) {
      {
        std::lock_guard postsLock(tap->crossThreadMutex);
        std::vector<PendingPost> run;
        for (const OwnKey& key : keys) {
          run.push_back({.xKeycode = key.xKeycode, .press = key.press, .own = true, .group = group});
        }
        tap->crossThreadPosts.queue(std::move(run));
      }
      // One call posts every key that came meanwhile: a call for each
      // character of a long text would stand, thousands deep, ahead of the
      // reading of a key the user types meanwhile.
      if (tap->ownPostsQueued.exchange(true)) return true;
      QMetaObject::invokeMethod(
          tap->context,
          [tap] {
            tap->ownPostsQueued = false;
            std::lock_guard lock(tap->mutex);
            tap->flush();
            tap->afterCalls();
          },
          Qt::QueuedConnection);
      return true;
    }
  }
  // No tap: nothing watches the keys, so they need no mark.
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return false;
  bool ok = true;
  for (const OwnKey& key : keys) {
    ok = XTestFakeKeyEvent(display, static_cast<unsigned>(key.xKeycode), key.press ? True : False, CurrentTime) && ok;
  }
  // A round trip: the events are processed before we return, so later posts
  // and queries from other connections see them.
  XSync(display, False);
  return ok;
}

}  // namespace platform::linux_x11

