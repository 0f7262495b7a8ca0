/*
 * Declares the widget that shows a recorder's entries as text and a controller for the window
 * around it. The view holds its own entries beside the last revision it saw, the counterparts of
 * the recorder's entries() and currentRevision(). From that state lines() yields text with a tone,
 * and color() gives the tone a colour for a palette. The controller shows or toggles the window,
 * and shared() gives access to a common instance.
 */
#pragma once
// The Input Activity Log window: the recorder's entries live, one coloured line
// each, with Record, Pause, Clear and Copy All. A developer and support tool;
// everything here runs on the main thread.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "engine/InputActivityLogFormatter.h"
#include "engine/InputActivityRecorder.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

// Forward declarations are enough here because the header holds these types by pointer; code that
// uses textView() must include the QTextEdit header itself.
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTimer;
class ConfigurationStore;
class PreferencesManager;

class InputActivityLogView : public QWidget {
  Q_OBJECT
 public:
  // The first three are plain pointers that keep nothing alive, so their owners must outlive the
  // view; the shared pointers hold their objects for as long as this struct exists.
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

  explicit InputActivityLogView(Dependencies dependencies, QWidget* parent = nullptr);
  ~InputActivityLogView() override;

  void refresh(bool force);
  void onTimerTick();
  void setPaused(bool paused);
  void clearLog();
  void copyAll();
  QString exportHeader() const;
  QString statusText() const;
  std::vector<Line> lines() const;
  // Static, so the result depends on the tone and the palette passed in and not on the state of a
  // view.
  static QColor color(InputActivityLogFormatter::Tone tone, const QPalette& palette);

  // State, for the window and tests.
  bool isRecordingEnabled() const;
  void setRecordingEnabled(bool enabled);
  bool isPaused() const { return m_isPaused; }
  bool didCopy() const { return m_didCopy; }
  bool isTextSelectionActive() const { return m_isTextSelectionActive; }
  // Refers to the view's own vector, so the reference ends with the view and its content may
  // change at a refresh; lines() returns a separate copy.
  const std::vector<InputActivityRecorder::Entry>& entries() const { return m_entries; }
  QTextEdit* textView() const { return m_textView; }
  QString emptyStateText() const;
  QString copyButtonTitle() const;
  QString pauseButtonTitle() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void syncRecordSwitch();
  void updateTextView(const std::vector<Line>& lines, bool shouldAutoScroll);
  bool isScrolledToBottom() const;

  Dependencies d;
  std::vector<InputActivityRecorder::Entry> m_entries;
  // The recorder's revision starts at 0 and only rises, so -1 matches none of its values.
  qint64 m_lastRevision = -1;
  bool m_isPaused = false;
  bool m_didCopy = false;
  bool m_isTextSelectionActive = false;
  bool m_didInitialScroll = false;
  QString m_currentText;
  std::uint64_t m_copyTimer = 0;
  std::uint64_t m_defaultsListener = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  QCheckBox* m_record = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_clear = nullptr;
  QPushButton* m_copy = nullptr;
  QLabel* m_status = nullptr;
  QStackedWidget* m_stack = nullptr;
  QLabel* m_emptyTitle = nullptr;
  QLabel* m_emptyCaption = nullptr;
  QTextEdit* m_textView = nullptr;
  QTimer* m_refreshTimer = nullptr;
};

class InputActivityLogWindowController {
 public:
  // The user-defaults key under which the window's frame is kept between runs.
  static inline const QString frameAutosaveKey = QStringLiteral("WindowFrame InputActivityLogWindow");

  explicit InputActivityLogWindowController(InputActivityLogView::Dependencies dependencies);
  ~InputActivityLogWindowController();
  static InputActivityLogWindowController& shared();
  // Closes the window when it is visible; otherwise shows and raises it.
  static void toggleShared();
  void toggle();
  void show();
  QWidget* window() const { return m_window; }
  InputActivityLogView* view() const { return m_view; }

 private:
  void saveFrame() const;

  // A QPointer turns null when the window is destroyed, while the plain m_view below does not;
  // test window() before using view().
  QPointer<QWidget> m_window;
  InputActivityLogView* m_view = nullptr;
  PreferencesManager* m_preferences = nullptr;
  // Declared last, so it is destroyed before the other members.
  std::unique_ptr<QObject> m_frameWatcher;
};
