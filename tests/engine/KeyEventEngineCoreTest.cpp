// Scenarios of the key engine core, each a timeline of events with the effect
// lists and traces expected.
#include <gtest/gtest.h>

#include "KeyEventEngineCoreTimeline.h"

using namespace enginetest;
using namespace enginetest::keys;
using State = Core::State;

namespace {

// Traces print this leader as hold:49:1, the key code followed by the keeps-typing flag; the F
// leader below prints as hold:3:0. That flag decides whether a quick tap or an early second key is
// replayed to the application as typing.
const LeaderKey kSpace = LeaderKey::hold(Space, true);                          // hold Space, keeps typing
const LeaderKey kPureF = LeaderKey::hold(F, false);                             // hold F, never types
// Shares the Space key with the hold leader above, so the modifiers of the press decide which of
// the two starts: none for the hold, exactly Option for this one. Traces print it as tap:49(2048),
// the key code and then the modifier mask.
const LeaderKey kOptionSpace = LeaderKey::tap(HotKey::combo(Space, kOpt));      // combo tap leader
const LeaderKey kCommandTap = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));

// The times are in seconds, and the event times in the timelines are chosen around them, so
// changing a value here shifts which side of a limit many steps fall on.
Core::Preferences defaultPreferences() {
  Core::Preferences p;
  // This is both the delay of the hint and ready timers of a Space hold and the window in which
  // another key still counts as typing. With Space down at 10.00, a J at 10.10 is typed, while a J
  // at 10.25 is a trigger key.
  p.tapPreservingHoldLeaderActivationDelay = 0.2;
  // Measured from the last press that passed as typing, not from its release: with K down at 10.00
  // and up at 10.05, a Space at 10.10 is reported as 0.1 after typing and starts no leader.
  p.tapPreservingHoldLeaderSuppressionAfterTypingDelay = 0.2;
  p.tapLeaderIdleTimeout = 5;
  // Measured from the press of the modifier to its release: Command held from 5.00 to 5.20 is a
  // tap, held from 5.00 to 5.40 it is not.
  p.singleModifierTapMaximumDuration = 0.35;
  p.hintSearchTriggerKeyCode = Slash;
  // Relaxed ordering lets keys outside the replayed typing pass directly; the strict setting is
  // tried in the test that runs both.
  p.strictNormalTypingReplayOrdering = false;
  return p;
}

// H = hold Space with [J] -> c (continuation 0) and [V, U] -> d (continuation 1);
// T = Option-Space with [G] -> a, [G, M] -> b and [K, A] -> e;
// the Command tap with [G] -> g and [K, A] -> k; hold F with [J] -> f.
Bindings standardBindings() {
  Bindings b;
  // The last argument says how many typed keys stay after the action ran. With 0, J leaves an
  // empty path and a repeated J matches from the root again; with 1, V stays after V, U, so a
  // repeated U runs the action again. G is both a whole binding and the start of G, M, and its
  // action runs on G without waiting for M.
  b.add("c", kSpace, {J}, 0)
      .add("d", kSpace, {V, U}, 1)
      .add("a", kOptionSpace, {G})
      .add("b", kOptionSpace, {G, M})
      .add("e", kOptionSpace, {K, A})
      .add("g", kCommandTap, {G})
      .add("k", kCommandTap, {K, A})
      .add("f", kPureF, {J});
  return b;
}

class KeyEventEngineCoreTest : public ::testing::Test {
 protected:
  // The core works on the tree assigned here. A test that adds to its bindings afterwards must
  // build the tree and assign it again before the next timeline.
  void SetUp() override { core.bindings = b.tree(); }
  // The expected effects name events by id, as in sup(1) or replay({1, 2}). A second call in the
  // same test continues the first one's sequence, so it has to pass the next unused id. Timer and
  // revalidation steps use up no id: after two flags events and a confirmation, the next key is
  // event 3.
  void run(std::vector<Step> steps, qint64 firstID = 1) { runTimeline(core, prefs, std::move(steps), firstID); }
  // Runs each named timeline on a fresh core: each ends idle, with no release
  // left to swallow.
  template <typename Cases>
  void runEachFromIdle(const Cases& cases) {
    // Works on a range whose elements have a name and steps, which is why tests can pass arrays of
    // unnamed structs. A new core for each case makes ids and generations start over, so the
    // numbers expected in one case do not depend on the cases before it.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Core fresh;
      fresh.bindings = b.tree();
      runTimeline(fresh, prefs, c.steps);
      EXPECT_TRUE(fresh.state.is<State::Idle>());
      // This set holds keys whose press was swallowed and whose release must be swallowed too. A
      // key left behind here would cost the application the release of a later press that it did
      // receive.
      EXPECT_TRUE(fresh.pendingReleaseSuppressedKeyCodes.isEmpty());
    }
  }

  Bindings b = standardBindings();
  Core core;
  // Handed to the core with each run, so a test can change a preference between two runs of one
  // sequence.
  Core::Preferences prefs = defaultPreferences();
};

// ---- Hold leaders and typing replay

TEST_F(KeyEventEngineCoreTest, QuickTapOfHoldLeaderReplaysTheTap) {
  // Released after 0.08 of the 0.2 window, the hold was a tap: both events are replayed together
  // and the live release is suppressed, so the application sees Space once. The trace's last value
  // is true when the release replays the tap and false when it does not.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)} |
           "leaderActivated(hold:49:1)",
       up(10.08, Space) >> Effects{replay({1, 2}), hide(), notReady(), sup(2)} | "holdLeaderReleased(hold:49:1, true)"});
  EXPECT_TRUE(core.state.is<State::Idle>());
  EXPECT_EQ(core.stateGeneration, 2);
  EXPECT_TRUE(core.pendingReleaseSuppressedKeyCodes.isEmpty());
}

// The second key decides that the hold was typing. Its live event is suppressed and replayed
// behind the Space press, because letting it pass directly could put J before Space in the
// application.
TEST_F(KeyEventEngineCoreTest, KeyInsideActivationWindowBecomesTypingReplayedInOrder) {
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.10, J) >> Effects{replay({1, 2}), hide(), enabledAfterTyping(), sup(2)} |
           "treatedAsNormalTyping(hold:49:1, 0.1, 0.2, false)"});
  // The state remembers the keys whose presses were replayed, so that their releases take the same
  // route and cannot overtake them. Each release takes its key out, and the core is idle again
  // once both are up. The generation is 1 at the start of the leader, 2 at the switch to typing
  // and 3 at idle.
  EXPECT_EQ(core.state, State(State::NormalTypingReplay{KeyCodeSet{Space, J}}));
  run({up(10.12, Space) >> Effects{replay({3}), sup(3)} | "replayContinuation",
       up(10.15, J) >> Effects{replay({4}), sup(4)} | "replayContinuation"},
      3);
  EXPECT_TRUE(core.state.is<State::Idle>());
  EXPECT_EQ(core.stateGeneration, 3);
}

// J comes 0.25 after Space, past the 0.2 window, so it runs its binding instead of being typed.
// Continuation 0 empties the path after each run, which lets the key repeat at 10.30 run the
// action once more. Repeats of the leader key itself are swallowed without effect.
TEST_F(KeyEventEngineCoreTest, KeyAfterActivationWindowIsATriggerKeyAndHoldRunsBindingsRepeatedly) {
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.25, J) >> Effects{sup(2), b.execute("c"), updateHint(kSpace, {}), selectRow(J)} |
           "actionTriggered(hold:49:1, [38])",
       repeatDown(10.30, J) >> Effects{sup(3), b.execute("c"), updateHint(kSpace, {}), selectRow(J)},
       up(10.35, J) >> Effects{sup(4)} | "suppressedDuringLeader(hold:49:1)",
       repeatDown(10.40, Space) >> Effects{sup(5)} | "leaderKeyAutoRepeatSuppressed(hold:49:1)",
       up(10.50, Space) >> Effects{hide(), notReady(), sup(6)} | "holdLeaderReleased(hold:49:1, false)"});
  // The generation did not move while the leader was held: its timers stay valid.
  EXPECT_EQ(core.stateGeneration, 2);
}

