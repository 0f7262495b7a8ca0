// The X11 services against the test desktop's X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>

#include "desktop/TestDesktop.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Errors.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/X11KeyboardSetup.h"
#include "platform/linux/XTestKeyEventPoster.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/X11Workspace.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace platform::linux_x11;

namespace {

class X11PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop()) << "run through tests/desktop/run-in-test-desktop.sh";
  }
};

TEST_F(X11PlatformTest, KeyNamesComeFromTheServersLayout) {
  X11KeyboardLayout layout;
  ASSERT_TRUE(layout.hasLayoutData());
  EXPECT_EQ(layout.translate(0).text, "a");
  EXPECT_EQ(layout.translate(12).text, "q");
  EXPECT_EQ(layout.translate(44).text, "/");
  EXPECT_EQ(layout.translate(29).text, "0");
  EXPECT_EQ(layout.translate(0).status, 0);
}

// The keys that change the modifier state follow the keymap as the user sets
// it up: AltGr sets Mod5 through its XKB action alone, an option turns Caps
// Lock into a Ctrl that locks nothing.
TEST_F(X11PlatformTest, ModifierKeysComeFromTheKeymapInUse) {
  const auto restore = qScopeGuard([] { QProcess::execute("setxkbmap", {"us", "-option", ""}); });
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  const auto close = qScopeGuard([display] { XCloseDisplay(display); });
  constexpr int kRightAlt = 108, kCapsLock = 66, kLetterA = 38;
  const struct {
    QStringList setxkbmap;
    bool rightAltIsModifier;
    bool capsLocks;
  } cases[] = {{{"us", "-option", ""}, true, true},
               {{"no"}, true, true},
               {{"us", "-option", "ctrl:nocaps"}, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setxkbmap.join(' ').toStdString());
    ASSERT_EQ(QProcess::execute("setxkbmap", c.setxkbmap), 0);
    const KeymapModifierKeys keys = readKeymapModifierKeys(display);
    EXPECT_EQ(keys.all.count(kRightAlt) > 0, c.rightAltIsModifier);
    EXPECT_TRUE(keys.all.count(kCapsLock));
    EXPECT_EQ(keys.locking.count(kCapsLock) > 0, c.capsLocks);
    EXPECT_FALSE(keys.all.count(kLetterA));
    EXPECT_FALSE(keys.locking.count(kRightAlt));
  }
}

TEST_F(X11PlatformTest, PostedKeysGoDownAndUpOnTheServer) {
  XTestKeyEventPoster poster;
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
}

}  // namespace
