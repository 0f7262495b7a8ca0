/*
 * Decides what becomes of each input event and answers with a list of effects (pass, suppress,
 * replay, run an action, drive the hint window, schedule a timer) that the caller carries out in
 * order. handle first updates what is known about held modifiers, then dispatches on the kind of
 * event and on the current state: idle, pending single-modifier tap, leader active, typing replay
 * or hint search. pendingReleaseSuppressedKeyCodes outlives the states: it holds the keys whose
 * press was swallowed and whose release must be swallowed too. Timers return with the
 * stateGeneration they were scheduled under and do nothing once it has moved on. No lock is taken
 * here, so calls must come one at a time.
 */
#include "engine/KeyEventEngineCore.h"

#include "common/Overloaded.h"

#include <QStringList>
#include <algorithm>

namespace {

using Core = KeyEventEngineCore;
using Effect = Core::Effect;
using Effects = Core::Effects;
using Trace = Core::DecisionTrace;
using State = Core::State;

// Lower bound of the activation window, in the seconds of the event timestamps. It keeps a very
// small or zero preference from turning every quick press of a tap-keeping hold leader into a
// leader.
constexpr double kMinimumActivationDelay = 0.05;
// How long a single-modifier tap stays pending after the modifier is released. In that time a
// bound key starts the sequence at once, and an unbound one abandons the tap and is typed.
constexpr double kSingleModifierTapConfirmationDelay = 0.03;

constexpr int kReturnKeyCode = KeyCodes::returnKey;
constexpr int kKeypadEnterKeyCode = KeyCodes::keypadEnter;
constexpr int kNKeyCode = KeyCodes::n;
constexpr int kTabKeyCode = KeyCodes::tab;
constexpr int kDeleteKeyCode = KeyCodes::deleteKey;
constexpr int kEscapeKeyCode = KeyCodes::escape;
constexpr int kDownArrowKeyCode = KeyCodes::downArrow;
constexpr int kUpArrowKeyCode = KeyCodes::upArrow;

// Carbon modifier masks, to be tested against carbonModifiersCode. The modifierKeys field uses
// other bits, which tell the left key from the right one.
constexpr quint32 kCommandBit = 0x100;
constexpr quint32 kShiftBit = 0x200;

// The time after a tap-keeping leader's press in which it may still turn out to be typing. A
// preference of 0.2 is used as it is, while 0.01 is raised to 0.05. Key down, key up, modifier
// changes and the hint delay all use this one value, so they agree on when the window ends.
double activationWindow(const Core::Preferences& preferences) {
  return std::max(preferences.tapPreservingHoldLeaderActivationDelay, kMinimumActivationDelay);
}

// False for a tap leader as well, since that has no hold info. Callers can therefore ask it of any
// leader without checking the kind first.
bool keepsTapFunction(const LeaderKey& leaderKey) {
  const LeaderKey::HoldInfo* hold = leaderKey.holdInfo();
  return hold && hold->keepsTapFunction;
}

// Empty for hold leaders and for combos. handleFlagsChanged uses the answer to choose between a
// pending tap that needs confirmation and a leader that starts at once.
std::optional<SingleTapModifier> singleModifierOf(const LeaderKey& leaderKey) {
  const LeaderKey::TapInfo* tap = leaderKey.tapInfo();
  if (!tap) return std::nullopt;
  if (const auto* single = tap->hotKey.singleModifierInfo()) return single->singleTapModifier;
  return std::nullopt;
}

// A tap-keeping hold leader whose swallowed press can still be replayed as
// typing: nothing was typed under it, nothing ran, and its press is remembered.
bool replayableLeaderPress(const Core::State::LeaderActive& active) {
  // An empty event list matters by itself. After an unmapped trigger key, routeTriggerKey stores
  // no keys and no IDs while hasExecutedAction may still be false; the missing IDs are then what
  // keeps the leader's release from typing its character.
  return keepsTapFunction(active.leaderKey) && active.keyedSoFar.empty() && !active.hasExecutedAction &&
         !active.suppressedEventIDs.empty();
}

// A combo matches its key with exactly its modifiers: fn held as well (a
// modifier beyond the four, such as AltGr) makes another combination.
bool comboMatches(const HotKey::ComboInfo& combo, const Core::InputEvent& event) {
  return static_cast<int>(combo.keyCode) == event.keyCode && combo.modifiersCode == event.carbonModifiersCode &&
         !(event.modifierKeys & kFunctionKey);
}

bool isKeyboardEvent(const Core::InputEvent& event) {
  using Kind = Core::InputEvent::Kind;
  return event.kind == Kind::keyDown || event.kind == Kind::keyUp || event.kind == Kind::flagsChanged;
}

QString keyList(const std::vector<int>& keys) {
  QStringList parts;
  for (int key : keys) parts << QString::number(key);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString idList(const std::vector<qint64>& ids) {
  QStringList parts;
  for (qint64 id : ids) parts << QString::number(id);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString optionalIndex(const std::optional<int>& index) { return index ? QString::number(*index) : QStringLiteral("nil"); }

QString leaderText(const LeaderKey& leaderKey) { return leaderKey.outlineSectionToken(); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// ---- KeyCodeSet

KeyCodeSet::KeyCodeSet(std::initializer_list<int> codes) {
  // Goes through insert, so the order of the list and repeated codes do not matter: {40, 12, 40}
  // ends up as 12, 40.
  for (int code : codes) insert(code);
}

// Binary search, so codes_ must be sorted at all times. Code that adds a key has to go through
// insert to keep that true.
bool KeyCodeSet::contains(int keyCode) const { return std::binary_search(codes_.begin(), codes_.end(), keyCode); }

void KeyCodeSet::insert(int keyCode) {
  const auto it = std::lower_bound(codes_.begin(), codes_.end(), keyCode);
  // lower_bound gives the first code that is not smaller, which is both the place of an existing
  // entry and the right place for a new one. With 12 and 40 stored, inserting 30 lands before 40,
  // and inserting 40 again changes nothing.
  if (it == codes_.end() || *it != keyCode) codes_.insert(it, keyCode);
}

// Tells whether the key was in the set. Callers use the answer together with the removal:
// handleKeyUp and handleFlagsChanged learn in one step that a release belongs to a swallowed
// press.
bool KeyCodeSet::remove(int keyCode) {
  const auto it = std::lower_bound(codes_.begin(), codes_.end(), keyCode);
  if (it == codes_.end() || *it != keyCode) return false;
  codes_.erase(it);
  return true;
}

// The left and right keys give the same modifier, so a tap on either side (55 or 54 for command)
// starts the same leader. The fn key and Caps Lock have no case here and cannot be a
// single-modifier tap.
std::optional<SingleTapModifier> singleTapModifierForKeyCode(int keyCode) {
  switch (keyCode) {
    case 55:
    case 54:
      return SingleTapModifier::command;
    case 56:
    case 60:
      return SingleTapModifier::shift;
    case 58:
    case 61:
      return SingleTapModifier::option;
    case 59:
    case 62:
      return SingleTapModifier::control;
    default:
      return std::nullopt;
  }
}

// One bit for each physical modifier key, so left and right can be followed separately. Callers
// read 0 as "not a modifier whose press and release can be told apart", which covers ordinary keys
// and Caps Lock alike.
quint32 modifierKeyBit(int keyCode) {
  switch (keyCode) {
    case 55: return kLeftCommandKey;
    case 54: return kRightCommandKey;
    case 56: return kLeftShiftKey;
    case 60: return kRightShiftKey;
    case 58: return kLeftOptionKey;
    case 61: return kRightOptionKey;
    case 59: return kLeftControlKey;
    case 62: return kRightControlKey;
    case kFunctionKeyCode: return kFunctionKey;
    default: return 0;
  }
}

bool Core::InputEvent::hasPressedModifiers() const {
  return std::any_of(pressedModifiers.begin(), pressedModifiers.end(), [](bool pressed) { return pressed; });
}

// ---- Texts for logs and test failures

QString Effect::debugDescription() const {
  // The visitor has one lambda for each kind of effect and no catch-all, so an added kind does not
  // compile until it has a text here.
  return std::visit(
      common::Overloaded{
          [](const Pass& e) -> QString { return QStringLiteral("pass(%1)").arg(e.eventID); },
          [](const Suppress& e) -> QString { return QStringLiteral("suppress(%1)").arg(e.eventID); },
          [](const Replay& e) -> QString { return QStringLiteral("replay(%1)").arg(idList(e.eventIDs)); },
          [](const Execute& e) -> QString {
            return QStringLiteral("execute(%1, %2, %3)")
                .arg(e.bindingID.toString(QUuid::WithoutBraces), leaderText(e.leaderKey), keyList(e.triggerKeys));
          },
          [](const ShowKeyBinding& e) -> QString { return QStringLiteral("showKeyBinding(%1)").arg(e.rowID.toString(QUuid::WithoutBraces)); },
          [](const PostNotification& e) -> QString { return QStringLiteral("postNotification(%1)").arg(e.name); },
          [](const ShowHintWindow& e) -> QString { return QStringLiteral("showHintWindow(%1, %2)").arg(leaderText(e.leaderKey), keyList(e.typedKeys)); },
          [](const UpdateHintWindow& e) -> QString { return QStringLiteral("updateHintWindow(%1, %2)").arg(leaderText(e.leaderKey), keyList(e.typedKeys)); },
          [](const UpdateHintSearch& e) -> QString {
            // All three texts go into one arg call, which fills the markers in a single pass. A
            // query that contained something like %1 stays as typed; chained calls could replace
            // it.
            return QStringLiteral("updateHintSearch(%1, %2, \"%3\")")
                .arg(leaderText(e.leaderKey), keyList(e.typedKeys), e.query);
          },
          [](const SelectHintSearchResult& e) -> QString { return QStringLiteral("selectHintSearchResult(%1)").arg(optionalIndex(e.index)); },
          [](const SelectHintRow& e) -> QString { return QStringLiteral("selectHintRow(%1)").arg(e.keyCode); },
          [](const ScheduleHintWindow& e) -> QString { return QStringLiteral("scheduleHintWindow(%1, %2)").arg(e.generation).arg(e.delay); },
          [](const ScheduleReadyIndicator& e) -> QString { return QStringLiteral("scheduleReadyIndicator(%1, %2)").arg(e.generation).arg(e.delay); },
          [](const ScheduleTapLeaderTimeout& e) -> QString { return QStringLiteral("scheduleTapLeaderTimeout(%1, %2)").arg(e.generation).arg(e.delay); },
          [](const ScheduleSingleModifierTapConfirmation& e) -> QString { return QStringLiteral("scheduleSingleModifierTapConfirmation(%1, %2)").arg(e.generation).arg(e.delay); },
          [](const ShowNewKeyBinding&) -> QString { return QStringLiteral("showNewKeyBinding"); },
          [](const HideHintWindow&) -> QString { return QStringLiteral("hideHintWindow"); },
          [](const EnableEventTap&) -> QString { return QStringLiteral("enableEventTap"); },
      },
      value);
}

QString Trace::debugDescription() const {
  return std::visit(
      common::Overloaded{
          [](const TapDisabledBySystem& t) -> QString { return QStringLiteral("tapDisabledBySystem(%1)").arg(boolText(t.wasLeaderActive)); },
          [](const HoldLeaderSuppressedByRecentTyping& t) -> QString {
            return QStringLiteral("holdLeaderSuppressedByRecentTyping(%1, %2, %3)")
                .arg(leaderText(t.leaderKey))
                .arg(t.elapsedSinceTyping)
                .arg(t.requiredDelay);
          },
          [](const HoldLeaderIgnoredDueToModifiers& t) -> QString { return QStringLiteral("holdLeaderIgnoredDueToModifiers(%1)").arg(leaderText(t.leaderKey)); },
          [](const LeaderActivated& t) -> QString { return QStringLiteral("leaderActivated(%1)").arg(leaderText(t.leaderKey)); },
          [](const SingleModifierTapPending& t) -> QString { return QStringLiteral("singleModifierTapPending(%1)").arg(leaderText(t.leaderKey)); },
          [](const SingleModifierTapConfirmed& t) -> QString { return QStringLiteral("singleModifierTapConfirmed(%1)").arg(leaderText(t.leaderKey)); },
          [](const SingleModifierTapAbandoned& t) -> QString { return QStringLiteral("singleModifierTapAbandoned(%1)").arg(leaderText(t.leaderKey)); },
          [](const TreatedAsNormalTyping& t) -> QString {
            return QStringLiteral("treatedAsNormalTyping(%1, %2, %3, %4)")
                .arg(leaderText(t.leaderKey))
                .arg(t.elapsedSinceLeaderDown)
                .arg(t.activationDelay)
                .arg(boolText(t.strictOrdering));
          },
          [](const LeaderKeyAutoRepeatSuppressed& t) -> QString { return QStringLiteral("leaderKeyAutoRepeatSuppressed(%1)").arg(leaderText(t.leaderKey)); },
          [](const ActionTriggered& t) -> QString { return QStringLiteral("actionTriggered(%1, %2)").arg(leaderText(t.leaderKey), keyList(t.triggerKeys)); },
          [](const TriggerPrefixExtended& t) -> QString { return QStringLiteral("triggerPrefixExtended(%1, %2)").arg(leaderText(t.leaderKey), keyList(t.triggerKeys)); },
          [](const HintSearchStarted& t) -> QString { return QStringLiteral("hintSearchStarted(%1, %2)").arg(leaderText(t.leaderKey), keyList(t.triggerKeys)); },
          [](const HintSearchUpdated& t) -> QString { return QStringLiteral("hintSearchUpdated(%1, \"%2\")").arg(leaderText(t.leaderKey), t.query); },
          [](const HintSearchSelectionChanged& t) -> QString { return QStringLiteral("hintSearchSelectionChanged(%1, %2)").arg(leaderText(t.leaderKey), optionalIndex(t.index)); },
          [](const HintSearchActionTriggered& t) -> QString { return QStringLiteral("hintSearchActionTriggered(%1, %2)").arg(leaderText(t.leaderKey), keyList(t.triggerKeys)); },
          [](const HintSearchKeyBindingShown& t) -> QString { return QStringLiteral("hintSearchKeyBindingShown(%1, %2)").arg(leaderText(t.leaderKey), keyList(t.triggerKeys)); },
          [](const HintSearchNewKeyBindingRequested& t) -> QString { return QStringLiteral("hintSearchNewKeyBindingRequested(%1)").arg(leaderText(t.leaderKey)); },
          [](const UnmappedTrigger& t) -> QString {
            return QStringLiteral("unmappedTrigger(%1, %2, %3)")
                .arg(leaderText(t.leaderKey), keyList(t.triggerKeys))
                .arg(boolText(t.leaderRemainsActive));
          },
          [](const HoldLeaderReleased& t) -> QString { return QStringLiteral("holdLeaderReleased(%1, %2)").arg(leaderText(t.leaderKey)).arg(boolText(t.tapReplayed)); },
          [](const SuppressedDuringLeader& t) -> QString { return QStringLiteral("suppressedDuringLeader(%1)").arg(leaderText(t.leaderKey)); },
          [](const SuppressedDanglingHeldKey& t) -> QString { return QStringLiteral("suppressedDanglingHeldKey(%1)").arg(t.keyCode); },
          [](const LeaderCancelledByMouse& t) -> QString { return QStringLiteral("leaderCancelledByMouse(%1, %2)").arg(leaderText(t.leaderKey)).arg(boolText(t.tapReplayed)); },
          [](const TapLeaderIdleTimedOut& t) -> QString { return QStringLiteral("tapLeaderIdleTimedOut(%1)").arg(leaderText(t.leaderKey)); },
          [](const SelfGeneratedEventPassed&) -> QString { return QStringLiteral("selfGeneratedEventPassed"); },
          [](const PassedThrough&) -> QString { return QStringLiteral("passedThrough"); },
          [](const ReplayContinuation&) -> QString { return QStringLiteral("replayContinuation"); },
      },
      value);
}

// ---- Shared helpers

const LeaderKey* Core::activeLeaderKey() const {
  // The pointer leads into the state itself and is good until the state is next assigned. Code
  // that changes the state and needs the leader afterwards must copy it first. Null in idle and
  // during a typing replay.
  if (const auto* active = state.getIf<State::LeaderActive>()) return &active->leaderKey;
  if (const auto* search = state.getIf<State::HintSearch>()) return &search->leaderKey;
  if (const auto* pending = state.getIf<State::PendingSingleModifierTapLeader>()) return &pending->leaderKey;
  return nullptr;
}

Effects Core::pass(const InputEvent& event) {
  lastTrace = Trace::PassedThrough{};
  return {Effect::Pass{event.id}};
}

Effects Core::suppressDuringLeader(const InputEvent& event, const LeaderKey& leaderKey) {
  lastTrace = Trace::SuppressedDuringLeader{leaderKey};
  return {Effect::Suppress{event.id}};
}

// To be called whenever the remembered events are replayed. The application then receives the
// presses of these modifiers, so their releases must reach it too; left in the pending set, they
// would be swallowed and the modifier would stay held there. A modifier already released under the
// leader is no longer in the list, because its release was remembered as well.
void Core::releaseModifiersKeptWithLeaderPress() {
  for (int keyCode : std::vector<int>(modifiersKeptWithLeaderPress.values()))
    pendingReleaseSuppressedKeyCodes.remove(keyCode);
  modifiersKeptWithLeaderPress.clear();
}

// wasDangling must be the result of removing this key from the pending set. By the time this runs
// the entry is gone, so it cannot be looked up again here.
Effects Core::danglingOrPass(const InputEvent& event, bool wasDangling) {
  if (wasDangling) {
    lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
    return {Effect::Suppress{event.id}};
  }
  return pass(event);
}

// Only builds effects; the caller must already have raised the generation and set the new state,
// or the timers scheduled here would be outdated from the start.
void Core::appendLeaderActivationSequence(Effects& effects, const LeaderKey& leaderKey, qint64 generation,
                                          const Preferences& preferences) const {
  effects.push_back(Effect::PostNotification{NotificationNames::OrvaneDidStartTyping});
  if (keepsTapFunction(leaderKey)) {
    // Until the window ends the press may still be typing, so the hint window and the ready
    // indicator wait for it. With a preference of 0.2 both come after 0.2 seconds, with 0.01 after
    // 0.05. Other leaders cannot turn back into typing and show at once.
    const double delay = activationWindow(preferences);
    effects.push_back(Effect::ScheduleHintWindow{generation, delay});
    effects.push_back(Effect::ScheduleReadyIndicator{generation, delay});
  } else {
    effects.push_back(Effect::ShowHintWindow{leaderKey, {}});
    effects.push_back(Effect::ScheduleReadyIndicator{generation, 0});
  }
  if (leaderKey.isTap()) effects.push_back(Effect::ScheduleTapLeaderTimeout{generation, preferences.tapLeaderIdleTimeout});
}

// Follows the keys down from the root and gives null at the first key without a child. An empty
// path gives the root itself, never null.
const RuntimeBindingNode* Core::node(const std::vector<int>& keys, const RuntimeBindingNode& root) {
  const RuntimeBindingNode* current = &root;
  for (int key : keys) {
    current = current->child(key);
    if (!current) return nullptr;
  }
  return current;
}

// Picks how much of the typed path stays in force after an action. A negative index counts from
// the end, with -1 meaning the whole path. For the keys {12, 13}: 0 gives nothing, 1 gives {12},
// -1 becomes 2 and gives both, -2 becomes 1 and gives {12}. An index out of range, such as 3 or
// -4, gives an empty path, so the next key starts from the root.
std::vector<int> Core::holdContinuationKeys(const std::vector<int>& afterActionWithMatchedKeys, int continuationIndex) {
  const int n = static_cast<int>(afterActionWithMatchedKeys.size());
  int i = continuationIndex;
  if (i < 0) i += n + 1;
  if (i < 0 || i > n) return {};
  return std::vector<int>(afterActionWithMatchedKeys.begin(), afterActionWithMatchedKeys.begin() + i);
}

// The first hold leader with this key in the order of the bindings wins. It is returned by value,
// so it does not depend on the binding tree afterwards.
std::optional<LeaderKey> Core::holdLeaderKey(int keyCode) const {
  for (const auto& [leader, root] : bindings) {
    const LeaderKey::HoldInfo* hold = leader.holdInfo();
    if (hold && hold->keyCode == keyCode) return leader;
  }
  return std::nullopt;
}

std::vector<HintSearchResult> Core::searchResults(const LeaderKey& leaderKey, const std::vector<int>& keyedSoFar,
                                                  const QString& query) const {
  return HintSearch::searchResults(bindings, leaderKey, keyedSoFar, query);
}

Core::DebugStateSnapshot Core::debugStateSnapshot() const {
  using S = DebugStateSnapshot;
  // Copies what a reader of the state wants to compare and leaves out event IDs, start times,
  // search results and a pending Enter action.
  return std::visit(
      [](const auto& s) -> DebugStateSnapshot {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, State::Idle>) return {S::Idle{}};
        if constexpr (std::is_same_v<T, State::PendingSingleModifierTapLeader>)
          return {S::PendingSingleModifierTapLeader{s.leaderKey}};
        if constexpr (std::is_same_v<T, State::NormalTypingReplay>) return {S::NormalTypingReplay{}};
        if constexpr (std::is_same_v<T, State::LeaderActive>)
          return {S::LeaderActive{s.leaderKey, s.keyedSoFar, s.hasExecutedAction}};
        if constexpr (std::is_same_v<T, State::HintSearch>)
          return {S::HintSearch{s.leaderKey, s.keyedSoFar, s.query, s.selectionIndex}};
        return {S::Idle{}};
      },
      state.value);
}

// With no time limit the cancel cannot be refused. Clearing the set goes further than
// cancelActiveInput does: a key that is still held will have its release passed, while after a
// mere cancel it is still swallowed.
void Core::reset() {
  cancelActiveInput();
  pendingReleaseSuppressedKeyCodes.clear();
}

// Ends input that began before the given time, or whatever there is when no time is given. With a
// limit of 10.0 a leader started at 9.8 ends, while one started at 10.0 or 10.1 stays and the
// answer is false. The typing time and the lone modifier press are judged by their own times, so
// they may be dropped even when the state stays.
bool Core::cancelActiveInput(std::optional<double> begunBefore) {
  const auto before = [&](double time) { return !begunBefore || time < *begunBefore; };
  if (before(lastNonLeaderKeyDownTime)) lastNonLeaderKeyDownTime = 0;
  if (loneModifierPress && before(loneModifierPress->downAt)) loneModifierPress.reset();
  // A typing replay and a hint search carry no start time, so startedAt stays empty for them and
  // they end whatever the limit. Idle takes the same path and answers true.
  std::optional<double> startedAt;
  if (const auto* active = state.getIf<State::LeaderActive>()) startedAt = active->startedAt;
  if (const auto* pending = state.getIf<State::PendingSingleModifierTapLeader>()) startedAt = pending->startedAt;
  if (startedAt && !before(*startedAt)) return false;
  stateGeneration += 1;
  state = State::Idle{};
  return true;
}

// Keeps the key bookkeeping right for an event that was delivered without handle deciding on it.
// The state and its generation are left alone. Without this, a key pressed here could later have
// its release swallowed because of an older entry in the set.
void Core::notePassedWithoutCore(const InputEvent& event) {
  if (event.isSelfGenerated) return;
  forgetReleasedModifierKeys(event);
  loneModifierPress.reset();
  switch (event.kind) {
    case InputEvent::Kind::keyDown:
    case InputEvent::Kind::keyUp:
      // The application now holds the key (a passed repeat acts as a press
      // there) or has let it go: either way its next release must pass.
      pendingReleaseSuppressedKeyCodes.remove(event.keyCode);
      break;
    case InputEvent::Kind::flagsChanged:
      if (modifierKeyBit(event.keyCode)) pendingReleaseSuppressedKeyCodes.remove(event.keyCode);
      break;
    case InputEvent::Kind::tapDisabled:
      // Events slipped past the switched-off tap: releases of swallowed keys
      // among them. Better an unmatched release than a key left held.
      pendingReleaseSuppressedKeyCodes.clear();
      break;
    case InputEvent::Kind::nonKeyboardInput:
      break;
  }
}

// Wider than replayableEventIDs: it also answers true for the presses remembered along a partly
// typed path, which cannot be replayed as things stand.
bool Core::refersToEvent(qint64 eventID) const {
  const auto* active = state.getIf<State::LeaderActive>();
  return active && std::find(active->suppressedEventIDs.begin(), active->suppressedEventIDs.end(), eventID) !=
                       active->suppressedEventIDs.end();
}

// The events that a quick second key, an early release or a click could still send to the
// application. Their contents must stay available to the caller as long as they are listed here.
std::vector<qint64> Core::replayableEventIDs() const {
  const auto* active = state.getIf<State::LeaderActive>();
  if (!active || !replayableLeaderPress(*active)) return {};
  return active->suppressedEventIDs;
}

void Core::forgetReleasedModifierKeys(const InputEvent& event) {
  // Every keyboard event tells which modifier keys are down. A modifier whose
  // press was swallowed and that an event shows as up was released where the
  // core could not see it; its next release must not be swallowed.
  if (!isKeyboardEvent(event) || pendingReleaseSuppressedKeyCodes.isEmpty()) return;
  // Walks over a copy, because the loop removes entries from the set it reads.
  for (int code : std::vector<int>(pendingReleaseSuppressedKeyCodes.values())) {
    const quint32 bit = modifierKeyBit(code);
    // Ordinary keys have no bit and stay in the set until their own key event. A modifier stays
    // while its bit is set. If left command (55) is in the set and a key press arrives without its
    // bit, the entry goes and the next release of command passes.
    if (!bit || (event.modifierKeys & bit)) continue;
    if (event.kind == InputEvent::Kind::flagsChanged && event.keyCode == code) continue;  // this very release
    pendingReleaseSuppressedKeyCodes.remove(code);
  }
}

std::optional<SingleTapModifier> Core::trackLoneModifierPress(const InputEvent& event,
                                                              const Preferences& preferences) {
  // A single-modifier tap is one modifier key pressed and released with no
  // other key, modifier or button pressed or released meanwhile, in any state.
  if (event.kind == InputEvent::Kind::flagsChanged) {
    if (const quint32 bit = modifierKeyBit(event.keyCode)) {
      // The press counts as alone only when its bit is the whole modifier state. Shift going down
      // while command is held gives two bits, which clears the remembered press, so releasing
      // either key is no tap.
      if (event.modifierKeys & bit) {
        if (event.modifierKeys == bit)
          loneModifierPress = LoneModifierPress{event.keyCode, event.timestamp};
        else
          loneModifierPress.reset();
        return std::nullopt;
      }
      std::optional<SingleTapModifier> tapped;
      // The release must belong to the remembered press, leave no modifier down and come in less
      // than the maximum duration. With a maximum of 0.3, a press at 5.0 released at 5.2 is a tap
      // and one released at 5.4 is not. A maximum of 0 can never be met, so it turns these taps
      // off.
      if (loneModifierPress && loneModifierPress->keyCode == event.keyCode && event.modifierKeys == 0 &&
          !event.hasPressedModifiers() &&
          preferences.singleModifierTapMaximumDuration > event.timestamp - loneModifierPress->downAt)
        tapped = singleTapModifierForKeyCode(event.keyCode);
      loneModifierPress.reset();
      return tapped;
    }
  }
  // Reached for ordinary keys, for Caps Lock and for input from outside the keyboard. Each of them
  // breaks the tap, so command-C does not count as a tap of command when command is let go.
  loneModifierPress.reset();
  return std::nullopt;
}

void Core::settleKeyDownBookkeeping(const InputEvent& event, const Effects& effects) {
  // A fresh press that reached the application (passed or replayed) must be
  // released there; one that was swallowed must have its release swallowed.
  if (event.isAutoRepeat) return;
  bool delivered = false;
  // The last pass or suppress decides first, then a replay can overrule a suppress. For {Replay{7,
  // 8}, Suppress{8}} and event 8, the suppress gives "not delivered", but the replay contains 8,
  // so the key did reach the application and its release must too.
  for (const Effect& effect : effects) {
    if (effect.getIf<Effect::Pass>()) delivered = true;
    else if (effect.getIf<Effect::Suppress>()) delivered = false;
  }
  if (!delivered) {
    for (const Effect& effect : effects) {
      const auto* replayed = effect.getIf<Effect::Replay>();
      if (replayed && std::find(replayed->eventIDs.begin(), replayed->eventIDs.end(), event.id) !=
                          replayed->eventIDs.end())
        delivered = true;
    }
  }
  if (delivered)
    pendingReleaseSuppressedKeyCodes.remove(event.keyCode);
  else
    pendingReleaseSuppressedKeyCodes.insert(event.keyCode);
}

// ---- handle

Effects Core::handle(const InputEvent& event, const Preferences& preferences) {
  lastTrace.reset();
  // Events the engine itself sent must not touch any bookkeeping. Otherwise a replayed leader
  // press would start the leader again, and it would break a modifier tap in progress.
  if (event.isSelfGenerated) {
    lastTrace = Trace::SelfGeneratedEventPassed{};
    return {Effect::Pass{event.id}};
  }
  forgetReleasedModifierKeys(event);
  // Called for every kind of event although just the flags branch uses the answer, because any
  // other event has to break a lone modifier press. It must come before the dispatch, since the
  // flags branch needs the result to find a tap leader.
  const std::optional<SingleTapModifier> tapped = trackLoneModifierPress(event, preferences);
  switch (event.kind) {
    case InputEvent::Kind::keyDown: {
      Effects effects = handleKeyDown(event, preferences);
      settleKeyDownBookkeeping(event, effects);
      return effects;
    }
    case InputEvent::Kind::keyUp:
      return handleKeyUp(event, preferences);
    case InputEvent::Kind::flagsChanged:
      return handleFlagsChanged(event, tapped, preferences);
    case InputEvent::Kind::nonKeyboardInput:
      return handleNonKeyboardInput(event);
    case InputEvent::Kind::tapDisabled:
      return handleTapDisabled(event);
  }
  return pass(event);
}

Effects Core::handleTapDisabled(const InputEvent& event) {
  Effects effects;
  if (state.is<State::LeaderActive>() || state.is<State::HintSearch>()) {
    effects.push_back(Effect::HideHintWindow{});
    effects.push_back(Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey});
  }
  // Taken before the last two effects are added, while a non-empty list still means that a leader
  // or a search was showing. Moved further down it would be true every time.
  lastTrace = Trace::TapDisabledBySystem{!effects.empty()};
  stateGeneration += 1;
  state = State::Idle{};
  pendingReleaseSuppressedKeyCodes.clear();
  loneModifierPress.reset();
  effects.push_back(Effect::EnableEventTap{});
  effects.push_back(Effect::Pass{event.id});
  return effects;
}

// ---- Key down

Effects Core::handleKeyDown(const InputEvent& event, const Preferences& preferences) {
  if (state.is<State::Idle>()) return keyDownInIdle(event, preferences);
  if (state.is<State::LeaderActive>()) return keyDownInLeaderActive(event, preferences);
  if (state.is<State::PendingSingleModifierTapLeader>()) return keyDownInPendingTap(event, preferences);
  if (state.is<State::NormalTypingReplay>()) return keyDownInNormalTypingReplay(event, preferences);
  // What remains is hint search, and the routine reads that state without checking. A new state
  // needs its own line above this one.
  return routeHintSearchKeyDown(event);
}

Effects Core::keyDownInIdle(const InputEvent& event, const Preferences& preferences) {
  // The key is still marked from a press that was swallowed. A repeat of it is swallowed as well,
  // since the application never saw the press. A fresh press means the release went by unnoticed,
  // so the old mark is dropped and the key is judged anew.
  if (pendingReleaseSuppressedKeyCodes.contains(event.keyCode)) {
    if (event.isAutoRepeat) {
      lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
      return {Effect::Suppress{event.id}};
    }
    pendingReleaseSuppressedKeyCodes.remove(event.keyCode);
  }

  // A repeat never starts a sequence: the press it repeats went to the
  // application, and so must the release. Nor does a press the application
  // or another program got already (the combination is that program's, or
  // was typed with a modifier the grab does not cover): it was typed.
  if (auto combo = event.isAutoRepeat || event.wasDelivered ? std::nullopt : comboTapLeaderKey(event)) {
    pendingReleaseSuppressedKeyCodes.insert(event.keyCode);
    stateGeneration += 1;
    // The combo's own press is remembered by its ID but is not replayed: replayableLeaderPress
    // refuses any leader that is not a tap-keeping hold.
    state = State::LeaderActive{*combo, {}, {event.id}, event.timestamp, false};
    lastTrace = Trace::LeaderActivated{*combo};
    Effects effects{Effect::Suppress{event.id}};
    appendLeaderActivationSequence(effects, *combo, stateGeneration, preferences);
    return effects;
  }

  const std::optional<LeaderKey> hold = holdLeaderKey(event.keyCode);
  // A hold leader's key typed together with a modifier is an ordinary shortcut or capital and goes
  // to the application. It also counts as typing, so a hold leader pressed right after it may be
  // held back by the test below.
  if (event.isTypedWithModifiers() || !hold) {
    if (event.isTypedWithModifiers() && hold)
      lastTrace = Trace::HoldLeaderIgnoredDueToModifiers{*hold};
    else
      lastTrace = Trace::PassedThrough{};
    lastNonLeaderKeyDownTime = event.timestamp;
    return {Effect::Pass{event.id}};
  }

  // Guards fast typing against a leader key that is also a letter or the space bar. With a
  // suppression of 0.15, a last key at 8.00 and the leader at 8.10, 0.10 have passed and the key
  // is typed; at 8.20 it becomes a leader. A key passed this way counts as typing itself and
  // restarts the measure. Leaders without a tap function skip the test.
  const double sinceTyping = event.timestamp - lastNonLeaderKeyDownTime;
  const double suppression = preferences.tapPreservingHoldLeaderSuppressionAfterTypingDelay;
  if (keepsTapFunction(*hold) && suppression > sinceTyping) {
    lastTrace = Trace::HoldLeaderSuppressedByRecentTyping{*hold, sinceTyping, suppression};
    lastNonLeaderKeyDownTime = event.timestamp;
    return {Effect::Pass{event.id}};
  }

  if (event.isAutoRepeat) {
    // The press of this key was passed as typing (a leader's own press never
    // reaches idle as a repeat): a later repeat must not make it a leader, or
    // its release would be swallowed and the key left held in the application.
    lastTrace = Trace::PassedThrough{};
    lastNonLeaderKeyDownTime = event.timestamp;
    return {Effect::Pass{event.id}};
  }
  pendingReleaseSuppressedKeyCodes.insert(event.keyCode);
  // Modifiers listed under an earlier leader have nothing to do with this press. Left in, their
  // releases would be remembered among this leader's events and replayed without a press.
  modifiersKeptWithLeaderPress.clear();
  stateGeneration += 1;
  state = State::LeaderActive{*hold, {}, {event.id}, event.timestamp, false};
  lastTrace = Trace::LeaderActivated{*hold};
  Effects effects{Effect::Suppress{event.id}};
  appendLeaderActivationSequence(effects, *hold, stateGeneration, preferences);
  return effects;
}

Effects Core::keyDownInLeaderActive(const InputEvent& event, const Preferences& preferences) {
  // Works on a copy, because the branches below and routeTriggerKey assign the state while the
  // leader is still being read.
  State::LeaderActive active = *state.getIf<State::LeaderActive>();
  const LeaderKey& leader = active.leaderKey;
  if (leader.isTap() && event.wasDelivered && !event.isAutoRepeat) {
    // Typed before the keyboard grab was in place (a tap leader starts from a
    // modifier change the tap cannot hold): the key stays typing, and the
    // sequence ends rather than take the keys after it out of their text.
    stateGeneration += 1;
    state = State::Idle{};
    lastNonLeaderKeyDownTime = event.timestamp;
    lastTrace = Trace::PassedThrough{};
    return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
            Effect::Pass{event.id}};
  }
  if (const LeaderKey::HoldInfo* hold = leader.holdInfo()) {
    if (event.keyCode == hold->keyCode && event.isAutoRepeat) {
      lastTrace = Trace::LeaderKeyAutoRepeatSuppressed{leader};
      return {Effect::Suppress{event.id}};
    }
    // A second key this soon after the leader means ordinary typing. With a window of 0.2 and the
    // leader down at 3.00, a key at 3.12 sends both keys to the application, while one at 3.25 is
    // a trigger key. An elapsed time equal to the window already counts as a trigger.
    const double elapsed = event.timestamp - active.startedAt;
    if (replayableLeaderPress(active) && elapsed < activationWindow(preferences)) {
      // A repeat of a key whose press was swallowed earlier (a trigger key of a
      // sequence that has ended) must not reach the application: its press
      // never did.
      if (event.isAutoRepeat && pendingReleaseSuppressedKeyCodes.contains(event.keyCode)) {
        lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
        return {Effect::Suppress{event.id}};
      }
      lastTrace = Trace::TreatedAsNormalTyping{leader, elapsed, preferences.tapPreservingHoldLeaderActivationDelay,
                                               preferences.strictNormalTypingReplayOrdering};
      lastNonLeaderKeyDownTime = event.timestamp;
      stateGeneration += 1;
      // Order of typing: the leader's press, then any modifier changes remembered since, then this
      // key.
      std::vector<qint64> replayed = active.suppressedEventIDs;
      replayed.push_back(event.id);
      // Both keys are waited for. The state ends when each of them has been released, so their
      // releases travel the same way as their presses.
      state = State::NormalTypingReplay{KeyCodeSet{hold->keyCode, event.keyCode}};
      // The leader's press reaches the application now; so must its release.
      pendingReleaseSuppressedKeyCodes.remove(hold->keyCode);
      releaseModifiersKeptWithLeaderPress();
      // The key goes out as part of the replay, and the original is suppressed so that it does not
      // arrive twice or ahead of the leader's character. settleKeyDownBookkeeping finds its ID in
      // the replay and lets its release through.
      return {Effect::Replay{std::move(replayed)}, Effect::HideHintWindow{},
              Effect::PostNotification{NotificationNames::OrvaneBecameEnabledAfterTyping}, Effect::Suppress{event.id}};
    }
  }
  return routeTriggerKey(event, active.leaderKey, std::move(active.keyedSoFar), std::move(active.suppressedEventIDs),
                         active.startedAt, active.hasExecutedAction, preferences);
}

Effects Core::keyDownInNormalTypingReplay(const InputEvent& event, const Preferences& preferences) {
  auto& replay = *state.getIf<State::NormalTypingReplay>();
  lastNonLeaderKeyDownTime = event.timestamp;
  // These keys reached the application by replay, so their repeats follow by replay too. Every
  // such pair sends the event again and swallows the original, which leaves one copy.
  if (replay.pressedKeyCodes.contains(event.keyCode)) {
    lastTrace = Trace::ReplayContinuation{};
    return {Effect::Replay{{event.id}}, Effect::Suppress{event.id}};
  }
  // See keyDownInLeaderActive: a repeat of a key whose press was swallowed.
  if (event.isAutoRepeat && pendingReleaseSuppressedKeyCodes.contains(event.keyCode)) {
    lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
    return {Effect::Suppress{event.id}};
  }
  // With strict ordering, other keys also go by replay, so that none overtakes an event replayed
  // before it. A fresh press joins the set and keeps the state going until it is released; a
  // repeat belongs to a key that went down earlier and is not waited for. Without strict ordering
  // the key is passed directly.
  if (preferences.strictNormalTypingReplayOrdering) {
    if (!event.isAutoRepeat) replay.pressedKeyCodes.insert(event.keyCode);
    lastTrace = Trace::ReplayContinuation{};
    return {Effect::Replay{{event.id}}, Effect::Suppress{event.id}};
  }
  return pass(event);
}

Effects Core::keyDownInPendingTap(const InputEvent& event, const Preferences& preferences) {
  const State::PendingSingleModifierTapLeader pending = *state.getIf<State::PendingSingleModifierTapLeader>();
  if (event.isAutoRepeat && pendingReleaseSuppressedKeyCodes.contains(event.keyCode)) {
    // A key still held from an earlier sequence; the tap stays pending.
    lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
    return {Effect::Suppress{event.id}};
  }
  // A key that reached the application before the keyboard grab was in place
  // has been typed: it is no trigger key as well.
  if (!event.wasDelivered && pendingTapLeaderCanRoute(event, pending.leaderKey)) {
    // A bound key confirms the tap before its timer does. The raised generation makes the
    // scheduled confirmation do nothing when it fires.
    stateGeneration += 1;
    state = State::LeaderActive{pending.leaderKey, {}, {}, pending.startedAt, false};
    // The activation effects come before those of the key, so the hint window is shown first and
    // then updated or hidden. In the other order a key that ends the sequence would leave the
    // window open.
    Effects effects;
    appendLeaderActivationSequence(effects, pending.leaderKey, stateGeneration, preferences);
    Effects routed = routeTriggerKey(event, pending.leaderKey, {}, {}, pending.startedAt, false, preferences);
    effects.insert(effects.end(), std::make_move_iterator(routed.begin()), std::make_move_iterator(routed.end()));
    return effects;
  }
  // The modifier tap was ordinary use followed by typing. The key passes, and its time is noted so
  // that a hold leader pressed at once is treated as typing.
  stateGeneration += 1;
  state = State::Idle{};
  lastNonLeaderKeyDownTime = event.timestamp;
  lastTrace = Trace::SingleModifierTapAbandoned{pending.leaderKey};
  return {Effect::Pass{event.id}};
}

// ---- Key up

Effects Core::handleKeyUp(const InputEvent& event, const Preferences& preferences) {
  // Done before looking at the state, as a release ends the mark in any of them. A release in idle
  // or during a pending tap goes straight to the last line and does not end the pending tap.
  const bool wasDangling = pendingReleaseSuppressedKeyCodes.remove(event.keyCode);
  if (state.is<State::LeaderActive>()) return keyUpInLeaderActive(event, wasDangling, preferences);
  if (state.is<State::NormalTypingReplay>()) return keyUpInNormalTypingReplay(event, wasDangling, preferences);
  if (state.is<State::HintSearch>()) return keyUpInHintSearch(event, wasDangling);
  return danglingOrPass(event, wasDangling);
}

Effects Core::keyUpInLeaderActive(const InputEvent& event, bool wasDangling, const Preferences& preferences) {
  const State::LeaderActive& active = *state.getIf<State::LeaderActive>();
  const LeaderKey::HoldInfo* hold = active.leaderKey.holdInfo();
  // A tap leader is not held, so no release ends it. Its own key and its trigger keys are
  // swallowed here if their presses were.
  if (!hold) return danglingOrPass(event, wasDangling);

  if (event.keyCode == hold->keyCode) {
    const LeaderKey leader = active.leaderKey;
    // Let go inside the window with nothing typed under it, the leader was a plain key tap, and
    // press and release are replayed together. With a window of 0.2, down at 3.00 and up at 3.10
    // types the character; up at 3.40 types nothing. The leader is copied above because assigning
    // the state below destroys the one it came from.
    const bool tapReplayed =
        replayableLeaderPress(active) && event.timestamp - active.startedAt < activationWindow(preferences);
    Effects effects;
    if (tapReplayed) {
      std::vector<qint64> replayed = active.suppressedEventIDs;
      replayed.push_back(event.id);
      effects.push_back(Effect::Replay{std::move(replayed)});
      releaseModifiersKeptWithLeaderPress();
    }
    stateGeneration += 1;
    state = State::Idle{};
    effects.push_back(Effect::HideHintWindow{});
    effects.push_back(Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey});
    effects.push_back(Effect::Suppress{event.id});
    lastTrace = Trace::HoldLeaderReleased{leader, tapReplayed};
    return effects;
  }
  // A key whose press reached the application (it went down before the
  // leader) must be released there too, or it would stay held.
  if (!wasDangling) return pass(event);
  return suppressDuringLeader(event, active.leaderKey);
}

