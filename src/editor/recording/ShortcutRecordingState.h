#pragma once
// Turns the key-down, key-up and modifier-change events of a recording into a
// recorded shortcut: one leader key followed by trigger keys. How the first key
// is pressed decides the leader: a modifier tapped alone is a single-modifier
// tap leader, a key pressed with modifiers a combination tap leader, a key
// pressed alone a hold leader. A plain value: no clock, no platform calls; the
// recorder feeds it one input per event and acts on each outcome.
#include <QSet>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "model/HotKey.h"
#include "model/LeaderKey.h"

namespace editor {

class ShortcutRecordingState {
 public:
  enum class Modifier { command, shift, option, control };
  using Modifiers = QSet<Modifier>;

  struct RecordedShortcut {
    LeaderKey leaderKey;
    std::vector<int> triggerKeys;
    bool operator==(const RecordedShortcut&) const = default;
  };

  struct KeyDown {
    int keyCode = 0;
    Modifiers modifiers;
    bool isRepeat = false;
  };
  struct KeyUp {
    int keyCode = 0;
  };
  struct FlagsChanged {
    Modifiers modifiers;
  };
  using Input = std::variant<KeyDown, KeyUp, FlagsChanged>;

  struct Outcome {
    enum class Kind { pending, cancelled, recorded };
    Kind kind = Kind::pending;
    std::optional<RecordedShortcut> shortcut;  // for recorded

    static Outcome pending() { return {}; }
    static Outcome cancelled() { return {Kind::cancelled, std::nullopt}; }
    static Outcome recorded(RecordedShortcut shortcut) { return {Kind::recorded, std::move(shortcut)}; }
    bool operator==(const Outcome&) const = default;
  };

  struct WaitingForLeader {
    bool operator==(const WaitingForLeader&) const = default;
  };
  struct WaitingForSingleModifierTap {
    SingleTapModifier modifier = SingleTapModifier::command;
    bool operator==(const WaitingForSingleModifierTap&) const = default;
  };
  struct RecordingTriggers {
    LeaderKey leaderKey;
    bool operator==(const RecordingTriggers&) const = default;
  };
  using Phase = std::variant<WaitingForLeader, WaitingForSingleModifierTap, RecordingTriggers>;

  // The empty state hosts hold before any recording.
  ShortcutRecordingState() = default;
  // A fresh state for a new recording: input is ignored until the held
  // modifiers and the listed keys have been released.
  static ShortcutRecordingState forRecording(bool waitsForInitialModifierRelease,
                                             QSet<int> initialKeyCodesAwaitingKeyUp);

  // One call per platform event.
  Outcome handle(const Input& input);
  // The prompt for the current phase.
  QString displayText() const;

  const Phase& phase() const { return m_phase; }
  const std::vector<int>& triggerKeys() const { return m_triggerKeys; }
  std::optional<int> holdLeaderKeyCode() const { return m_holdLeaderKeyCode; }
  bool holdLeaderIsDown() const { return m_holdLeaderIsDown; }
  std::optional<int> lastRecordedTriggerKeyCode() const { return m_lastRecordedTriggerKeyCode; }
  std::optional<int> releasedKeyCode() const { return m_releasedKeyCode; }
  bool waitsForInitialModifierRelease() const { return m_waitsForInitialModifierRelease; }
  const QSet<int>& initialKeyCodesAwaitingKeyUp() const { return m_initialKeyCodesAwaitingKeyUp; }
  // The recorded leader while trigger keys are collected.
  const LeaderKey* recordingLeaderKey() const;

  // The eight left and right modifier key codes (Caps Lock and Fn are not).
  static bool isModifierKey(int keyCode);
  // The Carbon mask of a modifier set.
  static quint32 carbonMask(const Modifiers& modifiers);
  // "Ctrl", "Shift", "Alt", "Super".
  static QString modifierLabel(SingleTapModifier modifier);
  // The leader as prompts name it: the modifier label of a single modifier,
  // the glyphs and key name of a combination, the key name of a hold leader.
  static QString leaderText(const LeaderKey& leaderKey);

  bool operator==(const ShortcutRecordingState&) const = default;

 private:
  Outcome handleKeyDown(int keyCode, const Modifiers& modifiers, bool isRepeat);
  void handleKeyUp(int keyCode);
  void handleFlagsChanged(const Modifiers& modifiers);
  void resetToWaitingForLeader();

  Phase m_phase = WaitingForLeader{};
  std::vector<int> m_triggerKeys;
  std::optional<int> m_holdLeaderKeyCode;
  bool m_holdLeaderIsDown = false;
  std::optional<int> m_lastRecordedTriggerKeyCode;
  std::optional<int> m_releasedKeyCode;
  bool m_waitsForInitialModifierRelease = false;
  QSet<int> m_initialKeyCodesAwaitingKeyUp;
};

size_t qHash(ShortcutRecordingState::Modifier modifier, size_t seed = 0);

}  // namespace editor
