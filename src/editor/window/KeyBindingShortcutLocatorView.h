#pragma once
// "Find by Shortcut": a recorder that starts at once; a finished shortcut
// that some bindings have hands their ids on, one that none has shows "No
// matching key bindings" and records again. While the keys typed so far
// begin a longer binding the recorder keeps waiting (Return finishes).
#include <QWidget>
#include <functional>

#include "editor/recording/ShortcutRecorderView.h"
#include "model/FlatKeysAndActionRow.h"

class QLabel;

namespace editor {

class KeyBindingShortcutLocatorView : public QWidget {
 public:
  struct Inputs {
    std::vector<FlatKeysAndActionRow> rows;
    LeaderKey initialLeaderKey;
    std::function<void(const std::vector<QUuid>&)> locate;
    std::function<void()> cancel;
    std::function<void(bool recording)> shortcutEditingStateChanged;
  };

  KeyBindingShortcutLocatorView(Inputs inputs, ShortcutRecorderView::Environment environment,
                                QWidget* parent = nullptr);

  // A finished recording.
  void handleRecordedShortcut(const ShortcutRecordingState::RecordedShortcut& shortcut);
  // How long the recorder waits before it finishes on its own (none: it waits).
  static std::optional<double> automaticCompletionDelay(const ShortcutRecordingState& state,
                                                        const std::vector<FlatKeysAndActionRow>& rows);

  ShortcutRecorderView* recorder() const { return m_recorder; }
  QWidget* noMatchLabel() const { return m_noMatch; }
  int restartToken() const { return m_restartToken; }

 private:
  Inputs m_inputs;
  ShortcutRecorderView* m_recorder;
  QWidget* m_noMatch;
  QLabel* m_noMatchText;
  int m_restartToken = 0;
};

}  // namespace editor