TEST_F(KeyEventEngineCoreTest, HoldLeaderActivationIsHeldBackByRecentTypingAndModifiers) {
  // The trace times show what resets the clock: 0.1 runs from the K press, and 0.05 from the Space
  // press that passed just before. The repeat at 10.60 is 0.45 after the last typing, yet it still
  // passes, because a repeat of a key that reached the application must not start a leader halfway
  // through.
  run({down(10.00, K) >> Effects{pass(1)} | "passedThrough",
       up(10.05, K) >> Effects{pass(2)} | "passedThrough",
       down(10.10, Space) >> Effects{pass(3)} | "holdLeaderSuppressedByRecentTyping(hold:49:1, 0.1, 0.2)",
       // Its key repeats keep passing as typing, also after a long pause.
       repeatDown(10.15, Space) >> Effects{pass(4)} | "holdLeaderSuppressedByRecentTyping(hold:49:1, 0.05, 0.2)",
       repeatDown(10.60, Space) >> Effects{pass(5)} | "passedThrough",
       up(10.65, Space) >> Effects{pass(6)},
       down(11.00, Space, kCmd) >> Effects{pass(7)} | "holdLeaderIgnoredDueToModifiers(hold:49:1)",
       up(11.05, Space, kCmd) >> Effects{pass(8)}});

  // No leader was started, so the core never left its first generation and no timer was scheduled.
  EXPECT_EQ(core.stateGeneration, 0);
}

TEST_F(KeyEventEngineCoreTest, HoldLeaderHeldPastTheDelayAndReleasedReplaysNothing) {
  // At 0.30 the window of 0.2 has passed, so the release ends a leader that was simply not used.
  // It is suppressed because its press was suppressed too.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       up(10.30, Space) >> Effects{hide(), notReady(), sup(2)} | "holdLeaderReleased(hold:49:1, false)"});
}

TEST_F(KeyEventEngineCoreTest, ActivationWindowNeverShorterThanFiftyMilliseconds) {
  // The preference of 0.02 is below the floor of 0.05. Both timers are therefore scheduled at
  // 0.05, and J at 0.04 still counts as typing although it is past the configured delay. The trace
  // reports the configured 0.02, not the window applied.
  prefs.tapPreservingHoldLeaderActivationDelay = 0.02;
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.05), scheduleReady(1, 0.05)},
       down(10.04, J) >> Effects{replay({1, 2}), hide(), enabledAfterTyping(), sup(2)} |
           "treatedAsNormalTyping(hold:49:1, 0.04, 0.02, false)"});
}

TEST_F(KeyEventEngineCoreTest, PureHoldLeaderShowsHintsAtOnceAndNeverTypes) {
  // A leader that does not type has no activation window: the hint is shown instead of scheduled,
  // and the ready delay is 0. J only 0.01 after F is thus a trigger key, and releasing F after
  // 0.03 replays nothing, where Space would have been typed.
  run({down(10.00, F) >> Effects{sup(1), didStart(), showHint(kPureF), scheduleReady(1, 0)} |
           "leaderActivated(hold:3:0)",
       down(10.01, J) >> Effects{sup(2), b.execute("f"), updateHint(kPureF, {}), selectRow(J)},
       up(10.02, J) >> Effects{sup(3)},
       up(10.03, F) >> Effects{hide(), notReady(), sup(4)} | "holdLeaderReleased(hold:3:0, false)"});
}

TEST_F(KeyEventEngineCoreTest, MouseButtonBeforeAnyTriggerTurnsHeldLeaderIntoTyping) {
  // With no trigger key pressed yet, the age of the hold does not matter: two seconds after Space
  // went down, it is still turned into typing. The click is event 2 and is replayed after event 1,
  // so that the application sees Space held when the button goes down.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       mouse(12.00) >> Effects{replay({1, 2}), hide(), notReady(), sup(2)} | "leaderCancelledByMouse(hold:49:1, true)"});
  // Mouse events are not tracked here; the replay waits for the release of Space alone. The
  // button's own release therefore passes directly below, while the Space release is replayed and
  // brings the core back to idle.
  EXPECT_EQ(core.state, State(State::NormalTypingReplay{KeyCodeSet{Space}}));
  run({mouse(12.10, false) >> Effects{pass(3)} | "passedThrough",
       up(12.20, Space) >> Effects{replay({4}), sup(4)}},
      3);
  EXPECT_TRUE(core.state.is<State::Idle>());
}

TEST_F(KeyEventEngineCoreTest, MouseButtonAfterTriggerKeyEndsTheLeader) {
  // Once V has served as a trigger key there is nothing left to type, so the leader ends without a
  // replay and the click passes untouched. The presses of V and Space never reached the
  // application, which is why both releases are still swallowed after the leader is gone.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.30, V) >> Effects{sup(2), updateHint(kSpace, {V})} | "triggerPrefixExtended(hold:49:1, [9])",
       mouse(10.40) >> Effects{hide(), notReady(), pass(3)} | "leaderCancelledByMouse(hold:49:1, false)",
       up(10.50, V) >> Effects{sup(4)} | "suppressedDanglingHeldKey(9)",
       up(10.60, Space) >> Effects{sup(5)} | "suppressedDanglingHeldKey(49)"});
}

TEST_F(KeyEventEngineCoreTest, NormalTypingReplayPassesOrReplaysOtherKeysByOrdering) {
  // The steps are the same for both settings; these fields hold what differs for K and Shift. The
  // ids follow the timeline: K down is event 3, the Shift change 4 and K up 6. The releases of
  // Space and J, events 5 and 7, are replayed under both settings.
  struct Case {
    bool strict;
    Effects otherDown, otherUp, flagsChange;
    const char* otherTrace;
  };
  const std::vector<Case> cases = {
      {false, {pass(3)}, {pass(6)}, {pass(4)}, "passedThrough"},
      {true, {replay({3}), sup(3)}, {replay({6}), sup(6)}, {replay({4}), sup(4)}, "replayContinuation"},
  };
  // The setting must be in place for the whole timeline, so each case gets its own copy of the
  // preferences and its own core. In strict order K and Shift are replayed as well, which keeps
  // them behind the replayed Space and J; in relaxed order they go straight through.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strict ? "strict" : "relaxed");
    Core fresh;
    fresh.bindings = b.tree();
    Core::Preferences p = prefs;
    p.strictNormalTypingReplayOrdering = c.strict;
    runTimeline(fresh, p,
                {down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
                 down(10.05, J) >> Effects{replay({1, 2}), hide(), enabledAfterTyping(), sup(2)},
                 down(10.07, K) >> c.otherDown | c.otherTrace,
                 flags(10.08, Shift, kShift) >> c.flagsChange | c.otherTrace,
                 up(10.09, Space) >> Effects{replay({5}), sup(5)},
                 up(10.10, K) >> c.otherUp | c.otherTrace,
                 up(10.11, J) >> Effects{replay({7}), sup(7)}});
    EXPECT_EQ(fresh.state.is<State::Idle>(), true);
  }
}

