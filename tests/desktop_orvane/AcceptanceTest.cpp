// Acceptance of the app as shipped: the orvane program (its own main and
// composition root) in the test desktop, used as a person uses it. xdotool is
// the keyboard and the mouse, the toolkit application of
// tests/desktop_actions/target is the focused window, and the accessibility
// bus and the X server's window properties are the eyes. Every step waits for
// what a person would see, bounded.
//
// One TEST per user-visible feature: a feature that a person can reach adds
// its step here, with the fixture's helpers (tests/desktop/OrvaneApp.h).
#include <gtest/gtest.h>

#include "desktop/Atspi.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <functional>
#include <sys/stat.h>

#include "desktop/OrvaneApp.h"
#include "desktop/AutoRepeat.h"
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

constexpr auto kHintsTitle = "Orvane Hints";
// The hold leader's activation delay as the app ships it.
constexpr auto kActivationDelay = 200ms;
// The tap leaders' idle time-out the steps set (the least allowed is 1 s).
constexpr std::chrono::milliseconds kTapIdleTimeout = 2s;

// Monitors of the test desktop, as ORVANE_TEST_DESKTOP_SCREENS lays them out.
QList<QRect> monitors() {
  QList<QRect> result;
  int nextX = 0;
  const QRegularExpression pattern("^(\\d+)x(\\d+)(?:\\+(\\d+)\\+(\\d+))?$");
  for (const QString& size : qEnvironmentVariable("ORVANE_TEST_DESKTOP_SCREENS", "1280x800").split(' ', Qt::SkipEmptyParts)) {
    const auto match = pattern.match(size);
    if (!match.hasMatch()) continue;
    const int x = match.captured(3).isEmpty() ? nextX : match.captured(3).toInt();
    const int y = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    result << QRect(x, y, match.captured(1).toInt(), match.captured(2).toInt());
    nextX = result.last().right() + 1;
  }
  return result;
}

class Acceptance : public OrvaneAppTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::SetUp());
    // A quick tap-leader time-out keeps the steps short. The hint window
    // without the extra delay that a configuration made before the first
    // start (by orvane-cli here) would give it.
    ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapLeaderIdleTimeout", static_cast<double>(kTapIdleTimeout.count()) / 1000},
                                            {"HintWindowDelayAfterSpaceKeyDown", 0}}));
    // The list of available keys opens: an alert saying it did not would
    // hold the URL commands after it.
    ASSERT_TRUE(testdesktop::textFilesOpenWith(home, "true"));
    ASSERT_TRUE(target.start(home.path())) << "the target application did not take the focus";
    // The focused window on the last monitor, the pointer on the first: the
    // hint window follows the keyboard focus, not the pointer.
    const QList<QRect> screens = monitors();
    ASSERT_FALSE(screens.isEmpty());
    const QRect last = screens.last();
    xdotool({"windowmove", QString::number(target.window()->id), QString::number(last.x() + 60),
             QString::number(last.y() + 120)});
    ASSERT_TRUE(waitFor([&] {
      const auto window = target.window();
      return window && last.contains(window->geometry.center());
    })) << "the target did not move to the last monitor";
    xdotool({"mousemove", QString::number(screens.first().x() + 20), QString::number(screens.first().bottom() - 20)});
    ASSERT_TRUE(target.activate());
  }

  void startApp(const QStringList& arguments = {}, bool waitLive = true) {
    ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::startApp(arguments, waitLive));
    ASSERT_TRUE(target.activate());
  }

  std::optional<XWindow> hintWindow() { return viewableWindow(kHintsTitle, app.processId()); }

  // What a screen reader reads inside the hint window.
  QStringList hintNames() {
    const auto window = hintWindow();
    if (!window) return {};
    return testatspi::names(testatspi::insideWindow(testatspi::tree(app.processId()), window->geometry));
  }

  // Text the target has gained since `before` once `expected` arrived (or
  // after the bound): the keys typed reached it as typed.
  bool targetGains(const QString& before, const QString& expected) {
    return waitFor([&] { return target.text() == before + expected; }, 10s);
  }

  // Brings the target to the front, holds Space and types `keys`; true once
  // the binding's shell command wrote its line to `marker`.
  bool sequenceRuns(const QString& keys, const QString& marker) {
    const int before = lineCount(marker);
    if (!target.activate()) return false;
    holdSpaceAndType(keys);
    return waitFor([&] { return lineCount(marker) == before + 1; });
  }

  // Types `marker` into the target and waits for it: every key sent before
  // has been handled by then. Keys sent before may still be on their way
  // when the text is read here, so the marker is awaited at the end of a
  // longer text rather than right after the text read.
  void settle(const QString& marker = "z") {
    const QString before = target.text();
    xdotool({"type", marker});
    ASSERT_TRUE(waitFor(
        [&] {
          const QString now = target.text();
          return now.size() >= before.size() + marker.size() && now.startsWith(before) && now.endsWith(marker);
        },
        10s))
        << target.text().toStdString();
  }

  // The app's box (a window below the panel, where the tray icon and its menu
  // are) called `title`.
  std::optional<XWindow> box(const QString& title) {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.name == title && window.geometry.top() >= 64) return window;
    }
    return std::nullopt;
  }

  TargetApp target;
};

// --- The hint window ----------------------------------------------------------

TEST_F(Acceptance, HoldingSpaceShowsTheHintsOnTheFocusedMonitorWithoutTakingFocus) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("g", marker, "Alpha Marker");
  addShellBinding("h", marker, "Beta Marker");
  ASSERT_NO_FATAL_FAILURE(startApp());
  const Window focusBefore = inputFocus();

  QElapsedTimer held;
  held.start();
  xdotool({"keydown", "space"});
  ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, 5s)) << "holding Space showed no hint window";
  // Not before the hold delay (how soon after it is the benchmarks' business).
  EXPECT_GE(held.elapsed(), kActivationDelay.count()) << "the hint window came before the hold delay";

  const QRect focusedMonitor = monitors().last();
  EXPECT_TRUE(focusedMonitor.contains(hintWindow()->geometry.center()))
      << "the hint window is not on the focused window's monitor";
  EXPECT_EQ(inputFocus(), focusBefore) << "the hint window took the keyboard focus";
  // The bindings, as a screen reader reads them.
  EXPECT_TRUE(waitFor([&] {
    const QStringList names = hintNames();
    return names.join('\n').contains("Alpha Marker") && names.join('\n').contains("Beta Marker");
  })) << hintNames().join(", ").toStdString();

  xdotool({"keyup", "space"});
  EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 5s)) << "releasing Space left the hint window";
  EXPECT_EQ(inputFocus(), focusBefore);
  EXPECT_TRUE(waitFor([&] { return target.focused(); })) << "the focused application lost its focus";
  EXPECT_EQ(lineCount(marker), 0);
}

struct TapLeaderCase {
  const char* name;
  QStringList leader;  // orvane-cli options
  QStringList tap;     // xdotool arguments of the gesture
  friend void PrintTo(const TapLeaderCase& c, std::ostream* out) { *out << c.name; }
};

class TapLeader : public Acceptance, public ::testing::WithParamInterface<TapLeaderCase> {};

// The hint window a tap shows lives until the idle time-out, counted from the
// tap, whatever reads it. A busy machine takes up to a second and a half to
// show it and as long again to read it through the accessibility bus, so this
// step's time-out leaves room for both (and for the binding's key after the
// second tap) instead of the quick one of the other steps.
constexpr std::chrono::milliseconds kTapLeaderIdleTimeout = 10s;

