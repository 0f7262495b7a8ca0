/*
 * Turns short step expressions into input events and timer firings, feeds them to a key engine
 * core one at a time and compares the returned effects with those written beside each step. A
 * builder such as down() makes a Step, wrappers such as withKeys() or delivered() adjust it, >>
 * attaches the effects and | the trace. runTimeline() then numbers the events and calls the core's
 * matching entry point. The core keeps its state between steps, so order matters. Bindings
 * supplies both the binding tree and the expected executions, which lets row ids agree.
 */
#pragma once
// Timelines for the key engine core: a scenario is a table of timestamped
// events (and timer firings) with the effect list and trace expected for each.
// Event ids are given out in table order, starting at 1.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "engine/KeyEventEngineCore.h"
#include "engine/RuntimeBindingTree.h"
#include "model/Action.h"
#include "model/FlatKeysAndActionRow.h"

namespace enginetest {

using Core = KeyEventEngineCore;
using Effect = Core::Effect;
using Effects = Core::Effects;
using InputEvent = Core::InputEvent;

namespace keys {
inline constexpr int A = 0, S = 1, D = 2, F = 3, Z = 6, C = 8, V = 9, G = 5, J = 38, K = 40, M = 46, N = 45, U = 32;
inline constexpr int Return = 36, Tab = 48, Space = 49, Delete = 51, Escape = 53, Slash = 44, KeypadEnter = 76;
inline constexpr int Down = 125, Up = 126;
inline constexpr int Command = 55, RightCommand = 54, Shift = 56, RightShift = 60, Option = 58, Control = 59, Fn = 63;
}  // namespace keys

inline constexpr quint32 kCmd = 0x100, kShift = 0x200, kOpt = 0x800, kCtrl = 0x1000;

// The array order is Command, Shift, Option, Control, and carbonFromModifiers() relies on the same
// order. For example 0x900 gives {true, false, true, false}. Bits outside the four masks are
// dropped.
inline std::array<bool, 4> modifiersFromCarbon(quint32 carbon) {
  return {(carbon & kCmd) != 0, (carbon & kShift) != 0, (carbon & kOpt) != 0, (carbon & kCtrl) != 0};
}

inline quint32 carbonFromModifiers(const std::array<bool, 4>& pressed) {
  return (pressed[0] ? kCmd : 0) | (pressed[1] ? kShift : 0) | (pressed[2] ? kOpt : 0) | (pressed[3] ? kCtrl : 0);
}

// The physical modifier keys for a Carbon mask: the changed key where it is
// one of a held modifier's keys, the left key otherwise.
inline quint32 modifierKeysFromCarbon(quint32 carbon, int changedKeyCode = -1) {
  struct Pair { quint32 carbon; int left, right; };
  // Each row holds the mask bit, then the left and the right key code. A swapped pair would make
  // plain key events report the right-hand key, since left is the fallback.
  static constexpr Pair pairs[] = {{kCmd, 55, 54}, {kShift, 56, 60}, {kOpt, 58, 61}, {kCtrl, 59, 62}};
  quint32 keys = 0;
  for (const Pair& p : pairs) {
    if (!(carbon & p.carbon)) continue;
    // One mask bit yields one key, so both sides held at once cannot come out of here; withKeys()
    // is for that. With flags(t, 56, kCmd | kShift) the changed key is left Shift, and Command is
    // reported as the left key even if an earlier step pressed the right one.
    keys |= modifierKeyBit(changedKeyCode == p.right ? p.right : p.left);
  }
  return keys;
}

// One line of a timeline.
struct Step {
  enum class Type { event, tapLeaderTimeout, singleModifierConfirmation, revalidate };
  Type type = Type::event;
  InputEvent event;       // for events; the id is assigned by the runner
  qint64 generation = 0;  // for timer firings
  // Empty by default, so a step written without >> asserts that the core answers with no effects
  // at all.
  Effects expected;
  std::optional<QString> trace;  // the trace's text; absent: not checked
};

inline Step down(double t, int keyCode, quint32 carbon = 0, bool repeat = false) {
  Step s;
  s.event.kind = InputEvent::Kind::keyDown;
  s.event.timestamp = t;
  s.event.keyCode = keyCode;
  s.event.carbonModifiersCode = carbon;
  s.event.pressedModifiers = modifiersFromCarbon(carbon);
  // No changed key is passed, so held modifiers count as left-hand keys.
  s.event.modifierKeys = modifierKeysFromCarbon(carbon);
  s.event.isAutoRepeat = repeat;
  return s;
}
inline Step repeatDown(double t, int keyCode, quint32 carbon = 0) { return down(t, keyCode, carbon, true); }
inline Step up(double t, int keyCode, quint32 carbon = 0) {
  // Building on down() fills the modifier fields the same way for press and release; the mask is
  // what is held at the release.
  Step s = down(t, keyCode, carbon);
  s.event.kind = InputEvent::Kind::keyUp;
  return s;
}
// A modifier change: the modifier key that changed and the modifiers held after it.
inline Step flags(double t, int keyCode, quint32 heldAfter) {
  Step s = down(t, keyCode, heldAfter);
  s.event.kind = InputEvent::Kind::flagsChanged;
  // Replaces the value down() worked out without a changed key. flags(t, 54, kCmd) thus reports
  // right Command, while flags(t, 54, 0) reports no key held.
  s.event.modifierKeys = modifierKeysFromCarbon(heldAfter, keyCode);
  return s;
}
inline Step mouse(double t, bool cancels = true, quint32 carbon = 0) {
  Step s;
  s.event.kind = InputEvent::Kind::nonKeyboardInput;
  s.event.timestamp = t;
  // Set straight from the argument and not derived from a kind of click, so a scenario can also
  // try pointer input that does not cancel a leader.
  s.event.cancelsLeader = cancels;
  s.event.carbonModifiersCode = carbon;
  s.event.pressedModifiers = modifiersFromCarbon(carbon);
  s.event.modifierKeys = modifierKeysFromCarbon(carbon);
  return s;
}
inline Step tapDisabled(double t) {
  Step s;
  s.event.kind = InputEvent::Kind::tapDisabled;
  s.event.timestamp = t;
  return s;
}
// The physical modifier keys held after the event, given exactly (both sides,
// fn).
inline Step withKeys(Step s, quint32 modifierKeys) {
  // Overwrites only the physical keys. The Carbon mask and pressed modifiers stay as built, so the
  // caller has to pass keys that agree with them.
  s.event.modifierKeys = modifierKeys;
  return s;
}
inline Step selfGenerated(Step s) {
  s.event.isSelfGenerated = true;
  return s;
}
// An event the application got before the core could answer.
inline Step delivered(Step s) {
  s.event.wasDelivered = true;
  return s;
}
inline Step tapLeaderTimeout(qint64 generation) {
  Step s;
  s.type = Step::Type::tapLeaderTimeout;
  // Given by hand, which lets a scenario fire a timer of an earlier generation as well as one of
  // the present generation.
  s.generation = generation;
  return s;
}
inline Step confirmation(qint64 generation) {
  Step s;
  s.type = Step::Type::singleModifierConfirmation;
  s.generation = generation;
  return s;
}
inline Step revalidate() {
  Step s;
  s.type = Step::Type::revalidate;
  return s;
}

inline Step operator>>(Step s, Effects expected) {
  // In C++ >> binds tighter than |, so step >> Effects{pass(1)} | "text" attaches the effects
  // first and the trace second without brackets.
  s.expected = std::move(expected);
  return s;
}
inline Step operator|(Step s, const char* trace) {
  s.trace = QString::fromUtf8(trace);
  return s;
}

// Effect shorthands.
inline Effect pass(qint64 id) { return Effect::Pass{id}; }
inline Effect sup(qint64 id) { return Effect::Suppress{id}; }
inline Effect replay(std::vector<qint64> ids) { return Effect::Replay{std::move(ids)}; }
inline Effect hide() { return Effect::HideHintWindow{}; }
inline Effect didStart() { return Effect::PostNotification{NotificationNames::OrvaneDidStartTyping}; }
inline Effect notReady() { return Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey}; }
inline Effect enabledAfterTyping() { return Effect::PostNotification{NotificationNames::OrvaneBecameEnabledAfterTyping}; }
inline Effect showHint(const LeaderKey& l) { return Effect::ShowHintWindow{l, {}}; }
inline Effect updateHint(const LeaderKey& l, std::vector<int> typed) { return Effect::UpdateHintWindow{l, std::move(typed)}; }
inline Effect scheduleHint(qint64 g, double d) { return Effect::ScheduleHintWindow{g, d}; }
inline Effect scheduleReady(qint64 g, double d) { return Effect::ScheduleReadyIndicator{g, d}; }
inline Effect scheduleTimeout(qint64 g, double d) { return Effect::ScheduleTapLeaderTimeout{g, d}; }
// The 0.03 delay is fixed here, so a change of that delay in the core shows up in each scenario
// that expects this effect.
inline Effect scheduleConfirmation(qint64 g) { return Effect::ScheduleSingleModifierTapConfirmation{g, 0.03}; }
inline Effect selectRow(int keyCode) { return Effect::SelectHintRow{keyCode}; }
inline Effect updateSearch(const LeaderKey& l, std::vector<int> typed, const QString& query) {
  return Effect::UpdateHintSearch{l, std::move(typed), query};
}
inline Effect selectResult(std::optional<int> index) { return Effect::SelectHintSearchResult{index}; }
inline Effect enableTap() { return Effect::EnableEventTap{}; }
inline Effect showNewBinding() { return Effect::ShowNewKeyBinding{}; }

