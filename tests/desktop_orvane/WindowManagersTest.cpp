// The app's windows as window managers answer them. The hint window keeps the
// place the user gave it: a window manager's answer to the app's own frame
// (openbox's confirmation, i3's placement inside its frame) is never taken for
// a move of the user's. Under i3 a settings pane fills the tiled window; under icewm, the key-bindings window hidden by its own
// binding gives the focus back. The i3 and icewm steps run in desktops of
// their own (ORVANE_TEST_DESKTOP_WM), and so do the fluxbox, xfwm4, kwin_x11,
// herbstluftwm and awesome steps.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QScreen>
#include <csignal>
#include <functional>

#include "desktop/KeyBindingsWindow.h"
#include "desktop/WindowPicture.h"

namespace {

using namespace orvanetest;

constexpr auto kHintsTitle = "Orvane Hints";
const QJsonObject kDefaultLayout{{"centerXRatio", 0.5}, {"topYRatio", 0.85}, {"preferredWidth", 480}};

std::string describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

std::string describe(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

// Whether the test desktop runs one of `managers`, the window manager a step
// is written for.
::testing::AssertionResult runsUnder(const QStringList& managers) {
  const QString wm = qEnvironmentVariable("ORVANE_TEST_DESKTOP_WM");
  if (managers.contains(wm)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "runs in a desktop with " << managers.join(" or ").toStdString() << ", not "
                                       << (wm.isEmpty() ? "openbox" : wm).toStdString();
}

class HintWindowPlace : public OrvaneAppTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::SetUp());
    // A tap leader's hint window stays until the binding's key, however long
    // a busy desktop takes to show that it has settled.
    ASSERT_NO_FATAL_FAILURE(setPreferences({{"HintWindowDelayAfterSpaceKeyDown", 0}, {"TapLeaderIdleTimeout", 30}}));
    ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  }