// A modifier that goes down (and perhaps up) while the hold may still be
// typing is replayed in its place when it is: its press and its release reach
// the application, as they would without the engine.
TEST_F(KeyEventEngineCoreTest, ModifiersInsideTheActivationWindowAreReplayedWithTheTyping) {
  // Each case begins with the same Space press at 10.00, so its window ends at 10.20 and the later
  // times can be read against that.
  const Effects started{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)};
  // While the hold is undecided, modifier events are suppressed but remembered. In the first case
  // J arrives after 0.08 and events 1 to 3 are replayed in order, Shift between Space and J.
  // Shift's later release then passes directly, since its press has been handed on. In the last
  // case Space is released after 0.40, so nothing is replayed and the release of Shift stays
  // swallowed.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a key typed under the modifier",
       {down(10.00, Space) >> started, flags(10.04, Shift, kShift) >> Effects{sup(2)},
        down(10.08, J, kShift) >> Effects{replay({1, 2, 3}), hide(), enabledAfterTyping(), sup(3)},
        up(10.11, J, kShift) >> Effects{replay({4}), sup(4)},
        flags(10.12, Shift, 0) >> Effects{pass(5)} | "passedThrough",
        up(10.13, Space) >> Effects{replay({6}), sup(6)}}},
      {"the modifier let go before the leader's release",
       {down(10.00, Space) >> started, flags(10.03, Control, kCtrl) >> Effects{sup(2)},
        flags(10.06, Control, 0) >> Effects{sup(3)} | "suppressedDanglingHeldKey(59)",
        up(10.10, Space) >> Effects{replay({1, 2, 3, 4}), hide(), notReady(), sup(4)}}},
      {"the modifier still down at the leader's release",
       {down(10.00, Space) >> started, flags(10.04, Option, kOpt) >> Effects{sup(2)},
        up(10.10, Space, kOpt) >> Effects{replay({1, 2, 3}), hide(), notReady(), sup(3)},
        flags(10.30, Option, 0) >> Effects{pass(4)} | "passedThrough"}},
      // A click replays the hold however long it was held: the modifier's
      // press and its release both.
      {"the modifier let go past the window, then a click",
       {down(10.00, Space) >> started, flags(10.04, Option, kOpt) >> Effects{sup(2)},
        flags(10.37, Option, 0) >> Effects{sup(3)},
        mouse(10.40) >> Effects{replay({1, 2, 3, 4}), hide(), notReady(), sup(4)},
        up(10.50, Space) >> Effects{replay({5}), sup(5)}}},
      // Past the window the leader leads: the modifier is swallowed, both ways.
      {"the modifier past the window",
       {down(10.00, Space) >> started, flags(10.04, Shift, kShift) >> Effects{sup(2)},
        up(10.40, Space, kShift) >> Effects{hide(), notReady(), sup(3)},
        flags(10.50, Shift, 0) >> Effects{sup(4)} | "suppressedDanglingHeldKey(56)"}},
  };
  runEachFromIdle(cases);
}

// ---- Tap leaders and single-modifier taps

TEST_F(KeyEventEngineCoreTest, SingleModifierTapIsConfirmedAfterItsDelay) {
  // The modifier's press and release both pass, because until the release nobody can tell a tap
  // from a shortcut. The release after 0.20 only makes the tap pending under generation 1; the
  // leader starts when the confirmation timer fires, under generation 2.
  run({flags(5.00, Command, kCmd) >> Effects{pass(1)} | "passedThrough",
       flags(5.20, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)} | "singleModifierTapPending(tap:(55))",
       confirmation(1) >> Effects{didStart(), showHint(kCommandTap), scheduleReady(2, 0), scheduleTimeout(2, 5)} |
           "singleModifierTapConfirmed(tap:(55))",
       down(5.50, G) >> Effects{sup(3), b.execute("g"), hide(), notReady()} | "actionTriggered(tap:(55), [5])"});
  EXPECT_TRUE(core.state.is<State::Idle>());
}

