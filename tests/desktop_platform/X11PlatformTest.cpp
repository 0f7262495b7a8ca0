// The X11 services against the test desktop's X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>

#include "desktop/TestDesktop.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Errors.h"
#include "platform/linux/X11ErrorHandling.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/X11KeyboardModel.h"
#include "platform/linux/X11PassiveGrabs.h"
#include "platform/linux/X11UserKeyboardHold.h"
#include "platform/linux/KeyboardSnapshot.h"
#include "platform/linux/XTestKeyEventPoster.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XkbKeySymsRequest.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"

#include "desktop/KeyRecorder.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>

using namespace platform::linux_x11;

namespace {

class X11PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
  }
};

// Whether the window manager still lists a window that is gone: it has yet to
// catch up with a window closed a moment ago, and will write its lists again
// when it does. (It may leave such a window named as the active one.)
bool windowManagerListsAClosedWindow() {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  const auto listed = windowListProperty(display, "_NET_CLIENT_LIST_STACKING");
  return std::any_of(listed.begin(), listed.end(), [display](Window window) {
    XWindowAttributes attributes;
    return !XGetWindowAttributes(display, window, &attributes);
  });
}

TEST_F(X11PlatformTest, KeyNamesComeFromTheServersLayout) {
  X11KeyboardLayout layout;
  ASSERT_TRUE(layout.hasLayoutData());
  EXPECT_EQ(layout.translate(0).text, "a");
  EXPECT_EQ(layout.translate(12).text, "q");
  EXPECT_EQ(layout.translate(44).text, "/");
  EXPECT_EQ(layout.translate(29).text, "0");
  EXPECT_EQ(layout.translate(0).status, 0);
}

// The keyboard model reads the keymap as the user sets it up, again at each
// refresh: AltGr sets Mod5 through its XKB action alone, an option turns Caps
// Lock into Ctrl or Escape; a key xmodmap adds to a modifier row is neither
// the key of no meaning nor lent.
TEST_F(X11PlatformTest, KeyboardModelFollowsTheKeymapInUse) {
  const auto restore = qScopeGuard([] { QProcess::execute("setxkbmap", {"us", "-option", ""}); });
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  const auto close = qScopeGuard([connection] { xcb_disconnect(connection); });
  X11KeyboardModel model(connection);
  using M = KeyboardSnapshot::Modifier;
  using A = KeyboardSnapshot::Action;
  constexpr int kRightAlt = 108, kCapsLock = 66, kEscape = 9;
  const struct {
    QStringList setxkbmap;
    M rightAlt;
    A capsLock;
    int escapeKey;
  } cases[] = {{{"us", "-option", ""}, M::alt, A::lock, kEscape},
               {{"no"}, M::other, A::lock, kEscape},
               {{"us", "-option", "ctrl:nocaps"}, M::none, A::set, kEscape},
               {{"us", "-option", "caps:swapescape"}, M::alt, A::none, kCapsLock}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setxkbmap.join(' ').toStdString());
    ASSERT_EQ(QProcess::execute("setxkbmap", QStringList{"-option", ""} + c.setxkbmap), 0);
    const auto keyboard = model.refresh();
    if (c.rightAlt != M::none) EXPECT_EQ(keyboard->key(kRightAlt).modifier, c.rightAlt);
    EXPECT_EQ(keyboard->key(kCapsLock).action, c.capsLock);
    EXPECT_TRUE(keyboard->key(c.escapeKey).escape);
    EXPECT_TRUE(keyboard->modifierKeycodes().count(kRightAlt));
  }

  ASSERT_EQ(QProcess::execute("setxkbmap", {"us", "-option", ""}), 0);
  const auto before = model.refresh();
  const int keyOfNoMeaning = before->keyOfNoMeaning();
  ASSERT_GT(keyOfNoMeaning, 0);
  // As `xmodmap` adds a key to a row: the key has no symbol, so by its code.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  XModifierKeymap* modifiers = XGetModifierMapping(display);
  modifiers = XInsertModifiermapEntry(modifiers, static_cast<KeyCode>(keyOfNoMeaning), Mod3MapIndex);
  ASSERT_EQ(XSetModifierMapping(display, modifiers), MappingSuccess);
  XFreeModifiermap(modifiers);
  XCloseDisplay(display);
  const auto after = model.refresh();
  EXPECT_TRUE(after->modifierKeycodes().count(keyOfNoMeaning));
  EXPECT_NE(after->keyOfNoMeaning(), keyOfNoMeaning);
  EXPECT_GT(after->keyOfNoMeaning(), 0);
  const auto& borrowable = after->borrowableKeycodes();
  EXPECT_EQ(std::count(borrowable.begin(), borrowable.end(), std::uint32_t(keyOfNoMeaning)), 0);
  // The snapshot taken before stays as it was.
  EXPECT_EQ(before->keyOfNoMeaning(), keyOfNoMeaning);
}

