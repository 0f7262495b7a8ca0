/*
 * Runs a three-phase state machine over keyboard events: waiting for a leader, waiting for a lone
 * modifier to be released, and collecting trigger keys. The handle method first holds input back
 * until the keys down at the start are released, then passes each event to the handler for its
 * kind. Those handlers move m_phase and fill the trigger list, while the hold-leader fields track
 * whether that key is still down. Return, keypad Enter or the release of a hold leader finishes a
 * recording that has at least one trigger; Escape cancels.
 */
#include "editor/recording/ShortcutRecordingState.h"

#include <QHashFunctions>
#include <QStringList>

#include "common/Overloaded.h"
#include "editor/EditorText.h"
#include "editor/ModelTexts.h"
#include "model/KeyCodes.h"

namespace editor {

namespace {

constexpr int kReturnKeyCode = KeyCodes::returnKey;
constexpr int kKeypadEnterKeyCode = KeyCodes::keypadEnter;
constexpr int kEscapeKeyCode = KeyCodes::escape;
constexpr int kCapsLockKeyCode = KeyCodes::capsLock;
constexpr int kFunctionKeyCode = KeyCodes::function;

SingleTapModifier tapModifier(ShortcutRecordingState::Modifier modifier) {
  switch (modifier) {
    case ShortcutRecordingState::Modifier::command: return SingleTapModifier::command;
    case ShortcutRecordingState::Modifier::shift: return SingleTapModifier::shift;
    case ShortcutRecordingState::Modifier::option: return SingleTapModifier::option;
    case ShortcutRecordingState::Modifier::control: return SingleTapModifier::control;
  }
  // Reached only for a value outside the four enumerators, since every case above returns.
  return SingleTapModifier::command;
}

ShortcutRecordingState::Modifier recordingModifier(SingleTapModifier modifier) {
  switch (modifier) {
    case SingleTapModifier::command: return ShortcutRecordingState::Modifier::command;
    case SingleTapModifier::shift: return ShortcutRecordingState::Modifier::shift;
    case SingleTapModifier::option: return ShortcutRecordingState::Modifier::option;
    case SingleTapModifier::control: return ShortcutRecordingState::Modifier::control;
  }
  return ShortcutRecordingState::Modifier::command;
}

}  // namespace

size_t qHash(ShortcutRecordingState::Modifier modifier, size_t seed) {
  // The enum is cast to int and the call is qualified with :: so that it reaches Qt's integer
  // overload; QSet needs this hash to store modifiers.
  return ::qHash(static_cast<int>(modifier), seed);
}

ShortcutRecordingState ShortcutRecordingState::forRecording(bool waitsForInitialModifierRelease,
                                                            QSet<int> initialKeyCodesAwaitingKeyUp) {
  ShortcutRecordingState state;
  state.m_waitsForInitialModifierRelease = waitsForInitialModifierRelease;
  state.m_initialKeyCodesAwaitingKeyUp = std::move(initialKeyCodesAwaitingKeyUp);
  return state;
}

// The pointer refers into m_phase, so it is valid only until the phase is next assigned. It is
// null in both waiting phases, which callers use as the test for having a leader.
const LeaderKey* ShortcutRecordingState::recordingLeaderKey() const {
  const auto* recording = std::get_if<RecordingTriggers>(&m_phase);
  return recording ? &recording->leaderKey : nullptr;
}

bool ShortcutRecordingState::isModifierKey(int keyCode) {
  switch (keyCode) {
    case 55: case 54: case 56: case 60: case 58: case 61: case 59: case 62: return true;
    default: return false;
  }
}

// Combines one bit per modifier, so Command with Shift gives kCarbonCommandMask | kCarbonShiftMask
// and an empty set gives 0.
quint32 ShortcutRecordingState::carbonMask(const Modifiers& modifiers) {
  quint32 mask = 0;
  if (modifiers.contains(Modifier::command)) mask |= kCarbonCommandMask;
  if (modifiers.contains(Modifier::shift)) mask |= kCarbonShiftMask;
  if (modifiers.contains(Modifier::option)) mask |= kCarbonOptionMask;
  if (modifiers.contains(Modifier::control)) mask |= kCarbonControlMask;
  return mask;
}

QString ShortcutRecordingState::modifierLabel(SingleTapModifier modifier) {
  return hotKeyText(HotKey::singleModifier(modifier));
}

QString ShortcutRecordingState::leaderText(const LeaderKey& leaderKey) {
  if (const auto* hold = leaderKey.holdInfo()) return displayString(hold->keyCode);
  return hotKeyText(leaderKey.tapInfo()->hotKey);
}

ShortcutRecordingState::Outcome ShortcutRecordingState::handle(const Input& input) {
  // Both conditions must clear, in either order. The event that clears the last one is itself
  // still swallowed; recording begins with the next event.
  if (m_waitsForInitialModifierRelease || !m_initialKeyCodesAwaitingKeyUp.isEmpty()) {
    // Keys still held from the command that opened the recorder are not part of it.
    return std::visit(common::Overloaded{
                          [](const KeyDown& down) {
                            // Escape cancels even while the initial keys are still held.
                            return down.keyCode == kEscapeKeyCode ? Outcome::cancelled() : Outcome::pending();
                          },
                          [this](const FlagsChanged& flags) {
                            // A change that leaves some modifier down keeps the wait going.
                            if (flags.modifiers.isEmpty()) m_waitsForInitialModifierRelease = false;
                            return Outcome::pending();
                          },
                          [this](const KeyUp& up) {
                            m_initialKeyCodesAwaitingKeyUp.remove(up.keyCode);
                            return Outcome::pending();
                          },
                      },
                      input);
  }
  return std::visit(common::Overloaded{
                        [this](const FlagsChanged& flags) {
                          handleFlagsChanged(flags.modifiers);
                          return Outcome::pending();
                        },
                        [this](const KeyDown& down) { return handleKeyDown(down.keyCode, down.modifiers, down.isRepeat); },
                        [this](const KeyUp& up) {
                          // Must run before the leader is read: releasing a hold leader that has
                          // no triggers resets the phase, and the lookup below then returns null.
                          handleKeyUp(up.keyCode);
                          const LeaderKey* leader = recordingLeaderKey();
                          // Only the release of the hold leader itself completes the shortcut.
                          // With A held and B tapped, B's key-up does not match the leader and
                          // stays pending; A's key-up matches and records hold A with the trigger
                          // list [B]. Tap leaders never finish here and need Return or Enter.
                          if (leader && leader->isHold() && m_holdLeaderKeyCode && m_lastRecordedTriggerKeyCode &&
                              m_releasedKeyCode && *m_releasedKeyCode == *m_holdLeaderKeyCode &&
                              !m_triggerKeys.empty()) {
                            return Outcome::recorded({*leader, m_triggerKeys});
                          }
                          return Outcome::pending();
                        },
                    },
                    input);
}

void ShortcutRecordingState::handleFlagsChanged(const Modifiers& modifiers) {
  std::visit(common::Overloaded{
                 [&](const WaitingForLeader&) {
                   // Exactly one modifier starts a possible tap. Two arriving in the same change
                   // leave the phase as it is, ready for a combination.
                   if (modifiers.size() == 1) m_phase = WaitingForSingleModifierTap{tapModifier(*modifiers.begin())};
                 },
                 [&](const WaitingForSingleModifierTap& waiting) {
                   if (modifiers.isEmpty()) {
                     // The modifier went down and up with no key between, so it becomes the
                     // leader. The new value is built from waiting before the assignment replaces
                     // the object waiting refers to.
                     m_phase = RecordingTriggers{LeaderKey::tap(HotKey::singleModifier(waiting.modifier))};
                   } else if (modifiers.size() != 1 || !modifiers.contains(recordingModifier(waiting.modifier))) {
                     // Another modifier joined or took its place, so this is no longer a lone tap.
                     // Going from Command to Command+Shift returns here; letting Shift go then
                     // reports Command alone and starts the tap wait again.
                     m_phase = WaitingForLeader{};
                   }
                 },
                 [](const RecordingTriggers&) {},
             },
             m_phase);
}

ShortcutRecordingState::Outcome ShortcutRecordingState::handleKeyDown(int keyCode, const Modifiers& modifiers,
                                                                      bool isRepeat) {
  // Tested before anything else, so these two keys can never become a leader or a trigger. Without
  // a leader and a trigger they are ignored.
  if (keyCode == kReturnKeyCode || keyCode == kKeypadEnterKeyCode) {
    if (const LeaderKey* leader = recordingLeaderKey(); leader && !m_triggerKeys.empty()) {
      return Outcome::recorded({*leader, m_triggerKeys});
    }
    return Outcome::pending();
  }
  if (keyCode == kEscapeKeyCode) return Outcome::cancelled();
  // Auto-repeat of a held key must not add triggers or restart anything. The test follows Return
  // and Escape, so their repeats still act.
  if (isRepeat) return Outcome::pending();
  // Caps Lock and Fn are lock and function keys, never a leader or trigger
  // key: like their modifier flags, the recorder lets them go by.
  if (keyCode == kCapsLockKeyCode || keyCode == kFunctionKeyCode) return Outcome::pending();

  const LeaderKey* leader = recordingLeaderKey();
  if (!leader) {
    // With no modifiers the key becomes a hold leader, and its code is kept so that its key-up can
    // be recognised. With modifiers it becomes a combination tap leader, also when a lone-modifier
    // tap was pending, and no release is tracked.
    if (modifiers.isEmpty()) {
      m_phase = RecordingTriggers{LeaderKey::hold(keyCode, true)};
      m_holdLeaderKeyCode = keyCode;
      m_holdLeaderIsDown = true;
    } else {
      m_phase = RecordingTriggers{
          LeaderKey::tap(HotKey::combo(static_cast<quint32>(keyCode), carbonMask(modifiers)))};
    }
    return Outcome::pending();
  }
  if (const auto* hold = leader->holdInfo()) {
    if (keyCode == hold->keyCode) {
      m_holdLeaderIsDown = true;
      return Outcome::pending();
    }
    if (!m_holdLeaderIsDown) {
      // The leader was let go before this key: the key starts a new recording.
      resetToWaitingForLeader();
      // Recurses once at most, because the reset has cleared the leader and the key now takes the
      // branch above that chooses one.
      return handleKeyDown(keyCode, modifiers, false);
    }
  }
  if (isModifierKey(keyCode)) return Outcome::pending();
  // Press order and repeated presses are kept, so B, C, B gives three triggers. Only the key code
  // is stored, not the modifiers held with it.
  m_triggerKeys.push_back(keyCode);
  m_lastRecordedTriggerKeyCode = keyCode;
  return Outcome::pending();
}

// Records every release, but changes the recording only for the hold leader's key. Let go before
// any trigger, that leader is dropped and recording starts over; otherwise the triggers stay for
// handle to report.
void ShortcutRecordingState::handleKeyUp(int keyCode) {
  m_releasedKeyCode = keyCode;
  if (m_holdLeaderKeyCode && *m_holdLeaderKeyCode == keyCode) {
    m_holdLeaderIsDown = false;
    if (!m_lastRecordedTriggerKeyCode) resetToWaitingForLeader();
  }
}

// Clears all recording progress together, so no old trigger or release can complete the next
// shortcut. The two initial-release fields are left untouched.
void ShortcutRecordingState::resetToWaitingForLeader() {
  m_phase = WaitingForLeader{};
  m_triggerKeys.clear();
  m_holdLeaderKeyCode.reset();
  m_holdLeaderIsDown = false;
  m_lastRecordedTriggerKeyCode.reset();
  m_releasedKeyCode.reset();
}

QString ShortcutRecordingState::displayText() const {
  return std::visit(
      common::Overloaded{
          [](const WaitingForLeader&) { return localized("Waiting for leader key..."); },
          [](const WaitingForSingleModifierTap& waiting) {
            return localized("Release %1, then press trigger keys").arg(modifierLabel(waiting.modifier));
          },
          [this](const RecordingTriggers& recording) {
            QString triggerText;
            if (m_triggerKeys.empty()) {
              triggerText = localized("trigger keys");
            } else {
              QStringList names;
              for (int keyCode : m_triggerKeys) names << displayString(keyCode);
              triggerText = names.join(QLatin1Char(' '));
            }
            if (recording.leaderKey.isTap()) {
              // Passing both texts to one arg call fills the places in a single pass, so a percent
              // sign in a key name is not taken for a placeholder.
              return localized("Tap %1, then %2").arg(leaderText(recording.leaderKey), triggerText);
            }
            return localized("Hold %1 while pressing %2").arg(leaderText(recording.leaderKey), triggerText);
          },
      },
      m_phase);
}

}  // namespace editor