Effects Core::keyUpInNormalTypingReplay(const InputEvent& event, bool wasDangling, const Preferences& preferences) {
  auto& replay = *state.getIf<State::NormalTypingReplay>();
  // Takes the key off the list of those still held, and the state ends with the last one. For a
  // leader and one letter, releasing the leader keeps the replay going and releasing the letter
  // returns to idle. Even that last release is replayed, so that it stays behind its press.
  if (replay.pressedKeyCodes.remove(event.keyCode)) {
    if (replay.pressedKeyCodes.isEmpty()) {
      stateGeneration += 1;
      state = State::Idle{};
    }
    lastTrace = Trace::ReplayContinuation{};
    return {Effect::Replay{{event.id}}, Effect::Suppress{event.id}};
  }
  if (wasDangling) {
    lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
    return {Effect::Suppress{event.id}};
  }
  // The release of a key that went down before the replay is sent the same way as the rest, so it
  // keeps its place among them.
  if (preferences.strictNormalTypingReplayOrdering) {
    lastTrace = Trace::ReplayContinuation{};
    return {Effect::Replay{{event.id}}, Effect::Suppress{event.id}};
  }
  return pass(event);
}

// ---- Flags changed

Effects Core::handleFlagsChanged(const InputEvent& event, std::optional<SingleTapModifier> tapped,
                                 const Preferences& preferences) {
  // Whether the changed key went down comes from the event itself, so a press
  // and a release are told apart while the key on the other side is held.
  const bool isModifierKey = modifierKeyBit(event.keyCode) != 0;
  const bool modifierPressed = isModifierKey && event.modifierKeyWentDown();
  // Set when this event releases a modifier whose press was swallowed. The branches below need not
  // all care: the block at the end takes any delivery of the event back out.
  bool danglingRelease = false;
  if (modifierPressed)
    pendingReleaseSuppressedKeyCodes.remove(event.keyCode);  // swallowed again below if need be
  else if (isModifierKey)
    danglingRelease = pendingReleaseSuppressedKeyCodes.remove(event.keyCode);

  Effects effects;
  const auto* active = state.getIf<State::LeaderActive>();
  // A hold leader and a hint search keep modifier presses from the application. An active tap
  // leader does not, and while it runs another tap leader may take its place. This is read before
  // the state can change below.
  const bool swallowingState = state.is<State::HintSearch>() || (active && active->leaderKey.isHold());
  if (!state.is<State::NormalTypingReplay>() && !swallowingState) {
    if (auto leader = tapLeaderKey(event, tapped)) {
      if (singleModifierOf(*leader)) {
        stateGeneration += 1;
        state = State::PendingSingleModifierTapLeader{*leader, event.timestamp};
        lastTrace = Trace::SingleModifierTapPending{*leader};
        // The modifier event itself is passed, since the application already saw the press and
        // must see the release. The hint window waits for the confirmation, so a tap followed at
        // once by an unbound key shows nothing.
        effects = {Effect::Pass{event.id},
                   Effect::ScheduleSingleModifierTapConfirmation{stateGeneration, kSingleModifierTapConfirmationDelay}};
      } else {
        stateGeneration += 1;
        state = State::LeaderActive{*leader, {}, {}, event.timestamp, false};
        lastTrace = Trace::LeaderActivated{*leader};
        effects = {Effect::Pass{event.id}};
        appendLeaderActivationSequence(effects, *leader, stateGeneration, preferences);
      }
    }
  }

  // Empty means that no tap leader was started by this change, so the event is handled according
  // to the state it arrived in.
  if (effects.empty()) {
    if (state.is<State::NormalTypingReplay>()) {
      if (preferences.strictNormalTypingReplayOrdering) {
        lastTrace = Trace::ReplayContinuation{};
        effects = {Effect::Replay{{event.id}}, Effect::Suppress{event.id}};
      } else {
        effects = pass(event);
      }
    } else if (swallowingState) {
      const LeaderKey& leader = *activeLeaderKey();
      auto* keeping = state.getIf<State::LeaderActive>();
      // From here on keeping is set just while the leader's press can still be replayed. Under any
      // other hold leader, and in hint search, modifiers are simply swallowed.
      if (keeping && !replayableLeaderPress(*keeping)) keeping = nullptr;
      const bool inWindow = keeping && event.timestamp - keeping->startedAt < activationWindow(preferences);
      if (keeping && isModifierKey &&
          (modifierPressed ? inWindow : modifiersKeptWithLeaderPress.contains(event.keyCode))) {
        // While the hold may still be typing, a modifier going down is kept
        // with the leader's press, and so is its release later: a replay
        // (typing, a click) gives the application both in their place, and
        // a leader never lets it see either.
        if (modifierPressed) {
          modifiersKeptWithLeaderPress.insert(event.keyCode);
          pendingReleaseSuppressedKeyCodes.insert(event.keyCode);
        } else {
          modifiersKeptWithLeaderPress.remove(event.keyCode);
          danglingRelease = false;
        }
        // Keeps the events in the order they happened. With a window of 0.2, a leader at 3.00,
        // shift down at 3.05 and a letter at 3.15 are replayed as leader, shift, letter, so the
        // letter comes out shifted. Had shift been let go at 3.10, its release would stand before
        // the letter.
        keeping->suppressedEventIDs.push_back(event.id);
        effects = suppressDuringLeader(event, leader);
        // The release of a swallowed press, as any other.
        if (!modifierPressed) lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
      } else if (danglingRelease) {
        lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
        effects = {Effect::Suppress{event.id}};
      } else if (!modifierPressed) {
        // The release of a modifier whose press reached the application: let it
        // through so the modifier is not left held there. A key that cannot be
        // told pressed from released (Caps Lock) is never held back either.
        effects = pass(event);
      } else {
        // Too late to be part of typing, so the press stays with the leader. Its release is marked
        // to be swallowed too, even if the leader has ended by then.
        pendingReleaseSuppressedKeyCodes.insert(event.keyCode);
        effects = suppressDuringLeader(event, leader);
      }
    } else if (const auto* pending = state.getIf<State::PendingSingleModifierTapLeader>()) {
      // Any further modifier change ends a pending tap, for instance a second modifier going down
      // for a shortcut. The event passes, so the shortcut works as usual.
      const LeaderKey leader = pending->leaderKey;
      stateGeneration += 1;
      state = State::Idle{};
      lastTrace = Trace::SingleModifierTapAbandoned{leader};
      effects = {Effect::Pass{event.id}};
    } else {
      effects = pass(event);
    }
  }

  if (danglingRelease) {
    // Never deliver the release of a modifier whose press was swallowed.
    Effects adjusted;
    for (Effect& effect : effects) {
      // A pass of this event becomes a suppress. A replay of this event alone is dropped, because
      // the suppress beside it remains: {Replay{9}, Suppress{9}} becomes {Suppress{9}}. Other
      // effects, such as those of a tap leader just started, are kept.
      if (const auto* passed = effect.getIf<Effect::Pass>(); passed && passed->eventID == event.id) {
        adjusted.push_back(Effect::Suppress{event.id});
      } else if (const auto* replayed = effect.getIf<Effect::Replay>();
                 replayed && replayed->eventIDs == std::vector<qint64>{event.id}) {
        continue;
      } else {
        adjusted.push_back(std::move(effect));
      }
    }
    // Corrects the trace when it claimed the event was delivered. A trace of something more
    // important, such as a leader's activation, is left as it is.
    if (lastTrace && (lastTrace->getIf<Trace::PassedThrough>() || lastTrace->getIf<Trace::ReplayContinuation>()))
      lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
    return adjusted;
  }
  return effects;
}