  void startApp() {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::startApp());
    ASSERT_TRUE(target.activate());
  }

  std::optional<XWindow> hintWindow() { return viewableWindow(kHintsTitle, app.processId()); }

  // Waits until the hint window's frame is as `wanted` says; `now` is the
  // frame last seen (none while no hint window shows).
  bool hintFrameComes(std::optional<QRect>& now, const std::function<bool(const QRect&)>& wanted) {
    return waitFor([&] {
      const auto window = hintWindow();
      now = window ? std::optional(window->geometry) : std::nullopt;
      return now && wanted(*now);
    }, 10s);
  }

  // The place the app remembers for the hint window.
  QJsonObject storedLayout() const {
    const QString data = preferences().value("HintWindowRelativeLayout").toObject().value("$data").toString();
    return QJsonDocument::fromJson(QByteArray::fromBase64(data.toLatin1())).object();
  }

  // The hint window's frame once it has settled where the window manager put
  // it (the same for a moment), while `leader` holds it on screen.
  std::optional<QRect> settledHintFrame() {
    std::optional<QRect> last;
    int same = 0;
    waitFor([&] {
      const auto window = hintWindow();
      const std::optional<QRect> now = window ? std::optional(window->geometry) : std::nullopt;
      same = now && now == last ? same + 1 : 0;
      last = now;
      return same >= 5;
    }, 10s);
    return same >= 5 ? last : std::nullopt;
  }

  // Holds Space until the hint window has settled; its frame then.
  std::optional<QRect> presentByHold() {
    if (!target.activate()) return std::nullopt;
    xdotool({"keydown", "space"});
    const bool shown = waitFor([&] { return hintWindow().has_value(); }, 10s);
    EXPECT_TRUE(shown) << "holding Space showed no hint window";
    const auto frame = shown ? settledHintFrame() : std::nullopt;
    xdotool({"keyup", "space"});
    EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 10s)) << "releasing Space left the hint window";
    return frame;
  }

  // Taps the leader `tap` and leaves the hint window up; its frame once settled.
  std::optional<QRect> showByTap(const QString& tap) {
    if (!target.activate()) return std::nullopt;
    xdotool({"key", tap});
    const bool shown = waitFor([&] { return hintWindow().has_value(); }, 10s);
    EXPECT_TRUE(shown) << "tapping " << tap.toStdString() << " showed no hint window";
    return shown ? settledHintFrame() : std::nullopt;
  }

  // Types the binding's key `key` while the hint window shows: it goes.
  void runBinding(const QString& key) {
    xdotool({"key", key});
    EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 10s)) << "the binding's key left the hint window";
  }

  // Taps the leader `tap` until the hint window has settled, then types the
  // binding's key `key`; its frame then.
  std::optional<QRect> presentByTap(const QString& tap, const QString& key) {
    const auto frame = showByTap(tap);
    runBinding(key);
    return frame;
  }

  // Ctrl+K, then A; and a hold-Space binding, which tells that the app is live.
  void addTapLeaderBinding() {
    addShellBinding("g", home.filePath("hold.txt"), "Held Marker");
    addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"}, "a",
                    home.filePath("tap.txt"), "Tapped Marker");
  }

  // A person drags the tap leader's hint window by its body (button down in
  // it, five moves of 30,20 px, button up): it follows the pointer, stays
  // where it was dropped, and every later presentation opens it there, after
  // a restart too.
  void expectADraggedHintWindowToStayWhereItWasDropped() {
    addTapLeaderBinding();
    ASSERT_NO_FATAL_FAILURE(startApp());
    const auto before = showByTap("ctrl+k");
    ASSERT_TRUE(before) << "no hint window settled";
    xdotool({"mousemove", QString::number(before->center().x()), QString::number(before->center().y())});
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
      xdotool({"mousemove_relative", "--", "30", "20"});
      const QPoint wanted = before->topLeft() + QPoint(30, 20) * step;
      std::optional<QRect> now;
      const bool followed = hintFrameComes(now, [&](const QRect& frame) { return frame.topLeft() == wanted; });
      if (!followed) xdotool({"mouseup", "1"});
      ASSERT_TRUE(followed) << "move " << step << ": the hint window is at " << (now ? describe(*now) : "nowhere")
                            << ", the pointer took it from " << describe(*before);
    }
    xdotool({"mouseup", "1"});
    const QRect dropped = before->translated(150, 100);
    const auto settled = settledHintFrame();
    ASSERT_TRUE(settled) << "the hint window went away after the drag";
    EXPECT_EQ(settled->topLeft(), dropped.topLeft()) << describe(*settled);
    EXPECT_TRUE(waitFor([&] { return storedLayout() != kDefaultLayout; }, 10s)) << "the place was not stored";
    runBinding("a");
    xdotool({"mousemove", "20", "780"});  // away from where the window shows

    const auto again = presentByTap("ctrl+k", "a");
    ASSERT_TRUE(again) << "no hint window settled after the drag";
    EXPECT_EQ(again->topLeft(), dropped.topLeft()) << describe(*again);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(20000));
    ASSERT_NO_FATAL_FAILURE(startApp());
    const auto restarted = presentByTap("ctrl+k", "a");
    ASSERT_TRUE(restarted) << "no hint window settled after the restart";
    EXPECT_EQ(restarted->topLeft(), dropped.topLeft()) << describe(*restarted);
  }

  // Rounds of hold-Space and tap-leader hints (each its own list): each opens
  // where the first did, and the remembered place stays the default. With
  // `tallerHold`, the hold-Space list is longer than the tap leader's; with
  // `tapFirst`, each round begins with the tap leader.
  void expectRoundsKeepThePlace(int rounds, bool tallerHold = false, bool tapFirst = false) {
    addShellBinding("g", home.filePath("hold.txt"), "Held Marker");
    if (tallerHold) {
      addShellBinding("h", home.filePath("hold.txt"), "Second Held Marker");
      addShellBinding("j", home.filePath("hold.txt"), "Third Held Marker");
      addShellBinding("l", home.filePath("hold.txt"), "Fourth Held Marker");
    }
    // Ctrl+K, or Ctrl+Alt+K beside the longer list.
    const QString modifiers = tallerHold ? "ctrl,alt" : "ctrl";
    addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", modifiers}, "a",
                    home.filePath("tap.txt"), "Tapped Marker");
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_EQ(storedLayout(), kDefaultLayout) << describe(storedLayout());
    std::optional<QRect> first;
    for (int round = 1; round <= rounds; ++round) {
      for (const bool hold : {!tapFirst, tapFirst}) {
        const auto frame = hold ? presentByHold() : presentByTap(tallerHold ? "ctrl+alt+k" : "ctrl+k", "a");
        ASSERT_TRUE(frame) << "round " << round << ": no hint window settled";
        if (!first) first = frame;
        EXPECT_EQ(frame->topLeft(), first->topLeft())
            << "round " << round << (hold ? " (hold)" : " (tap)") << ": " << describe(*frame) << ", first "
            << describe(*first);
        EXPECT_EQ(storedLayout(), kDefaultLayout) << "round " << round << ": " << describe(storedLayout());
      }
    }
  }

  TargetApp target;
};

// openbox confirms every frame the app sets with a synthetic configure
// event: taken for the user's move, it sent the panel to the top left.
TEST_F(HintWindowPlace, AlternateLeadersOpenTheHintWindowWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(expectRoundsKeepThePlace(2));
}

// A tap leader's short list, then a longer one while Space is held: the
// panel grows down from the top edge where it stood, not from a frame the
// window manager reported in between.
TEST_F(HintWindowPlace, ATallerListOpensWhereTheShorterOneStood) {
  ASSERT_NO_FATAL_FAILURE(expectRoundsKeepThePlace(2, true, true));
}

TEST_F(HintWindowPlace, ADraggedHintWindowStaysWhereItWasDropped) {
  ASSERT_NO_FATAL_FAILURE(expectADraggedHintWindowToStayWhereItWasDropped());
}