TEST_P(TapLeader, ShowsTheHintsUntilTheIdleTimeoutAndRunsItsSequence) {
  const QString marker = home.filePath("tap.txt");
  addShellBinding(GetParam().leader, "g", marker, "Tapped Marker");
  // A hold-Space binding as well: its grab tells that the app is live.
  addShellBinding("q", home.filePath("hold.txt"));
  ASSERT_NO_FATAL_FAILURE(
      setPreferences({{"TapLeaderIdleTimeout", static_cast<double>(kTapLeaderIdleTimeout.count()) / 1000}}));
  ASSERT_NO_FATAL_FAILURE(startApp());

  QElapsedTimer tapped;
  tapped.start();
  xdotool(GetParam().tap);
  ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, kTapLeaderIdleTimeout))
      << "the tap showed no hint window";
  // Read until the names are there or the window has gone: a read after the
  // time-out has nothing to find.
  QStringList names;
  ASSERT_TRUE(waitFor([&] {
    names = hintNames();
    return names.join('\n').contains("Tapped Marker") || !hintWindow().has_value();
  }));
  EXPECT_TRUE(names.join('\n').contains("Tapped Marker"))
      << "no names read while the hint window was on screen (read until " << tapped.elapsed()
      << " ms after the tap): " << names.join(", ").toStdString();
  // The idle time-out closes it: not before, and not much later.
  ASSERT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, kTapLeaderIdleTimeout + 5s))
      << "the idle time-out left the hint window";
  EXPECT_GE(tapped.elapsed(), (kTapLeaderIdleTimeout - 50ms).count())
      << "the hint window closed before the idle time-out";
  EXPECT_EQ(lineCount(marker), 0);
  ASSERT_NO_FATAL_FAILURE(settle());

  // Tapped again, the leader takes the binding's key.
  const QString before = target.text();
  xdotool(GetParam().tap);
  ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, kTapLeaderIdleTimeout));
  xdotool({"type", "g"});
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) == 1; })) << "the tap leader's binding did not run";
  EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 6s));
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(target.text(), before + "z") << "keys of the sequence reached the focused application";
  EXPECT_EQ(lineCount(marker), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Leaders, TapLeader,
    ::testing::Values(TapLeaderCase{"Combination", {"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl"},
                                    {"key", "ctrl+k"}},
                      TapLeaderCase{"SingleModifier", {"--leader-kind", "tap", "--leader-key", "ctrl"},
                                    {"key", "Control_L"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The debug info names the windows on screen as the overlay check sees them:
// the focused application's by its title, and the hint window itself, whose
// own row is told apart.
TEST_F(Acceptance, TheHintWindowsDebugInfoNamesTheWindowsItself) {
  addShellBinding("g", home.filePath("ran.txt"), "Alpha Marker");
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"ShowHintWindowDebugInfo", true}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString title = target.window()->name;
  xdotool({"keydown", "space"});
  ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, 5s)) << "holding Space showed no hint window";
  QString debug;
  const bool named = waitFor([&] {
    for (const QString& name : hintNames()) {
      if (name.startsWith("Debug info.")) debug = name;
    }
    return debug.contains(QStringLiteral("%1 owner: ").arg(title)) &&
           debug.contains(QStringLiteral("%1 owner: ").arg(QString::fromLatin1(kHintsTitle)));
  }, 10s);
  xdotool({"keyup", "space"});
  EXPECT_TRUE(named) << "the debug info reads: " << debug.toStdString();
}

TEST_F(Acceptance, HintSearchNarrowsWhileTypingAndReturnRunsTheResult) {
  const QString calendar = home.filePath("calendar.txt");
  const QString mail = home.filePath("mail.txt");
  addShellBinding("c", calendar, "Open Calendar");
  addShellBinding("m", mail, "Open Mail");
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString before = target.text();

  // The search trigger (/) while Space is held; the search stays after Space goes up.
  holdSpaceAndType("/");
  ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, 5s)) << "the search trigger showed no hint window";
  ASSERT_TRUE(waitFor([&] {
    const QString names = hintNames().join('\n');
    return names.contains("Open Calendar") && names.contains("Open Mail");
  })) << hintNames().join(", ").toStdString();

  xdotool({"type", "--delay", "40", "mail"});
  ASSERT_TRUE(waitFor([&] {
    const QString names = hintNames().join('\n');
    return names.contains("Open Mail") && !names.contains("Open Calendar");
  })) << "typing did not narrow the list: " << hintNames().join(", ").toStdString();

  xdotool({"key", "Return"});
  EXPECT_TRUE(waitFor([&] { return lineCount(mail) == 1; })) << "Return did not run the result";
  EXPECT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 5s));
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(target.text(), before + "z") << "the search's keys reached the focused application";
  EXPECT_EQ(lineCount(calendar), 0);
}

// --- Key sequences and typing ---------------------------------------------------

TEST_F(Acceptance, SequenceRunsOnceAndTheFocusedApplicationSeesNoneOfItsKeys) {
  const QString one = home.filePath("one.txt");
  const QString two = home.filePath("two.txt");
  addShellBinding("g", one);
  addShellBinding("j,k", two);
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString before = target.text();

  holdSpaceAndType("g");
  ASSERT_TRUE(waitFor([&] { return lineCount(one) >= 1; })) << "the one-key sequence did not run";
  holdSpaceAndType("jk");
  ASSERT_TRUE(waitFor([&] { return lineCount(two) >= 1; })) << "the two-key sequence did not run";
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(target.text(), before + "z") << "keys of a sequence reached the focused application";
  EXPECT_EQ(lineCount(one), 1);
  EXPECT_EQ(lineCount(two), 1);
}

struct TypingCase {
  const char* name;
  QStringList keys;  // xdotool arguments
  QString typed;     // what the focused application receives
  friend void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }
};

class Typing : public Acceptance, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, ArrivesIntact) {
  const QString marker = home.filePath("typing.txt");
  addShellBinding("g", marker);
  addShellBinding("b", marker);
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString before = target.text();
  xdotool(GetParam().keys);
  EXPECT_TRUE(targetGains(before, GetParam().typed)) << "received \"" << target.text().toStdString() << '"';
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Typing,
    ::testing::Values(
        // Words whose letters are bound, typed quickly after Space.
        TypingCase{"Fast", {"type", "--delay", "8", "going big, buy a bag of grapes"}, "going big, buy a bag of grapes"},
        TypingCase{"SpaceTapped", {"key", "--delay", "120", "a", "space", "g", "space", "space", "b"}, "a g  b"},
        // The next key goes down before Space comes up, both ways round.
        TypingCase{"Rollover",
                   {"keydown", "a", "keydown", "space", "keyup", "a", "keydown", "g", "keyup", "space", "keyup", "g",
                    "keydown", "space", "keydown", "b", "keyup", "space", "keyup", "b"},
                   "a g b"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
  const char* layout;  // setxkbmap's
  const char* tKey;    // the keysym of the key where US has T
  friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.layout; }
};

class InsertTextTyping : public Acceptance, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  void TearDown() override {
    QProcess::execute("setxkbmap", {"us"});
    Acceptance::TearDown();
  }
};