// In each case the last Command release must pass without scheduling a confirmation, since a
// scheduled one would start the leader after an ordinary shortcut, click or long press.
TEST_F(KeyEventEngineCoreTest, ModifierPressesThatAreNoTap) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The flags alone cannot tell the two Command keys apart, as they report Command while either is
  // down. The cases that involve both sides therefore also give the physical keys held through
  // withKeys. In the last case the modifier events pass even while the tap leader is active, and
  // the binding still runs with Command held.
  const std::vector<Case> cases = {
      {"held too long", {flags(5.00, Command, kCmd) >> Effects{pass(1)}, flags(5.40, Command, 0) >> Effects{pass(2)}}},
      {"used with a key",
       {flags(5.00, Command, kCmd) >> Effects{pass(1)}, down(5.05, C, kCmd) >> Effects{pass(2)},
        up(5.06, C, kCmd) >> Effects{pass(3)}, flags(5.10, Command, 0) >> Effects{pass(4)} | "passedThrough"}},
      {"used with another modifier",
       {flags(5.00, Command, kCmd) >> Effects{pass(1)}, flags(5.02, Shift, kCmd | kShift) >> Effects{pass(2)},
        flags(5.04, Shift, kCmd) >> Effects{pass(3)}, flags(5.10, Command, 0) >> Effects{pass(4)} | "passedThrough"}},
      {"used with a click",
       {flags(5.00, Command, kCmd) >> Effects{pass(1)}, mouse(5.02, true, kCmd) >> Effects{pass(2)},
        flags(5.10, Command, 0) >> Effects{pass(3)} | "passedThrough"}},
      // The other side's press and release are no new press of the first key.
      {"used with the other side",
       {flags(5.00, Command, kCmd) >> Effects{pass(1)},
        withKeys(flags(5.02, RightCommand, kCmd), kLeftCommandKey | kRightCommandKey) >> Effects{pass(2)},
        withKeys(flags(5.04, RightCommand, kCmd), kLeftCommandKey) >> Effects{pass(3)},
        flags(5.10, Command, 0) >> Effects{pass(4)} | "passedThrough"}},
      // A shortcut typed while the tap leader is active consumes the modifier
      // just as it does when idle: its release is no new tap.
      {"used in a shortcut that runs the leader's binding",
       {flags(5.00, Command, kCmd) >> Effects{pass(1)},
        flags(5.05, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
        confirmation(1) >> Effects{didStart(), showHint(kCommandTap), scheduleReady(2, 0), scheduleTimeout(2, 5)},
        flags(5.20, Command, kCmd) >> Effects{pass(3)},
        down(5.25, G, kCmd) >> Effects{sup(4), b.execute("g"), hide(), notReady()},
        flags(5.30, Command, 0) >> Effects{pass(5)} | "passedThrough",
        up(5.35, G) >> Effects{sup(6)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core fresh;
    fresh.bindings = b.tree();
    runTimeline(fresh, prefs, c.steps);
    EXPECT_TRUE(fresh.state.is<State::Idle>());
  }
}

TEST_F(KeyEventEngineCoreTest, RightCommandTapsLikeLeft) {
  // The trace names key 55 although the right key was tapped: both sides lead to the same leader
  // and the same bindings.
  run({flags(5.00, RightCommand, kCmd) >> Effects{pass(1)},
       flags(5.10, RightCommand, 0) >> Effects{pass(2), scheduleConfirmation(1)} |
           "singleModifierTapPending(tap:(55))"});
}

// Between the release of the modifier and its confirmation, the tap is only pending. The next
// event settles it at once, and the confirmation timer that is still due must find a generation
// that has moved on.
TEST_F(KeyEventEngineCoreTest, PendingTapIsAbandonedOrPromotedByWhatComesNext) {
  // Another modifier change abandons it, and its timer then does nothing.
  run({flags(5.00, Command, kCmd) >> Effects{pass(1)},
       flags(5.10, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
       flags(5.11, Shift, kShift) >> Effects{pass(3)} | "singleModifierTapAbandoned(tap:(55))",
       confirmation(1) >> Effects{}});
  EXPECT_TRUE(core.state.is<State::Idle>());

  // A key the tree continues with activates the leader and is routed at once.
  Core promoted;
  // K begins the Command binding K, A, so this one key press yields two groups of effects: those
  // that start the leader, under generation 2, and those that extend the path, under generation 3.
  // The idle timeout of generation 2 is outdated as soon as it is scheduled. The late confirmation
  // for generation 1 must not start the leader a second time.
  promoted.bindings = b.tree();
  runTimeline(promoted, prefs,
              {flags(5.00, Command, kCmd) >> Effects{pass(1)},
               flags(5.10, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
               down(5.12, K) >> Effects{didStart(), showHint(kCommandTap), scheduleReady(2, 0), scheduleTimeout(2, 5),
                                        sup(3), updateHint(kCommandTap, {K}), scheduleTimeout(3, 5)} |
                   "triggerPrefixExtended(tap:(55), [40])",
               confirmation(1) >> Effects{}});

  // A key the tree lacks gives up the tap and counts as typing.
  Core abandoned;
  // No Command binding starts with Z, so it goes to the application. It also starts the typing
  // clock: Space at 5.20 comes 0.08 after Z and is held back by the 0.2 limit.
  abandoned.bindings = b.tree();
  runTimeline(abandoned, prefs,
              {flags(5.00, Command, kCmd) >> Effects{pass(1)},
               flags(5.10, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
               down(5.12, Z) >> Effects{pass(3)} | "singleModifierTapAbandoned(tap:(55))",
               up(5.13, Z) >> Effects{pass(4)},
               down(5.20, Space) >> Effects{pass(5)} |
                   "holdLeaderSuppressedByRecentTyping(hold:49:1, 0.08, 0.2)"});

  // The search trigger key starts search only when the tree has that key.
  Core search;
  // The standard bindings have no Slash under the Command tap, so here the key is ordinary typing.
  // The opposite case, with such a binding added, has its own test below.
  search.bindings = b.tree();
  runTimeline(search, prefs,
              {flags(5.00, Command, kCmd) >> Effects{pass(1)},
               flags(5.10, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
               down(5.12, Slash) >> Effects{pass(3)} | "singleModifierTapAbandoned(tap:(55))"});
}

// A key the tap could not hold (it went down before the keyboard grab a tap
// leader asks for was in place) has been typed: it stays typing and ends the
// tap, and the keys after it type too.
TEST_F(KeyEventEngineCoreTest, KeyTheTapCouldNotHoldIsTypedAndNeverATriggerKey) {
  // Before the confirmation, with a key the tree continues with.
  run({flags(5.00, Command, kCmd) >> Effects{pass(1)},
       flags(5.10, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
       delivered(down(5.10, K)) >> Effects{pass(3)} | "singleModifierTapAbandoned(tap:(55))",
       up(5.11, K) >> Effects{pass(4)},
       down(5.40, A) >> Effects{pass(5)} | "passedThrough",
       confirmation(1) >> Effects{}});
  // K was delivered, so the A after it is no continuation of K, A and passes as well. The
  // generation has moved twice by now, to 1 when the tap became pending and to 2 when it was given
  // up, which is why the next tap is confirmed with 3 and its leader runs under 4.
  EXPECT_TRUE(core.state.is<State::Idle>());

  // After it: the sequence ends.
  run({flags(6.00, Command, kCmd) >> Effects{pass(6)},
       flags(6.10, Command, 0) >> Effects{pass(7), scheduleConfirmation(3)},
       confirmation(3) >> Effects{didStart(), showHint(kCommandTap), scheduleReady(4, 0), scheduleTimeout(4, 5)},
       delivered(down(6.15, K)) >> Effects{hide(), notReady(), pass(8)} | "passedThrough",
       down(6.40, A) >> Effects{pass(9)} | "passedThrough",
       tapLeaderTimeout(4) >> Effects{}},
      6);
  EXPECT_TRUE(core.state.is<State::Idle>());
  // K reached the application before the core saw it, so its release has to reach it too. Marking
  // K for suppression here would leave it held there.
  EXPECT_TRUE(core.pendingReleaseSuppressedKeyCodes.isEmpty());
}

TEST_F(KeyEventEngineCoreTest, ComboOnAModifierKeyActivatesFromItsFlagsChange) {
  // Here the leader's key is itself a modifier, so its press arrives as a flags change rather than
  // as a key-down event.
  const LeaderKey rightOption = LeaderKey::tap(HotKey::combo(61, kOpt));
  b.add("ro", rightOption, {J});
  core.bindings = b.tree();
  run({flags(1.00, 61, kOpt) >> Effects{pass(1), didStart(), showHint(rightOption), scheduleReady(1, 0),
                                        scheduleTimeout(1, 5)} |
           "leaderActivated(tap:61(2048))",
       flags(1.05, 61, 0) >> Effects{pass(2)} | "passedThrough",
       down(1.10, J) >> Effects{sup(3), b.execute("ro"), hide(), notReady()}});
  // The two keys are treated differently on purpose: J was swallowed and its release is still
  // owed, while the press of key 61 passed and so did its release. A modifier that starts a leader
  // this way must not be marked, or the application would keep it held.
  EXPECT_TRUE(core.pendingReleaseSuppressedKeyCodes.contains(J));
  EXPECT_FALSE(core.pendingReleaseSuppressedKeyCodes.contains(61));

  // Released while Left Option stays down, the key still reports Option: no
  // new activation.
  run({flags(2.00, Option, kOpt) >> Effects{pass(4)},
       withKeys(flags(2.05, 61, kOpt), kLeftOptionKey | kRightOptionKey) >>
           Effects{pass(5), didStart(), showHint(rightOption), scheduleReady(3, 0), scheduleTimeout(3, 5)},
       down(2.10, J, kOpt) >> Effects{sup(6), b.execute("ro"), hide(), notReady()},
       withKeys(flags(2.15, 61, kOpt), kLeftOptionKey) >> Effects{pass(7)} | "passedThrough"},
      4);
  EXPECT_TRUE(core.state.is<State::Idle>());
}

TEST_F(KeyEventEngineCoreTest, ClickDuringPendingTapAbandonsIt) {
  // The click shows that Command was not meant as a tap. It passes to the application, and the
  // confirmation for the old generation has no effect afterwards.
  run({flags(5.00, Command, kCmd) >> Effects{pass(1)},
       flags(5.10, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
       mouse(5.11) >> Effects{pass(3)} | "singleModifierTapAbandoned(tap:(55))",
       confirmation(1) >> Effects{}});
  EXPECT_TRUE(core.state.is<State::Idle>());
}

TEST_F(KeyEventEngineCoreTest, PendingTapStartsSearchWhenItsTreeHasTheSearchKey) {
  // The binding makes Slash a key the tree continues with, which is the condition for starting a
  // search from a pending tap. Slash then opens the search; the binding added here does not run.
  b.add("slash", kCommandTap, {Slash});
  core.bindings = b.tree();
  run({flags(5.00, Command, kCmd) >> Effects{pass(1)},
       flags(5.10, Command, 0) >> Effects{pass(2), scheduleConfirmation(1)},
       down(5.12, Slash) >> Effects{didStart(), showHint(kCommandTap), scheduleReady(2, 0), scheduleTimeout(2, 5),
                                    sup(3), updateSearch(kCommandTap, {}, QString()), selectResult(0)} |
           "hintSearchStarted(tap:(55), [])"});
  // One key press crosses two states here: the pending tap is generation 1, the started leader 2
  // and the search 3. The idle timeout scheduled for generation 2 is thereby outdated.
  EXPECT_EQ(core.stateGeneration, 3);
}

TEST_F(KeyEventEngineCoreTest, ComboTapLeaderNeedsItsExactModifiers) {
  // The first three presses differ from Option-Space by Shift, by fn, or by having been delivered
  // already, and none may start the leader. That they changed nothing shows in the fourth, whose
  // timers carry generation 1. The releases follow their presses: passed for the first three,
  // swallowed for the last.
  run({down(1.00, Space, kOpt | kShift) >> Effects{pass(1)} | "holdLeaderIgnoredDueToModifiers(hold:49:1)",
       up(1.05, Space, kOpt | kShift) >> Effects{pass(2)},
       // fn (AltGr, Hyper) held as well makes another combination.
       withKeys(down(1.50, Space, kOpt), kLeftOptionKey | kFunctionKey) >> Effects{pass(3)} |
           "holdLeaderIgnoredDueToModifiers(hold:49:1)",
       withKeys(up(1.55, Space, kOpt), kLeftOptionKey | kFunctionKey) >> Effects{pass(4)},
       // A press another program got (it holds the combination) was typed there.
       delivered(down(1.70, Space, kOpt)) >> Effects{pass(5)} | "holdLeaderIgnoredDueToModifiers(hold:49:1)",
       up(1.75, Space, kOpt) >> Effects{pass(6)},
       down(2.00, Space, kOpt) >> Effects{sup(7), didStart(), showHint(kOptionSpace), scheduleReady(1, 0),
                                          scheduleTimeout(1, 5)} |
           "leaderActivated(tap:49(2048))",
       up(2.05, Space, kOpt) >> Effects{sup(8)} | "suppressedDanglingHeldKey(49)"});
}

TEST_F(KeyEventEngineCoreTest, IdleTimeoutCountsFromTheLastTriggerKey) {
  // K moves the generation from 1 to 2 and schedules a new timeout, so the first timer fires
  // without effect and the leader gets the full 5 seconds again. Ending the leader moves it to 3,
  // and a timeout carrying that current number still does nothing, because no leader is active.
  run({down(2.00, Space, kOpt) >> Effects{sup(1), didStart(), showHint(kOptionSpace), scheduleReady(1, 0),
                                          scheduleTimeout(1, 5)},
       down(3.00, K) >> Effects{sup(2), updateHint(kOptionSpace, {K}), scheduleTimeout(2, 5)},
       tapLeaderTimeout(1) >> Effects{},
       tapLeaderTimeout(2) >> Effects{hide(), notReady()} | "tapLeaderIdleTimedOut(tap:49(2048))",
       tapLeaderTimeout(3) >> Effects{}});
  EXPECT_TRUE(core.state.is<State::Idle>());
}

// ---- Trigger routing

TEST_F(KeyEventEngineCoreTest, TapLeaderEndsWithTheFirstActionOrWrongKey) {
  // A tap leader is over after one action, and also after one unmapped key, which is swallowed
  // rather than typed. That Z stays swallowed through its repeat and release even though the
  // leader has ended. The releases of K and Space follow, and only a new press of Z at 4.00 is
  // typing again.
  run({down(2.00, Space, kOpt) >> Effects{sup(1), didStart(), showHint(kOptionSpace), scheduleReady(1, 0),
                                          scheduleTimeout(1, 5)},
       down(2.10, G) >> Effects{sup(2), b.execute("a"), hide(), notReady()} | "actionTriggered(tap:49(2048), [5])",
       up(2.15, G) >> Effects{sup(3)} | "suppressedDanglingHeldKey(5)",
       down(3.00, Space, kOpt) >> Effects{sup(4), didStart(), showHint(kOptionSpace), scheduleReady(3, 0),
                                          scheduleTimeout(3, 5)},
       down(3.10, K) >> Effects{sup(5), updateHint(kOptionSpace, {K}), scheduleTimeout(4, 5)},
       down(3.20, Z) >> Effects{hide(), notReady(), sup(6)} | "unmappedTrigger(tap:49(2048), [40, 6], false)",
       repeatDown(3.30, Z) >> Effects{sup(7)} | "suppressedDanglingHeldKey(6)",
       up(3.40, Z) >> Effects{sup(8)} | "suppressedDanglingHeldKey(6)",
       up(3.50, K) >> Effects{sup(9)},
       up(3.60, Space) >> Effects{sup(10)},
       down(4.00, Z) >> Effects{pass(11)} | "passedThrough"});
  EXPECT_TRUE(core.pendingReleaseSuppressedKeyCodes.isEmpty());
}

TEST_F(KeyEventEngineCoreTest, HoldLeaderPrefixContinuationAndUnmappedKeys) {
  // Continuation 1 keeps V after the action, so the hint returns to V and U can repeat without V
  // being pressed again. Z then makes the path V, Z, which is unmapped: a hold leader clears the
  // path and stays active, as the last value of the trace says, where a tap leader would end.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.30, V) >> Effects{sup(2), updateHint(kSpace, {V})} | "triggerPrefixExtended(hold:49:1, [9])",
       down(10.40, U) >> Effects{sup(3), b.execute("d"), updateHint(kSpace, {V}), selectRow(U)} |
           "actionTriggered(hold:49:1, [9, 32])",
       repeatDown(10.50, U) >> Effects{sup(4), b.execute("d"), updateHint(kSpace, {V}), selectRow(U)},
       up(10.55, U) >> Effects{sup(5)},
       up(10.56, V) >> Effects{sup(6)},
       down(10.60, Z) >> Effects{sup(7), updateHint(kSpace, {})} | "unmappedTrigger(hold:49:1, [9, 6], true)"});
  // The leader must still be active after the unmapped key, with its typed path emptied but the
  // fact that an action ran kept. Its generation is still 1, because trigger keys of a hold leader
  // do not move it, unlike those of a tap leader.
  const auto* active = core.state.getIf<State::LeaderActive>();
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->keyedSoFar.empty());
  EXPECT_TRUE(active->hasExecutedAction);
  EXPECT_EQ(core.stateGeneration, 1);
}

TEST(KeyEventEngineCoreContinuation, HoldContinuationKeys) {
  // With two keys in the path, an index from 0 to 2 keeps that many keys from the front. A
  // negative index counts back from the whole path: -1 keeps both, -2 keeps V and -3 keeps none.
  // An index beyond either end, such as 3 or -4, gives an empty path rather than an error.
  const std::vector<int> path = {V, U};
  struct Case {
    int index;
    std::vector<int> expected;
  };
  for (const Case& c : std::vector<Case>{{0, {}}, {1, {V}}, {2, {V, U}}, {3, {}}, {5, {}}, {-1, {V, U}},
                                         {-2, {V}}, {-3, {}}, {-4, {}}}) {
    EXPECT_EQ(Core::holdContinuationKeys(path, c.index), c.expected) << "index " << c.index;
  }
}

TEST_F(KeyEventEngineCoreTest, RevalidationCutsTheTypedPathWhenBindingsChange) {
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.30, V) >> Effects{sup(2), updateHint(kSpace, {V})}, revalidate() >> Effects{updateHint(kSpace, {V})}});
  // In the new tree V is a complete binding with nothing after it, so it can no longer stand as a
  // typed prefix. The path is cut to empty, and a second revalidation gives the same result.
  Bindings changed;
  changed.add("v", kSpace, {V});
  core.bindings = changed.tree();
  // Revalidation must leave the generation alone: the leader goes on, and timers scheduled for it
  // have to stay valid.
  const qint64 generation = core.stateGeneration;
  run({revalidate() >> Effects{updateHint(kSpace, {})}, revalidate() >> Effects{updateHint(kSpace, {})}});
  EXPECT_EQ(core.stateGeneration, generation);
  // The dropped trigger key is not replayed by a later click: its release is
  // swallowed, so replaying its press would leave it held.
  run({mouse(11.00) >> Effects{hide(), notReady(), pass(3)} | "leaderCancelledByMouse(hold:49:1, false)"}, 3);

  // With no leader active there is no path to check and no hint to refresh, so a change of
  // bindings produces no effects.
  Core idle;
  EXPECT_EQ(idle.revalidateLeaderActiveKeyedPrefixAfterBindingsChange(), Effects{});
}

// ---- Shared rules

TEST_F(KeyEventEngineCoreTest, SelfGeneratedEventsPassAndChangeNothing) {
  // If the core read the two marked events below like any others, J at 0.30 would run its binding
  // and the Space release would end the leader. The snapshots taken here prove that neither state,
  // generation nor owed releases moved.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)}});
  const State before = core.state;
  const qint64 generation = core.stateGeneration;
  const KeyCodeSet dangling = core.pendingReleaseSuppressedKeyCodes;
  run({selfGenerated(down(10.30, J)) >> Effects{pass(2)} | "selfGeneratedEventPassed",
       selfGenerated(up(10.31, Space)) >> Effects{pass(3)} | "selfGeneratedEventPassed"},
      2);
  EXPECT_EQ(core.state, before);
  EXPECT_EQ(core.stateGeneration, generation);
  EXPECT_EQ(core.pendingReleaseSuppressedKeyCodes, dangling);
}

TEST_F(KeyEventEngineCoreTest, TapDisabledEndsTheSequence) {
  // Events may be missed while the tap is disabled, so the core gives up the sequence and asks for
  // the tap to be enabled again. The trace value tells whether a sequence was active. The second
  // notice finds the core idle and still asks for the tap.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       tapDisabled(10.50) >> Effects{hide(), notReady(), enableTap(), pass(2)} | "tapDisabledBySystem(true)",
       tapDisabled(10.60) >> Effects{enableTap(), pass(3)} | "tapDisabledBySystem(false)"});
  EXPECT_TRUE(core.state.is<State::Idle>());
  // The leader start gives 1, and each of the two notices adds one, even the second, which found
  // nothing to end.
  EXPECT_EQ(core.stateGeneration, 3);
  // Space was still down when the tap was disabled, and its release may already have gone by
  // unseen. Keeping it marked could swallow the release of a later, ordinary Space.
  EXPECT_TRUE(core.pendingReleaseSuppressedKeyCodes.isEmpty());
}

// The leader starts 0.49 after the last typing, past the limit of 0.2. Of the three keys released
// below, C and K pass and Slash is swallowed: what counts is where the press went, not the state
// at the time of the release.
TEST_F(KeyEventEngineCoreTest, KeysHeldBeforeTheLeaderAreReleasedToTheApplication) {
  // K went down before the leader and reached the application: its release
  // must reach it too, during the leader and during search.
  run({down(10.00, C) >> Effects{pass(1)},
       down(10.01, K) >> Effects{pass(2)},
       down(10.50, Space) >> Effects{sup(3), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       up(10.80, K) >> Effects{pass(4)} | "passedThrough",
       down(11.10, Slash) >> Effects{sup(5), updateSearch(kSpace, {}, QString()), selectResult(0)},
       up(11.20, C) >> Effects{pass(6)} | "passedThrough",
       up(11.30, Slash) >> Effects{sup(7)} | "suppressedDanglingHeldKey(44)"});
}

TEST_F(KeyEventEngineCoreTest, ModifierReleasesStayBalancedWhileALeaderSwallowsFlags) {
  // Two modifiers are released around one leader with opposite results. The rule is the same as
  // for ordinary keys: a release goes wherever its press went, even if the leader has started or
  // ended in between.
  run({flags(10.00, Shift, kShift) >> Effects{pass(1)},
       down(10.50, Space, 0) >> Effects{sup(2), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       // Shift went down before the leader: its release passes.
       flags(10.60, Shift, 0) >> Effects{pass(3)} | "passedThrough",
       // Option goes down during the leader: swallowed, and so is its release
       // after the leader ended.
       flags(10.70, Option, kOpt) >> Effects{sup(4)} | "suppressedDuringLeader(hold:49:1)",
       up(10.80, Space, kOpt) >> Effects{hide(), notReady(), sup(5)},
       flags(10.90, Option, 0) >> Effects{sup(6)} | "suppressedDanglingHeldKey(58)"});
}

TEST_F(KeyEventEngineCoreTest, FnAndBothSidesOfAModifierStayBalancedDuringALeader) {
  run({withKeys(flags(10.00, Fn, 0), kFunctionKey) >> Effects{pass(1)},
       withKeys(down(10.20, Space), kFunctionKey) >> Effects{pass(2)} | "holdLeaderIgnoredDueToModifiers(hold:49:1)",
       withKeys(flags(10.30, Fn, 0), 0) >> Effects{pass(3)} | "passedThrough",
       up(10.40, Space) >> Effects{pass(4)} | "passedThrough",
       down(11.00, Space) >> Effects{sup(5), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       // Both Shift keys go down during the leader; each release is told apart
       // from a press although Shift stays held until the second one.
       flags(11.20, Shift, kShift) >> Effects{sup(6)},
       withKeys(flags(11.22, RightShift, kShift), kLeftShiftKey | kRightShiftKey) >> Effects{sup(7)},
       withKeys(flags(11.24, Shift, kShift), kRightShiftKey) >> Effects{sup(8)} | "suppressedDanglingHeldKey(56)",
       withKeys(flags(11.26, Fn, 0), kRightShiftKey | kFunctionKey) >> Effects{sup(9)},
       withKeys(up(11.30, Space, kShift), kRightShiftKey | kFunctionKey) >> Effects{hide(), notReady(), sup(10)},
       withKeys(flags(11.40, RightShift, 0), kFunctionKey) >> Effects{sup(11)} | "suppressedDanglingHeldKey(60)",
       withKeys(flags(11.45, Fn, 0), 0) >> Effects{sup(12)} | "suppressedDanglingHeldKey(63)"});
  // The three modifiers pressed during the leader, keys 56, 60 and 63, were each swallowed once on
  // the way down and once on the way up, so none is owed any more.
  EXPECT_TRUE(core.pendingReleaseSuppressedKeyCodes.isEmpty());
}

// fn stands for any modifier beyond the four (AltGr, Hyper, level five): a
// key pressed with it held is typing, as with Shift, and reaches the
// application once, press, repeats and release. The same gestures without fn
// lead.
TEST_F(KeyEventEngineCoreTest, KeysTypedWithAModifierBeyondTheFourAreTyping) {
  // In both cases the leader key starts as typing and must stay so. In the second, fn is released
  // first and the repeat of Space at 11.00 carries no modifier at all; it still passes, because a
  // repeat continues the earlier press and starts no leader.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the hold leader held with fn, a key under it",
       {withKeys(flags(10.00, Fn, 0), kFunctionKey) >> Effects{pass(1)},
        withKeys(down(10.50, Space), kFunctionKey) >> Effects{pass(2)} | "holdLeaderIgnoredDueToModifiers(hold:49:1)",
        withKeys(repeatDown(10.85, Space), kFunctionKey) >> Effects{pass(3)},
        withKeys(down(10.90, J), kFunctionKey) >> Effects{pass(4)} | "passedThrough",
        withKeys(up(10.95, J), kFunctionKey) >> Effects{pass(5)} | "passedThrough",
        withKeys(up(11.00, Space), kFunctionKey) >> Effects{pass(6)} | "passedThrough",
        withKeys(flags(11.05, Fn, 0), 0) >> Effects{pass(7)} | "passedThrough"}},
      {"the hold leader held with fn alone, fn let go first",
       {withKeys(flags(10.00, Fn, 0), kFunctionKey) >> Effects{pass(1)},
        withKeys(down(10.50, Space), kFunctionKey) >> Effects{pass(2)} | "holdLeaderIgnoredDueToModifiers(hold:49:1)",
        withKeys(flags(10.60, Fn, 0), 0) >> Effects{pass(3)},
        repeatDown(11.00, Space) >> Effects{pass(4)} | "passedThrough",
        up(11.10, Space) >> Effects{pass(5)} | "passedThrough"}},
  };
  runEachFromIdle(cases);
}

TEST_F(KeyEventEngineCoreTest, KeysLetThroughWithoutTheCoreAreReleasedThroughIt) {
  // J runs a binding (its press swallowed), Option goes down during the leader.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.30, J) >> Effects{sup(2), b.execute("c"), updateHint(kSpace, {}), selectRow(J)},
       flags(10.35, Option, kOpt) >> Effects{sup(3)},
       up(10.40, Space, kOpt) >> Effects{hide(), notReady(), sup(4)}});
  // Secure Input: the engine cancels input and lets these pass without the
  // core; the application now holds J and Option.
  core.cancelActiveInput();
  // The order matters: for each key the noted release settles the swallowed press, and the noted
  // press after it puts the key down in the application. Noting them changes no state that a
  // timeline would report, so the result shows only in the releases below.
  for (const Step& s : {up(10.50, J, kOpt), down(10.60, J, kOpt), flags(10.70, Option, 0), flags(10.80, Option, kOpt)})
    core.notePassedWithoutCore(s.event);
  // Both keys were last pressed outside the core, so their releases must pass. If the marks from
  // the earlier swallowed presses had survived, the application would keep J and Option down.
  run({up(11.00, J, kOpt) >> Effects{pass(9)} | "passedThrough",
       flags(11.10, Option, 0) >> Effects{pass(10)} | "passedThrough"},
      9);
}