// Rounds of a person's drag of the panel while Space holds it up: the press
// well inside the panel, near its top, and a first move. Each press takes the
// panel along: it never makes the panel go and the held Space is never typed
// (its repeats went into the window in front, one round in a few).
TEST_F(HintWindowPlace, APressInsideTheHintWindowDragsItAndNeverTypesTheHeldSpace) {
  addShellBinding("g", home.filePath("hold.txt"), "Held Marker");
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString before = target.text();
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(target.activate());
    xdotool({"keydown", "space"});
    ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, 10s)) << "holding Space showed no hint window";
    const auto shown = settledHintFrame();
    ASSERT_TRUE(shown) << "no hint window settled";
    const QPoint press = shown->topLeft() + QPoint(200, 10);
    xdotool({"mousemove", QString::number(press.x()), QString::number(press.y())});
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", QString::number(press.x() + 30), QString::number(press.y() + 20)});
    std::optional<QRect> now;
    const bool followed = hintFrameComes(now, [&](const QRect& frame) {
      return frame.topLeft() == shown->topLeft() + QPoint(30, 20);
    });
    xdotool({"mouseup", "1"});
    xdotool({"keyup", "space"});
    EXPECT_TRUE(followed) << "the hint window is at " << (now ? describe(*now) : "nowhere") << ", it was at "
                          << describe(*shown);
    EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 10s)) << "releasing Space left the hint window";
    xdotool({"mousemove", "20", "780"});  // away from where the window shows
  }
  // Whatever reached the window in front came before this mark (typed only
  // now: Space right after a typed key is typing, not the leader).
  ASSERT_TRUE(target.activate());
  xdotool({"type", "x"});
  ASSERT_TRUE(waitFor([&] { return target.text().endsWith("x"); }, 10s)) << "the mark never arrived";
  EXPECT_EQ(target.text(), before + "x") << "the held Space reached the window in front";
}

// Two monitors of different heights: dragged straight down from the shorter
// one into the strip below it (on no monitor), the panel keeps its side-to-side
// place and stops at that monitor's bottom margin; it opens there again. The
// window manager put a window on no monitor back on the first one's edge, and
// that was remembered.
TEST_F(HintWindowPlace, ADragBelowTheShorterMonitorKeepsTheHintWindowOnIt) {
  ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768") << "runs on two monitors";
  const QRect right(1280, 0, 1024, 768);
  addTapLeaderBinding();
  xdotool({"windowmove", QString::number(target.window()->id), "1400", "100"});
  ASSERT_TRUE(waitFor([&] { return target.window() && right.contains(target.window()->geometry.center()); }))
      << "the target is not on the right monitor";
  ASSERT_NO_FATAL_FAILURE(startApp());
  const auto before = showByTap("ctrl+k");
  ASSERT_TRUE(before) << "no hint window settled";
  ASSERT_TRUE(right.contains(*before)) << describe(*before);
  xdotool({"mousemove", QString::number(before->left() + 200), QString::number(before->top() + 10)});
  xdotool({"mousedown", "1"});
  for (int step = 0; step < 6; ++step) xdotool({"mousemove_relative", "--", "0", "120"});
  // The pointer is in the strip below the right monitor.
  const QRect wanted(QPoint(before->left(), right.bottom() + 1 - 8 - before->height()), before->size());
  std::optional<QRect> now;
  const bool followed = hintFrameComes(now, [&](const QRect& frame) { return frame == wanted; });
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(followed) << "the hint window is at " << (now ? describe(*now) : "nowhere") << ", not at "
                        << describe(wanted);
  const auto dropped = settledHintFrame();
  ASSERT_TRUE(dropped) << "the hint window went away after the drag";
  EXPECT_EQ(*dropped, wanted) << describe(*dropped);
  EXPECT_TRUE(waitFor([&] { return storedLayout() != kDefaultLayout; }, 10s)) << "the place was not stored";
  runBinding("a");
  xdotool({"mousemove", "1800", "300"});  // away from where the window shows, on the right monitor

  const auto again = presentByTap("ctrl+k", "a");
  ASSERT_TRUE(again) << "no hint window settled after the drag";
  EXPECT_EQ(*again, wanted) << describe(*again) << "; stored " << describe(storedLayout());
}

// A person widens the panel and lets go of the tap leader's binding before
// the mouse button: the panel hides under the pressed edge and no release
// comes. The edge drag ends there: the pointer merely passing over the panel
// at its next presentation neither resizes it nor stores a width.
TEST_F(HintWindowPlace, AnEdgeDragCutShortByTheHidingEndsThere) {
  addTapLeaderBinding();
  addShellBinding({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"}, "s",
                  home.filePath("tap.txt"), "Second Tapped Marker");
  ASSERT_NO_FATAL_FAILURE(startApp());
  const auto before = showByTap("ctrl+k");
  ASSERT_TRUE(before) << "no hint window settled";
  const int middle = before->center().y();
  xdotool({"mousemove", QString::number(before->left() + 3), QString::number(middle)});
  xdotool({"mousedown", "1"});
  runBinding("a");
  xdotool({"mousemove", "20", "780"});
  xdotool({"mouseup", "1"});

  const auto shown = showByTap("ctrl+k");
  ASSERT_TRUE(shown) << "no hint window settled";
  EXPECT_EQ(*shown, *before) << describe(*shown);
  xdotool({"mousemove", QString::number(shown->center().x()), QString::number(middle)});
  xdotool({"mousemove", QString::number(shown->center().x() + 150), QString::number(middle)});
  runBinding("a");
  xdotool({"mousemove", "20", "780"});
  const auto next = presentByTap("ctrl+k", "a");
  ASSERT_TRUE(next) << "no hint window settled";
  EXPECT_EQ(*next, *before) << describe(*next);
  EXPECT_EQ(storedLayout(), kDefaultLayout) << describe(storedLayout());
}

// --- i3 ----------------------------------------------------------------------------

class UnderI3 : public HintWindowPlace {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"i3"}));
    ASSERT_NO_FATAL_FAILURE(HintWindowPlace::SetUp());
  }
};