// ---- Mouse buttons and other input

Effects Core::handleNonKeyboardInput(const InputEvent& event) {
  if (!event.cancelsLeader) return pass(event);

  if (const auto* active = state.getIf<State::LeaderActive>()) {
    const LeaderKey leader = active->leaderKey;
    // No time limit applies here: a click under a hold with nothing typed gives the key back even
    // after the activation window. The leader's press is replayed first and the click last, so the
    // application sees a click with that key and any kept modifiers held.
    if (replayableLeaderPress(*active)) {
      std::vector<qint64> replayed = active->suppressedEventIDs;
      replayed.push_back(event.id);
      stateGeneration += 1;
      pendingReleaseSuppressedKeyCodes.remove(leader.holdInfo()->keyCode);
      releaseModifiersKeptWithLeaderPress();
      // The leader key is still down. Waiting for it in this state sends its release to the
      // application after its press. Hold info is present, since replayableLeaderPress accepts no
      // leader without it.
      state = State::NormalTypingReplay{KeyCodeSet{leader.holdInfo()->keyCode}};
      lastTrace = Trace::LeaderCancelledByMouse{leader, true};
      return {Effect::Replay{std::move(replayed)}, Effect::HideHintWindow{},
              Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey}, Effect::Suppress{event.id}};
    }
    // The leader's press remains swallowed and its key stays marked, so its later release in idle
    // is swallowed too.
    stateGeneration += 1;
    state = State::Idle{};
    lastTrace = Trace::LeaderCancelledByMouse{leader, false};
    return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
            Effect::Pass{event.id}};
  }
  if (const auto* search = state.getIf<State::HintSearch>()) {
    const LeaderKey leader = search->leaderKey;
    stateGeneration += 1;
    state = State::Idle{};
    lastTrace = Trace::LeaderCancelledByMouse{leader, false};
    return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
            Effect::Pass{event.id}};
  }
  if (const auto* pending = state.getIf<State::PendingSingleModifierTapLeader>()) {
    const LeaderKey leader = pending->leaderKey;
    stateGeneration += 1;
    state = State::Idle{};
    lastTrace = Trace::SingleModifierTapAbandoned{leader};
    return {Effect::Pass{event.id}};
  }
  return pass(event);
}