// Typing mode types each character as itself through the layout in use:
// characters the layout has only as dead keys (German ` and ^), or not at all
// (Latin letters in Russian), arrive as written, never as other characters.
TEST_P(InsertTextTyping, TypesEveryCharacterAsItselfOnAnotherLayout) {
  const QString text = "x`ay^b Hello, World! 123 ~`|\\ {q}@\"'";
  addShellBinding("t", home.filePath("typed.txt"));
  ASSERT_NO_FATAL_FAILURE(insertTextInstead(home.filePath("typed.txt"), "typing", text));
  ASSERT_EQ(QProcess::execute("setxkbmap", {GetParam().layout}), 0);
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString before = target.text();
  xdotool({"keydown", "space", "sleep", "0.5", "key", GetParam().tKey});
  xdotool({"keyup", "space"});
  EXPECT_TRUE(targetGains(before, text)) << "received \"" << target.text().toStdString() << '"';
  // The layout's own keys type as they did.
  ASSERT_NO_FATAL_FAILURE(settle(GetParam().layout == std::string("ru") ? QString::fromUtf8("\u0444") : "z"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, InsertTextTyping,
                         ::testing::Values(LayoutCase{"de", "t"}, LayoutCase{"ru", "Cyrillic_ie"}),
                         [](const auto& info) { return std::string(info.param.layout); });

struct HeldSpaceCase {
  const char* name;
  QStringList keys;  // xdotool arguments; CLICK is a click in the focused field
  QString typedFirst;  // what the application receives before Space repeats
  friend void PrintTo(const HeldSpaceCase& c, std::ostream* out) { *out << c.name; }
};
struct RepeatRate {
  unsigned delayMs;
  unsigned perSecond;
  friend void PrintTo(const RepeatRate& r, std::ostream* out) { *out << r.delayMs << " ms, " << r.perSecond << "/s"; }
};

class SpaceHeldPastTheRepeatDelay
    : public Acceptance,
      public ::testing::WithParamInterface<std::tuple<HeldSpaceCase, RepeatRate>> {};

// A Space press that went on to the application as typing, held until the
// keyboard repeats it: the repeats type on like any held key's, and the
// keyboard is never left frozen or grabbed.
TEST_P(SpaceHeldPastTheRepeatDelay, RepeatsIntoTheApplicationAndTypingGoesOn) {
  const auto& [pattern, rate] = GetParam();
  const QString marker = home.filePath("ran.txt");
  addShellBinding("b", marker);
  ASSERT_NO_FATAL_FAILURE(startApp());
  const testdesktop::AutoRepeat repeat(rate.delayMs, rate.perSecond);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  // At the end of the field, where its text ends.
  const auto window = target.window();
  ASSERT_TRUE(window);
  const QPoint click = window->geometry.bottomRight() - QPoint(40, 40);
  QStringList arguments;
  for (const QString& argument : pattern.keys) {
    arguments << (argument == "CLICK" ? QStringList{"mousemove", QString::number(click.x()), QString::number(click.y()),
                                                    "click", "1"}
                                      : QStringList{argument});
  }
  const QString before = target.text();
  xdotool(arguments);
  xdotool({"key", "b"});
  EXPECT_TRUE(waitFor([&] { return target.text().endsWith('b'); }, 10s))
      << "typing after the held Space did not arrive: \"" << target.text().toStdString() << '"';
  const QString typed = target.text().mid(before.size());
  EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(pattern.typedFirst) + " {2,}b$").match(typed).hasMatch())
      << "received \"" << typed.toStdString() << '"';
  EXPECT_TRUE(waitFor([] { return keyboardIsFree(); })) << "the keyboard stayed grabbed";
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SpaceHeldPastTheRepeatDelay,
    ::testing::Combine(
        ::testing::Values(
            // Space right after a letter, inside the time after typing in which it types.
            HeldSpaceCase{"AfterALetter", {"key", "a", "sleep", "0.005", "keydown", "space", "sleep", "1", "keyup",
                                           "space"}, "a"},
            // Shift or Ctrl let go first, as after a capital.
            HeldSpaceCase{"ShiftLetGoFirst", {"keydown", "shift", "keydown", "space", "sleep", "0.3", "keyup", "shift",
                                              "sleep", "1.2", "keyup", "space"}, ""},
            HeldSpaceCase{"CtrlLetGoFirst", {"keydown", "ctrl", "keydown", "space", "sleep", "0.3", "keyup", "ctrl",
                                             "sleep", "1.2", "keyup", "space"}, ""},
            // The click ends the sequence and types the Space.
            HeldSpaceCase{"ClickWhileHeld", {"keydown", "space", "sleep", "0.4", "CLICK", "sleep", "1.2", "keyup",
                                             "space"}, ""}),
        ::testing::Values(RepeatRate{660, 25}, RepeatRate{250, 30})),
    [](const auto& info) {
      const HeldSpaceCase& pattern = std::get<0>(info.param);
      const RepeatRate& rate = std::get<1>(info.param);
      return std::string(pattern.name) + "_" + std::to_string(rate.delayMs) + "ms" + std::to_string(rate.perSecond) +
             "Hz";
    });

// A modifier pressed while a Space still decides between typing and leading
// is not added to the Space: Alt+Space would open the window manager's window
// menu, which takes the keyboard. The keys arrive as typed, and typing goes on.
TEST_F(Acceptance, ASpaceThatTypesKeepsTheModifiersItWasTypedWith) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("g", marker);
  // The longest hold delay: on a busy machine the gestures' keys still come
  // well inside it.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderActivationDelay", 0.5}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  const struct {
    const char* name;
    QStringList keys;  // xdotool arguments
    QString typed;
  } cases[] = {
      // Finishing a word as Alt goes down to switch windows.
      {"Space let go after Alt went down", {"keydown", "space", "sleep", "0.04", "keydown", "alt", "sleep", "0.06",
                                            "keyup", "space", "sleep", "0.08", "keyup", "alt"}, " "},
      {"Alt and a key while Space is down", {"keydown", "space", "sleep", "0.04", "keydown", "alt", "sleep", "0.04",
                                             "key", "u", "sleep", "0.1", "keyup", "alt", "keyup", "space"}, " u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = target.text();
    xdotool(c.keys);
    xdotool({"type", "hello"});
    EXPECT_TRUE(targetGains(before, c.typed + "hello")) << "received \"" << target.text().mid(before.size()).toStdString() << '"';
  }
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

// A Space held again right after a run of its own repeats types as well: the
// repeats the X server sends count as typing, as any key typed does.
TEST_F(Acceptance, SpaceHeldAgainRightAfterItsRepeatsTypes) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("b", marker);
  // Room for a busy machine between the last repeat and the next press.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderSuppressionAfterTypingDelay", 0.5}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  const testdesktop::AutoRepeat repeat(250, 30);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  const QString before = target.text();
  // B while the second hold repeats: typed, not a binding's key.
  xdotool({"key", "a", "sleep", "0.005", "keydown", "space", "sleep", "0.8", "keyup", "space", "sleep", "0.01",
           "keydown", "space", "sleep", "0.8", "key", "b", "keyup", "space"});
  ASSERT_NO_FATAL_FAILURE(settle());
  const QString typed = target.text().mid(before.size());
  EXPECT_TRUE(QRegularExpression("^a {2,}bz$").match(typed).hasMatch()) << "received \"" << typed.toStdString() << '"';
  EXPECT_EQ(lineCount(marker), 0) << "the second hold led a sequence";
}

// A key held until it repeats is typing until its last repeat: a Space held
// right after it is let go types, and its keys are no binding's.
TEST_F(Acceptance, ASpaceHeldRightAfterAnotherKeysRepeatsTypes) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("b", marker);
  // Room for a busy machine between the last repeat and the Space; the key's
  // first press is still much longer ago.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderSuppressionAfterTypingDelay", 0.5}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  const testdesktop::AutoRepeat repeat(660, 25);
  ASSERT_TRUE(repeat.isOn()) << "the X server does not repeat held keys";
  const struct {
    const char* key;  // xdotool's name
    QString typed;    // what one press types
  } cases[] = {{"a", "a"}, {"minus", "-"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const QString before = target.text();
    xdotool({"keydown", c.key, "sleep", "0.9", "keyup", c.key, "sleep", "0.05", "keydown", "space", "sleep", "0.4",
             "keyup", "space", "key", "b"});
    ASSERT_NO_FATAL_FAILURE(settle());
    const QString typed = target.text().mid(before.size());
    EXPECT_TRUE(QRegularExpression("^(" + QRegularExpression::escape(c.typed) + "){2,} bz$").match(typed).hasMatch())
        << "received \"" << typed.toStdString() << '"';
  }
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

struct KeyLogLine {
  bool press = false;
  unsigned keysym = 0;
  unsigned state = 0;
  bool repeat = false;
};

// The target's key log from line `from` on.
std::vector<KeyLogLine> keyLogFrom(const TargetApp& target, qsizetype from) {
  std::vector<KeyLogLine> lines;
  const QStringList log = target.keyLog();
  for (qsizetype i = from; i < log.size(); ++i) {
    const QStringList words = log[i].split(' ');
    if (words.size() < 4) continue;
    lines.push_back({words[0] == "press", words[1].toUInt(nullptr, 16), words[2].toUInt(nullptr, 16),
                     words[3] == "repeat"});
  }
  return lines;
}

struct RolledModifierCase {
  const char* name;
  QStringList layout;  // setxkbmap's arguments
  QString modifierKey;  // the modifier's X keycode, for xdotool
  QString key;          // the key typed with it, an X keycode
  unsigned keysym;      // what that key gives with the modifier
  unsigned mask;        // the modifier's state bit
  friend void PrintTo(const RolledModifierCase& c, std::ostream* out) { *out << c.name; }
};

class RolledModifier : public Acceptance, public ::testing::WithParamInterface<RolledModifierCase> {
 protected:
  void TearDown() override {
    QProcess::execute("setxkbmap", {"us", "-option", ""});
    Acceptance::TearDown();
  }
};

// A Space typed just before a modifier of the user's keymap goes down (AltGr
// on a European layout, Caps Lock made Ctrl) reaches the window without it,
// and the key typed with the modifier with it.
TEST_P(RolledModifier, TheSpaceBeforeItArrivesWithoutIt) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("g", marker);
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderActivationDelay", 0.5}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  // Set up while the app runs: it follows the keymap as it changes.
  ASSERT_EQ(QProcess::execute("setxkbmap", GetParam().layout), 0);
  ASSERT_NO_FATAL_FAILURE(settle());
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const qsizetype from = target.keyLog().size();
    xdotool({"keydown", "space", "sleep", "0.04", "keydown", GetParam().modifierKey, "sleep", "0.04", "key",
             GetParam().key, "sleep", "0.2", "keyup", GetParam().modifierKey, "keyup", "space"});
    std::vector<KeyLogLine> presses;
    ASSERT_TRUE(waitFor([&] {
      presses.clear();
      // The keys that type; the modifier keys' own presses aside.
      for (const KeyLogLine& line : keyLogFrom(target, from)) {
        if (line.press && !IsModifierKey(line.keysym)) presses.push_back(line);
      }
      return presses.size() >= 2;
    }, 10s)) << "the keys did not arrive";
    SCOPED_TRACE("the key log: " + target.keyLog().mid(from).join(", ").toStdString());
    EXPECT_EQ(presses[0].keysym, unsigned(XK_space)) << std::hex << presses[0].keysym;
    EXPECT_EQ(presses[0].state & GetParam().mask, 0u) << "the Space came with the modifier typed after it";
    EXPECT_EQ(presses[1].keysym, GetParam().keysym) << std::hex << presses[1].keysym;
    EXPECT_NE(presses[1].state & GetParam().mask, 0u) << "the key came without its modifier";
  }
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