// i3 puts a floating window inside its frame, a few pixels right of and below
// the place asked for: taken for the user's move, each presentation crept on.
TEST_F(UnderI3, TheHintWindowDoesNotCreepWithEachPresentation) {
  ASSERT_NO_FATAL_FAILURE(expectRoundsKeepThePlace(3));
}

// i3 puts the panel inside its frame, lower than asked: dropped at the
// screen's bottom edge, the panel opened partly below the screen at every
// later presentation. The frame is taken into account: it opens wholly on
// the screen, after a restart too.
TEST_F(UnderI3, AHintWindowDroppedAtTheBottomEdgeOpensOnTheScreen) {
  addTapLeaderBinding();
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const auto before = showByTap("ctrl+k");
  ASSERT_TRUE(before) << "no hint window settled";
  // Taken near its top and dragged down as far as it goes.
  xdotool({"mousemove", QString::number(before->center().x()), QString::number(before->top() + 12)});
  xdotool({"mousedown", "1"});
  for (int step = 0; step < 8; ++step) xdotool({"mousemove_relative", "--", "0", "100"});
  // The panel stops at the screen's margin.
  ASSERT_TRUE(waitFor([&] {
    const auto window = hintWindow();
    return window && window->geometry.bottom() >= screen.bottom() - 10;
  }, 10s)) << "the hint window did not follow the drag to the screen's edge";
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(waitFor([&] { return storedLayout() != kDefaultLayout; }, 10s)) << "the place was not stored";
  runBinding("a");
  xdotool({"mousemove", "20", "20"});

  for (const bool restart : {false, true}) {
    if (restart) {
      app.terminate();
      ASSERT_TRUE(app.waitForFinished(20000));
      ASSERT_NO_FATAL_FAILURE(startApp());
    }
    const auto again = presentByTap("ctrl+k", "a");
    ASSERT_TRUE(again) << "no hint window settled";
    EXPECT_TRUE(screen.contains(*again)) << (restart ? "after the restart: " : "") << describe(*again) << " on "
                                         << describe(screen);
    EXPECT_LE(again->bottom(), screen.bottom() - 8 + 1) << describe(*again);
  }
}

// A tiled window keeps the size i3 gives it: switching panes asks for the
// pane's own size, i3 keeps its own, and the pane fills the window it has
// (laid out in the asked size, the rest of the window showed the pane before).
class UnderI3Settings : public KeyBindingsWindowTest {};

TEST_F(UnderI3Settings, ASwitchedPaneFillsTheWindowTheWindowManagerKeeps) {
  ASSERT_TRUE(runsUnder({"i3"}));
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-show-settings-window"}));
  // The page of panes: the widest element named after its pane, below the window itself.
  const auto page = [&](const QString& title) -> std::optional<QRect> {
    std::optional<QRect> widest;
    for (const auto& node : inside(title)) {
      if (node.name != title || node.role == "frame" || !node.showing) continue;
      if (!widest || node.extents().width() > widest->width()) widest = node.extents();
    }
    return widest;
  };
  for (const QString title : {"General", "Delays", "Updates"}) {
    if (title != "General") xdotool({"key", "ctrl+Tab"});
    std::optional<XWindow> window;
    ASSERT_TRUE(waitFor([&] { return (window = viewableWindow(title, app.processId())).has_value(); }, 30s))
        << "no settings window showing " << title.toStdString();
    ASSERT_TRUE(focusWindow(window->id));
    std::optional<QRect> shown;
    EXPECT_TRUE(waitFor([&] {
      window = viewableWindow(title, app.processId());
      shown = page(title);
      return window && shown && std::abs(shown->width() - window->geometry.width()) <= 2 &&
             shown->right() <= window->geometry.right() + 2;
    })) << title.toStdString() << ": the page at " << (shown ? describe(*shown) : "nowhere") << " in the window at "
        << (window ? describe(window->geometry) : "nowhere");
  }
}

// Pane switches by clicks on the toolbar, as a person makes them: below the
// new pane's content the window shows its background alone, nothing of the
// panes before (their texts and controls stayed on screen, dead, below a
// shorter pane in the size i3 keeps).
TEST_F(UnderI3Settings, ASwitchedPaneLeavesNothingOfTheEarlierPanesOnScreen) {
  ASSERT_TRUE(runsUnder({"i3"}));
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-show-settings-window"}));
  std::optional<XWindow> window;
  ASSERT_TRUE(waitFor([&] { return (window = viewableWindow("General", app.processId())).has_value(); }, 30s))
      << "no settings window";
  QString shown = "General";
  for (const QString pane : {"Delays", "Updates", "Support", "About"}) {
    std::optional<testatspi::Node> item;
    ASSERT_TRUE(waitFor([&] { return (item = settingsToolbarItem(shown, pane)).has_value(); }))
        << "no toolbar item " << pane.toStdString();
    const QPoint centre = item->extents().center();
    xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(waitFor([&] { return (window = viewableWindow(pane, app.processId())).has_value(); }, 20s))
        << "the click on " << pane.toStdString() << " did not switch to it";
    shown = pane;
    // Below the lowest element of the pane: one colour, the window's background.
    QRect below;
    QString found;
    EXPECT_TRUE(waitFor([&] {
      window = viewableWindow(pane, app.processId());
      if (!window) return false;
      int contentBottom = -1;
      for (const auto& node : inside(pane)) {
        const QRect r = node.extents();
        if (node.showing && r.height() > 0 && r.height() < 150 && window->geometry.contains(r))
          contentBottom = std::max(contentBottom, r.bottom());
      }
      if (contentBottom < 0) return false;
      below = QRect(QPoint(window->geometry.left(), contentBottom + 6), window->geometry.bottomRight() - QPoint(0, 2));
      if (below.height() < 40) {
        found = "too little room below the content";
        return false;
      }
      const QImage picture = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, below.x(), below.y(), below.width(), below.height())
                                 .toImage();
      const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          if (picture.pixel(x, y) == background) continue;
          found = QStringLiteral("another colour at %1,%2").arg(below.x() + x).arg(below.y() + y);
          return false;
        }
      }
      return true;
    }, 10s)) << pane.toStdString() << ": below its content (" << describe(below) << ") " << found.toStdString();
    saveWindowPicture(*window, "i3-settings-" + pane);
  }
}