// ---- Tap leaders and single-modifier taps

std::optional<LeaderKey> Core::comboTapLeaderKey(const InputEvent& event) const {
  // Looks at combos alone; single-modifier leaders cannot start from a key press. If two leaders
  // match, the first in the order of the bindings is taken.
  for (const auto& [leader, root] : bindings) {
    const LeaderKey::TapInfo* tap = leader.tapInfo();
    if (!tap) continue;
    const HotKey::ComboInfo* combo = tap->hotKey.comboInfo();
    if (combo && comboMatches(*combo, event)) return leader;
  }
  return std::nullopt;
}

std::optional<LeaderKey> Core::tapLeaderKey(const InputEvent& event, std::optional<SingleTapModifier> tapped) const {
  // A combo whose key is a modifier key matches on that key's press only: its
  // release (or a change of the other side) is no new activation.
  const bool comboKeyCanMatch = !modifierKeyBit(event.keyCode) || event.modifierKeyWentDown();
  for (const auto& [leader, root] : bindings) {
    const LeaderKey::TapInfo* tap = leader.tapInfo();
    if (!tap) continue;
    if (const HotKey::ComboInfo* combo = tap->hotKey.comboInfo()) {
      if (comboKeyCanMatch && comboMatches(*combo, event)) return leader;
      continue;
    }
    // tapped names the modifier and not the side, so one binding serves both keys. It is empty
    // unless this very event completed a lone press.
    if (tapped && tap->hotKey.singleModifierInfo()->singleTapModifier == *tapped) return leader;
  }
  return std::nullopt;
}