INSTANTIATE_TEST_SUITE_P(
    Keymaps, RolledModifier,
    ::testing::Values(
        // Right Alt is AltGr (ISO_Level3_Shift, Mod5): AltGr+2 is @.
        RolledModifierCase{"AltGr", {"no"}, "108", "11", XK_at, Mod5Mask},
        RolledModifierCase{"CapsAsCtrl", {"us", "-option", "ctrl:nocaps"}, "66", "38", XK_a, ControlMask}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys rolled over a Space (the next key down before the Space is up) reach
// the window as fresh presses, never as a toolkit's auto-repeat, which
// shortcuts that do not repeat (a player's play and pause) ignore.
TEST_F(Acceptance, KeysRolledOverASpaceArriveAsFreshPresses) {
  const QString marker = home.filePath("ran.txt");
  addShellBinding("g", marker);
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapPreservingHoldLeaderActivationDelay", 0.5}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString before = target.text();
  const qsizetype from = target.keyLog().size();
  for (int round = 1; round <= 5; ++round) {
    xdotool({"keydown", "space", "sleep", "0.04", "keydown", "p", "sleep", "0.03", "keyup", "space", "keyup", "p",
             "sleep", "0.1"});
  }
  ASSERT_TRUE(targetGains(before, " p p p p p")) << "received \"" << target.text().mid(before.size()).toStdString() << '"';
  int presses = 0, repeats = 0;
  for (const KeyLogLine& line : keyLogFrom(target, from)) {
    if (!line.press) continue;
    ++presses;
    if (line.repeat) ++repeats;
  }
  EXPECT_EQ(presses, 10);
  EXPECT_EQ(repeats, 0) << "presses the window took for auto-repeats";
  EXPECT_EQ(lineCount(marker), 0) << "typing ran a binding";
}

// A key typed the moment a single-modifier leader is tapped either types or
// leads, never both: here F goes down as Ctrl comes up, before the keyboard
// may be held for the sequence.
TEST_F(Acceptance, AKeyRightAfterACtrlTapTypesOrLeadsNeverBoth) {
  const QString marker = home.filePath("tap.txt");
  addShellBinding({"--leader-kind", "tap", "--leader-key", "ctrl"}, "f,d", marker);
  // A hold-Space binding as well: its grab tells that the app is live.
  addShellBinding("q", home.filePath("hold.txt"));
  ASSERT_NO_FATAL_FAILURE(startApp());
  int led = 0;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    const QString before = target.text();
    xdotool({"keydown", "ctrl", "sleep", "0.15", "keyup", "ctrl", "keydown", "f", "keyup", "f", "sleep", "0.3", "key",
             "d"});
    ASSERT_NO_FATAL_FAILURE(settle());
    const QString typed = target.text().mid(before.size());
    // Both keys typed, or both taken by the sequence.
    EXPECT_TRUE(typed == "fdz" || typed == "z") << "received \"" << typed.toStdString() << '"';
    if (typed == "z") ++led;
  }
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) == led; })) << lineCount(marker) << " runs, " << led << " sequences";
}

struct AltLeaderCase {
  const char* name;
  QStringList leader;  // orvane-cli arguments
  QStringList tap;     // xdotool arguments
  friend void PrintTo(const AltLeaderCase& c, std::ostream* out) { *out << c.name; }
};

class AltLeader : public Acceptance, public ::testing::WithParamInterface<AltLeaderCase> {};

// The target's window has a menu bar that takes a lone tap of Alt for its
// own: after a leader with Alt, the letters typed must still reach the field.
TEST_P(AltLeader, TheKeysAfterTheSequenceReachTheField) {
  const QString marker = home.filePath("alt.txt");
  addShellBinding(GetParam().leader, "a", marker);
  // A hold-Space binding as well: its grab tells that the app is live.
  addShellBinding("q", home.filePath("hold.txt"));
  // The sequence waits for its key however long a busy desktop takes.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"TapLeaderIdleTimeout", 30}}));
  ASSERT_NO_FATAL_FAILURE(startApp());
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const QString before = target.text();
    xdotool(GetParam().tap);
    ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, 20s)) << "the leader showed no hint window";
    xdotool({"key", "a"});
    ASSERT_TRUE(waitFor([&] { return lineCount(marker) == round; })) << "the binding did not run";
    ASSERT_TRUE(waitFor([&] { return !hintWindow().has_value(); }, 6s));
    xdotool({"type", "q"});
    ASSERT_TRUE(targetGains(before, "q")) << "received \"" << target.text().mid(before.size()).toStdString() << '"';
  }
}