TEST_F(KeyEventEngineCoreTest, SwallowedModifierReleasedUnseenIsForgottenByTheNextKeyboardEvent) {
  // Option's press was swallowed, so its release is owed. The K press reports no Option held,
  // which proves that the release was missed, and the mark is dropped. Had it stayed, the release
  // at 11.30 would be swallowed although the application had seen the press belonging to it.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       flags(10.35, Option, kOpt) >> Effects{sup(2)},
       up(10.40, Space, kOpt) >> Effects{hide(), notReady(), sup(3)},
       // Option goes up where the tap cannot see it; K shows it up.
       down(11.00, K) >> Effects{pass(4)},
       up(11.10, K) >> Effects{pass(5)},
       // Option goes down unseen again: its release reaches the application.
       flags(11.30, Option, 0) >> Effects{pass(6)} | "passedThrough"});
}

TEST_F(KeyEventEngineCoreTest, LeaderWhosePressIsNoLongerReplayableNeverTurnsIntoTyping) {
  // An unmapped key empties the remembered press; a longer activation window
  // chosen meanwhile must not replay a lone release or a lone key.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.30, Z) >> Effects{sup(2), updateHint(kSpace, {})} | "unmappedTrigger(hold:49:1, [6], true)"});
  // With the window now 1.0, J at 0.40 and the release at 0.50 both fall inside it and would count
  // as typing by time alone. The remembered events are gone, though, so J runs its binding and the
  // release replays nothing.
  prefs.tapPreservingHoldLeaderActivationDelay = 1.0;
  run({down(10.40, J) >> Effects{sup(3), b.execute("c"), updateHint(kSpace, {}), selectRow(J)},
       up(10.50, Space) >> Effects{hide(), notReady(), sup(4)} | "holdLeaderReleased(hold:49:1, false)"},
      3);
}

