#pragma once
// The behaviour of the shortcut recorder, without a screen: starting and
// stopping a recording, the key monitor that swallows every key while it runs,
// the key engine switched off for exactly that span, the automatic finish, and
// the texts and tokens the recorder shows. The widget binds to it and forwards
// clicks, focus changes and monitor events.
//
// One key monitor at most: a start request while recording restarts the
// recording in place, so the monitor and the engine's disable/enable stay
// balanced.
#include <QSet>
#include <QSize>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "editor/recording/ShortcutRecordingState.h"
#include "model/LeaderKey.h"

namespace editor {

// A key event as the recorder's monitor hands it over: macOS key code and
// platform event flags.
struct RecordingKeyEvent {
  enum class Type { keyDown, keyUp, flagsChanged, other };
  Type type = Type::other;
  int keyCode = 0;
  std::uint64_t flags = 0;
  bool isRepeat = false;
};

struct ShortcutTokenModel {
  enum class Style { emphasized, label, normal };
  QString text;
  Style style = Style::normal;
  bool operator==(const ShortcutTokenModel&) const = default;
};

class ShortcutRecorderController {
 public:
  using CompletionDelay = std::function<std::optional<double>(const ShortcutRecordingState&)>;

  struct Dependencies {
    common::Scheduler* scheduler = nullptr;
    // Installs the application-wide consuming key monitor; returns its handle.
    std::function<int(std::function<void(const RecordingKeyEvent&)>)> installKeyMonitor;
    std::function<void(int)> removeKeyMonitor;
    // The key engine: off while recording; afterwards its cached preferences
    // are dropped and it is asked to come back on.
    std::function<void()> disableEngine;
    std::function<void()> invalidateEngineCachedPreferences;
    std::function<void()> enableEngine;
    // The keyboard at the moment a recording starts.
    std::function<std::uint64_t()> currentModifierFlags;
    std::function<bool(int keyCode)> isKeyDown;
  };

  struct Inputs {
    LeaderKey leaderKey;
    std::vector<int> triggerKeys;
    bool startsRecordingOnAppear = false;
    bool showsRecordingCancelButton = false;
    bool isCompact = false;
    QSet<int> initialKeyCodesToIgnoreIfPressed;
    CompletionDelay automaticCompletionDelay = defaultAutomaticCompletionDelay;
    std::optional<QString> recordingCompletionHint;
    std::function<void()> didCancel;
    std::function<void()> didClickOutsideWhileRecording;
    std::function<void(const std::optional<ShortcutRecordingState>&)> recordingStateChanged;
    std::function<void(const ShortcutRecordingState::RecordedShortcut&)> didRecord;
  };

  ShortcutRecorderController(Dependencies dependencies, Inputs inputs);
  ~ShortcutRecorderController();
  ShortcutRecorderController(const ShortcutRecorderController&) = delete;
  ShortcutRecorderController& operator=(const ShortcutRecorderController&) = delete;

  // 0.8 s after a key-down once a tap leader has a trigger key; never otherwise.
  static std::optional<double> defaultAutomaticCompletionDelay(const ShortcutRecordingState& state);

  Inputs& inputs() { return m_inputs; }
  const Inputs& inputs() const { return m_inputs; }
  // The shown shortcut changed (not while a recording runs).
  void setShortcut(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys);

  // ---- Triggers
  void appeared();
  void disappeared();
  void restartTokenChanged(int token);
  // The window stopped being, or became again, the active window. A recording
  // ends when the window stays inactive for kDeactivationGrace: the toolkit
  // can deactivate a window and activate it again at once when it handles a
  // focus change of the X server late (a busy machine), and that takes no key
  // from the recording.
  void windowDeactivated();
  void windowActivated();
  static constexpr double kDeactivationGrace = 0.25;  // seconds
  void clickedOutside();
  void recorderBoxClicked();
  void primaryButtonPressed();
  void cancelButtonPressed();
  // What the key monitor delivers while recording.
  void handleEvent(const RecordingKeyEvent& event);

  // ---- State
  bool isRecording() const { return m_isRecording; }
  bool hasKeyMonitor() const { return m_monitor.has_value(); }
  const ShortcutRecordingState& recordingState() const { return m_recordingState; }

  // ---- Texts
  QString helperText() const;
  QString primaryButtonLabel() const;
  // The restart button is off until something has been pressed.
  bool isPrimaryButtonEnabled() const;
  static QString shortcutDescription(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys);
  static QString leaderTokenText(const LeaderKey& leaderKey);
  static std::vector<ShortcutTokenModel> shortcutTokenModels(const LeaderKey& leaderKey,
                                                             const std::vector<int>& triggerKeys);

  // Flow layout of the tokens: left to right, wrapping with 6 points between
  // tokens and rows. Returns the offsets by index and the total height.
  struct TokenLayout {
    std::map<int, QPoint> offsets;
    int height = 0;
  };
  static TokenLayout positions(int availableWidth, const std::map<int, QSize>& sizes, int tokenCount);

 private:
  void startRecording();
  void stopRecording();
  void restartRecording();
  void finishRecordingIfPossible();
  void scheduleAutoFinishIfNeeded();
  void cancelAutoFinish();
  void cancelDeactivationStop();
  ShortcutRecordingState freshRecordingState() const;
  void publishRecordingStateChanged();
  void handleOutcome(const ShortcutRecordingState::Outcome& outcome);
  void stopIfActive();

  Dependencies m_deps;
  Inputs m_inputs;
  bool m_isRecording = false;
  bool m_didStartRecordingOnAppear = false;
  ShortcutRecordingState m_recordingState;
  std::optional<int> m_monitor;
  std::optional<common::Scheduler::TimerId> m_autoFinish;
  std::optional<common::Scheduler::TimerId> m_appearStart;
  std::optional<common::Scheduler::TimerId> m_deactivationStop;
};

}  // namespace editor
