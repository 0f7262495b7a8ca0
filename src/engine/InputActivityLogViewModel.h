#pragma once
// What the Input Activity Log window shows and does, without a screen: the
// recorder's entries as coloured lines, Record, Pause, Clear and Copy All, the
// status and empty-state texts. A developer and support tool; everything here
// runs on the main thread. The window (src/ui) binds to it.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "engine/InputActivityLogFormatter.h"
#include "engine/InputActivityRecorder.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

class ConfigurationStore;
class PreferencesManager;

class InputActivityLogViewModel : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    InputActivityRecorder* recorder = nullptr;
    ConfigurationStore* configurationStore = nullptr;
    PreferencesManager* preferences = nullptr;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<platform::Pasteboard> pasteboard;
    std::shared_ptr<common::Clock> clock;
    std::shared_ptr<common::Scheduler> scheduler;  // clears "Copied" after 1.5 s
  };

  struct Line {
    qint64 entryID = 0;
    QString text;
    InputActivityLogFormatter::Tone tone = InputActivityLogFormatter::Tone::neutral;
    bool operator==(const Line&) const = default;
  };

  explicit InputActivityLogViewModel(Dependencies dependencies, QObject* parent = nullptr);
  ~InputActivityLogViewModel() override;

  // Reads the recorder's entries when its revision moved, or always when forced.
  void refresh(bool force);
  // The periodic refresh while the window is open; held while the display is
  // paused or text is selected.
  void onTimerTick();
  void setPaused(bool paused);
  void clearLog();
  void copyAll();
  // A selection in the text holds the display still, as a pause does.
  void setTextSelectionActive(bool active);
  bool isRecordingEnabled() const;
  void setRecordingEnabled(bool enabled);

  QString exportHeader() const;
  QString statusText() const;
  std::vector<Line> lines() const;
  bool isPaused() const { return m_isPaused; }
  bool didCopy() const { return m_didCopy; }
  bool isTextSelectionActive() const { return m_isTextSelectionActive; }
  const std::vector<InputActivityRecorder::Entry>& entries() const { return m_entries; }
  bool showsEmptyState() const { return m_entries.empty(); }
  QString emptyStateText() const;
  bool showsEmptyStateCaption() const { return !isRecordingEnabled(); }
  QString copyButtonTitle() const;
  QString pauseButtonTitle() const;
  // New lines scroll the text to its end unless the display is held.
  bool followsNewLines() const { return !m_isPaused && !m_isTextSelectionActive; }

 Q_SIGNALS:
  // Something shown changed: the view reads the state again.
  void changed();

 private:
  Dependencies d;
  std::vector<InputActivityRecorder::Entry> m_entries;
  qint64 m_lastRevision = -1;
  bool m_isPaused = false;
  bool m_didCopy = false;
  bool m_isTextSelectionActive = false;
  std::uint64_t m_copyTimer = 0;
  std::uint64_t m_defaultsListener = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