// Both Enter keys can confirm a selection, so the core has to know which one went down during the
// search. Acting on the keypad release at 11.00 would run the selected binding before Return was
// let go, and would keep from the application a release it is waiting for.
TEST_F(KeyEventEngineCoreTest, SearchActsOnlyOnTheReleaseOfTheEnterKeyPressedInIt) {
  // Keypad Enter is held from before the sequence; Return runs the selection.
  run({down(10.00, KeypadEnter) >> Effects{pass(1)},
       down(10.50, Space) >> Effects{sup(2), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
       down(10.80, Slash) >> Effects{sup(3), updateSearch(kSpace, {}, QString()), selectResult(0)},
       down(10.90, Return) >> Effects{sup(4)},
       up(11.00, KeypadEnter) >> Effects{pass(5)} | "passedThrough",
       up(11.10, Return) >> Effects{b.execute("c"), hide(), notReady(), sup(6)} |
           "hintSearchActionTriggered(hold:49:1, [38])"});
}

TEST_F(KeyEventEngineCoreTest, RepeatOfAKeyHeldFromBeforeTheSequenceRunsNothing) {
  // The leader starts only 0.10 after G was typed: the typing limit holds back hold leaders, not
  // this combination. The repeat of G would match the leader's G binding, but its press came
  // before the leader, so it is swallowed without running anything and the later release still
  // passes.
  run({down(10.00, G) >> Effects{pass(1)},
       down(10.10, Space, kOpt) >> Effects{sup(2), didStart(), showHint(kOptionSpace), scheduleReady(1, 0), scheduleTimeout(1, 5)},
       repeatDown(10.20, G) >> Effects{sup(3)} | "suppressedDuringLeader(tap:49(2048))",
       up(10.30, G) >> Effects{pass(4)}});
  EXPECT_TRUE(core.state.is<State::LeaderActive>());
}

TEST_F(KeyEventEngineCoreTest, ResetForgetsTheSequenceButKeepsBindings) {
  // Resets in the middle of a hold, when there is a state, a scheduled timer and an owed release
  // to forget.
  run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)}});
  core.reset();
  EXPECT_TRUE(core.state.is<State::Idle>());
  // The reset moves the generation on rather than back to 0, so timers scheduled for generation 1
  // cannot match a leader started later.
  EXPECT_EQ(core.stateGeneration, 2);
  EXPECT_TRUE(core.pendingReleaseSuppressedKeyCodes.isEmpty());
  EXPECT_EQ(core.bindings, b.tree());
  EXPECT_EQ(core.debugStateSnapshot(), Core::DebugStateSnapshot{Core::DebugStateSnapshot::Idle{}});
}

