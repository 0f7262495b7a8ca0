#pragma once
// The editing road of the key-bindings window: updating, deleting, enabling
// and adding rows, group names, copy and paste, import and export, and undo.
//
// Every change updates the window's copy of the rows or group names and
// reaches the store as the rows and names it touches (a ConfigurationEdit),
// applied to the configuration as the store holds it then, so that what
// another writer added meanwhile stays; after the read-only guard: with a
// read-only debug key-bindings file nothing changes, not even the window's
// copy. An undo step undoes its own change the same way; there is no redo.
// A change of the rows or group names from elsewhere drops only the steps
// whose rows or names it changed, which undoing would take back.
#include <QSet>
#include <QString>
#include <QUndoStack>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "editor/window/KeyBindingsFilePanel.h"
#include "editor/window/KeyBindingsRowMirror.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "model/FlatKeysAndActionRow.h"
#include "store/ConfigurationEdit.h"
#include "store/KeyBindingPackage.h"
#include "store/PackageMerge.h"

namespace platform {
class ClipboardCapture;
class Pasteboard;
}

namespace editor {

class KeyBindingsNavigation;
class KeyBindingsNewBindingPanel;
class KeyBindingsSelection;
class KeyBindingsWindowPreferences;

// How bindings were added, for the notification-permission request.
enum class NewBindingsOrigin { editorSave, importedBindings };

class KeyBindingsEditingRoad {
 public:
  // Edits of one field further apart than this are separate undo steps.
  static constexpr double typingPause = 3;

  struct Services {
    // The editing road's deletion with its confirmation, for the Edit menu's
    // Delete (never called with an empty set); without it the Edit menu's
    // Delete runs deleteRowsAfterConfirmation.
    std::function<void(const QSet<QUuid>&)> deleteRowsAfterConfirmation;
    // The clipboard that copy and paste use.
    platform::Pasteboard* pasteboard = nullptr;
    // Reads the clipboard for a paste off the main thread, bounded in time
    // and size; without it a paste reads `pasteboard` at once.
    platform::ClipboardCapture* clipboardCapture = nullptr;
    // Runs a file panel modally: the chosen path, or nothing when cancelled.
    std::function<std::optional<QString>(const KeyBindingsFilePanel&)> chooseFile;
    // Asks for notification permission for bindings the user just added,
    // when one of them is an enabled notification action.
    std::function<void(const std::vector<FlatKeysAndActionRow>&, NewBindingsOrigin)> ensureNotificationAuthorization;
    // Tells keystrokes in one field apart from later edits (default: the system clock).
    std::shared_ptr<common::Clock> clock;
  };

  KeyBindingsEditingRoad(KeyBindingsRowMirror& mirror, KeyBindingsSelection& selection,
                         const KeyBindingsNavigation& navigation, KeyBindingsNewBindingPanel& panel,
                         const KeyBindingsWindowPreferences& preferences, KeyBindingsStateContext& context,
                         const Services& services);
  ~KeyBindingsEditingRoad();
  KeyBindingsEditingRoad(const KeyBindingsEditingRoad&) = delete;
  KeyBindingsEditingRoad& operator=(const KeyBindingsEditingRoad&) = delete;

  // The store announced a change of the configuration.
  void configurationDidChange();

  // ---- Undo

  struct UndoStep;  // what one entry of the undo stack undoes
  QUndoStack& undoStack() { return *m_undoStack; }
  // Undoes the newest step that is still possible; nothing is left to redo.
  void undo();
  // The keyboard focus moved: the next edit of a field is a new undo step,
  // not more of the typing before.
  void endContinuousTyping();

  // ---- Rows and group names

  // The inspector's one road for an edit of one binding. The result keeps the
  // row's id; an identical result saves nothing.
  void updateRow(const QUuid& id, const QString& actionName,
                 const std::function<FlatKeysAndActionRow(const FlatKeysAndActionRow&)>& transform);
  // Names the group on `keys` (a blank name removes it); saved at once.
  void updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys, const QString& name);
  // The new-binding panel's save: adds the row (under a fresh id when its id
  // is taken), closes the panel and selects the row.
  void saveNewKeyBindingPanelDraft(const FlatKeysAndActionRow& row);
  // Asks "Delete N key bindings?", then deletes and selects a neighbour.
  void deleteRowsAfterConfirmation(const QSet<QUuid>& ids);
  // The Edit menu's Delete for `ids`, and the keyboard map's for the selection.
  void deleteRowsFromMenu(const QSet<QUuid>& ids);
  void deleteSelectedRow();

  // Nothing without a selection, else all on, all off or mixed.
  std::optional<Qt::CheckState> selectedKeyBindingsEnabledState() const;
  void toggleSelectedKeyBindingsEnabledState();
  void setEnabledForRows(const QSet<QUuid>& ids, bool enabled);
  // The Enabled cell of one row: its flag in the window's copy (the row's
  // own when gone), and writing it as an undoable step.
  bool enabledValue(const FlatKeysAndActionRow& row) const;
  void setEnabledValue(const FlatKeysAndActionRow& row, bool enabled);