// Asks about the first key only. The hint search key does not count by itself: unless it is also
// bound under this leader, pressing it ends the pending tap and it is typed.
bool Core::pendingTapLeaderCanRoute(const InputEvent& event, const LeaderKey& leaderKey) const {
  const RuntimeBindingNode* root = bindings.find(leaderKey);
  return root && root->child(event.keyCode) != nullptr;
}

Effects Core::singleModifierTapConfirmationEffects(qint64 forGeneration, const Preferences& preferences) {
  const auto* pending = state.getIf<State::PendingSingleModifierTapLeader>();
  // A key, a click or a cancel since the timer was set has raised the generation or left the
  // pending state. An outdated timer then changes neither the state nor the trace.
  if (forGeneration != stateGeneration || !pending) return {};
  const LeaderKey leader = pending->leaderKey;
  // The time of the tap is carried over, not that of the timer. cancelActiveInput can then tell
  // whether the tap came before or after an application change.
  const double startedAt = pending->startedAt;
  lastTrace = Trace::SingleModifierTapConfirmed{leader};
  stateGeneration += 1;
  state = State::LeaderActive{leader, {}, {}, startedAt, false};
  Effects effects;
  appendLeaderActivationSequence(effects, leader, stateGeneration, preferences);
  return effects;
}

