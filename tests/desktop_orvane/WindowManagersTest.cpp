// The app's windows as window managers answer them. The hint window keeps the
// place the user gave it: a window manager's answer to the app's own frame
// (openbox's confirmation, i3's placement inside its frame) is never taken for
// a move of the user's. Under i3 a settings pane fills the tiled window; under icewm, the key-bindings window hidden by its own
// binding gives the focus back. The i3 and icewm steps run in desktops of
// their own (ORVANE_TEST_DESKTOP_WM).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "desktop/KeyBindingsWindow.h"

namespace {

using namespace orvanetest;

constexpr auto kHintsTitle = "Orvane Hints";
const QJsonObject kDefaultLayout{{"centerXRatio", 0.5}, {"topYRatio", 0.85}, {"preferredWidth", 480}};

std::string describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

std::string describe(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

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

  // Taps the leader `tap` until the hint window has settled, then types the
  // binding's key `key`; its frame then.
  std::optional<QRect> presentByTap(const QString& tap, const QString& key) {
    if (!target.activate()) return std::nullopt;
    xdotool({"key", tap});
    const bool shown = waitFor([&] { return hintWindow().has_value(); }, 10s);
    EXPECT_TRUE(shown) << "tapping " << tap.toStdString() << " showed no hint window";
    const auto frame = shown ? settledHintFrame() : std::nullopt;
    xdotool({"key", key});
    EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 10s)) << "the binding's key left the hint window";
    return frame;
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

// --- i3 ----------------------------------------------------------------------------

class UnderI3 : public HintWindowPlace {
 protected:
  void SetUp() override {
    ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_WM"), "i3") << "runs in a desktop with i3";
    ASSERT_NO_FATAL_FAILURE(HintWindowPlace::SetUp());
  }
};

// i3 puts a floating window inside its frame, a few pixels right of and below
// the place asked for: taken for the user's move, each presentation crept on.
TEST_F(UnderI3, TheHintWindowDoesNotCreepWithEachPresentation) {
  ASSERT_NO_FATAL_FAILURE(expectRoundsKeepThePlace(3));
}

// A tiled window keeps the size i3 gives it: switching panes asks for the
// pane's own size, i3 keeps its own, and the pane fills the window it has
// (laid out in the asked size, the rest of the window showed the pane before).
class UnderI3Settings : public KeyBindingsWindowTest {};

TEST_F(UnderI3Settings, ASwitchedPaneFillsTheWindowTheWindowManagerKeeps) {
  ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_WM"), "i3") << "runs in a desktop with i3";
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

// --- icewm -------------------------------------------------------------------------

class UnderIcewm : public KeyBindingsWindowTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(qEnvironmentVariable("ORVANE_TEST_DESKTOP_WM"), "icewm") << "runs in a desktop with icewm";
    ASSERT_NO_FATAL_FAILURE(KeyBindingsWindowTest::SetUp());
  }
};

// The window's own binding hides it while the key sequence still holds the
// keyboard: icewm then focuses nothing by itself, and what is typed next was lost.
TEST_F(UnderIcewm, HidingTheKeyBindingsWindowByItsBindingGivesTheFocusBack) {
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "a",
       "--toggle-key-bindings-window", "--description", "Key bindings window"});
  TargetApp target;
  ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_TRUE(target.activate());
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

}  // namespace