// --- icewm -------------------------------------------------------------------------

class UnderIcewm : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"icewm"}));
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
  }
};

// icewm takes the keyboard for a move of its own, which it cannot while the
// key sequence holds it: the hint window follows the drag all the same.
class UnderIcewmHintWindow : public HintWindowPlace {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"icewm"}));
    ASSERT_NO_FATAL_FAILURE(HintWindowPlace::SetUp());
  }
};

TEST_F(UnderIcewmHintWindow, ADraggedHintWindowStaysWhereItWasDropped) {
  ASSERT_NO_FATAL_FAILURE(expectADraggedHintWindowToStayWhereItWasDropped());
}

// The window's own binding hides it while the key sequence still holds the
// keyboard: icewm then focuses nothing by itself, and what is typed next was lost.
TEST_F(UnderIcewm, HidingTheKeyBindingsWindowByItsBindingGivesTheFocusBack) {
  TargetApp target;
  ASSERT_NO_FATAL_FAILURE(startWithSpaceAToTheWindowOver(target));
  const Window targetWindow = target.window()->id;
  holdSpaceAndType("a");
  ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "Space+A did not bring the window up active";
  holdSpaceAndType("a");
  ASSERT_TRUE(waitFor([&] { return !editor().has_value(); })) << "Space+A left the window on screen";
  EXPECT_TRUE(waitFor([&] { return activeWindow() == targetWindow && target.focused(); }, 20s))
      << "the focus went to window " << activeWindow() << ", not back to the target " << targetWindow;
  const QString before = target.text();
  xdotool({"type", "--delay", "30", "back"});
  EXPECT_TRUE(waitFor([&] { return target.text() == before + "back"; }, 10s))
      << "typed after the hide: \"" << target.text().mid(before.size()).toStdString() << "\"";
}

// Gone to another window while the window was open and back: the hide gives
// the focus to that window, which icewm would not pick by itself.
TEST_F(UnderIcewm, HidingByItsBindingGivesTheFocusToTheWindowTheUserCameFrom) {
  ASSERT_NO_FATAL_FAILURE(hidingByItsBindingGivesTheFocusToTheWindowTheUserCameFrom());
}

// A window the user minimized or sent to another workspace meanwhile stays
// where they put it.
TEST_F(UnderIcewm, HidingByItsBindingLeavesAMinimizedWindowMinimized) {
  ASSERT_NO_FATAL_FAILURE(hidingByItsBindingLeavesAWindowPutAwayAlone(PutAway::minimized));
}

TEST_F(UnderIcewm, HidingByItsBindingKeepsTheWorkspace) {
  ASSERT_NO_FATAL_FAILURE(hidingByItsBindingLeavesAWindowPutAwayAlone(PutAway::onAnotherWorkspace));
}

// --- fluxbox and xfwm4 -------------------------------------------------------------

// fluxbox moved the panel but took the move for its own answer; xfwm4 could
// not start its move at all.
class UnderOtherWindowManagers : public HintWindowPlace {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"fluxbox", "xfwm4"}));
    ASSERT_NO_FATAL_FAILURE(HintWindowPlace::SetUp());
  }
};

TEST_F(UnderOtherWindowManagers, ADraggedHintWindowStaysWhereItWasDropped) {
  ASSERT_NO_FATAL_FAILURE(expectADraggedHintWindowToStayWhereItWasDropped());
}

// xfwm4 on two monitors places the panel elsewhere than asked when the
// focused window lies across both: the panel stays under a press there, and
// follows the drag.
class UnderXfwm4OnTwoMonitors : public HintWindowPlace {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"xfwm4"}));
    ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768") << "runs on two monitors";
    ASSERT_NO_FATAL_FAILURE(HintWindowPlace::SetUp());
  }

  // A tap leader bound, the target moved across the monitors' boundary, and
  // the app started.
  void startOverATargetAcrossTheMonitors() {
    addTapLeaderBinding();
    xdotool({"windowmove", QString::number(target.window()->id), "1100", "120"});
    ASSERT_TRUE(waitFor([&] {
      const auto window = target.window();
      return window && window->geometry.left() < 1280 && window->geometry.right() >= 1280;
    })) << "the target does not lie across the monitors";
    ASSERT_NO_FATAL_FAILURE(startApp());
  }
};

