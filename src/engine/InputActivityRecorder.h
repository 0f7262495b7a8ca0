/*
 * Defines the entry types and the recorder that keeps them in memory. An entry pairs an ID and a
 * date with a variant that holds one of five detail structs, so a reader has to branch on the
 * variant's type. One mutex covers the switch, the list and the counters, which lets one thread
 * record while another reads. Recording is off until setEnabled(true).
 */
#pragma once
// The in-memory record of recent input, engine decisions, executed actions,
// application switches and notes, for the Input Activity Log window. Keeps the
// newest 1000 entries while recording is on; nothing is written to disk.
#include <QDateTime>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "common/Clock.h"
#include "engine/KeyEventEngineCore.h"
#include "model/LeaderKey.h"

class InputActivityRecorder {
 public:
  enum class EventKind { keyDown, keyUp, flagsChanged, mouseDown, mouseUp, tapDisabled };

  // One tap event with the engine's state on either side of it, which shows what the event
  // changed; the trace is optional because the core may have none.
  struct InputDetails {
    EventKind eventKind = EventKind::keyDown;
    qint64 keyCode = 0;
    quint32 carbonModifiersCode = 0;
    bool isAutoRepeat = false;
    bool isSelfGenerated = false;
    double eventTimestamp = 0;
    KeyEventEngineCore::DebugStateSnapshot stateBefore;
    KeyEventEngineCore::DebugStateSnapshot stateAfter;
    std::optional<KeyEventEngineCore::DecisionTrace> trace;
    KeyEventEngineCore::Effects effects;
    bool operator==(const InputDetails&) const = default;
  };

  // A decision without an input event of its own, such as one made when an engine timer fires.
  struct EngineDecision {
    KeyEventEngineCore::DecisionTrace trace;
    KeyEventEngineCore::DebugStateSnapshot stateAfter;
    bool operator==(const EngineDecision&) const = default;
  };
  struct AppActivation {
    QString localizedName;
    std::optional<QString> bundleIdentifier;
    bool operator==(const AppActivation&) const = default;
  };
  struct ActionExecuted {
    QString description;
    std::optional<LeaderKey> leaderKey;
    std::vector<int> triggerKeys;
    bool operator==(const ActionExecuted&) const = default;
  };
  struct Note {
    QString text;
    bool operator==(const Note&) const = default;
  };
  using EntryKind = std::variant<InputDetails, EngineDecision, AppActivation, ActionExecuted, Note>;

  struct Entry {
    qint64 id = 0;
    QDateTime date;
    EntryKind kind;
  };

  // Bounds the memory used; append() drops the oldest entries beyond it and counts them.
  static constexpr int kMaximumEntryCount = 1000;

  explicit InputActivityRecorder(std::shared_ptr<common::Clock> clock = common::Clock::system());

  void recordInput(const InputDetails& details);
  void recordEngineDecision(const KeyEventEngineCore::DecisionTrace& trace,
                            const KeyEventEngineCore::DebugStateSnapshot& stateAfter);
  void recordAppActivation(const QString& localizedName, const std::optional<QString>& bundleIdentifier);
  void recordActionExecuted(const QString& description, const std::optional<LeaderKey>& leaderKey,
                            const std::vector<int>& triggerKeys);
  void recordNote(const QString& text);
  void clear();

  bool enabled() const;
  void setEnabled(bool enabled);
  std::vector<Entry> entries() const;
  qint64 currentRevision() const;
  qint64 droppedEntryCount() const;

 private:
  void append(EntryKind kind);

  std::shared_ptr<common::Clock> m_clock;
  // Mutable so that the const readers can lock it too.
  mutable std::mutex m_lock;
  bool m_enabled = false;
  std::vector<Entry> m_entries;
  // IDs start at 1, so a default 0 stands for no recorded entry.
  qint64 m_nextEntryID = 1;
  qint64 m_droppedEntryCount = 0;
  // Rises with each stored entry and each clear(), so comparing two values tells whether the list
  // changed.
  qint64 m_currentRevision = 0;
};