inline QString describe(const Effects& effects) {
  // Gives "[]" for an empty list and "[a, b]" for two effects, which keeps an unexpected empty
  // answer visible in a failure message.
  QStringList parts;
  for (const Effect& e : effects) parts << e.debugDescription();
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Rows named by a short label, so that expected executions can name them.
struct Bindings {
  // Tree order is the order of add() calls; the map holds positions in this vector, so rows must
  // not be removed or reordered.
  std::vector<FlatKeysAndActionRow> rows;
  std::map<QString, size_t> indexByName;

  Bindings& add(const QString& name, const LeaderKey& leader, std::vector<int> keys,
                std::optional<int> continuation = std::nullopt, std::optional<Action> action = std::nullopt) {
    FlatKeysAndActionRow row;
    row.leaderKey = leader;
    row.keys = std::move(keys);
    // The default command contains the label, so two rows without an explicit action still differ
    // and a wrong execution is noticed.
    row.action = action ? *action : Action(Action::Kind::RunShellCommand{QStringLiteral("echo ") + name});
    row.holdContinuationIndexAfterAction = continuation;
    // Taken before push_back, so it is the position the row is about to get. Reusing a name leaves
    // both rows in the tree, with the label pointing to the later one.
    indexByName[name] = rows.size();
    rows.push_back(row);
    return *this;
  }
  // An unknown label throws std::out_of_range. The reference goes stale when a later add() makes
  // the vector grow.
  const FlatKeysAndActionRow& row(const QString& name) const { return rows.at(indexByName.at(name)); }
  RuntimeBindings tree() const { return RuntimeBindingTreeBuilder::tree(rows, std::nullopt, {}); }
  // The execution of a named row with the leader and keys that ran it.
  Effect execute(const QString& name, const LeaderKey& leader, std::vector<int> typed) const {
    const auto& r = row(name);
    // The id comes from the stored row, so the expectation must be made by the same Bindings
    // object that built the core's tree.
    return Effect::Execute{r.action, r.id, leader, std::move(typed)};
  }
  Effect execute(const QString& name) const {
    const auto& r = row(name);
    return execute(name, r.leaderKey, r.keys);
  }
};

// Runs the steps in order on the core and checks every effect list and trace.
inline void runTimeline(Core& core, const Core::Preferences& preferences, std::vector<Step> steps,
                        qint64 firstEventID = 1) {
  // Pass a higher first id to go on with a core that has already seen events, so that ids are not
  // given twice.
  qint64 nextID = firstEventID;
  int line = 0;
  for (Step& step : steps) {
    ++line;
    Effects effects;
    QString what;
    switch (step.type) {
      case Step::Type::event:
        // Timer and revalidation steps take no id. For event, timeout, event the ids are 1 and 2,
        // while the line numbers in failures are 1, 2 and 3.
        step.event.id = nextID++;
        what = QStringLiteral("event %1 (kind %2, key %3, t %4)")
                   .arg(step.event.id)
                   .arg(static_cast<int>(step.event.kind))
                   .arg(step.event.keyCode)
                   .arg(step.event.timestamp);
        effects = core.handle(step.event, preferences);
        break;
      case Step::Type::tapLeaderTimeout:
        what = QStringLiteral("tap leader timeout for generation %1").arg(step.generation);
        effects = core.tapLeaderTimeoutEffects(step.generation);
        break;
      case Step::Type::singleModifierConfirmation:
        what = QStringLiteral("single-modifier confirmation for generation %1").arg(step.generation);
        effects = core.singleModifierTapConfirmationEffects(step.generation, preferences);
        break;
      case Step::Type::revalidate:
        what = QStringLiteral("revalidation");
        effects = core.revalidateLeaderActiveKeyedPrefixAfterBindingsChange();
        break;
    }
    // Stays in scope to the end of the loop body, so it labels both the effect and the trace
    // comparison.
    SCOPED_TRACE(QStringLiteral("step %1: %2").arg(line).arg(what).toStdString());
    EXPECT_EQ(effects, step.expected) << "got      " << describe(effects).toStdString() << "\nexpected "
                                      << describe(step.expected).toStdString();
    if (step.trace) {
      const QString actual = core.lastTrace ? core.lastTrace->debugDescription() : QStringLiteral("<none>");
      EXPECT_EQ(actual.toStdString(), step.trace->toStdString());
    }
  }
}

}  // namespace enginetest

// Readable failures for effect lists.
inline void PrintTo(const KeyEventEngineCore::Effect& effect, std::ostream* os) {
  *os << effect.debugDescription().toStdString();
}
