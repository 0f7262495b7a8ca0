/*
 * Funnels five kinds of event into one list guarded by a mutex. The record methods turn their
 * arguments into one variant type and hand it to append(), the single place that dates, numbers
 * and trims entries. Readers get copies made under the same lock.
 */
#include "engine/InputActivityRecorder.h"

InputActivityRecorder::InputActivityRecorder(std::shared_ptr<common::Clock> clock) : m_clock(std::move(clock)) {}

void InputActivityRecorder::append(EntryKind kind) {
  std::lock_guard lock(m_lock);
  // Checked under the lock; while recording is off, neither the next ID nor the revision moves.
  if (!m_enabled) return;
  m_entries.push_back(Entry{m_nextEntryID, m_clock->nowDateTime(), std::move(kind)});
  ++m_nextEntryID;
  if (static_cast<int>(m_entries.size()) > kMaximumEntryCount) {
    // One entry is added per call, so a full list goes to 1001, the excess is 1 and the oldest
    // entry leaves.
    const auto excess = static_cast<qint64>(m_entries.size()) - kMaximumEntryCount;
    m_entries.erase(m_entries.begin(), m_entries.begin() + excess);
    m_droppedEntryCount += excess;
  }
  ++m_currentRevision;
}

void InputActivityRecorder::recordInput(const InputDetails& details) { append(details); }

void InputActivityRecorder::recordEngineDecision(const KeyEventEngineCore::DecisionTrace& trace,
                                                 const KeyEventEngineCore::DebugStateSnapshot& stateAfter) {
  append(EngineDecision{trace, stateAfter});
}

void InputActivityRecorder::recordAppActivation(const QString& localizedName,
                                                const std::optional<QString>& bundleIdentifier) {
  append(AppActivation{localizedName, bundleIdentifier});
}

void InputActivityRecorder::recordActionExecuted(const QString& description, const std::optional<LeaderKey>& leaderKey,
                                                 const std::vector<int>& triggerKeys) {
  append(ActionExecuted{description, leaderKey, triggerKeys});
}

void InputActivityRecorder::recordNote(const QString& text) { append(Note{text}); }

void InputActivityRecorder::clear() {
  // The next ID is left alone, so later entries do not reuse one; the revision rises so that a
  // polling reader notices the emptying.
  std::lock_guard lock(m_lock);
  m_entries.clear();
  m_droppedEntryCount = 0;
  ++m_currentRevision;
}

bool InputActivityRecorder::enabled() const {
  std::lock_guard lock(m_lock);
  return m_enabled;
}

void InputActivityRecorder::setEnabled(bool enabled) {
  std::lock_guard lock(m_lock);
  // Entries already kept stay, and the revision does not move.
  m_enabled = enabled;
}

std::vector<InputActivityRecorder::Entry> InputActivityRecorder::entries() const {
  std::lock_guard lock(m_lock);
  return m_entries;
}

qint64 InputActivityRecorder::currentRevision() const {
  std::lock_guard lock(m_lock);
  return m_currentRevision;
}

qint64 InputActivityRecorder::droppedEntryCount() const {
  std::lock_guard lock(m_lock);
  return m_droppedEntryCount;
}