INSTANTIATE_TEST_SUITE_P(
    Leaders, AltLeader,
    ::testing::Values(AltLeaderCase{"AltL", {"--leader-kind", "tap", "--leader-key", "l", "--leader-modifiers", "alt"},
                                    {"key", "alt+l"}},
                      AltLeaderCase{"CtrlAltJ",
                                    {"--leader-kind", "tap", "--leader-key", "j", "--leader-modifiers", "ctrl,alt"},
                                    {"key", "ctrl+alt+j"}},
                      // Tapped as a person taps it.
                      AltLeaderCase{"Alt", {"--leader-kind", "tap", "--leader-key", "alt"},
                                    {"keydown", "Alt_L", "sleep", "0.08", "keyup", "Alt_L"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Changes, URLs, the second start ----------------------------------------------

TEST_F(Acceptance, ChangesByTheCommandLineToolWorkWithoutARestart) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString first = home.filePath("first.txt");
  const QString second = home.filePath("second.txt");
  addShellBinding("k", first);
  holdSpaceAndType("k");
  ASSERT_TRUE(waitFor([&] { return lineCount(first) == 1; })) << "the added binding did not run";

  QString id;
  const QJsonArray rows = QJsonDocument::fromJson(cli({"bindings", "list", "--json"}))
                              .object().value("data").toObject().value("keyBindings").toArray();
  for (const auto& row : rows) {
    if (row.toObject().value("shortcut").toString() == "hold Space then K") id = row.toObject().value("id").toString();
  }
  ASSERT_FALSE(id.isEmpty()) << "cannot find the added binding in the listing";
  cli({"bindings", "update", id, "--run-shell-command", QStringLiteral("echo ran >> '%1'").arg(second)});
  holdSpaceAndType("k");
  EXPECT_TRUE(waitFor([&] { return lineCount(second) == 1; })) << "the changed action did not run";
  cli({"bindings", "disable", id});
  holdSpaceAndType("k");
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(lineCount(first), 1);
  EXPECT_EQ(lineCount(second), 1) << "the disabled binding ran";
}

// Starts a second orvane with `arguments`; it must leave by itself at once.
bool secondStartLeaves(const QProcessEnvironment& env, const QStringList& arguments, int* exitCode = nullptr,
                       bool* showedWindow = nullptr) {
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  second.start(testsupport::builtProgram("orvane"), arguments);
  if (!second.waitForStarted()) return false;
  const qint64 pid = second.processId();
  bool window = false;
  bool left = false;
  if (showedWindow) {
    // Looks as often as it can: a window shown for a moment must not slip
    // between two looks.
    // A fresh start of the program alone takes seconds on a loaded machine.
    QDeadlineTimer deadline(60s);
    while (!(left = second.state() == QProcess::NotRunning) && !deadline.hasExpired()) {
      if (!viewableWindowsOf(pid).empty()) window = true;
      second.waitForFinished(5);
    }
  } else {
    left = second.waitForFinished(60000) || second.state() == QProcess::NotRunning;
  }
  if (!left) {
    second.kill();
    second.waitForFinished();
  }
  if (exitCode) *exitCode = second.exitCode();
  if (showedWindow) *showedWindow = window;
  return left;
}

TEST_F(Acceptance, SecondStartHandsOverItsURLAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString availableKeys = home.filePath("runtime/orvane/orvane-available-keys.txt");
  int exitCode = -1;
  bool window = true;
  ASSERT_TRUE(secondStartLeaves(env, {"orvane://available-keys"}, &exitCode, &window)) << "the second start stayed";
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(window) << "the second start showed a window";
  EXPECT_TRUE(waitFor([&] { return QFile::exists(availableKeys); })) << "the running instance did not get the URL";

  // Without a URL it leaves as well, quietly; the first instance goes on.
  ASSERT_TRUE(secondStartLeaves(env, {}, &exitCode, &window)) << "the second start stayed";
  EXPECT_FALSE(window) << "the second start showed a window";
  EXPECT_EQ(app.state(), QProcess::Running);
  // The leaders follow the focus back from the second start's moment.
  EXPECT_TRUE(waitFor([] { return spaceIsGrabbed(); }));
}

// The XKB layouts of the session for the step, put back afterwards.
class KeyboardLayouts {
 public:
  explicit KeyboardLayouts(const QString& layouts) { QProcess::execute("setxkbmap", {"-layout", layouts}); }
  ~KeyboardLayouts() { QProcess::execute("setxkbmap", {"-layout", "us"}); }
};

TEST_F(Acceptance, EveryURLCommandOfTheReadme) {
  const KeyboardLayouts layouts("us,de");
  ASSERT_EQ(keyboardGroup(), 0);
  ASSERT_NO_FATAL_FAILURE(startApp());
  const auto open = [&](const QString& url) {
    int exitCode = -1;
    EXPECT_TRUE(secondStartLeaves(env, {url}, &exitCode)) << url.toStdString();
    EXPECT_EQ(exitCode, 0) << url.toStdString();
  };

  // available-keys writes the list of keys.
  const QString availableKeys = home.filePath("runtime/orvane/orvane-available-keys.txt");
  open("orvane://available-keys");
  ASSERT_TRUE(waitFor([&] { return QFile::exists(availableKeys); })) << "available-keys wrote no list";
  QFile keys(availableKeys);
  ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
  EXPECT_FALSE(keys.readAll().trimmed().isEmpty());

  // switch-input-method selects the layout.
  open("orvane://switch-input-method/de");
  EXPECT_TRUE(waitFor([] { return keyboardGroup() == 1; })) << "the layout did not change";
  open("orvane://switch-input-method/us");
  EXPECT_TRUE(waitFor([] { return keyboardGroup() == 0; })) << "the layout did not change back";

  // show-key-bindings-window brings the window up as the active window; the
  // toggle hides it while it is active and brings it back.
  const auto editor = [&] { return viewableWindow("Key Bindings", app.processId()); };
  const auto editorIsActive = [&] {
    const auto window = editor();
    return window && activeWindow() == window->id;
  };
  open("orvane://show-key-bindings-window");
  EXPECT_TRUE(waitFor(editorIsActive, 20s)) << "show-key-bindings-window: the window is not the active one";
  open("orvane://toggle-key-bindings-window");
  EXPECT_TRUE(waitFor([&] { return !editor().has_value(); }, 20s)) << "the toggle did not hide the active window";
  open("orvane://toggle-key-bindings-window");
  EXPECT_TRUE(waitFor(editorIsActive, 20s)) << "the toggle did not bring the window back";
  ASSERT_TRUE(target.activate());
  // A URL never runs a bound action.
  const QString marker = home.filePath("url.txt");
  addShellBinding("u", marker);
  open("orvane://run/u");
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(lineCount(marker), 0);

  // relaunch: this instance ends and a new one goes live.
  const qint64 firstPid = app.processId();
  open("orvane://relaunch");
  ASSERT_TRUE(app.waitForFinished(20000)) << "relaunch did not end the running instance";
  qint64 relaunched = 0;
  // The new instance is no child of the test: end it whatever happens.
  const auto endRelaunched = qScopeGuard([&] {
    if (relaunched != 0) ::kill(static_cast<pid_t>(relaunched), SIGTERM);
  });
  ASSERT_TRUE(waitFor([&] {
    for (const XWindow& window : namedWindows()) {
      if (window.pid == 0 || window.pid == firstPid || window.pid == target.pid() ||
          window.pid == QCoreApplication::applicationPid()) {
        continue;
      }
      QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(window.pid));
      if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(QFile::encodeName(testsupport::builtProgram("orvane")))) {
        relaunched = window.pid;
      }
    }
    return relaunched != 0 && spaceIsGrabbed();
  }, 30s)) << "no new instance went live after relaunch";
  // Started again within the same session, the new instance opens its
  // key-bindings window; the target comes to the front only after that.
  EXPECT_TRUE(waitFor([&] { return viewableWindow("Key Bindings", relaunched).has_value(); }, 20s))
      << "the relaunched instance did not open its key-bindings window";
  EXPECT_TRUE(sequenceRuns("u", marker)) << "the relaunched instance did not run the binding";
  ::kill(static_cast<pid_t>(relaunched), SIGTERM);
  EXPECT_TRUE(waitFor([&] { return !processRuns(relaunched); }, 20s));
}

// --- Notifications, toasts, alerts ------------------------------------------------

TEST_F(Acceptance, NotificationActionReachesTheNotificationService) {
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "n",
       "--notification", "Tea is ready"});
  ASSERT_NO_FATAL_FAILURE(startApp());
  holdSpaceAndType("n");
  EXPECT_TRUE(waitFor([] { return testdesktop::notificationSummaries().contains("Tea is ready"); }))
      << testdesktop::notificationSummaries().join(", ").toStdString();
}

// A configuration folder that cannot be made: every save fails.
void breakConfigurationFolder(const QString& dataHome) {
  QDir().mkpath(dataHome);
  QFile blocker(dataHome + "/Orvane");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.write("not a folder");
}

TEST_F(Acceptance, ConfigurationThatCannotBeSavedIsNotified) {
  ASSERT_NO_FATAL_FAILURE(breakConfigurationFolder(home.filePath("data")));
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(waitFor([] {
    return testdesktop::notificationSummaries().contains("Orvane Configuration Not Saved");
  }, 20s)) << testdesktop::notificationSummaries().join(", ").toStdString();
}

