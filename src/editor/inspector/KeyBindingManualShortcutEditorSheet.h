#pragma once
// The manual shortcut editor: a window-modal sheet in which the leader key is
// chosen in the leader-key editor and the trigger keys from a list of all keys
// or on the availability keyboard, with the draft's validation and Save. Its
// rules are ShortcutManualEditor's; it edits the same ShortcutDraft as the
// live editor. Closing it any other way than Save cancels the manual edit.
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "editor/inspector/ShortcutEditingState.h"
#include "editor/recording/LeaderKeyView.h"

class QScrollArea;

namespace editor {

class ShortcutAvailabilityKeyboard;

class KeyBindingManualShortcutEditorSheet : public QDialog {
 public:
  static constexpr int kWidth = 560;

  KeyBindingManualShortcutEditorSheet(ShortcutEditingState& state, KeyBindingInspectorActionContext& context,
                                      LeaderKeyView::Environment leaderKeyEnvironment, QWidget* parent);

  // The binding the section shows; the sheet edits the row of the context's
  // rows with the open editor's id.
  void setRow(const FlatKeysAndActionRow& row) { m_sectionRow = row; }
  void refresh();
  // Closes the window after the state closed the editor (no cancel).
  void closeWithoutCancelling();
  std::function<void()> changed;

  QPushButton* saveButton() const { return m_save; }
  QPushButton* cancelButton() const { return m_cancel; }
  QComboBox* triggerKeyPicker() const { return m_picker; }
  QPushButton* deleteAllKeysButton() const { return m_deleteAll; }
  ShortcutAvailabilityKeyboard* keyboard() const { return m_keyboard; }
  LeaderKeyView* leaderKeyView() const { return m_leaderView; }
  QWidget* keyChips() const { return m_chips; }
  QWidget* validationArea() const { return m_validation; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void notifyChanged();
  void build();
  void refreshKeys();
  void refreshValidation();
  // The content's height, within what the screen leaves for it.
  void fitToScreen();

  ShortcutEditingState& m_state;
  KeyBindingInspectorActionContext& m_context;
  LeaderKeyView::Environment m_leaderKeyEnvironment;
  FlatKeysAndActionRow m_sectionRow;
  bool m_built = false;
  bool m_closing = false;

  QWidget* m_content = nullptr;
  QScrollArea* m_scroll = nullptr;
  QPointer<LeaderKeyView> m_leaderView;
  QWidget* m_chips = nullptr;
  QComboBox* m_picker = nullptr;
  QPushButton* m_deleteAll = nullptr;
  ShortcutAvailabilityKeyboard* m_keyboard = nullptr;
  std::optional<std::tuple<ShortcutKeyboardInputs, FlatKeysAndActionRow,
                           std::vector<FlatKeysAndActionRow>>>
      m_keyboardBuiltFor;
  QWidget* m_validation = nullptr;
  QString m_validationSignature;
  std::vector<int> m_shownKeys;
  bool m_keysShown = false;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_save = nullptr;
};

}  // namespace editor