// ---- Hint search

class HintSearchKeysTest : public ::testing::Test {
 protected:
  // Each search test starts from the same point: Space is still held, the search is open with an
  // empty query, the first result is selected and events 1 and 2 are used up.
  void SetUp() override {
    // The kind of action is irrelevant, as the tests only compare effects; it is there to carry a
    // description.
    auto described = [](const char* text) { return Action(Action::Kind::Sleep{}, QString::fromUtf8(text)); };
    // The order matters, because selections are checked by number: alpha is result 0, charlie 1
    // and delta 2. The continuation index is left unset to reach the action argument behind it.
    b.add("alpha", kSpace, {A}, std::nullopt, described("Alpha"))
        .add("charlie", kSpace, {C}, std::nullopt, described("Charlie"))
        .add("delta", kSpace, {D}, std::nullopt, described("Delta"));
    core.bindings = b.tree();
    // Leader down, then the search trigger key after the activation window.
    run({down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
         down(10.30, Slash) >> Effects{sup(2), updateSearch(kSpace, {}, QString()), selectResult(0)} |
             "hintSearchStarted(hold:49:1, [])"});
  }
  // The steps are taken by value and handed on without being moved, since they are counted
  // afterwards. Only event steps advance the id, so timer steps can be mixed in without upsetting
  // the numbers expected next.
  void run(std::vector<Step> steps) {
    runTimeline(core, prefs, steps, nextID);
    for (const Step& s : steps)
      if (s.type == Step::Type::event) ++nextID;
  }
  // Dereferences without a check, so it may be called only while the core is in a search; after
  // Return, Escape or Command-N there is no such state to refer to.
  const Core::State::HintSearch& search() const { return *core.state.getIf<Core::State::HintSearch>(); }

  Bindings b;
  Core core;
  Core::Preferences prefs = defaultPreferences();
  // SetUp already uses events 1 and 2, so the first event of a test is number 3.
  qint64 nextID = 1;
};

TEST_F(HintSearchKeysTest, SelectionWrapsAtBothEnds) {
  // Wrapping is only visible with a known number of results. With three, the steps below go 0, 1,
  // 2, 0, then back to 2, on to 0 and back to 2; Tab moves like Down and Shift-Tab like Up.
  ASSERT_EQ(search().results.size(), 3u);
  run({down(11.0, Down) >> Effects{selectResult(1), sup(3)} | "hintSearchSelectionChanged(hold:49:1, 1)",
       down(11.1, Down) >> Effects{selectResult(2), sup(4)},
       down(11.2, Down) >> Effects{selectResult(0), sup(5)},
       down(11.3, Tab, kShift) >> Effects{selectResult(2), sup(6)},
       down(11.4, Tab) >> Effects{selectResult(0), sup(7)},
       down(11.5, Up) >> Effects{selectResult(2), sup(8)}});
  // With nothing selected there is no position to move from: Up then takes the last result and
  // Down, in the next step, the first.
  core.state.getIf<Core::State::HintSearch>()->selectionIndex.reset();
  run({down(11.6, Up) >> Effects{selectResult(2), sup(9)}});
  core.state.getIf<Core::State::HintSearch>()->selectionIndex.reset();
  run({down(11.7, Down) >> Effects{selectResult(0), sup(10)}});
}