// A preferences file the app cannot use (a FIFO, whose reading would wait for
// a writer that never comes, or a file that is not JSON): the app starts as
// usual, keeps the file aside as it was, and tells the user where it is.
TEST_F(Acceptance, UnusablePreferencesFileIsKeptAsideAndTold) {
  struct Case {
    const char* name;
    std::function<bool(const QByteArray& path)> make;
    mode_t keptType;
  };
  const Case cases[] = {
      {"a FIFO", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; }, S_IFIFO},
      {"not JSON",
       [](const QByteArray& path) {
         QFile file(QFile::decodeName(path));
         return file.open(QIODevice::WriteOnly) && file.write("{\"TapLeaderIdleTimeout\": 2,") > 0;
       },
       S_IFREG},
  };
  const QDir folder = QFileInfo(preferencesPath()).dir();
  const auto kept = [&] {
    return folder.entryList({"name.tirl.Orvane.json.damaged-*"}, QDir::AllEntries | QDir::System, QDir::Time);
  };
  const auto told = [] {
    qsizetype count = 0;
    for (const auto& notification : testdesktop::receivedNotifications()) {
      if (notification.summary == "Orvane Preferences Replaced" &&
          notification.body.contains("name.tirl.Orvane.json.damaged-")) {
        ++count;
      }
    }
    return count;
  };
  qsizetype round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    QFile::remove(preferencesPath());
    ASSERT_TRUE(c.make(QFile::encodeName(preferencesPath())));
    // Started normally: the hold leader goes live.
    ASSERT_NO_FATAL_FAILURE(startApp());
    EXPECT_TRUE(waitFor([&] { return told() == round; }, 20s))
        << "no notice naming the kept file; received: " << testdesktop::notificationSummaries().join(", ").toStdString();
    ASSERT_EQ(kept().size(), round);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder.filePath(kept().first())).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.keptType) << "the file was not kept as it was";
    EXPECT_TRUE(waitFor([&] { return preferences().contains("ApplicationLaunchTime"); }))
        << "the app wrote no preferences of its own";
    ASSERT_TRUE(endApp(SIGTERM));
  }
}

// orvane://available-keys writes the list of key names and opens it with the
// desktop's application for text files. Where that fails (here an editor
// that fails to start, as a terminal editor where no terminal is installed)
// or the list cannot be written at all, the user is told, with the list's path.
TEST_F(Acceptance, AvailableKeysThatCannotBeSavedOrOpenedAreTold) {
  const QString list = home.filePath("runtime/orvane/orvane-available-keys.txt");
  ASSERT_TRUE(testdesktop::textFilesOpenWith(home, "false"));
  ASSERT_NO_FATAL_FAILURE(startApp());

  struct Case {
    const char* name;
    bool folderInTheWay;
    QString title;
  };
  const Case cases[] = {
      {"a folder in the list's place", true, "The list of available keys could not be saved."},
      {"nothing opens text files", false, "The list of available keys could not be opened."},
  };
  const auto shown = [&](const QString& text) {
    for (const auto& node : testatspi::tree(app.processId())) {
      if (node.showing && node.name.contains(text)) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.folderInTheWay ? QDir().mkpath(list) : QDir().rmdir(list));
    ASSERT_TRUE(secondStartLeaves(env, {"orvane://available-keys"}));
    EXPECT_TRUE(waitFor([&] { return shown(c.title) && shown(list); }, 30s))
        << "no alert named the list " << list.toStdString();
    std::optional<XWindow> alert;
    ASSERT_TRUE(waitFor([&] { return (alert = box("Orvane")).has_value(); })) << "the alert has no window";
    ASSERT_TRUE(focusWindow(alert->id));
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !box("Orvane").has_value(); })) << "Return did not close the alert";
  }
  EXPECT_TRUE(QFileInfo(list).isFile()) << "the list was not written";
  EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(Acceptance, FailingActionShowsItsAlert) {
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "f",
       "--run-shell-command", "echo 'the disk is not there' >&2; exit 3"});
  ASSERT_NO_FATAL_FAILURE(startApp());
  holdSpaceAndType("f");
  // An alert of the app shows the command's error output.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& node : testatspi::tree(app.processId())) {
      if (node.showing && node.name.contains("the disk is not there")) return true;
    }
    return false;
  }, 20s)) << "no alert showed the failure";
  // The screen reader can read it before the window manager has mapped it.
  std::optional<XWindow> alert;
  ASSERT_TRUE(waitFor([&] { return (alert = box("Orvane")).has_value(); })) << "the alert has no window";
  ASSERT_TRUE(focusWindow(alert->id)) << "the app's window did not take the focus";
  xdotool({"key", "Return"});
  EXPECT_TRUE(waitFor([&] { return !box("Orvane").has_value(); })) << "Return did not close the alert";
}

// --- The tray menu ------------------------------------------------------------------

class TrayMenu : public Acceptance {
 protected:
  // The app's icon in the tray: its small window in the panel at the top.
  std::optional<XWindow> trayIcon() {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.geometry.height() <= 32 && window.geometry.top() < 32) return window;
    }
    return std::nullopt;
  }

  // The open menu: the app's popup that drops from the panel (the window
  // manager does not manage it). A window of the app that comes up at the
  // top of the screen, as the key-bindings window may, is not it.
  std::optional<XWindow> menuWindow() {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.overrideRedirect && window.geometry.height() > 32 && window.geometry.top() < 64) return window;
    }
    return std::nullopt;
  }

  // Opens the menu with a click on the icon and reads its items as a screen
  // reader does, from the item that takes the focus on the first Down key.
  std::vector<testatspi::Node> openMenu() {
    std::vector<testatspi::Node> items;
    [&] {
      ASSERT_TRUE(waitFor([&] { return trayIcon().has_value(); }, 20s)) << "the tray shows no icon of the app";
      ASSERT_FALSE(menuWindow().has_value());
      focus.forget();
      // Two clicks close together are a double click, which opens nothing:
      // like a person, click again when the menu did not open.
      ASSERT_TRUE(waitFor([&] {
        const QPoint icon = trayIcon()->geometry.center();
        xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "1"});
        return waitFor([&] { return menuWindow().has_value(); }, 1s);
      }, 20s)) << "a click on the icon opened no menu";
      xdotool({"key", "Down"});
      ASSERT_TRUE(waitFor([&] { return focus.focused() && testatspi::read(focus.focused()).role.contains("menu item"); }))
          << "no menu item took the focus";
      items = testatspi::FocusWatcher::siblings(focus.focused());
    }();
    return items;
  }

  void closeMenu() {
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !menuWindow().has_value(); })) << "the menu stayed open";
  }

  static std::optional<testatspi::Node> find(const std::vector<testatspi::Node>& items, const QString& title) {
    for (const auto& item : items) {
      if (item.name == title) return item;
    }
    return std::nullopt;
  }

  static void click(const testatspi::Node& item) {
    const QPoint center = item.extents().center();
    xdotool({"mousemove", QString::number(center.x()), QString::number(center.y()), "click", "1"});
  }

  static QStringList titles(const std::vector<testatspi::Node>& items) { return testatspi::names(items); }

  // Opens the menu and clicks the item, as a person does.
  void clickItem(const QString& title) {
    const auto items = openMenu();
    const auto item = find(items, title);
    ASSERT_TRUE(item.has_value()) << "the tray menu has no item " << title.toStdString() << ": "
                                  << titles(items).join(", ").toStdString();
    click(*item);
    ASSERT_TRUE(waitFor([&] { return !menuWindow().has_value(); })) << "the menu stayed open";
  }

  // Types `path` into the app's file dialog and accepts it, as a person does.
  void chooseFile(const QString& path) {
    std::optional<XWindow> dialog;
    ASSERT_TRUE(waitFor([&] {
      for (const XWindow& window : viewableWindowsOf(app.processId())) {
        if (window.name.contains("Backup")) dialog = window;
      }
      return dialog.has_value();
    }, 20s)) << "no file dialog";
    ASSERT_TRUE(focusWindow(dialog->id)) << "the app's window did not take the focus";
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "10", path});
    // The first Return may only take the completion offered for the path:
    // press it again while the dialog is there, as a person does.
    const auto open = [&] {
      for (const XWindow& window : viewableWindowsOf(app.processId())) {
        if (window.id == dialog->id) return true;
      }
      return false;
    };
    ASSERT_TRUE(waitFor([&] {
      if (focusIsIn(dialog->id)) xdotool({"key", "Return"});
      return waitFor([&] { return !open(); }, 2s);
    }, 20s)) << "the file dialog stayed open";
  }

  // Confirms the restore when asked until the configuration no longer
  // mentions `text` (a binding made after the backup).
  bool confirmRestoreUntilGone(const QString& text) {
    return waitFor([&] {
      QFile config(configPath());
      if (config.open(QIODevice::ReadOnly) && !config.readAll().contains(text.toUtf8())) return true;
      if (const auto question = box("Orvane"); question && focusWindow(question->id)) xdotool({"key", "Return"});
      return false;
    }, 30s);
  }

  testatspi::FocusWatcher focus;

  std::optional<XWindow> editor() { return viewableWindow("Key Bindings", app.processId()); }

  // Opens the key-bindings window from the menu: a restore must not leave it
  // showing the bindings it replaced.
  void openEditor() {
    ASSERT_NO_FATAL_FAILURE(clickItem("Key Bindings..."));
    ASSERT_TRUE(waitFor([&] { return editor().has_value(); }, 20s)) << "the key-bindings window did not open";
  }

  // Whether a showing window of the app has an element whose name contains `text`.
  bool showsText(const QString& text) {
    for (const auto& node : testatspi::tree(app.processId())) {
      if (node.showing && node.name.contains(text)) return true;
    }
    return false;
  }

  // Closes the app's box with Return, as a person does.
  void answerBox(const QString& title) {
    std::optional<XWindow> shown;
    ASSERT_TRUE(waitFor([&] { return (shown = box(title)).has_value(); })) << "no box " << title.toStdString();
    ASSERT_TRUE(focusWindow(shown->id)) << "the app's window did not take the focus";
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !box(title).has_value(); })) << "the box stayed";
  }
};