// Several spare key codes far apart get their keysyms, up to four levels,
// in one request: one keymap change for the clients, the keys between them
// unchanged; emptied again, the keymap is as before.
TEST_F(X11PlatformTest, SpareKeyCodesAreRewrittenInOneKeymapChange) {
  const auto restore = qScopeGuard([] { QProcess::execute("setxkbmap", {"us"}); });
  ASSERT_EQ(QProcess::execute("setxkbmap", {"ru"}), 0);
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  const auto close = qScopeGuard([connection] { xcb_disconnect(connection); });
  ASSERT_TRUE(xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr));
  const auto device = std::uint16_t(xkb_x11_get_core_keyboard_device_id(connection));
  X11KeyboardModel model(connection);
  model.refresh();
  const auto spare = model.snapshot()->borrowableKeycodes();
  ASSERT_GE(spare.size(), 3u);
  const auto fourLevels = keyTypeIndex(connection, device, "FOUR_LEVEL");
  ASSERT_TRUE(fourLevels.has_value());
  EXPECT_EQ(keyTypeIndex(connection, device, "TWO_LEVEL"), 1);
  // A connection without XKB hears of each change once, as the window manager does.
  xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
  const auto closeWatch = qScopeGuard([watch] { xcb_disconnect(watch); });
  const auto changes = [&] {
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    free(xcb_get_input_focus_reply(watch, xcb_get_input_focus(watch), nullptr));
    int count = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(watch)) {
      if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) ++count;
      free(event);
    }
    return count;
  };
  const auto keymap = [&] {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* read = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = read ? xkb_keymap_get_as_string(read, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    const std::string result = text ? text : "";
    free(text);
    xkb_keymap_unref(read);
    xkb_context_unref(context);
    return result;
  };
  const std::string before = keymap();
  changes();
  // What one key code's change costs (the server tells it for each keyboard device).
  const std::uint32_t low = spare.front(), high = spare.back();
  ASSERT_TRUE(rewriteKeySyms(connection, device, {{high, {{'c', 'C'}, 1}}}));
  const int one = changes();
  ASSERT_GE(one, 1);
  ASSERT_TRUE(rewriteKeySyms(connection, device,
                             {{low, {{'a', 'A', '{', '}'}, *fourLevels}}, {high, {{'b', 'B'}, 1}}}));
  EXPECT_EQ(changes(), one);
  model.refresh();
  xkb_keymap* lent = model.keymap();
  const auto levelsOf = [&](std::uint32_t keycode) {
    std::vector<std::uint32_t> keysyms;
    for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(lent, keycode, 0); ++level) {
      const xkb_keysym_t* syms = nullptr;
      keysyms.push_back(xkb_keymap_key_get_syms_by_level(lent, keycode, 0, level, &syms) == 1 ? syms[0] : 0);
    }
    return keysyms;
  };
  EXPECT_EQ(levelsOf(low), (std::vector<std::uint32_t>{'a', 'A', '{', '}'}));
  EXPECT_EQ(levelsOf(high), (std::vector<std::uint32_t>{'b', 'B'}));
  ASSERT_TRUE(rewriteKeySyms(connection, device, {{low, {}}, {high, {}}}));
  EXPECT_EQ(changes(), one);
  EXPECT_EQ(keymap(), before);
}

TEST_F(X11PlatformTest, PostedKeysGoDownAndUpOnTheServer) {
  X11EventTap noTap;  // never created: the keys go straight through XTest
  XTestKeyEventPoster poster{noTap};
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  auto isDown = [&](int xKeycode) {
    char keys[32];
    XQueryKeymap(d, keys);
    return (keys[xKeycode / 8] & (1 << (xKeycode % 8))) != 0;
  };
  const int a = *xKeycodeForMacKeyCode(0);
  ASSERT_TRUE(poster.postKeyEvent(0, true, 0));
  EXPECT_TRUE(isDown(a));
  ASSERT_TRUE(poster.postKeyEvent(0, false, 0));
  EXPECT_FALSE(isDown(a));
  EXPECT_FALSE(poster.postKeyEvent(300, true, 0));  // no such key
  XCloseDisplay(d);
}