TEST_F(HintSearchKeysTest, QueryEditingNarrowsAndResetsTheSelection) {
  // Shift is held, yet the query receives a lower-case letter: the text comes from the key, not
  // from the modifiers.
  run({down(11.0, A, kShift) >> Effects{updateSearch(kSpace, {}, "a"), selectResult(0), sup(3)} |
           "hintSearchUpdated(hold:49:1, \"a\")"});
  // "a" is in "alpha", "charlie" and "delta".
  EXPECT_EQ(search().results.size(), 3u);
  // Typing Z leaves no result, so there is no selection and Down cannot make one. Each edit
  // selects the first result again, and Delete on an empty query is harmless but still refreshes
  // the display. A query of one space still finds all three, as the Up that wraps from 0 to 2
  // shows.
  run({down(11.1, Z) >> Effects{updateSearch(kSpace, {}, "az"), selectResult(std::nullopt), sup(4)},
       down(11.2, Down) >> Effects{selectResult(std::nullopt), sup(5)} |
           "hintSearchSelectionChanged(hold:49:1, nil)",
       down(11.3, Delete) >> Effects{updateSearch(kSpace, {}, "a"), selectResult(0), sup(6)},
       down(11.4, Delete) >> Effects{updateSearch(kSpace, {}, ""), selectResult(0), sup(7)},
       down(11.5, Delete) >> Effects{updateSearch(kSpace, {}, ""), selectResult(0), sup(8)},
       down(11.6, Space) >> Effects{updateSearch(kSpace, {}, " "), selectResult(0), sup(9)},
       down(11.7, Up, kCmd) >> Effects{selectResult(2), sup(10)},
       // Keys without a one-character name change nothing.
       down(11.8, 122) >> Effects{sup(11)} | "suppressedDuringLeader(hold:49:1)",
       repeatDown(11.9, 122) >> Effects{sup(12)} | "suppressedDuringLeader(hold:49:1)"});
  EXPECT_EQ(search().selectionIndex, 2);
}

TEST_F(HintSearchKeysTest, ReturnRunsTheSelectedBindingOnRelease) {
  // The press of Return is merely swallowed and remembered; the binding runs when the key comes
  // up, so no release is left over for whatever the action brings to the front. Down moved the
  // selection to 1, hence charlie with key 8.
  run({down(11.0, Down) >> Effects{selectResult(1), sup(3)},
       down(11.1, Return) >> Effects{sup(4)} | "suppressedDuringLeader(hold:49:1)",
       up(11.2, Return) >> Effects{b.execute("charlie"), hide(), notReady(), sup(5)} |
           "hintSearchActionTriggered(hold:49:1, [8])"});
  EXPECT_TRUE(core.state.is<Core::State::Idle>());
}

TEST_F(HintSearchKeysTest, CommandReturnShowsTheBindingInTheEditor) {
  // Command turns the same gesture from running the binding into showing it. The selection has not
  // moved from 0, so it is alpha's row that is shown, after the search has been hidden.
  run({down(11.1, KeypadEnter, kCmd) >> Effects{sup(3)},
       up(11.2, KeypadEnter, kCmd) >>
           Effects{hide(), notReady(), Effect::ShowKeyBinding{b.row("alpha").id}, sup(4)} |
           "hintSearchKeyBindingShown(hold:49:1, [0])"});
}

TEST_F(HintSearchKeysTest, ArrowBetweenReturnDownAndUpDropsTheReturn) {
  // Moving the selection cancels the remembered Return. Otherwise its release would run charlie,
  // which was not selected when the key went down.
  run({down(11.0, Return) >> Effects{sup(3)}, down(11.1, Down) >> Effects{selectResult(1), sup(4)},
       up(11.2, Return) >> Effects{sup(5)} | "suppressedDanglingHeldKey(36)"});
  EXPECT_TRUE(core.state.is<Core::State::HintSearch>());
}

TEST_F(HintSearchKeysTest, EscapeCommandNAndFlagsDuringSearch) {
  // The same key is text without Command and a request with it. The plain N first leaves the query
  // without a result, so the request for a new binding is shown to work with nothing selected.
  run({flags(11.0, Shift, kShift) >> Effects{sup(3)} | "suppressedDuringLeader(hold:49:1)",
       flags(11.05, Shift, 0) >> Effects{sup(4)} | "suppressedDanglingHeldKey(56)",
       down(11.1, N) >> Effects{updateSearch(kSpace, {}, "n"), selectResult(std::nullopt), sup(5)},
       down(11.2, N, kCmd) >> Effects{hide(), notReady(), showNewBinding(), sup(6)} |
           "hintSearchNewKeyBindingRequested(hold:49:1)"});
  EXPECT_TRUE(core.state.is<Core::State::Idle>());

  // Once the search is open it no longer depends on the held leader: releasing Space is swallowed
  // and the search goes on. Escape ends it and is reported with the same trace as a cancelling
  // click. Its own release is swallowed as well, since its press was.
  Core other;
  other.bindings = b.tree();
  runTimeline(other, prefs,
              {down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
               down(10.30, Slash) >> Effects{sup(2), updateSearch(kSpace, {}, QString()), selectResult(0)},
               up(10.40, Space) >> Effects{sup(3)} | "suppressedDanglingHeldKey(49)",
               down(10.50, Escape) >> Effects{hide(), notReady(), sup(4)} | "leaderCancelledByMouse(hold:49:1, false)",
               up(10.60, Escape) >> Effects{sup(5)} | "suppressedDanglingHeldKey(53)"});
  EXPECT_TRUE(other.state.is<Core::State::Idle>());
}

TEST(HintSearchStart, WithoutBindingsTheSearchIsEmpty) {
  Bindings b;
  b.add("x", kOptionSpace, {K});
  Core core;
  core.bindings = b.tree();
  // Removing every binding during the sequence leaves nothing to search.
  runTimeline(core, defaultPreferences(),
              {down(2.00, Space, kOpt) >> Effects{sup(1), didStart(), showHint(kOptionSpace), scheduleReady(1, 0),
                                                  scheduleTimeout(1, 5)}});
  // The tree is replaced while the leader is active, so the leader itself remains but the search
  // finds nothing in it and has no selection.
  core.bindings = RuntimeBindings{};
  // Opening the search moves the generation to 2. The timeout carries that same number and still
  // has no effect, because the idle timeout applies to an active tap leader and not to a search.
  runTimeline(core, defaultPreferences(),
              {down(2.10, Slash) >> Effects{sup(2), updateSearch(kOptionSpace, {}, QString()), selectResult(std::nullopt)},
               tapLeaderTimeout(2) >> Effects{}},
              2);
  EXPECT_TRUE(core.state.is<Core::State::HintSearch>());
}

TEST(HintSearchStart, ResultOfAnotherLeaderRunsWithThatLeader) {
  // The search opened from the Space hold also covers bindings of other leaders. The query g
  // selects the one under Option-Space, and the effect and the trace name that leader and its
  // path, not the hold that opened the search. Space is still held when the binding runs.
  Bindings b;
  b.add("alpha", kSpace, {A}).add("golf", kOptionSpace, {G});
  Core core;
  core.bindings = b.tree();
  runTimeline(core, defaultPreferences(),
              {down(10.00, Space) >> Effects{sup(1), didStart(), scheduleHint(1, 0.2), scheduleReady(1, 0.2)},
               down(10.30, Slash) >> Effects{sup(2), updateSearch(kSpace, {}, QString()), selectResult(0)},
               down(10.40, G) >> Effects{updateSearch(kSpace, {}, "g"), selectResult(0), sup(3)},
               up(10.45, G) >> Effects{sup(4)},
               down(10.50, Return) >> Effects{sup(5)},
               up(10.60, Return) >> Effects{b.execute("golf", kOptionSpace, {G}), hide(), notReady(), sup(6)} |
                   "hintSearchActionTriggered(tap:49(2048), [5])"});
}

}  // namespace