TEST_F(TrayMenu, DisableAndEnableSwitchTheKeysOffAndOn) {
  const QString marker = home.filePath("tray.txt");
  addShellBinding("g", marker);
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_TRUE(find(openMenu(), "Status: Enabled").has_value());
  ASSERT_NO_FATAL_FAILURE(closeMenu());
  ASSERT_NO_FATAL_FAILURE(clickItem("Disable Orvane"));
  EXPECT_TRUE(waitFor([&] { return preferences().value("GlobalEnabled") == QJsonValue(false); }));
  EXPECT_TRUE(find(openMenu(), "Status: Disabled").has_value()) << "the status line did not follow";
  ASSERT_NO_FATAL_FAILURE(closeMenu());
  ASSERT_TRUE(target.activate());
  const QString before = target.text();
  // Keys pass as typed: Space (and its repeats) and g.
  holdSpaceAndType("g");
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_TRUE(QRegularExpression("^ +gz$").match(target.text().mid(before.size())).hasMatch())
      << target.text().toStdString();
  EXPECT_EQ(lineCount(marker), 0);

  ASSERT_NO_FATAL_FAILURE(clickItem("Enable Orvane"));
  EXPECT_TRUE(waitFor([&] { return preferences().value("GlobalEnabled") == QJsonValue(true); }));
  ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); }));
  EXPECT_TRUE(sequenceRuns("g", marker)) << "enabled again, the binding did not run";
}

TEST_F(TrayMenu, CheckForUpdatesAndAboutShowTheirBoxes) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(clickItem("Check for Updates..."));
  // Run from its build folder, it was built from source.
  EXPECT_TRUE(waitFor([&] { return showsText("This Orvane was built from source."); })) << "no update box";
  ASSERT_NO_FATAL_FAILURE(answerBox("Orvane"));

  ASSERT_NO_FATAL_FAILURE(clickItem("About Orvane"));
  EXPECT_TRUE(waitFor([&] { return showsText("Version"); })) << "no about box";
  ASSERT_NO_FATAL_FAILURE(answerBox("About Orvane"));
  // The leaders follow the focus from the closed box to where it goes next.
  EXPECT_TRUE(waitFor([] { return spaceIsGrabbed(); }));
}

TEST_F(TrayMenu, PreReleaseSwitchTogglesAndNoAutomaticCheckIsOffered) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  // No updater runs here: no switch claims to check automatically.
  EXPECT_FALSE(find(openMenu(), "Automatically Check for Updates").has_value());
  ASSERT_NO_FATAL_FAILURE(closeMenu());
  for (const char* title : {"Show Pre-release Notes"}) {
    auto item = find(openMenu(), title);
    ASSERT_TRUE(item.has_value()) << title;
    const bool was = item->checked;
    ASSERT_NO_FATAL_FAILURE(closeMenu());
    ASSERT_NO_FATAL_FAILURE(clickItem(title));
    item = find(openMenu(), title);
    ASSERT_TRUE(item.has_value()) << title;
    EXPECT_NE(item->checked, was) << title;
    ASSERT_NO_FATAL_FAILURE(closeMenu());
  }
}

TEST_F(TrayMenu, CreateBackupAndRestoreBackup) {
  const QString kept = home.filePath("kept.txt");
  const QString later = home.filePath("later.txt");
  addShellBinding("k", kept);
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString backup = home.filePath("saved.ovbackup");

  ASSERT_NO_FATAL_FAILURE(clickItem("Create Backup..."));
  ASSERT_NO_FATAL_FAILURE(chooseFile(backup));
  ASSERT_TRUE(waitFor([&] { return QFileInfo(backup).size() > 0; }, 20s)) << "no backup was written";

  // A binding added after the backup is gone once the backup is restored.
  addShellBinding("l", later);
  ASSERT_NO_FATAL_FAILURE(openEditor());
  ASSERT_NO_FATAL_FAILURE(clickItem("Restore Backup..."));
  ASSERT_NO_FATAL_FAILURE(chooseFile(backup));
  ASSERT_TRUE(confirmRestoreUntilGone(later)) << "the backup was not restored";
  EXPECT_TRUE(waitFor([&] { return !editor().has_value(); }, 5s)) << "the restore left the key-bindings window open";
  EXPECT_TRUE(sequenceRuns("k", kept)) << "a restored binding did not run";
}

TEST_F(TrayMenu, RestoreAutomaticBackupPutsBackTheBindingsBeforeAChange) {
  const QString kept = home.filePath("kept.txt");
  const QString later = home.filePath("later.txt");
  addShellBinding("k", kept);
  // The change: the bindings before it are kept as an automatic backup.
  addShellBinding("l", later);
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(openEditor());
  // To the submenu with the keyboard, as a screen-reader user goes.
  ASSERT_TRUE(find(openMenu(), "Restore Automatic Backup").has_value());
  const auto focusedName = [&] { return focus.focused() ? testatspi::read(focus.focused()).name : QString(); };
  ASSERT_TRUE(waitFor([&] {
    if (focusedName() == "Restore Automatic Backup") return true;
    xdotool({"key", "Down"});
    return waitFor([&] { return focusedName() == "Restore Automatic Backup"; }, 500ms);
  })) << "the keyboard never reached the submenu: " << focusedName().toStdString();
  xdotool({"key", "Right"});
  ASSERT_TRUE(waitFor([&] { return !focusedName().isEmpty() && focusedName() != "Restore Automatic Backup"; }))
      << "the submenu did not open: " << focusedName().toStdString();
  const auto backups = testatspi::FocusWatcher::siblings(focus.focused());
  ASSERT_FALSE(backups.empty());
  EXPECT_NE(backups.front().name, "No Automatic Backups");
  click(backups.front());  // the newest
  ASSERT_TRUE(confirmRestoreUntilGone(later)) << "the automatic backup was not restored";
  EXPECT_TRUE(waitFor([&] { return !editor().has_value(); }, 5s)) << "the restore left the key-bindings window open";
  EXPECT_TRUE(sequenceRuns("k", kept)) << "a restored binding did not run";
}

TEST_F(TrayMenu, QuitEndsTheAppAndFreesTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(clickItem("Quit Orvane"));
  ASSERT_TRUE(app.waitForFinished(20000)) << "Quit left the app running";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(spaceIsGrabbed());
}

// --- Ending ---------------------------------------------------------------------------

class Ending : public Acceptance, public ::testing::WithParamInterface<int> {};