Effects Core::tapLeaderTimeoutEffects(qint64 forGeneration) {
  const auto* active = state.getIf<State::LeaderActive>();
  // Each key that extends the path raises the generation and sets a new timer, so the time runs
  // from the last key. With a timeout of 2 seconds, a leader at 10.0 and a prefix key at 11.5, the
  // timer due at 12.0 does nothing and the one due at 13.5 ends the sequence.
  if (forGeneration != stateGeneration || !active || !active->leaderKey.isTap()) return {};
  const LeaderKey leader = active->leaderKey;
  stateGeneration += 1;
  state = State::Idle{};
  lastTrace = Trace::TapLeaderIdleTimedOut{leader};
  return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey}};
}

// ---- Trigger routing

Effects Core::routeTriggerKey(const InputEvent& event, const LeaderKey& leaderKey, std::vector<int> keyedSoFar,
                              std::vector<qint64> suppressedEventIDs, double startedAt, bool hasExecutedAction,
                              const Preferences& preferences) {
  // A repeat of a key whose press reached the application (it went down
  // before the sequence) is no trigger: it must not run an action.
  if (event.isAutoRepeat && !pendingReleaseSuppressedKeyCodes.contains(event.keyCode))
    return suppressDuringLeader(event, leaderKey);
  if (!event.isAutoRepeat) pendingReleaseSuppressedKeyCodes.insert(event.keyCode);
  // Tested before the bindings, so a binding on this key is not reached while the key is set for
  // search. The path typed so far is handed on as the starting point of the search.
  if (preferences.hintSearchTriggerKeyCode && *preferences.hintSearchTriggerKeyCode == event.keyCode)
    return startHintSearch(event, leaderKey, keyedSoFar);

  std::vector<int> typed = std::move(keyedSoFar);
  typed.push_back(event.keyCode);
  const RuntimeBindingNode* root = bindings.find(leaderKey);
  // The whole path is looked up from the root for each key, so no pointer into the tree is kept
  // between events. A leader without an entry in the bindings gives null, and the key is treated
  // as unmapped.
  const RuntimeBindingNode* reached = root ? node(typed, *root) : nullptr;
  const bool isTap = leaderKey.isTap();

  // A group without an action of its own just extends the path. A node that has both an action and
  // children does not come here: its action runs, and a hold leader can go on to the children
  // through the continuation path below.
  if (reached && !reached->action && reached->hasChildren()) {
    if (isTap) stateGeneration += 1;
    suppressedEventIDs.push_back(event.id);
    lastTrace = Trace::TriggerPrefixExtended{leaderKey, typed};
    Effects effects{Effect::Suppress{event.id}, Effect::UpdateHintWindow{leaderKey, typed}};
    if (isTap) effects.push_back(Effect::ScheduleTapLeaderTimeout{stateGeneration, preferences.tapLeaderIdleTimeout});
    // Comes after the effects are built, because they copy typed and this line moves it away. The
    // leaderKey reference must not lead into the state, which is replaced here; callers pass one
    // from their own copy.
    state = State::LeaderActive{leaderKey, std::move(typed), std::move(suppressedEventIDs), startedAt,
                                hasExecutedAction};
    return effects;
  }

  if (reached && reached->action) {
    const RuntimeBindingAction& action = *reached->action;
    lastTrace = Trace::ActionTriggered{leaderKey, typed};
    if (isTap) {
      stateGeneration += 1;
      Effects effects{Effect::Suppress{event.id}, Effect::Execute{action.action, action.bindingID, leaderKey, typed},
                      Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey}};
      state = State::Idle{};
      return effects;
    }
    // With an index of -1, a hold leader that has run the action on {12} keeps {12} as its path,
    // and a next key 13 looks up {12, 13}. With 0 it starts again at the root, so pressing 12 once
    // more repeats the action.
    std::vector<int> continuation = holdContinuationKeys(typed, action.holdContinuationIndexAfterAction);
    Effects effects{Effect::Suppress{event.id}, Effect::Execute{action.action, action.bindingID, leaderKey, typed},
                    Effect::UpdateHintWindow{leaderKey, continuation}, Effect::SelectHintRow{event.keyCode}};
    // An empty ID list and the executed mark both rule out a replay, so letting go of the leader
    // after an action types nothing.
    state = State::LeaderActive{leaderKey, std::move(continuation), {}, startedAt, true};
    return effects;
  }

  if (isTap) {
    stateGeneration += 1;
    lastTrace = Trace::UnmappedTrigger{leaderKey, typed, false};
    state = State::Idle{};
    return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
            Effect::Suppress{event.id}};
  }
  lastTrace = Trace::UnmappedTrigger{leaderKey, typed, true};
  // A hold leader stays on after a wrong key and starts again from the root. The remembered IDs
  // are dropped, since the wrong key was swallowed and the leader was plainly not being typed.
  state = State::LeaderActive{leaderKey, {}, {}, startedAt, hasExecutedAction};
  return {Effect::Suppress{event.id}, Effect::UpdateHintWindow{leaderKey, {}}};
}