TEST_F(UnderXfwm4OnTwoMonitors, AHintWindowOverAWindowAcrossTheMonitorsDrags) {
  ASSERT_NO_FATAL_FAILURE(startOverATargetAcrossTheMonitors());
  const auto before = showByTap("ctrl+k");
  ASSERT_TRUE(before) << "no hint window settled";
  xdotool({"mousemove", QString::number(before->center().x()), QString::number(before->center().y())});
  xdotool({"mousedown", "1"});
  xdotool({"mousemove_relative", "--", "30", "20"});
  // The panel stays under the press and follows the drag down. Across the
  // monitors' boundary xfwm4 may still settle its place sideways as the
  // drag begins (on a busy machine after the panel looked settled), so the
  // side-to-side place is allowed that much.
  std::optional<QRect> now;
  const bool followed = hintFrameComes(now, [&](const QRect& frame) {
    return frame.top() == before->top() + 20 && std::abs(frame.left() - (before->left() + 30)) <= 64;
  });
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(followed) << "the hint window is at " << (now ? describe(*now) : "nowhere") << ", it was at "
                        << describe(*before);
}

// --- kwin_x11 ----------------------------------------------------------------------

// KWin hides the utility windows of an inactive application that has another
// window open: with the key-bindings window open behind the window the user
// types in, the hint window was iconified as soon as it was mapped.
class UnderKWin : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"kwin_x11"}));
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
  }
};

TEST_F(UnderKWin, TheHintWindowShowsWhileTheKeyBindingsWindowIsOpenBehind) {
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"HintWindowDelayAfterSpaceKeyDown", 0}}));
  addShellBinding("g", home.filePath("hold.txt"), "Held Marker");
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openByURL());
  ASSERT_TRUE(target.activate());
  ASSERT_TRUE(editor().has_value()) << "the key-bindings window is not open behind the target";
  for (int round = 1; round <= 2; ++round) {
    holdSpace();
    EXPECT_TRUE(waitFor([&] { return viewableWindow(kHintsTitle, app.processId()).has_value(); }, 10s))
        << "round " << round << ": holding Space showed no hint window";
    // KWin hides a utility window a moment after the activation it follows.
    EXPECT_FALSE(waitFor([&] { return !viewableWindow(kHintsTitle, app.processId()).has_value(); }, 3s))
        << "round " << round << ": the hint window went away while Space was held";
    xdotool({"type", "--delay", "30", "g"});
    xdotool({"keyup", "space"});
    EXPECT_TRUE(waitFor([&] { return lineCount(home.filePath("hold.txt")) == round; }, 10s))
        << "round " << round << ": Space+G did not run its binding";
    EXPECT_TRUE(waitFor([&] { return !viewableWindow(kHintsTitle, app.processId()).has_value(); }, 10s))
        << "round " << round << ": the hint window stayed after the binding";
  }
}

// --- herbstluftwm and awesome ------------------------------------------------------

// Both make a window active that offers to take the focus (WM_TAKE_FOCUS)
// though it asks for no input: the hint panel took the focus while Space was
// held, and the key-bindings window's own binding, no longer finding it in
// front, brought it forward instead of hiding it.
class UnderFocusTakingWindowManagers : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"herbstluftwm", "awesome"}));
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
  }

  // Whether the window offers WM_TAKE_FOCUS, and its input hint (true without one).
  static std::pair<bool, bool> focusProtocol(Window window) {
    XConnection x;
    Atom* protocols = nullptr;
    int count = 0;
    bool takeFocus = false;
    if (XGetWMProtocols(x.get(), window, &protocols, &count)) {
      const Atom wanted = XInternAtom(x.get(), "WM_TAKE_FOCUS", False);
      takeFocus = std::find(protocols, protocols + count, wanted) != protocols + count;
      XFree(protocols);
    }
    bool input = true;
    if (XWMHints* hints = XGetWMHints(x.get(), window)) {
      if (hints->flags & InputHint) input = hints->input;
      XFree(hints);
    }
    return {takeFocus, input};
  }
};

TEST_F(UnderFocusTakingWindowManagers, TheHintPanelNeverTakesTheFocusAndTheToggleHides) {
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"HintWindowDelayAfterSpaceKeyDown", 0}}));
  TargetApp target;
  ASSERT_NO_FATAL_FAILURE(startWithSpaceAToTheWindowOver(target));
  for (int round = 1; round <= 3; ++round) {
    holdSpaceAndType("a");
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "round " << round << ": Space+A did not bring "
                                                                   "the window up active";
    const Window editorWindow = editor()->id;
    holdSpace();
    std::optional<XWindow> hint;
    EXPECT_TRUE(waitFor([&] { return (hint = viewableWindow(kHintsTitle, app.processId())).has_value(); }, 10s))
        << "round " << round << ": holding Space showed no hint window";
    if (hint) {
      const auto [takeFocus, input] = focusProtocol(hint->id);
      EXPECT_FALSE(takeFocus) << "the hint panel offers WM_TAKE_FOCUS";
      EXPECT_FALSE(input) << "the hint panel asks for keyboard input";
      // herbstluftwm's default rules focus every new window it manages,
      // whatever the window asks: it names the panel active, but the
      // keyboard stays where it was.
      const bool namesEveryNewWindowActive = qEnvironmentVariable("ORVANE_TEST_DESKTOP_WM") == "herbstluftwm";
      EXPECT_FALSE(waitFor([&] {
        return !focusIsIn(editorWindow) || (!namesEveryNewWindowActive && activeWindow() != editorWindow);
      }, 2s)) << "round " << round << ": while Space was held, window " << activeWindow()
              << " became active (the hint panel is " << hint->id << "), the keyboard in " << inputFocus();
    }
    xdotool({"type", "--delay", "30", "a"});
    xdotool({"keyup", "space"});
    ASSERT_NO_FATAL_FAILURE(expectHiddenWithTheFocusBackIn(target, round));
  }
}

