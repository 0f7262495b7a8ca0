/*
 * Runs one shortcut recording at a time and reports its progress and result through the callbacks
 * in m_inputs. startRecording takes a fresh state, switches the engine off and installs the key
 * monitor; handleEvent then feeds each key event to m_recordingState and acts on the outcome. A
 * recording ends through stopRecording, whether by a result, a cancel, a timer, an outside click
 * or a lost window, and that undoes the start before the host hears of the end. Three optional
 * timer ids track the delayed start, the automatic finish and the deactivation grace. The static
 * functions at the end build texts and lay out tokens without touching this state.
 */
#include "editor/recording/ShortcutRecorderController.h"

#include <QStringList>

#include "editor/EditorText.h"
#include "editor/recording/ShortcutRecordingInvocationReleaseGate.h"
#include "model/KeyCodes.h"

namespace editor {

ShortcutRecorderController::ShortcutRecorderController(Dependencies dependencies, Inputs inputs)
    : m_deps(std::move(dependencies)), m_inputs(std::move(inputs)) {}

ShortcutRecorderController::~ShortcutRecorderController() {
  // The timer callbacks capture this, so pending ones have to be cancelled before the object goes
  // away.
  if (m_appearStart && m_deps.scheduler) m_deps.scheduler->cancel(*m_appearStart);
  cancelDeactivationStop();
  // Never leave a monitor behind or the engine off.
  if (m_isRecording || m_monitor) {
    // Repeats the steps of stopRecording but leaves out recordingStateChanged, so the host is not
    // called back from a destructor.
    cancelAutoFinish();
    if (m_monitor && m_deps.removeKeyMonitor) m_deps.removeKeyMonitor(*m_monitor);
    m_monitor.reset();
    m_isRecording = false;
    if (m_deps.invalidateEngineCachedPreferences) m_deps.invalidateEngineCachedPreferences();
    if (m_deps.enableEngine) m_deps.enableEngine();
  }
}

std::optional<double> ShortcutRecorderController::defaultAutomaticCompletionDelay(const ShortcutRecordingState& state) {
  const LeaderKey* leader = state.recordingLeaderKey();
  // A hold leader gets no delay, and neither does a tap leader without a trigger key, so
  // scheduleAutoFinishIfNeeded sets no timer for them.
  if (leader && leader->isTap() && !state.triggerKeys().empty()) return 0.8;
  return std::nullopt;
}

void ShortcutRecorderController::setShortcut(const LeaderKey& leaderKey, const std::vector<int>& triggerKeys) {
  m_inputs.leaderKey = leaderKey;
  m_inputs.triggerKeys = triggerKeys;
}

// ---- Triggers

void ShortcutRecorderController::appeared() {
  if (!m_inputs.startsRecordingOnAppear || m_didStartRecordingOnAppear || m_isRecording) return;
  // Set before the start is scheduled and not cleared again, so a second show neither queues
  // another start nor begins a new recording.
  m_didStartRecordingOnAppear = true;
  if (!m_deps.scheduler) {
    startRecording();
    return;
  }
  m_appearStart = m_deps.scheduler->schedule(0, [this] {
    // The timer has fired, so its id is dropped first; otherwise disappeared or the destructor
    // would cancel a spent id.
    m_appearStart.reset();
    startRecording();
  });
}

void ShortcutRecorderController::disappeared() {
  if (m_appearStart && m_deps.scheduler) m_deps.scheduler->cancel(*m_appearStart);
  m_appearStart.reset();
  stopIfActive();
}

void ShortcutRecorderController::restartTokenChanged(int token) {
  if (token > 0) startRecording();
}

void ShortcutRecorderController::windowDeactivated() {
  if (!m_isRecording && !m_monitor) return;
  if (!m_deps.scheduler) {
    stopIfActive();
    return;
  }
  if (m_deactivationStop) return;  // the first deactivation's grace runs
  // A second deactivation does not extend the grace: with deactivations at 0 s and 0.1 s the
  // recording still ends at 0.25 s, unless windowActivated cancels it first.
  m_deactivationStop = m_deps.scheduler->schedule(kDeactivationGrace, [this] {
    m_deactivationStop.reset();
    stopIfActive();
  });
}

void ShortcutRecorderController::windowActivated() { cancelDeactivationStop(); }

void ShortcutRecorderController::cancelDeactivationStop() {
  if (m_deactivationStop && m_deps.scheduler) m_deps.scheduler->cancel(*m_deactivationStop);
  m_deactivationStop.reset();
}

void ShortcutRecorderController::clickedOutside() {
  if (!m_isRecording) return;
  stopRecording();
  // The callback is copied to a local here and in the other places that call the host, so it stays
  // alive even if the host replaces it in inputs() while it runs.
  if (auto callback = m_inputs.didClickOutsideWhileRecording) callback();
}

void ShortcutRecorderController::recorderBoxClicked() {
  if (!m_isRecording) startRecording();
}

void ShortcutRecorderController::primaryButtonPressed() {
  if (m_isRecording) {
    restartRecording();
  } else {
    startRecording();
  }
}

// Stops without calling didCancel, which is tied to the cancelled outcome in handleOutcome.
void ShortcutRecorderController::cancelButtonPressed() { stopIfActive(); }

void ShortcutRecorderController::stopIfActive() {
  if (m_isRecording || m_monitor) stopRecording();
}

// ---- Recording

ShortcutRecordingState ShortcutRecorderController::freshRecordingState() const {
  const std::uint64_t flags = m_deps.currentModifierFlags ? m_deps.currentModifierFlags() : 0;
  QSet<int> heldKeys;
  if (m_deps.isKeyDown) {
    // Only listed keys that are down at this moment are passed on, and the keyboard is read again
    // at each restart.
    for (int keyCode : m_inputs.initialKeyCodesToIgnoreIfPressed) {
      if (m_deps.isKeyDown(keyCode)) heldKeys.insert(keyCode);
    }
  }
  return ShortcutRecordingState::forRecording(!ShortcutRecordingInvocationReleaseGate::modifiers(flags).isEmpty(),
                                              std::move(heldKeys));
}

void ShortcutRecorderController::startRecording() {
  if (m_isRecording || m_monitor) {
    // Already recording: start over in place, keeping the one monitor.
    restartRecording();
    return;
  }
  cancelAutoFinish();
  m_recordingState = freshRecordingState();
  // Has to be set before publishing, because publishRecordingStateChanged sends nullopt while it
  // is false.
  m_isRecording = true;
  publishRecordingStateChanged();
  if (m_deps.disableEngine) m_deps.disableEngine();
  if (m_deps.installKeyMonitor) {
    m_monitor = m_deps.installKeyMonitor([this](const RecordingKeyEvent& event) { handleEvent(event); });
  }
}

// Switches the engine on without checking that it was off, so callers make sure a recording is
// running. The monitor goes first, then the cached preferences are dropped, so the engine comes
// back without them. The host is told last and finds isRecording() already false.
void ShortcutRecorderController::stopRecording() {
  cancelAutoFinish();
  cancelDeactivationStop();
  if (m_monitor) {
    if (m_deps.removeKeyMonitor) m_deps.removeKeyMonitor(*m_monitor);
    m_monitor.reset();
  }
  m_isRecording = false;
  if (m_deps.invalidateEngineCachedPreferences) m_deps.invalidateEngineCachedPreferences();
  if (m_deps.enableEngine) m_deps.enableEngine();
  if (auto callback = m_inputs.recordingStateChanged) callback(std::nullopt);
}

void ShortcutRecorderController::restartRecording() {
  cancelAutoFinish();
  m_recordingState = freshRecordingState();
  publishRecordingStateChanged();
}

void ShortcutRecorderController::publishRecordingStateChanged() {
  if (auto callback = m_inputs.recordingStateChanged) {
    callback(m_isRecording ? std::optional<ShortcutRecordingState>(m_recordingState) : std::nullopt);
  }
}

void ShortcutRecorderController::handleEvent(const RecordingKeyEvent& event) {
  if (!m_isRecording) return;
  using Outcome = ShortcutRecordingState::Outcome;
  Outcome outcome = Outcome::pending();
  switch (event.type) {
    case RecordingKeyEvent::Type::keyDown:
      outcome = m_recordingState.handle(ShortcutRecordingState::KeyDown{
          event.keyCode, ShortcutRecordingInvocationReleaseGate::modifiers(event.flags), event.isRepeat});
      // Each key-down, repeats included, starts the delay anew, while a key-up leaves it running.
      // With the default delay, a tap leader and trigger keys at 0 s and 0.5 s, the recording
      // finishes at 1.3 s. If the key itself ends the recording, stopRecording cancels this timer
      // again.
      scheduleAutoFinishIfNeeded();
      break;
    case RecordingKeyEvent::Type::keyUp:
      outcome = m_recordingState.handle(ShortcutRecordingState::KeyUp{event.keyCode});
      break;
    case RecordingKeyEvent::Type::flagsChanged:
      // The outcome stays pending here, so a modifier change updates the state but does not end
      // the recording by itself.
      m_recordingState.handle(
          ShortcutRecordingState::FlagsChanged{ShortcutRecordingInvocationReleaseGate::modifiers(event.flags)});
      break;
    case RecordingKeyEvent::Type::other: break;
  }
  // Published before the outcome is acted on, so the host sees the last state before the nullopt
  // that stopRecording sends.
  publishRecordingStateChanged();
  handleOutcome(outcome);
}

void ShortcutRecorderController::handleOutcome(const ShortcutRecordingState::Outcome& outcome) {
  switch (outcome.kind) {
    case ShortcutRecordingState::Outcome::Kind::pending: return;
    case ShortcutRecordingState::Outcome::Kind::cancelled: {
      stopIfActive();
      if (auto callback = m_inputs.didCancel) callback();
      return;
    }
    case ShortcutRecordingState::Outcome::Kind::recorded: {
      stopRecording();
      // A recorded outcome must carry a shortcut, as it is dereferenced unchecked. The engine is
      // already back on when the host receives it.
      if (auto callback = m_inputs.didRecord) callback(*outcome.shortcut);
      return;
    }
  }
}

void ShortcutRecorderController::cancelAutoFinish() {
  if (m_autoFinish && m_deps.scheduler) m_deps.scheduler->cancel(*m_autoFinish);
  m_autoFinish.reset();
}

void ShortcutRecorderController::scheduleAutoFinishIfNeeded() {
  cancelAutoFinish();
  if (!m_deps.scheduler || !m_inputs.automaticCompletionDelay) return;
  const auto delay = m_inputs.automaticCompletionDelay(m_recordingState);
  if (!delay) return;
  m_autoFinish = m_deps.scheduler->schedule(*delay, [this] {
    m_autoFinish.reset();
    finishRecordingIfPossible();
  });
}

void ShortcutRecorderController::finishRecordingIfPossible() {
  const LeaderKey* leader = m_recordingState.recordingLeaderKey();
  if (!leader || m_recordingState.triggerKeys().empty()) return;
  // Copied before stopping, because stopRecording calls the host, which could start a new
  // recording and replace m_recordingState.
  ShortcutRecordingState::RecordedShortcut shortcut{*leader, m_recordingState.triggerKeys()};
  stopRecording();
  if (auto callback = m_inputs.didRecord) callback(shortcut);
}

// ---- Texts

QString ShortcutRecorderController::primaryButtonLabel() const {
  if (m_isRecording) return localized("Restart Recording");
  return m_inputs.triggerKeys.empty() ? localized("Record Shortcut") : localized("Change Shortcut");
}

bool ShortcutRecorderController::isPrimaryButtonEnabled() const {
  if (!m_isRecording) return true;
  return !(std::holds_alternative<ShortcutRecordingState::WaitingForLeader>(m_recordingState.phase()) &&
           m_recordingState.triggerKeys().empty());
}

QString ShortcutRecorderController::helperText() const {
  if (m_isRecording) {
    // The host's completion hint replaces the standard text only once a trigger key is in; before
    // that the prompt for the leader key is shown.
    if (!m_recordingState.triggerKeys().empty()) {
      return m_inputs.recordingCompletionHint.value_or(
          localized("Release the leader key to finish, or use the shortcut now."));
    }
    return localized("Press the leader key, then the trigger keys. Press Esc to cancel.");
  }
  if (m_inputs.triggerKeys.empty()) return localized("Record a shortcut for this key binding.");
  if (m_inputs.isCompact) return shortcutDescription(m_inputs.leaderKey, m_inputs.triggerKeys);
  if (m_inputs.leaderKey.isHold()) return localized("Hold the leader key while pressing trigger keys.");
  return localized("Press the leader key, then the trigger keys.");
}

QString ShortcutRecorderController::shortcutDescription(const LeaderKey& leaderKey,
                                                        const std::vector<int>& triggerKeys) {
  QStringList names;
  for (int keyCode : triggerKeys) names << displayString(keyCode);
  const QString joined = names.join(QStringLiteral(", "));
  const QString leader = ShortcutRecordingState::leaderText(leaderKey);
  if (leaderKey.isTap()) return localized("Tap %1, then %2").arg(leader, joined);
  // The two-argument arg fills both places in one pass, so a %2 inside the leader text is not
  // taken for a placeholder. Leader L with keys A and B reads "Hold L while pressing A, B".
  return localized("Hold %1 while pressing %2").arg(leader, joined);
}

QString ShortcutRecorderController::leaderTokenText(const LeaderKey& leaderKey) {
  const QString leader = ShortcutRecordingState::leaderText(leaderKey);
  return leaderKey.isTap() ? localized("Tap %1").arg(leader) : localized("Hold %1").arg(leader);
}

std::vector<ShortcutTokenModel> ShortcutRecorderController::shortcutTokenModels(const LeaderKey& leaderKey,
                                                                                const std::vector<int>& triggerKeys) {
  std::vector<ShortcutTokenModel> tokens{{leaderTokenText(leaderKey), ShortcutTokenModel::Style::emphasized},
                                         {localized("then"), ShortcutTokenModel::Style::label}};
  for (int keyCode : triggerKeys) tokens.push_back({displayString(keyCode), ShortcutTokenModel::Style::normal});
  return tokens;
}

ShortcutRecorderController::TokenLayout ShortcutRecorderController::positions(int availableWidth,
                                                                              const std::map<int, QSize>& sizes,
                                                                              int tokenCount) {
  TokenLayout layout;
  int x = 0, y = 0, rowHeight = 0;
  for (int index = 0; index < tokenCount; ++index) {
    const auto found = sizes.find(index);
    // A token without a known size counts as empty but still gets an offset, so callers can look
    // up each index below tokenCount.
    const QSize size = found == sizes.end() ? QSize(0, 0) : found->second;
    // The x > 0 test keeps a token wider than the whole width on its row instead of wrapping
    // without end result. Widths 40, 50 and 30 at height 20 in a width of 100 land at (0, 0), (46,
    // 0) and (0, 26), giving a total height of 46.
    if (x > 0 && x + size.width() > availableWidth) {
      x = 0;
      y += rowHeight + 6;
      rowHeight = 0;
    }
    layout.offsets[index] = QPoint(x, y);
    x += size.width() + 6;
    rowHeight = std::max(rowHeight, size.height());
  }
  layout.height = y + rowHeight;
  return layout;
}

}  // namespace editor