Effects Core::revalidateLeaderActiveKeyedPrefixAfterBindingsChange() {
  auto* active = state.getIf<State::LeaderActive>();
  if (!active) return {};
  if (!active->keyedSoFar.empty()) {
    const RuntimeBindingNode* root = bindings.find(active->leaderKey);
    const RuntimeBindingNode* reached = root ? node(active->keyedSoFar, *root) : nullptr;
    // A path is worth keeping while something can still follow it. If the new bindings no longer
    // have it, or it now ends in a node without children, the user goes on from the root with the
    // leader still active.
    if (!reached || !reached->hasChildren()) {
      active->keyedSoFar.clear();
      // The swallowed trigger keys of the dropped path must not be replayed
      // later (their releases are swallowed), so they are forgotten with it.
      active->suppressedEventIDs.clear();
    }
  }
  // Sent even when the path is unchanged, because the rows shown under it may have changed with
  // the bindings.
  return {Effect::UpdateHintWindow{active->leaderKey, active->keyedSoFar}};
}

// ---- Hint search

void Core::refreshHintSearchResults() {
  // Replaces the results alone; the query and the selected index stay. The list may become shorter
  // than the index, which is why keyUpInHintSearch checks the range before it acts.
  if (auto* search = state.getIf<State::HintSearch>())
    search->results = searchResults(search->leaderKey, search->keyedSoFar, search->query);
}