// A window that closes between two requests: Xlib's default handler would end
// the process on the BadWindow errors; the requests must fail instead.
TEST_F(X11PlatformTest, QueriesOfAClosedWindowFailInsteadOfEndingTheProcess) {
  // Windows an earlier step closed are out of the window manager's lists first:
  // dropping them it would write over the lists this step sets. And the lists
  // put back at the end are then the window manager's own.
  ASSERT_TRUE(testdesktop::waitFor([] { return !windowManagerListsAClosedWindow(); }, std::chrono::seconds(20)))
      << "the window manager still lists windows closed before this step";
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window root = DefaultRootWindow(other);
  const Window closed = XCreateSimpleWindow(other, root, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(other, closed);
  // The root still names it, as it may for a moment while a window manager catches up.
  const Atom active = XInternAtom(other, "_NET_ACTIVE_WINDOW", False);
  const Atom stacking = XInternAtom(other, "_NET_CLIENT_LIST_STACKING", False);
  const auto savedActive = windowListProperty(other, "_NET_ACTIVE_WINDOW");
  const auto savedStacking = windowListProperty(other, "_NET_CLIENT_LIST_STACKING");
  auto setWindows = [&](Atom property, const std::vector<Window>& windows) {
    XChangeProperty(other, root, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(windows.data()), static_cast<int>(windows.size()));
  };
  setWindows(active, {closed});
  setWindows(stacking, {closed});
  XSync(other, False);

  EXPECT_FALSE(X11Workspace().frontmostApplication().has_value());
  const auto windows = X11WindowList().onScreenWindowsFrontToBack();
  ASSERT_TRUE(windows.has_value());
  EXPECT_TRUE(windows->empty());
  {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    const auto errorsBefore = x11errors::count(display);
    EXPECT_FALSE(cardinalProperty(display, closed, "_NET_WM_PID").has_value());
    EXPECT_TRUE(windowClass(display, closed).isEmpty());
    EXPECT_GT(x11errors::count(display), errorsBefore);
  }

  setWindows(active, savedActive);
  setWindows(stacking, savedStacking);
  XCloseDisplay(other);
}

// The leaders' passive grabs sit on the window that has the keyboard focus
// and move with it; a window that refuses one keeps it for its own grab, and
// one that closes while the grabs are lifted leaves them to be placed again.
TEST_F(X11PlatformTest, PassiveGrabsSitOnTheFocusedWindowAndFollowIt) {
  installX11ErrorHandlers();  // requests on a closed window fail and are told
  Display* display = XOpenDisplay(nullptr);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(display && other);
  const auto closeBoth = qScopeGuard([&] {
    XCloseDisplay(display);
    XCloseDisplay(other);
  });
  int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
  ASSERT_TRUE(XQueryExtension(display, "XInputExtension", &opcode, &event, &error));
  ASSERT_EQ(XIQueryVersion(display, &major, &minor), Success);
  int keyboard = 0;
  XIGetClientPointer(display, None, &keyboard);
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display, keyboard, &count);
  ASSERT_TRUE(info && count > 0);
  keyboard = info->attachment;
  XIFreeDeviceInfo(info);
  const Window root = DefaultRootWindow(other);
  const auto shown = [&] {
    const Window window = XCreateSimpleWindow(other, root, 10, 10, 50, 50, 0, 0, 0);
    XMapWindow(other, window);
    XSync(other, False);
    return window;
  };
  const Window first = shown(), second = shown();
  const auto focusOn = [&](Window window) {
    return testdesktop::waitFor([&] {
      XSetInputFocus(other, window, RevertToPointerRoot, CurrentTime);
      Window focus = None;
      int revertTo = 0;
      XGetInputFocus(other, &focus, &revertTo);
      return focus == window;
    });
  };
  const int space = XKeysymToKeycode(other, XK_space);
  // Whether another client holds Space on `window`: this one is refused it.
  const auto heldOn = [&](Window window) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XIGrabModifiers modifiers{0, 0};
    const bool refused = XIGrabKeycode(other, keyboard, space, window, XIGrabModeAsync, XIGrabModeAsync, False, &mask,
                                       1, &modifiers) != 0;
    if (!refused) XIUngrabKeycode(other, keyboard, space, window, 1, &modifiers);
    XSync(other, False);
    return refused;
  };

  X11PassiveGrabs grabs;
  grabs.open(display, keyboard, {DefaultRootWindow(display)}, std::make_shared<const KeyboardSnapshot>());
  ASSERT_TRUE(focusOn(first));
  EXPECT_TRUE(grabs.followFocus().moved);
  EXPECT_EQ(grabs.watched(), first);
  ASSERT_EQ(grabs.grab({space, 0}), X11PassiveGrabs::Answer::granted);
  XSync(display, False);
  EXPECT_TRUE(heldOn(first));
  EXPECT_FALSE(heldOn(root));

  ASSERT_TRUE(focusOn(second));
  grabs.focusMayHaveMoved();
  const auto followed = grabs.followFocus();
  EXPECT_TRUE(followed.moved);
  EXPECT_FALSE(followed.lost);
  XSync(display, False);
  EXPECT_TRUE(heldOn(second));
  EXPECT_FALSE(heldOn(first)) << "the grab stayed on the window that lost the focus";

  // A window that holds Space itself keeps it while it has the focus.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_KeyPress);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XIGrabModifiers modifiers{0, 0};
  ASSERT_EQ(
      XIGrabKeycode(other, keyboard, space, first, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1, &modifiers), 0);
  XSync(other, False);
  ASSERT_TRUE(focusOn(first));
  grabs.focusMayHaveMoved();
  EXPECT_TRUE(grabs.followFocus().lost);
  EXPECT_TRUE(grabs.held().empty());
  XIUngrabKeycode(other, keyboard, space, first, 1, &modifiers);
  XSync(other, False);
  ASSERT_EQ(grabs.grab({space, 0}), X11PassiveGrabs::Answer::granted);

  // The focused window closes while the grabs are lifted for a post: they
  // cannot be put back there, and following the focus says so.
  grabs.lift();
  XDestroyWindow(other, first);
  XSync(other, False);
  EXPECT_FALSE(grabs.putBack());
  EXPECT_TRUE(grabs.held().empty());
  EXPECT_TRUE(grabs.followFocus().lost);
  EXPECT_NE(grabs.watched(), first);
  XDestroyWindow(other, second);
  XSync(other, False);
}

