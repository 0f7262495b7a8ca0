// A window layout run by the app on the first of two monitors, whose top
// strip the tray reserves: the window stays clear of it, as the window
// manager's own maximised windows do.
#include <gtest/gtest.h>

#include "desktop/OrvaneApp.h"

namespace {

using namespace orvanetest;

// The outer frame of a client window: its place plus the decorations the
// window manager reports around it.
std::optional<QRect> decoratedFrame(Window window) {
  XConnection x;
  if (!x) return std::nullopt;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x.get(), window, &attributes)) return std::nullopt;
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(x.get(), window, DefaultRootWindow(x.get()), 0, 0, &rootX, &rootY, &child);
  long extents[4] = {};
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x.get(), window, XInternAtom(x.get(), "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data) {
    if (items == 4 && format == 32) {
      for (int i = 0; i < 4; ++i) extents[i] = reinterpret_cast<long*>(data)[i];
    }
    XFree(data);
  }
  return QRect(int(rootX - extents[0]), int(rootY - extents[2]), int(attributes.width + extents[0] + extents[1]),
               int(attributes.height + extents[2] + extents[3]));
}

std::string text(const std::optional<QRect>& r) {
  if (!r) return "no frame";
  return QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height()).toStdString();
}

class WorkAreaLayout : public OrvaneAppTest {};

// ORVANE_TEST_DESKTOP_SCREENS="1280x800 1024x768", the tray along the top
// 24 px of the first monitor.
TEST_F(WorkAreaLayout, TheRightHalfOfTheFirstMonitorLeavesTheTraysStripClear) {
  ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768")
      << "runs in the acceptance suite's two-monitor desktop";
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "r", "--window-layout",
       "rightHalf"});
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  xdotool({"windowmove", QString::number(target.window()->id), "100", "100"});
  ASSERT_TRUE(waitFor([&] { return target.window() && target.window()->geometry.center().x() < 1280; }));
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(target.activate());
  const Window window = target.window()->id;
  // The window manager's own idea of the first monitor's work area.
  target.command("maximize");
  ASSERT_TRUE(waitFor([&] { return decoratedFrame(window) == QRect(0, 24, 1280, 776); }))
      << text(decoratedFrame(window));

  holdSpaceAndType("r");
  EXPECT_TRUE(waitFor([&] { return decoratedFrame(window) == QRect(640, 24, 640, 776); }))
      << text(decoratedFrame(window));
}

}  // namespace