Effects Core::startHintSearch(const InputEvent& event, const LeaderKey& leaderKey, const std::vector<int>& keyedSoFar) {
  std::vector<HintSearchResult> results = searchResults(leaderKey, keyedSoFar, QString());
  const std::optional<int> selection = results.empty() ? std::nullopt : std::optional<int>(0);
  // Search has no idle timeout. Raising the generation outdates the timers set when the leader
  // started.
  stateGeneration += 1;
  state = State::HintSearch{leaderKey, keyedSoFar, QString(), std::move(results), selection, std::nullopt};
  lastTrace = Trace::HintSearchStarted{leaderKey, keyedSoFar};
  return {Effect::Suppress{event.id}, Effect::UpdateHintSearch{leaderKey, keyedSoFar, QString()},
          Effect::SelectHintSearchResult{selection}};
}

Effects Core::routeHintSearchKeyDown(const InputEvent& event) {
  auto& search = *state.getIf<State::HintSearch>();
  const LeaderKey leader = search.leaderKey;
  // Holding a key down moves the selection or types a character once, not repeatedly.
  if (event.isAutoRepeat) return suppressDuringLeader(event, leader);
  // Before the switch, so it holds for every branch. Escape and command-N end the search while the
  // key is still down, and its release must then be swallowed in idle.
  pendingReleaseSuppressedKeyCodes.insert(event.keyCode);

  const bool command = (event.carbonModifiersCode & kCommandBit) != 0;
  const bool shift = (event.carbonModifiersCode & kShiftBit) != 0;
  std::optional<QString> newQuery;

  switch (event.keyCode) {
    case kReturnKeyCode:
    case kKeypadEnterKeyCode: {
      // The press only notes what to do; keyUpInHintSearch does it on release. The index is fixed
      // now, and any later change of selection or query clears the note. With nothing selected the
      // note is empty and the release does nothing.
      std::optional<HintSearchEnterAction> pendingAction;
      if (search.selectionIndex)
        pendingAction = HintSearchEnterAction{
            command ? HintSearchEnterAction::Kind::showKeyBinding : HintSearchEnterAction::Kind::execute,
            *search.selectionIndex, event.keyCode};
      stateGeneration += 1;
      search.pendingEnterAction = pendingAction;
      lastTrace = Trace::SuppressedDuringLeader{leader};
      return {Effect::Suppress{event.id}};
    }
    case kTabKeyCode:
    case kDownArrowKeyCode:
    case kUpArrowKeyCode: {
      const int n = static_cast<int>(search.results.size());
      stateGeneration += 1;
      search.pendingEnterAction.reset();
      if (n == 0) {
        search.selectionIndex.reset();
        lastTrace = Trace::HintSearchSelectionChanged{leader, std::nullopt};
        return {Effect::SelectHintSearchResult{std::nullopt}, Effect::Suppress{event.id}};
      }
      const bool forward = event.keyCode == kDownArrowKeyCode || (event.keyCode == kTabKeyCode && !shift);
      int next;
      // The selection wraps at both ends. With 3 results, forward from 2 gives 3 % 3 = 0, and back
      // from 0 gives (0 - 1 + 3) % 3 = 2; n is added because % of a negative number is negative in
      // C++. Without a selection, forward starts at the first result and back at the last.
      if (forward)
        next = search.selectionIndex ? (*search.selectionIndex + 1) % n : 0;
      else
        next = search.selectionIndex ? (*search.selectionIndex - 1 + n) % n : n - 1;
      search.selectionIndex = next;
      lastTrace = Trace::HintSearchSelectionChanged{leader, next};
      return {Effect::SelectHintSearchResult{next}, Effect::Suppress{event.id}};
    }
    case kDeleteKeyCode:
      // Delete on an empty query leaves it empty but still runs the update below, which moves the
      // selection back to the first result.
      newQuery = search.query;
      if (!newQuery->isEmpty()) {
        // Remove the last character, not half of a surrogate pair.
        qsizetype cut = newQuery->size() - 1;
        if (cut > 0 && newQuery->at(cut).isLowSurrogate() && newQuery->at(cut - 1).isHighSurrogate()) cut -= 1;
        newQuery->truncate(cut);
      }
      break;
    case kEscapeKeyCode:
      stateGeneration += 1;
      state = State::Idle{};
      lastTrace = Trace::LeaderCancelledByMouse{leader, false};
      return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
              Effect::Suppress{event.id}};
    default:
      // Needs command, as a plain N is a character of the query.
      if (event.keyCode == kNKeyCode && command) {
        stateGeneration += 1;
        state = State::Idle{};
        lastTrace = Trace::HintSearchNewKeyBindingRequested{leader};
        return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
                Effect::ShowNewKeyBinding{}, Effect::Suppress{event.id}};
      }
      // Only the key code is given, so modifiers do not change the character. A key without a
      // character is swallowed and leaves the query, the selection and a noted Enter action as
      // they were.
      if (auto character = HintSearch::searchCharacter(event.keyCode)) {
        newQuery = search.query + *character;
      } else {
        lastTrace = Trace::SuppressedDuringLeader{leader};
        return {Effect::Suppress{event.id}};
      }
      break;
  }

  // Shared by Delete and by typed characters, the two cases that leave the switch with a new
  // query. Each change selects the first result again, as the old index would point at some other
  // row.
  std::vector<HintSearchResult> results = searchResults(leader, search.keyedSoFar, *newQuery);
  const std::optional<int> selection = results.empty() ? std::nullopt : std::optional<int>(0);
  stateGeneration += 1;
  search.query = *newQuery;
  search.results = std::move(results);
  search.selectionIndex = selection;
  search.pendingEnterAction.reset();
  lastTrace = Trace::HintSearchUpdated{leader, search.query};
  return {Effect::UpdateHintSearch{leader, search.keyedSoFar, search.query}, Effect::SelectHintSearchResult{selection},
          Effect::Suppress{event.id}};
}

Effects Core::keyUpInHintSearch(const InputEvent& event, bool wasDangling) {
  auto& search = *state.getIf<State::HintSearch>();
  const bool isReturn = event.keyCode == kReturnKeyCode || event.keyCode == kKeypadEnterKeyCode;
  // Only the release of the key that was pressed acts: Return and keypad
  // Enter are separate keys, and the other one may be held from before.
  if (isReturn && search.pendingEnterAction && search.pendingEnterAction->keyCode == event.keyCode) {
    const int i = search.pendingEnterAction->selectionIndex;
    if (i >= 0 && i < static_cast<int>(search.results.size())) {
      // Copied, because setting the state to idle destroys the search and its results before the
      // effects are built.
      const HintSearchResult result = search.results[static_cast<size_t>(i)];
      const HintSearchEnterAction::Kind kind = search.pendingEnterAction->kind;
      stateGeneration += 1;
      state = State::Idle{};
      if (kind == HintSearchEnterAction::Kind::showKeyBinding) {
        lastTrace = Trace::HintSearchKeyBindingShown{result.leaderKey, result.triggerKeys};
        return {Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
                Effect::ShowKeyBinding{result.action.bindingID}, Effect::Suppress{event.id}};
      }
      lastTrace = Trace::HintSearchActionTriggered{result.leaderKey, result.triggerKeys};
      return {Effect::Execute{result.action.action, result.action.bindingID, result.leaderKey, result.triggerKeys},
              Effect::HideHintWindow{}, Effect::PostNotification{NotificationNames::OrvaneBecameNotReadyToKey},
              Effect::Suppress{event.id}};
    }
  } else if (isReturn && search.selectionIndex) {
    stateGeneration += 1;
  }
  if (wasDangling) {
    lastTrace = Trace::SuppressedDanglingHeldKey{event.keyCode};
    return {Effect::Suppress{event.id}};
  }
  // A key whose press reached the application (it went down before the
  // search) must be released there too.
  return pass(event);
}