// herbstluftwm focuses a new window only by a rule (its shipped configuration
// sets one as it starts), and where the toolkit asks for the focus it only
// marks the window as wanting attention. The toolkit called the key-bindings
// window active all the same, and the app, taking its word, never asked the
// window manager on the user's behalf: the window came up behind the one the
// user was in.
class UnderHerbstluftwmWithoutFocusingNewWindows : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"herbstluftwm"}));
    // The shipped rules go in after a reset as the window manager starts;
    // once its new-window focus rule is in, a later one turns it off.
    ASSERT_TRUE(waitFor([] { return herbstclient({"list_rules"}).contains("focus=on"); }, 20s))
        << "the window manager's rules did not come in";
    herbstclient({"rule", "label=orvane-test-no-focus", "focus=off"});
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
  }
  void TearDown() override {
    KeyBindingsWindowTest::TearDown();
    herbstclient({"unrule", "orvane-test-no-focus"});
  }

  static QString herbstclient(const QStringList& arguments) {
    QProcess client;
    client.start("herbstclient", arguments);
    client.waitForFinished(10000);
    return QString::fromUtf8(client.readAllStandardOutput());
  }
};

TEST_F(UnderHerbstluftwmWithoutFocusingNewWindows, SpaceABringsTheWindowUpActiveAndHidesIt) {
  TargetApp target;
  ASSERT_NO_FATAL_FAILURE(startWithSpaceAToTheWindowOver(target));
  for (int round = 1; round <= 2; ++round) {
    holdSpaceAndType("a");
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s))
        << "round " << round << ": Space+A did not bring the window up active (window " << activeWindow()
        << " is, the keyboard in " << inputFocus() << ")";
    holdSpaceAndType("a");
    ASSERT_NO_FATAL_FAILURE(expectHiddenWithTheFocusBackIn(target, round));
  }
}

// --- i3 on two monitors ------------------------------------------------------------

// Each monitor shows a workspace of its own, and the window manager names
// only the focused monitor's current: the window the user came from, on the
// other monitor, was taken for put away, and the hide gave the focus to
// another window of the editor's workspace, or to none at all. And with the
// focus following the mouse, a request that reached i3 before it was done
// with the hide was undone as the editor's frame went from under the pointer:
// i3 focused the monitor under it, with no window left there.
class UnderI3OnTwoMonitors : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runsUnder({"i3"}));
    ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS"), "1280x800 1024x768") << "runs on two monitors";
    ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_I3_FOCUS_FOLLOWS_MOUSE"), "1")
        << "runs with the focus following the mouse";
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
  }

  // Stops the window manager until the app has asked it to activate
  // `window` (_NET_ACTIVE_WINDOW, seen on the root window) or a while has
  // passed; it then goes on with everything queued meanwhile, as a window
  // manager that is slow to answer on a busy machine would.
  class HeldWindowManager {
   public:
    HeldWindowManager() {
      const auto pids = longsProperty(m_x.get(), DefaultRootWindow(m_x.get()), "I3_PID");
      if (pids.empty()) return;
      m_pid = static_cast<pid_t>(pids.front());
      XSelectInput(m_x.get(), DefaultRootWindow(m_x.get()), SubstructureNotifyMask);
      XSync(m_x.get(), False);
      ::kill(m_pid, SIGSTOP);
    }
    ~HeldWindowManager() { release(); }
    HeldWindowManager(const HeldWindowManager&) = delete;
    HeldWindowManager& operator=(const HeldWindowManager&) = delete;

    bool held() const { return m_pid > 0; }
    void releaseOnceAsked(Window window) {
      const Atom activate = XInternAtom(m_x.get(), "_NET_ACTIVE_WINDOW", False);
      waitFor([&] {
        bool asked = false;
        while (XPending(m_x.get()) > 0) {
          XEvent event;
          XNextEvent(m_x.get(), &event);
          asked = asked || (event.type == ClientMessage && event.xclient.message_type == activate &&
                            event.xclient.window == window);
        }
        return asked;
      }, 2s);
      release();
    }

   private:
    void release() {
      if (m_pid > 0) ::kill(m_pid, SIGCONT);
      m_pid = 0;
    }
    XConnection m_x;
    pid_t m_pid = 0;
  };

  // The key-bindings window opened on the left monitor (beside another
  // window, or alone on its workspace), the user in a window on the right
  // monitor and back: the hide, which i3 takes in late, gives the keyboard
  // to that window.
  void expectTheHideToGiveTheFocusToTheOtherMonitor(bool besideAnother) {
    bindSpaceAToTheWindow();
    ASSERT_TRUE(QDir(home.path()).mkpath("left") && QDir(home.path()).mkpath("right"));
    TargetApp left, right;
    ASSERT_TRUE(right.start(home.filePath("right"))) << "the application on the right did not take the focus";
    const QString rightId = QString::number(right.window()->id);
    ASSERT_EQ(QProcess::execute("i3-msg", {"-q", QStringLiteral("[id=%1] move container to output TEST-2").arg(rightId)}),
              0);
    ASSERT_TRUE(waitFor([&] {
      const auto window = right.window();
      return window && window->geometry.left() >= 1280;
    })) << "the application did not go to the right monitor";
    ASSERT_EQ(QProcess::execute("i3-msg", {"-q", "focus output TEST-1"}), 0);
    if (besideAnother) {
      ASSERT_TRUE(left.start(home.filePath("left"))) << "the application on the left did not start";
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    if (besideAnother) {
      ASSERT_TRUE(left.activate());
    }
    holdSpaceAndType("a");
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "Space+A did not bring the window up active";
    ASSERT_LT(editor()->geometry.left(), 1280) << "the key-bindings window is not on the left monitor";
    ASSERT_TRUE(right.activate()) << "the application on the right did not take the focus";
    ASSERT_NO_FATAL_FAILURE(focusEditor());
    ASSERT_TRUE(waitFor([&] { return editorIsActive(); }, 20s)) << "the window did not take the focus back";

    const Window rightWindow = right.window()->id;
    holdSpace();
    {
      HeldWindowManager held;
      ASSERT_TRUE(held.held()) << "i3 names no process";
      xdotool({"type", "--delay", "30", "a"});
      ASSERT_TRUE(waitFor([&] { return !editor().has_value(); })) << "Space+A left the window on screen";
      held.releaseOnceAsked(rightWindow);
    }
    xdotool({"keyup", "space"});
    EXPECT_TRUE(waitFor([&] { return activeWindow() == rightWindow && right.focused(); }, 20s))
        << "the focus went to window " << activeWindow() << ", not back to " << rightWindow << " on the right monitor";
    const QString before = right.text();
    xdotool({"type", "--delay", "30", "back"});
    EXPECT_TRUE(waitFor([&] { return right.text() == before + "back"; }, 10s))
        << "typed after the hide: \"" << right.text().mid(before.size()).toStdString() << "\"";
  }
};

