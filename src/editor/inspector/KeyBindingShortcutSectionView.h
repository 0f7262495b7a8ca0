#pragma once
// The inspector's Shortcut section: the title line with the manual-editor
// button, the shortcut box (or, while a shortcut is edited, the live editor
// with the recorder, the availability keyboard, its messages and conflict
// rows), the owner's save-attempt message and conflict rows, and the manual
// shortcut editor sheet. The editing rules live in ShortcutEditingState's
// parts (the draft, the live editor, the manual editor); the view binds to
// them and asks its host to redraw after every user action.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "editor/inspector/KeyBindingManualShortcutEditorSheet.h"
#include "editor/inspector/ShortcutEditingState.h"
#include "editor/recording/LeaderKeyView.h"
#include "editor/recording/ShortcutAvailabilityKeyboard.h"
#include "editor/recording/ShortcutRecorderView.h"

namespace ui {
class InspectorValidationMessage;
class KeyboardHintBadge;
class KeyBindingShortcutCapsule;
}  // namespace ui

namespace editor {


// What the shortcut editors need from outside.
struct ShortcutSectionEnvironment {
  ShortcutRecorderView::Environment recorder;
  LeaderKeyView::Environment leaderKey;
};

class KeyBindingShortcutSectionView : public QWidget {
 public:
  struct Inputs {
    FlatKeysAndActionRow row;
    // The owner's conflicts of the row (the new-binding panel lists them).
    std::vector<ShortcutConflict> conflicts;
    std::optional<QString> saveAttemptShortcutValidationMessage;
    bool hintsActive = false;
  };

  KeyBindingShortcutSectionView(ShortcutEditingState& state, KeyBindingInspectorActionContext& context,
                                ShortcutSectionEnvironment environment, QWidget* parent = nullptr);
  ~KeyBindingShortcutSectionView() override;

  void setInputs(Inputs inputs);
  // Shows the editing state again.
  void refresh();
  // Asked after every user action here: the host redraws the inspector.
  std::function<void()> changed;

  // The focus target of the Shortcut section.
  QPushButton* changeButton() const { return m_changeButton; }
  QWidget* displayControl() const;
  QToolButton* manualEditorButton() const { return m_pencil; }
  QWidget* liveEditor() const { return m_live; }
  ShortcutRecorderView* recorder() const { return m_recorder; }
  ShortcutAvailabilityKeyboard* liveKeyboard() const { return m_keyboard; }
  QPushButton* liveSaveButton() const { return m_saveButton; }
  QPushButton* liveCancelButton() const { return m_cancelButton; }
  KeyBindingManualShortcutEditorSheet* manualEditorSheet() const { return m_sheet; }

 private:
  class DisplayBox;
  FlatKeysAndActionRow row() const;
  void notifyChanged();
  void refreshBox();
  void openLiveEditor();
  void closeLiveEditor();
  void refreshLiveEditor();
  void refreshLiveMessages();
  void refreshSectionConflicts();
  void refreshSheet();
  bool pressIsOnLiveKeyboard() const;
  void awaitKeyboardClick();

  ShortcutEditingState& m_state;
  KeyBindingInspectorActionContext& m_context;
  ShortcutSectionEnvironment m_environment;
  Inputs m_inputs;

  QToolButton* m_pencil;
  DisplayBox* m_box;
  ui::KeyBindingShortcutCapsule* m_capsule;
  QPushButton* m_changeButton;
  ui::KeyboardHintBadge* m_changeBadge;
  QLabel* m_triggerText;
  QWidget* m_liveHolder;
  QPointer<QWidget> m_live;
  QPointer<ShortcutRecorderView> m_recorder;
  QPointer<ShortcutAvailabilityKeyboard> m_keyboard;
  QPointer<QWidget> m_liveMessages;
  QPointer<QPushButton> m_saveButton;
  QPointer<QPushButton> m_cancelButton;
  std::optional<QUuid> m_liveRowID;
  int m_recorderToken = 0;
  ShortcutKeyboardInputs m_keyboardAsBuilt;
  std::optional<std::tuple<ShortcutKeyboardInputs, FlatKeysAndActionRow,
                           std::vector<FlatKeysAndActionRow>>>
      m_keyboardBuiltFor;
  bool m_keyboardClickPending = false;
  QString m_liveMessagesSignature;
  ui::InspectorValidationMessage* m_saveAttemptMessage;
  QWidget* m_sectionConflicts;
  QString m_sectionConflictsSignature;
  QPointer<KeyBindingManualShortcutEditorSheet> m_sheet;
  bool m_refreshing = false;
};

// The availability keyboard's model for a binding, from the inputs the
// editing state gives for it.
ShortcutAvailabilityKeyboardModel availabilityKeyboardModel(
    const ShortcutKeyboardInputs& inputs, const FlatKeysAndActionRow& row,
    const std::vector<FlatKeysAndActionRow>& rows);

// What a list of messages and finding rows shows, as one text: the rows are
// rebuilt only when it changes (a button must not lose its row while clicked).
QString findingsSignature(const std::optional<QString>& message, const std::vector<ShortcutConflict>& conflicts,
                          const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts = {},
                          const std::vector<ReservedTriggerConflict>& reserved = {});

// Removes every item of a layout; widgets are deleted once control returns
// to the event loop, so a button may rebuild the list it sits in.
void clearLayoutLater(QLayout* layout);

}  // namespace editor
