/*
 * Feeds the log window from a copy of the recorder's entries. Each timer tick calls refresh, which
 * takes a new copy when the recorder's revision has moved, and changed() tells the window to read
 * the lines, titles and status again. Pausing or selecting text holds back the ticks, so the shown
 * copy stays still while the recorder is left alone. Copying uses that same copy, with a header
 * that describes the settings. The dependencies other than the clock may be missing, and the
 * methods check for them before use.
 */
#include "engine/InputActivityLogViewModel.h"

#include <QCoreApplication>
#include <QPointer>

#include "common/Version.h"
#include "model/CommandTree.h"
#include "model/KeyCodes.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

namespace {

const QString& kRecordingKey = PreferenceKeys::DebugInputActivityRecordingEnabled.key;

QString seconds3(double value) { return QString::asprintf("%.3fs", value); }

}  // namespace

InputActivityLogViewModel::InputActivityLogViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), d(std::move(dependencies)) {
  // Filled in here so that exportHeader can use the clock without a null check.
  if (!d.clock) d.clock = common::Clock::system();
  // The Record switch follows the preference when something else changes it
  // (the settings window, another process); changes may arrive on any thread.
  if (d.preferences) {
    m_defaultsListener =
        d.preferences->userDefaults().addChangeListener([guard = QPointer<InputActivityLogViewModel>(this)] {
          // The call is queued on the application object, which outlives this one, and the guard
          // is tested only when it runs there. A view model destroyed in the meantime is skipped.
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [guard] {
                if (guard) Q_EMIT guard->changed();
              },
              Qt::QueuedConnection);
        });
  }
}

// Clears the flag that the pending copy timer checks, and removes the listener so that preference
// changes no longer call in.
InputActivityLogViewModel::~InputActivityLogViewModel() {
  *m_alive = false;
  if (d.preferences) d.preferences->userDefaults().removeChangeListener(m_defaultsListener);
}

// Without preferences, recording reads as off.
bool InputActivityLogViewModel::isRecordingEnabled() const {
  return d.preferences && d.preferences->userDefaults().boolValue(kRecordingKey);
}

void InputActivityLogViewModel::setRecordingEnabled(bool enabled) {
  // Only the preference changes; the recorder follows when the shell applies it.
  if (d.preferences) d.preferences->userDefaults().setBool(kRecordingKey, enabled);
  Q_EMIT changed();
}

// A skipped tick loses nothing: the revision stays as it was, so the next tick that is let through
// picks up the changes.
void InputActivityLogViewModel::onTimerTick() {
  if (m_isPaused || m_isTextSelectionActive) return;
  refresh(false);
}

void InputActivityLogViewModel::refresh(bool force) {
  if (!d.recorder) return;
  // The revision is read before the entries. If an entry arrives between the two calls, the stored
  // revision is the older one and the next tick copies again; in the reverse order that entry
  // could stay unseen until another one arrived.
  const qint64 revision = d.recorder->currentRevision();
  if (!force && revision == m_lastRevision) return;
  m_entries = d.recorder->entries();
  m_lastRevision = revision;
  Q_EMIT changed();
}

void InputActivityLogViewModel::setPaused(bool paused) {
  m_isPaused = paused;
  // Resuming forces a copy at once instead of waiting for the next tick. The signal below is still
  // needed, because refresh sends none without a recorder and pausing does not call it.
  if (!m_isPaused) refresh(true);
  Q_EMIT changed();
}

// Ending a selection does not refresh by itself, unlike resuming; the next tick catches up.
void InputActivityLogViewModel::setTextSelectionActive(bool active) {
  if (active == m_isTextSelectionActive) return;
  m_isTextSelectionActive = active;
  Q_EMIT changed();
}

void InputActivityLogViewModel::clearLog() {
  if (d.recorder) d.recorder->clear();
  // Forced, so the window empties even while it is paused.
  refresh(true);
}

// Walks the entries just as plainText does, so the window and the copied text show the same
// deltas.
std::vector<InputActivityLogViewModel::Line> InputActivityLogViewModel::lines() const {
  std::vector<Line> out;
  out.reserve(m_entries.size());
  std::optional<QDateTime> previous;
  for (const auto& entry : m_entries) {
    const auto rendered = InputActivityLogFormatter::renderedLine(entry, previous);
    out.push_back({entry.id, rendered.displayText(), rendered.tone});
    previous = entry.date;
  }
  return out;
}

QString InputActivityLogViewModel::emptyStateText() const {
  return isRecordingEnabled() ? tr("Waiting for input events...") : tr("Recording is off.");
}

QString InputActivityLogViewModel::copyButtonTitle() const { return m_didCopy ? tr("Copied") : tr("Copy All"); }
QString InputActivityLogViewModel::pauseButtonTitle() const { return m_isPaused ? tr("Resume") : tr("Pause"); }