TEST_F(UnderI3OnTwoMonitors, TheHideGivesTheFocusBackToTheOtherMonitorPastTheEditorsNeighbour) {
  ASSERT_NO_FATAL_FAILURE(expectTheHideToGiveTheFocusToTheOtherMonitor(true));
}

TEST_F(UnderI3OnTwoMonitors, TheHideOfTheEditorAloneOnItsWorkspaceGivesTheFocusToTheOtherMonitor) {
  ASSERT_NO_FATAL_FAILURE(expectTheHideToGiveTheFocusToTheOtherMonitor(false));
}


// Dropped at the right end of the first monitor, near its foot: xfwm4 opens
// the panel elsewhere than asked, and a press on it where it shows drags it
// (it was taken for a press outside the panel, which went at once).
TEST_F(UnderXfwm4OnTwoMonitors, APressOnTheHintWindowWhereItWasDroppedDragsIt) {
  ASSERT_NO_FATAL_FAILURE(startOverATargetAcrossTheMonitors());
  const auto before = showByTap("ctrl+k");
  ASSERT_TRUE(before) << "no hint window settled";
  const QPoint drop(792, 697);
  // Drags the hint window by its body from `from` to the drop point. Near the
  // monitors' boundary xfwm4 may still settle a window's place as the drag
  // begins (on a busy machine after it looked settled), which leaves it off
  // by that much: the drag is then made again from where the window is.
  const auto dragToDrop = [&](QRect from) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      xdotool({"mousemove", QString::number(from.left() + 200), QString::number(from.top() + 10)});
      xdotool({"mousedown", "1"});
      xdotool({"mousemove", QString::number(drop.x() + 200), QString::number(drop.y() + 10)});
      std::optional<QRect> now;
      const bool dropped = hintFrameComes(now, [&](const QRect& frame) { return frame.topLeft() == drop; });
      xdotool({"mouseup", "1"});
      if (dropped) return true;
      if (!now) return false;
      from = *now;
    }
    return false;
  };
  ASSERT_TRUE(dragToDrop(*before)) << "the hint window did not follow the drag";
  EXPECT_TRUE(waitFor([&] { return storedLayout() != kDefaultLayout; }, 10s)) << "the place was not stored";
  runBinding("a");
  xdotool({"mousemove", "20", "20"});

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto shown = showByTap("ctrl+k");
    ASSERT_TRUE(shown) << "no hint window settled";
    const QPoint press = shown->topLeft() + QPoint(200, 10);
    xdotool({"mousemove", QString::number(press.x()), QString::number(press.y())});
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", QString::number(press.x() - 30), QString::number(press.y() - 20)});
    std::optional<QRect> now;
    const bool followed = hintFrameComes(now, [&](const QRect& frame) {
      return frame.topLeft() == shown->topLeft() - QPoint(30, 20);
    });
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(followed) << "the hint window is at " << (now ? describe(*now) : "nowhere") << ", it was at "
                          << describe(*shown);
    runBinding("a");
    xdotool({"mousemove", "20", "20"});
    // Back where it was for the next round.
    const auto again = showByTap("ctrl+k");
    ASSERT_TRUE(again);
    EXPECT_TRUE(dragToDrop(*again)) << "the hint window did not go back to the drop point";
    runBinding("a");
    xdotool({"mousemove", "20", "20"});
  }
}

}  // namespace