// The window list names each window as a person reading it needs: its title
// (the UTF-8 one first), its number, where it is on the screen and how opaque.
TEST_F(X11PlatformTest, TheWindowListNamesAndPlacesEachWindow) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const auto close = qScopeGuard([other] { XCloseDisplay(other); });
  const Window root = DefaultRootWindow(other);
  const long pid = static_cast<long>(QCoreApplication::applicationPid());
  const auto make = [&](int x, int y) {
    const Window window = XCreateSimpleWindow(other, root, x, y, 200, 100, 0, 0, 0);
    XChangeProperty(other, window, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(other, window, &hints);
    return window;
  };
  const Window named = make(100, 120);
  const QByteArray utf8 = QStringLiteral("Caf\u00e9 notes").toUtf8();
  XChangeProperty(other, named, XInternAtom(other, "_NET_WM_NAME", False), XInternAtom(other, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
  XStoreName(other, named, "plain name");
  const unsigned long half = 0x7FFFFFFF;
  XChangeProperty(other, named, XInternAtom(other, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&half), 1);
  const Window plain = make(400, 300);
  XStoreName(other, plain, "Only WM_NAME");
  XMapWindow(other, named);
  XMapWindow(other, plain);
  XSync(other, False);

  const auto listed = [&](Window window) -> std::optional<platform::WindowInfo> {
    const auto windows = X11WindowList().onScreenWindowsFrontToBack();
    if (!windows) return std::nullopt;
    for (const auto& entry : *windows) {
      if (entry.windowID == static_cast<qint64>(window)) return entry;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(testdesktop::waitFor([&] { return listed(named) && listed(plain); }, std::chrono::seconds(20)))
      << "the window manager did not list the windows";
  const auto first = *listed(named);
  EXPECT_EQ(first.name, QStringLiteral("Caf\u00e9 notes"));
  EXPECT_EQ(first.ownerPID, pid);
  ASSERT_TRUE(first.alpha.has_value());
  EXPECT_NEAR(*first.alpha, 0.5, 0.01);
  const auto second = *listed(plain);
  EXPECT_EQ(second.name, QStringLiteral("Only WM_NAME"));
  EXPECT_EQ(second.alpha, 1.0);  // no opacity set: opaque

  // Where the X server has the window, in the root's coordinates, whatever
  // frame the window manager put around it.
  for (const auto& [window, entry] : {std::pair{named, first}, std::pair{plain, second}}) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(other, window, root, 0, 0, &x, &y, &child);
    EXPECT_EQ(entry.bounds, QRectF(x, y, 200, 100));
  }
  EXPECT_NE(first.bounds, second.bounds);
  XDestroyWindow(other, named);
  XDestroyWindow(other, plain);
  XSync(other, False);
  // The desktop as it was: the window manager has let go of both.
  EXPECT_TRUE(testdesktop::waitFor([] { return !windowManagerListsAClosedWindow(); }, std::chrono::seconds(20)));
}

// The user's keyboards held apart while the app's keys go out: their keys come
// to the holder alone, not to the focused window, and a lock they turn
// meanwhile is the core keyboard's once they are back on it.
TEST_F(X11PlatformTest, KeyboardsHeldApartGiveTheirKeysToTheHolderAndTheirLocksBack) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const auto closed = qScopeGuard([&] { XCloseDisplay(display); });
  int opcode = 0, event = 0, error = 0;
  ASSERT_TRUE(XQueryExtension(display, "XInputExtension", &opcode, &event, &error));
  int major = 2, minor = 2;
  ASSERT_EQ(XIQueryVersion(display, &major, &minor), Success);
  // The core keyboard and its XTest keyboard.
  int master = -1, xtest = -1, user = -1;
  const Atom xtestProperty = XInternAtom(display, "XTEST Device", False);
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    if (info[i].use == XIMasterKeyboard && master < 0) master = info[i].deviceid;
  }
  for (int i = 0; i < count; ++i) {
    if (info[i].use != XISlaveKeyboard || info[i].attachment != master) continue;
    int properties = 0;
    Atom* names = XIListProperties(display, info[i].deviceid, &properties);
    if (std::find(names, names + properties, xtestProperty) != names + properties) xtest = info[i].deviceid;
    else if (user < 0) user = info[i].deviceid;
    XFree(names);
  }
  XIFreeDeviceInfo(info);
  ASSERT_GE(xtest, 0);
  ASSERT_GE(user, 0);
  // The user's keyboard (Xvfb's), typed on here: the user-keyboard program
  // looks for it on the core keyboard, and it is off it while held.
  XDevice* device = XOpenDevice(display, static_cast<XID>(user));
  ASSERT_NE(device, nullptr);
  const auto type = [&](std::initializer_list<unsigned> keys) {
    for (unsigned key : keys) {
      XTestFakeDeviceKeyEvent(display, device, key, True, nullptr, 0, CurrentTime);
      XTestFakeDeviceKeyEvent(display, device, key, False, nullptr, 0, CurrentTime);
    }
    XSync(display, False);
  };

  testdesktop::KeyRecorder recorder;
  ASSERT_TRUE(recorder.open());
  ASSERT_TRUE(testdesktop::waitFor([&] {
    XSetInputFocus(display, recorder.window(), RevertToParent, CurrentTime);
    XSync(display, False);
    return recorder.focused();
  }));
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window holder = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
  XMapWindow(display, holder);
  XSync(display, False);

  X11UserKeyboardHold keyboards;
  keyboards.hold(display, master, xtest, holder);
  XSync(display, False);
  ASSERT_TRUE(keyboards.holding());
  // A letter, and Caps Lock tapped, on the user's keyboard.
  type({38, 66});
  std::vector<std::pair<int, bool>> taken;
  ASSERT_TRUE(testdesktop::waitFor([&] {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type != GenericEvent || e.xcookie.extension != opcode || !XGetEventData(display, &e.xcookie)) continue;
      if (e.xcookie.evtype == XI_KeyPress || e.xcookie.evtype == XI_KeyRelease) {
        const auto* key = static_cast<const XIDeviceEvent*>(e.xcookie.data);
        if (key->deviceid != master && key->deviceid != xtest) {
          taken.emplace_back(key->detail, e.xcookie.evtype == XI_KeyPress);
        }
      }
      XFreeEventData(display, &e.xcookie);
    }
    return taken.size() >= 4;
  }));
  EXPECT_EQ(taken, (std::vector<std::pair<int, bool>>{{38, true}, {38, false}, {66, true}, {66, false}}));
  keyboards.letGo(display);
  XSync(display, False);
  EXPECT_FALSE(keyboards.holding());
  // Back on the core keyboard, with the lock its Caps Lock turned.
  type({56});
  EXPECT_TRUE(testdesktop::waitFor([&] { return !recorder.text().isEmpty(); }));
  EXPECT_EQ(recorder.text(), "B") << "the held keyboard's keys reached the window, or its lock did not";
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  EXPECT_TRUE(state.locked_mods & LockMask);
  type({66});
  XCloseDevice(display, device);
  EXPECT_TRUE(testdesktop::waitFor([&] {
    XkbGetState(display, XkbUseCoreKbd, &state);
    return !(state.locked_mods & LockMask);
  }));
  XDestroyWindow(display, holder);
}

}  // namespace