QString InputActivityLogViewModel::statusText() const {
  QStringList parts;
  // Plain digits, as a "%d" pattern gives them in every locale.
  parts << tr("%1 entries").arg(static_cast<qlonglong>(m_entries.size()));
  // Read live from the recorder, while the entry count comes from the shown copy. During a pause
  // this number can therefore go on rising while the other stands still.
  const qint64 dropped = d.recorder ? d.recorder->droppedEntryCount() : 0;
  if (dropped > 0) parts << tr("%1 older dropped").arg(dropped);
  if (m_isPaused) parts << QStringLiteral("display paused");
  if (m_isTextSelectionActive) parts << QStringLiteral("selection active");
  return parts.join(QStringLiteral(" · "));
}

// One "name: value" pair per line below the title. The generation time is in UTC, but the log
// lines use local time. Settings and binding counts are left out when their source is missing.
QString InputActivityLogViewModel::exportHeader() const {
  QStringList lines;
  lines << QStringLiteral("Orvane Input Activity Log");
  lines << QStringLiteral("generated: ") + d.clock->nowDateTime().toUTC().toString(Qt::ISODate);
  lines << QStringLiteral("version: %1 (%2)").arg(QStringLiteral(ORVANE_VERSION), QStringLiteral(ORVANE_BUILD));
  const bool globalEnabled = d.preferences && d.preferences->userDefaults().boolValue(PreferenceKeys::GlobalEnabled);
  lines << QStringLiteral("globalEnabled: ") + (globalEnabled ? "true" : "false");
  if (d.preferences) {
    lines << QStringLiteral("tapPreservingHoldLeaderSuppressionAfterTypingDelay: ") +
                 seconds3(d.preferences->tapPreservingHoldLeaderSuppressionAfterTypingDelay());
    lines << QStringLiteral("tapPreservingHoldLeaderActivationDelay: ") +
                 seconds3(d.preferences->tapPreservingHoldLeaderActivationDelay());
    lines << QStringLiteral("tapLeaderIdleTimeout: ") + seconds3(d.preferences->tapLeaderIdleTimeout());
    const auto trigger = d.preferences->hintSearchTriggerKeyCode();
    lines << QStringLiteral("hintSearchTrigger: ") + (trigger ? displayString(*trigger) : tr("Disabled"));
    const bool strict =
        d.preferences->userDefaults().boolValue(PreferenceKeys::DefersNormalTypingReplayUntilAllKeysRelease);
    lines << QStringLiteral("strictNormalTypingReplayOrdering: ") + (strict ? "true" : "false");
  }
  if (d.configurationStore) {
    const auto rows = d.configurationStore->bindings();
    const auto enabled = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.enabled; });
    lines << QStringLiteral("keyBindings: %1 total, %2 enabled").arg(rows.size()).arg(enabled);
    lines << QStringLiteral("disabledApplications: %1")
                 .arg(d.configurationStore->disabledApplications().size());
  }
  const auto frontmost = d.workspace ? d.workspace->frontmostApplication() : std::nullopt;
  if (frontmost) {
    lines << QStringLiteral("frontmostApp: %1 (%2)")
                 .arg(frontmost->name.isEmpty() ? QStringLiteral("Unknown") : frontmost->name,
                      frontmost->bundleIdentifier.isEmpty() ? QStringLiteral("?") : frontmost->bundleIdentifier);
  } else {
    lines << QStringLiteral("frontmostApp: unknown");
  }
  return lines.join(QLatin1Char('\n'));
}

void InputActivityLogViewModel::copyAll() {
  // Takes the entries as shown, so a paused window copies what the user sees and not what was
  // recorded since.
  const QString text = InputActivityLogFormatter::plainText(m_entries, exportHeader());
  if (d.pasteboard) {
    d.pasteboard->clearContents();
    d.pasteboard->setString(text);
  }
  m_didCopy = true;
  Q_EMIT changed();
  if (d.scheduler) {
    // A second copy restarts the wait: copies at 0 s and 1 s put the title back at 2.5 s, not at
    // 1.5 s. An id of 0 stands for no pending timer.
    if (m_copyTimer) d.scheduler->cancel(m_copyTimer);
    std::weak_ptr<bool> alive = m_alive;
    // The callback holds only a weak reference, so it does not keep the flag alive. The title is
    // reset in a call queued to this object's thread, which checks the flag once more because time
    // may pass before it runs.
    m_copyTimer = d.scheduler->schedule(1.5, [this, alive] {
      if (!alive.lock()) return;  // the view is gone
      QMetaObject::invokeMethod(
          this,
          [this, alive] {
            auto living = alive.lock();
            if (!living || !*living) return;
            m_didCopy = false;
            m_copyTimer = 0;
            Q_EMIT changed();
          },
          Qt::QueuedConnection);
    });
  }
}
