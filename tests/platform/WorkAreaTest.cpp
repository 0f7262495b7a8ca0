// The usable area of each monitor from the struts panels publish, on two
// monitors side by side (1280x800 and 1024x768, so the root is 2304x800 and
// the second monitor ends 32 px above the root's bottom edge).
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/WorkArea.h"

using namespace platform::linux_x11;

QT_BEGIN_NAMESPACE
void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace {

using Values = std::vector<unsigned long>;

// A panel as the server holds it: the values of _NET_WM_STRUT_PARTIAL, or of
// _NET_WM_STRUT when only that one is set.
struct Panel {
  Values partial;
  Values full;
};

Strut strutOf(const Panel& panel, const QSize& root) {
  if (auto s = Strut::fromPartial(panel.partial)) return *s;
  auto s = Strut::fromFull(panel.full, root);
  EXPECT_TRUE(s) << "a panel without a strut";
  return s.value_or(Strut{});
}

TEST(WorkArea, EachMonitorLosesOnlyTheStripsThatOverlapIt) {
  const QRect first(0, 0, 1280, 800);
  const QRect second(1280, 0, 1024, 768);
  const QSize root(2304, 800);
  struct Case {
    std::string name;
    std::vector<Panel> panels;
    QRect first, second;
  };
  const Case cases[] = {
      {"no panel", {}, first, second},
      // A tray at the top right of the first monitor, as in the test desktop.
      {"top panel on the first monitor",
       {{{0, 0, 24, 0, 0, 0, 0, 0, 1160, 1279, 0, 0}, {}}},
       {0, 24, 1280, 776},
       second},
      // Struts count from the root's edge: the panel at the foot of the shorter
      // monitor (y 736..767) reserves 64 px from the root's bottom.
      {"bottom panel on the second monitor",
       {{{0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 1280, 2303}, {}}},
       first,
       {1280, 0, 1024, 736}},
      {"top panel spanning both",
       {{{0, 0, 30, 0, 0, 0, 0, 0, 0, 2303, 0, 0}, {}}},
       {0, 30, 1280, 770},
       {1280, 30, 1024, 738}},
      // _NET_WM_STRUT alone reserves along whole edges of the root.
      {"whole-edge struts on the left and right",
       {{{}, {48, 0, 0, 0}}, {{}, {0, 40, 0, 0}}},
       {48, 0, 1232, 800},
       {1280, 0, 984, 768}},
      // Both on one monitor: the larger strip of each edge wins.
      {"two top panels and a bottom one on the first monitor",
       {{{0, 0, 24, 0, 0, 0, 0, 0, 0, 100, 0, 0}, {}},
        {{0, 0, 40, 0, 0, 0, 0, 0, 200, 300, 0, 0}, {}},
        {{0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 1279}, {}}},
       {0, 40, 1280, 740},
       second},
      // A span that ends exactly where the second monitor starts touches it.
      {"span ending on the second monitor's first column",
       {{{0, 0, 24, 0, 0, 0, 0, 0, 1000, 1280, 0, 0}, {}}},
       {0, 24, 1280, 776},
       {1280, 24, 1024, 744}},
      // A strut that would leave nothing keeps the monitor whole.
      {"a strut covering the monitor", {{{0, 0, 900, 0, 0, 0, 0, 0, 0, 1279, 0, 0}, {}}}, first, second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Strut> struts;
    for (const auto& panel : c.panels) struts.push_back(strutOf(panel, root));
    EXPECT_EQ(usableArea(first, root, struts), c.first);
    EXPECT_EQ(usableArea(second, root, struts), c.second);
  }
}

// A monitor that starts lower than its neighbour: the strip along the root's
// top lies above it, while a panel on its own top reserves down to its foot.
TEST(WorkArea, AStripAboveALowerMonitorLeavesItWhole) {
  const QRect first(0, 0, 1281, 800);
  const QRect lower(1281, 200, 1024, 768);
  const QSize root(2305, 968);
  const auto across = Strut::fromPartial({0, 0, 24, 0, 0, 0, 0, 0, 0, 2304, 0, 0});
  const auto onLower = Strut::fromPartial({0, 0, 230, 0, 0, 0, 0, 0, 1281, 2304, 0, 0});
  ASSERT_TRUE(across && onLower);
  EXPECT_EQ(usableArea(lower, root, {*across}), lower);
  EXPECT_EQ(usableArea(first, root, {*across}), QRect(0, 24, 1281, 776));
  EXPECT_EQ(usableArea(lower, root, {*onLower}), QRect(1281, 230, 1024, 738));
  EXPECT_EQ(usableArea(first, root, {*onLower}), first);
}

TEST(WorkArea, ShortOrHugePropertyValuesAreNoStrutOrStayInRange) {
  EXPECT_FALSE(Strut::fromPartial({0, 0, 24, 0}));
  EXPECT_FALSE(Strut::fromFull({0, 0}, {100, 100}));
  // A client's garbage must not wrap to a negative strip.
  const auto huge = Strut::fromFull({0, 0, ~0ul, 0}, {2304, 800});
  ASSERT_TRUE(huge);
  EXPECT_GT(huge->top, 0);
  EXPECT_EQ(usableArea({0, 0, 1280, 800}, {2304, 800}, {*huge}), QRect(0, 0, 1280, 800));
}

}  // namespace

// Qt keeps a monitor's top-left corner in the server's pixels and scales the
// rest by its device pixel ratio; a strip's half pixel stays out of the area.
TEST(WorkArea, UsableAreasTurnIntoQtsCoordinatesOnScaledMonitors) {
  struct Case {
    std::string name;
    QRect server;
    QPoint origin;
    double ratio;
    QRect expected;
  };
  const Case cases[] = {
      {"unscaled", {1280, 24, 1024, 744}, {1280, 0}, 1, {1280, 24, 1024, 744}},
      {"doubled, right of another monitor", {1920, 48, 3840, 2112}, {1920, 0}, 2, {1920, 24, 1920, 1056}},
      {"an odd strip rounds inwards", {1920, 25, 3840, 2135}, {1920, 0}, 2, {1920, 13, 1920, 1067}},
      {"a strip at the foot of a lower monitor", {1280, 100, 1536, 1107}, {1280, 100}, 1.5, {1280, 100, 1024, 738}},
      {"quotients whole up to rounding stay whole", {0, 11, 110, 99}, {0, 0}, 1.1, {0, 10, 100, 90}},
      {"no ratio counts as one", {0, 24, 1280, 776}, {0, 0}, 0, {0, 24, 1280, 776}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deviceIndependentRect(c.server, c.origin, c.ratio), c.expected);
  }
}