// The signal arrives in the middle of a sequence, while a command the
// sequence started runs: the app holds the keyboard and has a child.
TEST_P(Ending, SignalLeavesTheKeyboardFreeAndNoChildBehind) {
  // The command also leaves a program of its own that outlives the app: the
  // app's connection to the X server (and its keyboard grab) must not live on in it.
  const QString pidFile = home.filePath("detached.pid");
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "w",
       "--run-shell-command",
       QStringLiteral("setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > '%1'; sleep 120").arg(pidFile)});
  ASSERT_NO_FATAL_FAILURE(startApp());
  holdSpace();
  xdotool({"type", "w"});
  QList<qint64> children;
  ASSERT_TRUE(waitFor([&] { return !(children = childProcesses(app.processId())).isEmpty(); }))
      << "the command did not start";
  // Space is still held: the sequence holds the keyboard.
  ASSERT_FALSE(keyboardIsFree());

  qint64 detached = 0;
  ASSERT_TRUE(waitFor([&] {
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) && (detached = file.readAll().trimmed().toLongLong()) > 0;
  })) << "the command did not start its program";
  // The shell writes the program's number before the program has left the
  // command's session; an end before that would take it along, as it would
  // any program of the command.
  ASSERT_TRUE(waitFor([&] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(detached));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    // After "pid (name) ": state, parent, process group, session.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 3 && fields[3].toLongLong() == detached;
  })) << "the command's program did not start a session of its own";

  ASSERT_TRUE(endApp(GetParam())) << "the app did not end";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  xdotool({"keyup", "space"});
  ASSERT_TRUE(processRuns(detached)) << "the detached program ended with the app";
  EXPECT_TRUE(waitFor([] { return keyboardIsFree(); })) << "the keyboard stayed grabbed after the app ended";
  ::kill(static_cast<pid_t>(detached), SIGTERM);
  EXPECT_TRUE(waitFor([] { return !anyKeyDown(); })) << "a key stayed down";
  for (const qint64 child : children) {
    EXPECT_TRUE(waitFor([&] { return !processRuns(child); }, 15s)) << "child " << child << " outlived the app";
  }
  // The keyboard is the person's again: typing reaches the focused window.
  ASSERT_TRUE(target.activate());
  const QString before = target.text();
  xdotool({"type", "--delay", "20", "free again"});
  EXPECT_TRUE(targetGains(before, "free again")) << target.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, Ending, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint"); });

// --- The roads to the key-bindings window --------------------------------------------

class KeyBindingsWindowRoads : public TrayMenu {
 protected:
  // The window is up and the window manager made it the active window.
  bool editorComesUpActive() {
    return waitFor([&] {
      const auto window = editor();
      return window && activeWindow() == window->id && focusIsIn(window->id);
    }, 20s);
  }

  // Closes the window as a person does (the window manager's Alt+F4).
  void closeEditor() {
    const auto window = editor();
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(focusWindow(window->id));
    xdotool({"key", "alt+F4"});
    ASSERT_TRUE(waitFor([&] { return !editor().has_value(); }, 20s)) << "the window stayed";
  }
};

TEST_F(KeyBindingsWindowRoads, EveryRoadBringsTheWindowUpActiveAndClosingLeavesTheKeysWorking) {
  const QString marker = home.filePath("roads.txt");
  addShellBinding("g", marker);
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "k",
       "--toggle-key-bindings-window", "--description", "Show Key Bindings"});
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "n",
       "--notification", "Tea is ready"});
  ASSERT_NO_FATAL_FAILURE(startApp());
  EXPECT_FALSE(editor().has_value()) << "the window opened at start although it was asked not to";

  // The tray menu's "Key Bindings...".
  ASSERT_NO_FATAL_FAILURE(clickItem("Key Bindings..."));
  EXPECT_TRUE(editorComesUpActive()) << "the tray menu's item did not bring the window up active";
  ASSERT_NO_FATAL_FAILURE(closeEditor());
  // The launcher runs on after the window closed.
  EXPECT_TRUE(sequenceRuns("g", marker)) << "the binding did not run after the window closed";

  // A binding with the Toggle Key Bindings Window action (the starter
  // binding "Show Key Bindings" is one), from another application.
  ASSERT_TRUE(target.activate());
  holdSpaceAndType("k");
  EXPECT_TRUE(editorComesUpActive()) << "the toggle action did not bring the window up active";
  // Open behind another application, the toggle brings it to the front.
  ASSERT_TRUE(target.activate());
  holdSpaceAndType("k");
  EXPECT_TRUE(editorComesUpActive()) << "the toggle action did not bring the open window forward";
  ASSERT_NO_FATAL_FAILURE(closeEditor());

  // A click on the app's notification (its default action).
  testdesktop::toolOutput("dunstctl", {"close-all"});
  ASSERT_TRUE(target.activate());
  holdSpaceAndType("n");
  // On screen (not yet closed), its default action is what a click runs.
  ASSERT_TRUE(waitFor([] {
    return testdesktop::toolOutput("dunstctl", {"count", "displayed"}).trimmed().toInt() > 0;
  })) << "no notification showed";
  ASSERT_EQ(QProcess::execute("dunstctl", {"action", "0"}), 0);
  EXPECT_TRUE(editorComesUpActive()) << "a click on the notification did not bring the window up active";
  ASSERT_NO_FATAL_FAILURE(closeEditor());

  // The hint search's Edit (Ctrl+Return on a result).
  ASSERT_TRUE(target.activate());
  holdSpaceAndType("/");
  ASSERT_TRUE(waitFor([&] { return hintWindow().has_value(); }, 5s)) << "the search trigger showed no hint window";
  xdotool({"type", "--delay", "40", "Show Key"});
  ASSERT_TRUE(waitFor([&] { return hintNames().join('\n').contains("Show Key Bindings"); }))
      << hintNames().join(", ").toStdString();
  xdotool({"key", "ctrl+Return"});
  EXPECT_TRUE(editorComesUpActive()) << "the search's Edit did not bring the window up active";
  ASSERT_NO_FATAL_FAILURE(closeEditor());
  EXPECT_TRUE(sequenceRuns("g", marker)) << "the binding did not run after the window closed";
}

// --- A desktop without a tray or a notification service -----------------------------
// Run in a desktop started with ORVANE_TEST_DESKTOP_WITHOUT="trayer dunst"
// (test desktop_orvane_bare); the full desktop's run leaves these out.

TEST_F(Acceptance, BareDesktopAppStaysReachable) {
  const QString marker = home.filePath("bare.txt");
  addShellBinding("g", marker);
  // Started as after a boot (the launch before it is older), which keeps the
  // window closed where a tray icon is the way in; without a tray it opens.
  ASSERT_NO_FATAL_FAILURE(setPreferences({{"ApplicationLaunchTime", QJsonObject{{"$date", "2000-01-01T00:00:00.000Z"}}}}));
  hideKeyBindingsWindowAtStart = false;
  // Started without bringing the target to the front afterwards, which would
  // take the focus from a window that opened before it.
  ASSERT_NO_FATAL_FAILURE(OrvaneAppTest::startApp());
  EXPECT_TRUE(waitFor([&] {
    const auto window = viewableWindow("Key Bindings", app.processId());
    return window && activeWindow() == window->id;
  }, 20s)) << "the key-bindings window did not open at start";
  ASSERT_TRUE(target.activate());
  holdSpaceAndType("g");
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) == 1; })) << "the binding did not run";
  // URL commands reach it.
  int exitCode = -1;
  ASSERT_TRUE(secondStartLeaves(env, {"orvane://available-keys"}, &exitCode));
  EXPECT_TRUE(waitFor([&] { return QFile::exists(home.filePath("runtime/orvane/orvane-available-keys.txt")); }));
  EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(Acceptance, BareDesktopUnsavedConfigurationShowsAToast) {
  ASSERT_NO_FATAL_FAILURE(breakConfigurationFolder(home.filePath("data")));
  ASSERT_NO_FATAL_FAILURE(startApp());
  // Without a notification service the failure shows as a toast: a small
  // panel of the app on top of everything, placed by the app itself.
  EXPECT_TRUE(waitFor([&] {
    for (const XWindow& window : viewableWindowsOf(app.processId())) {
      if (window.overrideRedirect && window.name != kHintsTitle && window.geometry.height() < 200) return true;
    }
    return false;
  }, 20s)) << "no toast showed";
}

}  // namespace