  // ---- Copy, paste, import and export

  // Copy and paste through the clipboard. With a clipboard capture the paste
  // finishes later, once the clipboard answered and its package was read
  // (one paste at a time).
  void copySelectedKeyBindings();
  void pasteKeyBindings();
  // A paste or import is waiting for the clipboard or reading its package.
  bool isReadingPackage() const { return m_pasteInProgress || m_packageReads > 0; }
  // The chosen file is read off the main thread; the import goes on once it is read.
  void importKeyBindings();
  void exportKeyBindings(const std::vector<FlatKeysAndActionRow>& rows);
  // "Merge New", "Replace All" or "Cancel".
  void applyKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName);
  // Asks about every duplicate unless an answer was applied to all.
  void mergeKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName);

 private:
  // Saves `edit` (already made in the window's copy) through the mirror.
  // When the store held another writer's change, the steps are measured with
  // this edit undone first: its own step is not pushed yet.
  ConfigurationEdit saveEdit(const ConfigurationEdit& edit);
  // Pushes an undo step for `edit`. An edit with the same typing key as the
  // newest step, made soon after it with nothing else in between, joins that
  // step (keystrokes in one field).
  void registerUndo(const QString& actionName, ConfigurationEdit edit, const QString& typingKey = QString());
  void pushUndoStep(const std::shared_ptr<UndoStep>& step);
  // Undoes one step when the rows and names it touched are still as it left
  // them (checked in the store); false when it is no longer possible.
  bool undoStep(const ConfigurationEdit& edit);
  // Drops the steps that the rows and names now shown make impossible
  // (`pending`: an edit saved whose step is not pushed yet, newest of all).
  void dropImpossibleUndoSteps(const ConfigurationEdit* pending = nullptr);

  void applyMergedKeyBindings(std::vector<FlatKeysAndActionRow> rows, std::vector<FlatKeysAndActionRow> oldRows,
                              const QSet<QUuid>& selectedIDs, qint64 skippedCount, const QString& sourceName);

  // Large packages: the merge and the mirror's preparation run on the
  // package reader's thread; the main thread asks the duplicate questions
  // and swaps the results in (or, when the rows or the store changed
  // meanwhile, applies the change itself).
  using PreparedRows = KeyBindingsRowMirror::PreparedRows;
  struct MergeOutcome;
  using SharedPackage = std::shared_ptr<const KeyBindingPackage>;
  void applyKeyBindingsPackage(const SharedPackage& package, const QString& sourceName);
  void mergeKeyBindingsPackageAway(const SharedPackage& package, const QString& sourceName);
  void replaceKeyBindingsAway(const SharedPackage& package, const QString& sourceName);
  // The Replace / Skip / Cancel question for one duplicate; `appliesToAll`
  // when its check box was on.
  KeyBindingPackageDuplicateDecision askAboutDuplicate(const KeyBindingPackageDuplicateContext& context,
                                                       const QString& sourceName, bool& appliesToAll);
  // The alert after a merge that added nothing or skipped duplicates; false
  // when nothing was added or replaced.
  bool reportMergeWithoutChanges(qint64 skippedCount, const QString& sourceName);
  void reportMergeSummary(qint64 appendedCount, qint64 replacedCount, qint64 skippedCount, const QString& sourceName);
  void requestNotificationAuthorization(const std::vector<FlatKeysAndActionRow>& rows, NewBindingsOrigin origin);
  // The rows of the window's copy (none before the first load).
  std::vector<FlatKeysAndActionRow> currentRows() const;
  SharedRows sharedCurrentRows() const;

  // Runs `read` on the package reader's thread, then `done` on the main
  // thread with a function that gives the result or throws the read's error.
  template <class Result>
  void readAway(std::function<Result()> read, std::function<void(const std::function<Result()>&)> done);

  KeyBindingsRowMirror& m_mirror;
  KeyBindingsSelection& m_selection;
  const KeyBindingsNavigation& m_navigation;
  KeyBindingsNewBindingPanel& m_panel;
  const KeyBindingsWindowPreferences& m_preferences;
  KeyBindingsStateContext& m_context;
  const Services& m_services;

  std::unique_ptr<QUndoStack> m_undoStack = std::make_unique<QUndoStack>();
  std::shared_ptr<common::Clock> m_clock;
  // The step that keystrokes in one field join, and when the last one came.
  std::weak_ptr<UndoStep> m_typingStep;
  double m_lastTypingTime = 0;
  bool m_undoApplied = false;

  bool m_pasteInProgress = false;
  int m_packageReads = 0;
  // Reads packages away from the main thread. Last, so that it finishes its
  // work while the context that results are delivered to is still there.
  std::unique_ptr<common::SerialQueue> m_packageReader;
};

}  // namespace editor
