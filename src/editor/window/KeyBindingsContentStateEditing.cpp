// The editing road of the key-bindings window: updating, deleting, enabling,
// duplicating and adding rows, group names, undo, and the packages that come
// in through import and paste.
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUndoCommand>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <variant>

#include "common/AtomicFile.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/KeyBindingSelection.h"
#include "editor/window/InspectorNewBindingDraft.h"
#include "editor/window/KeyBindingsContentState.h"
#include "model/Assertion.h"
#include "platform/ClipboardCapture.h"
#include "platform/Pasteboard.h"
#include "store/ConfigurationStore.h"
#include "store/PackageMerge.h"
#include "store/PackagePasteboard.h"
#include "store/PreferencesManager.h"

namespace editor {

namespace {

// Formats with the user's default locale, so large counts get its digit grouping: 12000 reads as
// "12,000" in US English.
QString countText(qint64 count) { return QLocale().toString(count); }

// The source name is an internal token, compared in its untranslated form and passed along as is;
// translation happens here, at display time. A name other than these two is shown unchanged.
QString sourceDisplayName(const QString& sourceName) {
  if (sourceName == QStringLiteral("Import")) return localized("Import");
  if (sourceName == QStringLiteral("Paste")) return localized("Paste");
  return sourceName;
}

// An unknown source falls back to simple English: "Merge" would come out as "Merged", without
// translation.
QString sourcePastTense(const QString& sourceName) {
  if (sourceName == QStringLiteral("Import")) return localized("Imported");
  if (sourceName == QStringLiteral("Paste")) return localized("Pasted");
  return sourceName + QStringLiteral("d");
}

// Gives one line for the duplicate question: the kind and its target joined by an arrow, or the
// kind alone when the action has no target or an empty one.
QString keyBindingActionSummary(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  const QString target = presentation.targetText().value_or(QString());
  return target.isEmpty() ? presentation.kindText : presentation.kindText + QStringLiteral(" -> ") + target;
}

// value(0) yields an empty string when the platform reports no such location, where first() would
// require a non-empty list.
QString downloadsDirectory() {
  return QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
}

QStringList packageNameFilters() {
  return {localized("Orvane Key Bindings (*.ovbindings *.json)"), localized("All Files (*)")};
}

// Runs `read`; when it throws, shows the alert `title` with the error's text.
template <typename Result>
std::optional<Result> readOrAlert(KeyBindingsAlertPresenter& alerts, const QString& title,
                                  const std::function<Result()>& read) {
  // Also the place where a failure from the reader thread surfaces: the function readAway hands
  // over rethrows the stored exception when called, and it lands in the handlers below. An empty
  // result means the user has already seen the alert, so callers simply return.
  try {
    return read();
  } catch (const KeyBindingPackageError& error) {
    // Caught ahead of the general handler so that the package error's own description() reaches
    // the alert.
    alerts.runModal(KeyBindingsAlert::error(title, error.description()));
  } catch (const std::exception& error) {
    alerts.runModal(KeyBindingsAlert::error(title, QString::fromUtf8(error.what())));
  }
  return std::nullopt;
}

}  // namespace

// One undo step: the change it undoes, and the field whose keystrokes join it.
struct KeyBindingsContentState::UndoStep {
  QString text;
  // The change in its forward direction, as it was saved. undoStep works out the inverse when it
  // is needed, and the forward form is what gets checked against the current rows.
  ConfigurationEdit edit;
  // Empty for a step that no later edit may join.
  QString typingKey;
};

namespace {

// An undo step that does its work when undone and nothing when pushed; it
// leaves the stack once undone, so there is nothing to redo.
class UndoOnlyCommand final : public QUndoCommand {
 public:
  using Step = std::shared_ptr<KeyBindingsContentState::UndoStep>;
  // The base class is initialised before the members, so step->text is read before step is moved
  // into m_step.
  UndoOnlyCommand(Step step, std::function<void(const Step&)> undo)
      : QUndoCommand(step->text), m_step(std::move(step)), m_undo(std::move(undo)) {}
  const Step& step() const { return m_step; }
  // QUndoStack::push calls redo() at once. By then the edit has been applied and saved, so doing
  // it here would apply it twice.
  void redo() override {}
  void undo() override {
    m_undo(m_step);
    // QUndoStack deletes an obsolete command after undoing it. The stack therefore holds just the
    // steps that can still be undone, and its last command is the newest one.
    setObsolete(true);
  }

 private:
  Step m_step;
  std::function<void(const Step&)> m_undo;
};

}  // namespace

// ---- Saving and undo

ConfigurationEdit KeyBindingsContentState::saveEdit(const ConfigurationEdit& edit) {
  // Applies an edit to the store and returns the edit as it should be registered for undo. Callers
  // change the window's own rows first, then call this, then pass the result to registerUndo;
  // passing the original edit instead would lose the group names that went with deleted rows.
  ConfigurationEdit saved = edit;
  // The old value is put back afterwards rather than false, so a save made inside another one does
  // not end the outer one's protection. While the flag is set, configurationDidChange ignores the
  // store's notifications.
  const bool wasSaving = m_isSavingOwnChange;
  m_isSavingOwnChange = true;
  const auto update = m_store.updateAsynchronously([&](const AppConfiguration& current) {
    // The edit goes onto what the store holds at this moment, not onto the window's copy, so rows
    // written by someone else are kept.
    AppConfiguration next = edit.applied(current);
    // A group name can disappear together with the last row of its group. Recording that in the
    // edit lets undo bring back the name along with the row.
    saved = edit.droppingGroupNames(current.groupMetadata, next.groupMetadata);
    return std::optional<AppConfiguration>(std::move(next));
  });
  m_isSavingOwnChange = wasSaving;
  // Example: the window mirrors revision 7. If the update started from 7 and produced 8, the
  // window's rows are already right and just the revision is noted. If it started from 8, another
  // writer came in between and the whole mirror has to be read again.
  if (update && m_mirroredRevision && update->baseRevision == *m_mirroredRevision) {
    // The store held what the window shows and now holds the window's rows:
    // only the group names it dropped with their last rows are taken, not
    // 10,000 rows read back and compared on every keystroke.
    m_mirroredRevision = update->revision;
    std::vector<KeyBindingGroupMetadata> metadata = m_store.groupMetadata();
    if (!(metadata == m_groupMetadata)) {
      setGroupMetadata(std::move(metadata));
      // The derived lists and trees are built with the group names, so they have to follow a
      // change in them.
      recomputeDerivations();
    }
    changed();
  } else {
    // The store had taken in another writer's change the window had not
    // heard of yet: the window shows it now. The steps are measured with this
    // edit undone first: its own step is not pushed yet.
    reloadConfigurationMirror();
    dropImpossibleUndoSteps(&saved);
  }
  return saved;
}

// Takes the edit that saveEdit returned and makes it an undo step, or joins it to the previous
// step when both are keystrokes in the same field within the typing pause. An empty edit leaves no
// step.
void KeyBindingsContentState::registerUndo(const QString& actionName, ConfigurationEdit edit,
                                           const QString& typingKey) {
  if (edit.isEmpty()) return;
  const double now = m_clock->monotonic();
  // Held weakly: once the command is gone from the stack and nobody else holds the step, lock()
  // gives null and the next keystroke starts a new step.
  const std::shared_ptr<UndoStep> typing = m_typingStep.lock();
  const int count = m_undoStack->count();
  // Joining is allowed only with the step on top of the stack. Growing an older step would mix a
  // late change into an early one and break the newest-first order that undo depends on.
  const bool typingIsNewest =
      typing && count > 0 && static_cast<const UndoOnlyCommand*>(m_undoStack->command(count - 1))->step() == typing;
  if (!typingKey.isEmpty() && typingIsNewest && typing->typingKey == typingKey &&
      now - m_lastTypingTime <= typingPause) {
    // The joined edit spans both changes: typing that turns "a" into "ab" and then "abc" goes back
    // to "a" in one undo.
    typing->edit = typing->edit.followedBy(edit);
    // The pause is measured from the latest keystroke, not the first, so a long steady run of
    // typing stays one step however long it lasts.
    m_lastTypingTime = now;
    return;
  }
  auto step = std::make_shared<UndoStep>(UndoStep{actionName, std::move(edit), typingKey});
  pushUndoStep(step);
  // A step without a typing key clears the pointer, so keystrokes before and after such an edit
  // are not joined across it.
  m_typingStep = typingKey.isEmpty() ? std::weak_ptr<UndoStep>() : std::weak_ptr<UndoStep>(step);
  m_lastTypingTime = now;
}

// Used for new steps and for putting kept ones back after the stack is rebuilt. The stack owns the
// command, while the step itself is shared, so it can outlive the command.
void KeyBindingsContentState::pushUndoStep(const std::shared_ptr<UndoStep>& step) {
  // The command holds a raw this pointer; the weak flag keeps it from being used once the window
  // state is gone.
  std::weak_ptr<bool> alive = m_alive;
  m_undoStack->push(new UndoOnlyCommand(step, [this, alive](const std::shared_ptr<UndoStep>& undone) {
    // QUndoCommand::undo() returns nothing, so the outcome travels back to the loop in undo()
    // through this member.
    if (alive.lock()) m_undoApplied = undoStep(undone->edit);
  }));
}

// Only forgets which step was being typed into. The step itself stays on the stack and can still
// be undone.
void KeyBindingsContentState::endContinuousTyping() { m_typingStep.reset(); }

// Returns false just when the step no longer fits what the store holds, which tells undo() to try
// the next older one.
bool KeyBindingsContentState::undoStep(const ConfigurationEdit& edit) {
  // True here although nothing was undone: it ends the loop in undo(), which would otherwise go on
  // through the older steps and ask about each of them.
  if (!confirmKeyBindingsAreWritable()) return true;
  const ConfigurationEdit inverse = edit.inverse();
  bool possible = true;
  const bool wasSaving = m_isSavingOwnChange;
  m_isSavingOwnChange = true;
  // Checked against the store's configuration, which may hold another
  // writer's change the window has not shown yet.
  m_store.updateAsynchronously([&](const AppConfiguration& current) -> std::optional<AppConfiguration> {
    const std::vector<FlatKeysAndActionRow> rows = current.bindings();
    // The step is possible only if the rows and names it touched are still as it left them.
    // Undoing it after someone else changed them would overwrite that later change.
    possible = edit.isCurrentIn(ConfigurationEdit::rowLookup(rows), ConfigurationEdit::nameLookup(current.groupMetadata));
    // No configuration is handed back, so this update has nothing to write.
    if (!possible) return std::nullopt;
    return inverse.applied(current);
  });
  // Restored before the reload below, and to its earlier value, as in saveEdit.
  m_isSavingOwnChange = wasSaving;
  // The restored rows come from the store.
  reloadConfigurationMirror();
  return possible;
}

void KeyBindingsContentState::undo() {
  // Without this, an edit made right after the undo could still be taken for a continuation of the
  // earlier typing.
  endContinuousTyping();
  // A step found impossible is dropped and the next one undone in its place.
  while (m_undoStack->canUndo()) {
    // Cleared before each round, because the command's callback leaves the member alone when the
    // window state is gone; a true left from an earlier undo would then end the loop wrongly.
    m_undoApplied = false;
    m_undoStack->undo();
    if (m_undoApplied) break;
  }
  // The reload during the undo may have brought in another writer's change, so the remaining steps
  // are measured again.
  dropImpossibleUndoSteps();
}

// Removes the steps that can no longer be undone and keeps the rest in their order. Example: steps
// A and B took a row from 1 to 2 and from 2 to 3. With the row at 3, B fits, and undone in thought
// it leaves 2, which A fits. With the row set to 9 from elsewhere, neither fits and both go, while
// a step on another row stays.
void KeyBindingsContentState::dropImpossibleUndoSteps(const ConfigurationEdit* pending) {
  const int count = m_undoStack->count();
  if (count == 0) return;
  std::vector<std::shared_ptr<UndoStep>> steps;
  steps.reserve(static_cast<size_t>(count));
  // The cast relies on the commands being UndoOnlyCommand objects, as pushUndoStep creates them.
  // The shared pointers collected here also keep the steps alive when the stack is cleared further
  // down.
  for (int i = 0; i < count; ++i) steps.push_back(static_cast<const UndoOnlyCommand*>(m_undoStack->command(i))->step());
  const std::vector<FlatKeysAndActionRow> noRows;
  // The table holds pointers into m_rows, and later into the steps' edits, so neither may change
  // until the loop below is done. noRows is a named object so that the conditional yields a
  // reference; with a temporary in its place the rows would be copied and the pointers would
  // dangle.
  QHash<QUuid, const FlatKeysAndActionRow*> rows = ConfigurationEdit::rowLookup(m_rows ? *m_rows : noRows);
  QHash<QString, QString> names = ConfigurationEdit::nameLookup(m_groupMetadata);
  // Newest first: each step that is still possible is undone in thought, and
  // the older ones are measured against what that leaves.
  std::vector<bool> keep(steps.size(), false);
  bool dropsAny = false;
  const auto undoInThought = [&](const ConfigurationEdit& edit) {
    for (const auto& row : edit.rows()) {
      // A row with an earlier state gets it back; a row without one was added by the step, so
      // before the step it did not exist.
      if (row.before) {
        rows.insert(row.id, &*row.before);
      } else {
        rows.remove(row.id);
      }
    }
    for (const auto& name : edit.groupNames()) {
      // An empty earlier name counts as no name at all, so the group loses its entry instead of
      // getting an empty one.
      if (name.before && !name.before->isEmpty()) {
        names.insert(name.id(), *name.before);
      } else {
        names.remove(name.id());
      }
    }
  };
  // The pending edit is newer than the whole stack, so it has to be taken back first. Otherwise an
  // older step on the same row would be compared with a value it never produced and be dropped by
  // mistake.
  if (pending && pending->isCurrentIn(rows, names)) undoInThought(*pending);
  // The test and the decrement share one expression because the index is unsigned: with three
  // steps it visits 2, 1 and 0 and stops without wrapping around.
  for (size_t i = steps.size(); i-- > 0;) {
    const ConfigurationEdit& edit = steps[i]->edit;
    if (!edit.isCurrentIn(rows, names)) {
      // A step that does not fit is not undone in thought either: the older ones are measured
      // against the state as it stands without it.
      dropsAny = true;
      continue;
    }
    keep[i] = true;
    undoInThought(edit);
  }
  // The usual case: nothing has to go, the stack is left alone and typing can continue into its
  // step.
  if (!dropsAny) return;
  // The kept steps survive the clearing, so the weak typing pointer would stay valid as well; it
  // has to be ended explicitly.
  endContinuousTyping();
  m_undoStack->clear();
  // Pushed oldest first, so the newest step ends up on top again.
  for (size_t i = 0; i < steps.size(); ++i) {
    if (keep[i]) pushUndoStep(steps[i]);
  }
}

void KeyBindingsContentState::configurationDidChange() {
  // The window's own save: saveEdit brings the window up to date when the
  // store returns.
  if (m_isSavingOwnChange) return;
  // A change from elsewhere (the command-line tool, a reload of the file, the
  // app's own bookkeeping, a failed save put back): only the undo steps whose
  // rows or names it changed go. (A reload of the window's own write comes
  // here too, while the user types on: it ends no typing.)
  const std::optional<std::uint64_t> before = m_mirroredRevision;
  reloadConfigurationMirror();
  // An equal revision means the reload brought in nothing new, so there is nothing to measure the
  // steps against.
  if (m_mirroredRevision != before) dropImpossibleUndoSteps();
}

void KeyBindingsContentState::requestNotificationAuthorization(const std::vector<FlatKeysAndActionRow>& rows,
                                                               NewBindingsOrigin origin) {
  // The hook is optional, and an empty list asks for nothing. Callers can therefore pass their
  // list of added or newly enabled rows without checking it first.
  if (!rows.empty() && m_d.ensureNotificationAuthorization) m_d.ensureNotificationAuthorization(rows, origin);
}

// ---- Updating rows and group names

void KeyBindingsContentState::updateRow(const QUuid& id, const QString& actionName,
                                        const std::function<FlatKeysAndActionRow(FlatKeysAndActionRow)>& transform) {
  // Asked before anything in the window changes, so a refusal leaves the old row on screen.
  if (!confirmKeyBindingsAreWritable()) return;
  const auto index = m_rowIndex.constFind(id);
  if (!m_rows || index == m_rowIndex.constEnd()) {
    reportSoftAssertion(QStringLiteral("failed to update missing key binding row"), QStringLiteral(__FILE__),
                        __LINE__);
    return;
  }
  // A copy, not a reference: the slot is overwritten below, while the old value is still needed
  // for the derivations, the edit and the authorization check.
  const FlatKeysAndActionRow oldRow = (*m_rows)[*index];
  FlatKeysAndActionRow newRow = transform(oldRow);
  // The transform may change anything but the id. The row index, the selection and the undo step
  // all find the row by it.
  newRow.id = oldRow.id;
  // A transform that changes nothing causes no save, no undo step and no change of selection.
  if (newRow == oldRow) return;
  if (KeyBindingShortcutUpdatePresentationPolicy::shouldRevealUpdatedRow(oldRow, newRow)) m_scrollTargetRowID = id;
  // The id keeps its place: the row is swapped in and only what it touches
  // is derived again (every keystroke in a text field comes this way).
  (*m_rows)[*index] = newRow;
  // Marks rows being prepared on the reader thread as outdated: commitPreparedRows compares this
  // number with the one noted when the work began.
  ++m_rowsGeneration;
  // The index keeps one position per id, so the sizes differ as soon as an id repeats: three rows
  // with the ids a, b and b give an index of two entries.
  if (m_rowIndex.size() == static_cast<qsizetype>(m_rows->size())) {
    const std::vector<FlatKeysAndActionRow> replaced{oldRow};
    // Both sides are needed: the old row tells what the derivations have to let go of, and the id
    // leads to its replacement.
    updateDerivations({&replaced, QSet<QUuid>{id}});
  } else {
    recomputeDerivations();  // repeated ids: positions by id are ambiguous
  }
  const ConfigurationEdit saved = saveEdit(ConfigurationEdit::changingRow(oldRow, newRow));
  m_selectedTreeNodeID.reset();
  applySelectedRowIDs({id});
  m_invalidActionDraft.reset();
  m_unsavedShortcutDraft.reset();
  // Limited to changes of the action's kind or the enabled flag, so ordinary typing in a text
  // field does not ask for authorization.
  if (!(oldRow.action.kind == newRow.action.kind) || oldRow.enabled != newRow.enabled) {
    requestNotificationAuthorization({newRow}, NewBindingsOrigin::editorSave);
  }
  // The step puts this row back as it was, leaving the others as they are
  // by then (no copy of the whole list on every keystroke).
  registerUndo(actionName, saved, id.toString() + QLatin1Char('|') + actionName);
  changed();
}

void KeyBindingsContentState::updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                              const QString& name) {
  if (!confirmKeyBindingsAreWritable()) return;
  // Surrounding spaces do not count: "  Apps " is stored as "Apps", and a name made only of spaces
  // removes the group's name.
  const QString trimmed = name.trimmed();
  const QString groupID = KeyBindingGroupMetadata::id(leaderKey, keys);
  std::vector<KeyBindingGroupMetadata> metadata;
  // The group's old entry is left out and the new one added after it, so a group ends up with at
  // most one entry from this edit.
  for (const auto& entry : m_groupMetadata) {
    if (entry.id() != groupID) metadata.push_back(entry);
  }
  if (!trimmed.isEmpty()) metadata.push_back(KeyBindingGroupMetadata{leaderKey, keys, trimmed});
  metadata = KeyBindingGroupMetadata::normalized(metadata, m_rows.value_or(std::vector<FlatKeysAndActionRow>{}));
  // Compared after normalizing, so retyping the same name, or clearing a name that was not set,
  // saves nothing and leaves no undo step.
  if (metadata == m_groupMetadata) return;
  // Has to be read before setGroupMetadata replaces the entries, since the edit needs the old name
  // for undo.
  const std::optional<QString> oldName =
      KeyBindingGroupMetadata::nameFor(leaderKey, keys, KeyBindingGroupMetadata::lookup(m_groupMetadata));
  setGroupMetadata(std::move(metadata));
  recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(ConfigurationEdit::namingGroup(
      leaderKey, keys, oldName, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed)));
  // No typing key is passed, so each renaming is an undo step of its own.
  registerUndo(QString(), saved);
  changed();
}

// ---- Drafts for the new-binding panel

void KeyBindingsContentState::newWithSelectedRow() {
  auto source = KeyBindingSingleSelectionResolver::sourceRow(m_rows.value_or(std::vector<FlatKeysAndActionRow>{}),
                                                            m_selectedRowIDs);
  if (!source) {
    reportSoftAssertion(QStringLiteral("duplicate selected row requested without selection"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  // The draft becomes a separate row; keeping the source's id would make two rows answer to the
  // same one.
  source->id = QUuid::createUuid();
  beginInspectorDraft(InspectorDraftMode::duplicate, *source);
}

void KeyBindingsContentState::beginInspectorNewKeyBinding(const KeyBindingTreePresentation::NodeSelection& selection) {
  // The draft hangs below a prefix of the tree, and this code accepts just a hold leader for that.
  if (selection.leaderKey.isTap()) {
    reportSoftAssertion(QStringLiteral("prefix actions require a hold leader"), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  const ApplicationScope scope = scopeForNewBindings();
  // The preferred leader key goes only into building this template, from which the enabled flag
  // and the action are taken. The draft's own leader key comes from the selected node.
  const FlatKeysAndActionRow templateRow =
      inspectorNewBindingDraft(scope, m_preferences.defaultLeaderKeyForNewBindings(), m_d.arguments);
  FlatKeysAndActionRow draft;
  draft.id = QUuid::createUuid();
  draft.enabled = templateRow.enabled;
  draft.applicationScope = scope;
  // The draft starts with the keys that lead to the selected node, so the new binding lands below
  // it.
  draft.keys = selection.node.path;
  draft.action = templateRow.action;
  draft.holdContinuationIndexAfterAction = -1;
  draft.leaderKey = selection.leaderKey;
  beginInspectorDraft(InspectorDraftMode::newBinding, draft);
}

void KeyBindingsContentState::saveNewKeyBindingPanelDraft(const FlatKeysAndActionRow& row) {
  if (!confirmKeyBindingsAreWritable()) return;
  std::vector<FlatKeysAndActionRow> oldRows = m_rows.value_or(std::vector<FlatKeysAndActionRow>{});
  FlatKeysAndActionRow added = row;
  // If the draft's id is already taken, the row gets a new one, because the index, the selection
  // and the undo steps tell rows apart by id.
  if (m_rowIndex.contains(row.id)) added.id = QUuid::createUuid();
  std::vector<FlatKeysAndActionRow> rows = oldRows;
  rows.push_back(added);
  // Made before the new rows are moved into the window; afterwards the local list is no longer
  // usable.
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(oldRows, rows);
  setRows(std::move(rows));
  recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(edit);
  // Read before the panel is dismissed, while the draft mode still describes the draft being
  // saved.
  const QString actionName = undoActionName(m_inspectorDraftMode);
  dismissNewKeyBindingPanel();
  // Uses the id of the row as added, which can differ from the id the panel passed in.
  setSelectedRowIDs({added.id});
  requestNotificationAuthorization({added}, NewBindingsOrigin::editorSave);
  registerUndo(actionName, saved);
  changed();
}

void KeyBindingsContentState::requestDiscardNewKeyBindingPanel() {
  // The question is modal, yet a screen reader's press still reaches the
  // panel's Discard under it: one question at a time, or an answered one
  // leaves the other on screen.
  if (m_isAskingToDiscardNewKeyBindingPanel) return;
  // An untouched draft is dismissed without a question.
  if (newKeyBindingPanelHasChanges()) {
    const KeyBindingsAlert alert{KeyBindingsAlert::Style::warning,
                                 discardAlertTitle(m_inspectorDraftMode),
                                 discardAlertMessage(m_inspectorDraftMode),
                                 {{localized("Discard"), KeyBindingsAlert::KeyEquivalent::none},
                                  {localized("Cancel"), KeyBindingsAlert::KeyEquivalent::escape}}};
    m_isAskingToDiscardNewKeyBindingPanel = true;
    const int answer = m_alerts.runModal(alert);
    m_isAskingToDiscardNewKeyBindingPanel = false;
    // Answers are positions in the alert's button list: 0 is Discard, and anything else keeps the
    // panel open.
    if (answer != 0) return;
  }
  dismissNewKeyBindingPanel();
}

// ---- Deleting

void KeyBindingsContentState::deleteRowsAfterConfirmation(const QSet<QUuid>& ids) {
  if (ids.isEmpty() || !m_rows) return;
  // The count and the summary come from the rows found, not from the ids asked for: with three ids
  // of which one matches no row, the question speaks of two bindings.
  std::vector<FlatKeysAndActionRow> deleting;
  for (const auto& row : *m_rows) {
    if (ids.contains(row.id)) deleting.push_back(row);
  }
  if (deleting.empty()) return;
  // Checked before asking, and before the window's copy changes: the window
  // never shows a deletion the file did not get.
  if (!confirmKeyBindingsAreWritable()) return;
  const qint64 count = static_cast<qint64>(deleting.size());
  const KeyBindingDeletionConfirmationPresentation presentation(deleting);
  const QString informative =
      (count == 1 ? localized("This removes the selected key binding.")
                  : localized("This removes the selected %1 key bindings.").arg(countText(count))) +
      QStringLiteral("\n\n") + presentation.summaryText();
  const KeyBindingsAlert alert{
      KeyBindingsAlert::Style::warning,
      count == 1 ? localized("Delete 1 key binding?") : localized("Delete %1 key bindings?").arg(countText(count)),
      informative,
      {{localized("Delete"), KeyBindingsAlert::KeyEquivalent::returnKey},
       {localized("Cancel"), KeyBindingsAlert::KeyEquivalent::escape}}};
  if (m_alerts.runModal(alert) != 0) return;

  const QSet<QUuid> before = m_selectedRowIDs;
  // Works on the visible order as it was before the deletion, which is why it comes before the
  // rows are changed. With the rows already gone, their places in the list could not be found.
  const QSet<QUuid> selection = KeyBindingDeletionSelectionResolver{visibleKeyBindingIDs()}.selection(before, ids);
  // Read after the question has been answered, so the deletion applies to the rows as they are
  // then, not as they were when the alert opened.
  std::vector<FlatKeysAndActionRow> oldRows = *m_rows;
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(oldRows.size());
  for (const auto& row : oldRows) {
    if (!ids.contains(row.id)) rows.push_back(row);
  }
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(oldRows, rows);
  setRows(std::move(rows));
  recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(edit);
  // A node selected in the tree gives way only when rows are selected in its place; with an empty
  // selection it stays.
  if (!selection.isEmpty()) m_selectedTreeNodeID.reset();
  applySelectedRowIDs(selection);
  // Scrolls only in list mode, and only when the deletion moved the selection to one other row.
  if (selection != before && selection.size() == 1 && keyBindingsViewMode() == KeyBindingsViewMode::list) {
    m_scrollTargetRowID = *selection.begin();
  }
  // Drafts belonging to deleted rows go with them, while a draft for a row that stays is kept.
  if (m_invalidActionDraft && ids.contains(m_invalidActionDraft->rowID)) m_invalidActionDraft.reset();
  if (m_unsavedShortcutDraft && ids.contains(m_unsavedShortcutDraft->rowID)) m_unsavedShortcutDraft.reset();
  registerUndo(count == 1 ? localized("Delete Key Binding") : localized("Delete Key Bindings"), saved);
  changed();
}

void KeyBindingsContentState::deleteSelectedRow() { deleteSelectedRowsFromMenu(m_selectedRowIDs); }

// ---- Enabled flags

std::optional<Qt::CheckState> KeyBindingsContentState::selectedKeyBindingsEnabledState() const {
  // With three rows selected, none enabled gives Unchecked, three give Checked, and one or two
  // give PartiallyChecked. No selection gives no state, which the toggle takes as nothing to do.
  const auto rows = selectedRows();
  if (rows.empty()) return std::nullopt;
  const auto enabled = std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.enabled; });
  if (enabled == 0) return Qt::Unchecked;
  if (enabled == static_cast<qsizetype>(rows.size())) return Qt::Checked;
  return Qt::PartiallyChecked;
}

void KeyBindingsContentState::toggleSelectedKeyBindingsEnabledState() {
  const auto state = selectedKeyBindingsEnabledState();
  if (!state) return;
  // A mixed selection is switched on as a whole; only when the rows are all enabled does the
  // toggle switch them off.
  setEnabledForRows(m_selectedRowIDs, *state != Qt::Checked);
}

// Shared by the toggle for the selection and the switch of a single row. Works on a copy of the
// rows, so a refused save leaves the window untouched.
void KeyBindingsContentState::setEnabledForRows(const QSet<QUuid>& ids, bool enabled) {
  if (ids.isEmpty() || !m_rows) return;
  std::vector<FlatKeysAndActionRow> rows = *m_rows;
  std::vector<FlatKeysAndActionRow> newlyEnabled;
  for (auto& row : rows) {
    // Just the rows that really change are collected: enabling five rows of which three were on
    // already asks for authorization for two.
    if (ids.contains(row.id) && row.enabled != enabled) {
      row.enabled = enabled;
      if (enabled) newlyEnabled.push_back(row);
    }
  }
  // Ids that match no row, or rows already in the wanted state, end here without a save or an undo
  // step.
  if (rows == *m_rows) return;
  // Before the window's copy changes, so a refused save shows nothing.
  if (!confirmKeyBindingsAreWritable()) return;
  // Compares with the window's rows, so it has to come before setRows replaces them.
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(*m_rows, rows);
  setRows(std::move(rows));
  recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(edit);
  requestNotificationAuthorization(newlyEnabled, NewBindingsOrigin::editorSave);
  registerUndo(enabled ? localized("Enable Key Bindings") : localized("Disable Key Bindings"), saved);
  changed();
}

bool KeyBindingsContentState::enabledValue(const FlatKeysAndActionRow& row) const {
  // The row passed in may be an older copy, so the flag is looked up by id; the copy's own flag
  // serves only when the row is no longer there.
  const FlatKeysAndActionRow* current = rowWithID(row.id);
  return current ? current->enabled : row.enabled;
}

void KeyBindingsContentState::setEnabledValue(const FlatKeysAndActionRow& row, bool enabled) {
  if (!rowWithID(row.id)) {
    reportSoftAssertion(QStringLiteral("enabled binding row missing from flat key bindings"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  setEnabledForRows({row.id}, enabled);
}

// Lists the ids in display order, the main section first and the also-active one after it.
// deleteRowsAfterConfirmation hands this order to the resolver that picks the selection after a
// deletion.
std::vector<QUuid> KeyBindingsContentState::visibleKeyBindingIDs() const {
  std::vector<QUuid> ids;
  if (keyBindingsViewMode() == KeyBindingsViewMode::tree) {
    // Takes the collapsed nodes into account, so actions hidden inside them are left out.
    ids = derivations().treePresentation.visibleActionIDs(m_collapsedTreeNodeIDs);
    const auto more = derivations().alsoActiveTreePresentation.visibleActionIDs(m_collapsedTreeNodeIDs);
    ids.insert(ids.end(), more.begin(), more.end());
    return ids;
  }
  if (derivations().filteredRows) {
    for (const auto& row : *derivations().filteredRows) ids.push_back(row.id);
  }
  for (const auto& row : derivations().alsoActiveRows) ids.push_back(row.id);
  return ids;
}

// ---- Copy and paste

void KeyBindingsContentState::copySelectedKeyBindings() {
  if (!m_d.pasteboard) return;
  try {
    KeyBindingPackagePasteboard::writeKeyBindings(selectedRows(), *m_d.pasteboard);
  } catch (const std::exception& error) {
    m_alerts.runModal(KeyBindingsAlert::error(localized("Copy Failed"), QString::fromUtf8(error.what())));
  }
}

// Runs `read` on the reader queue and then calls `done` through the event loop of m_context's
// thread. `done` does not get the result itself but a function that returns it or throws what
// `read` threw, so callers can pass that function straight to readOrAlert.
template <class Result>
void KeyBindingsContentState::readAway(std::function<Result()> read,
                                       std::function<void(const std::function<Result()>&)> done) {
  // Created at first use. Being serial, the queue runs one read after the other, so a second
  // import waits for the first.
  if (!m_packageReader) m_packageReader = std::make_unique<common::SerialQueue>("package-reader");
  // Counts the reads under way; the wrapper below takes it down again on the main thread, before
  // `done` runs, so `done` may start another read.
  ++m_packageReads;
  std::weak_ptr<bool> alive = m_alive;
  done = [this, done = std::move(done)](const std::function<Result()>& result) {
    --m_packageReads;
    done(result);
  };
  m_packageReader->async([context = &m_context, alive, read = std::move(read), done = std::move(done)] {
    // Starts out as an empty exception and is then overwritten by one of the two outcomes. It is
    // shared so that the queued call can be copied without copying the result, which may be a
    // whole list of rows.
    auto outcome = std::make_shared<std::variant<Result, std::exception_ptr>>(std::exception_ptr());
    try {
      *outcome = read();
    } catch (...) {
      *outcome = std::current_exception();
    }
    QMetaObject::invokeMethod(
        context,
        [alive, done, outcome] {
          // Checked in the queued call and not on the reader thread, because the window state can
          // go away between posting the call and running it.
          if (!alive.lock()) return;
          done([outcome]() -> Result {
            // Throws on the caller's side, inside whatever handler `done` has set up.
            if (auto* error = std::get_if<std::exception_ptr>(outcome.get())) std::rethrow_exception(*error);
            // Moves the result out, so `done` may call the function only once.
            return std::move(std::get<Result>(*outcome));
          });
        },
        Qt::QueuedConnection);
  });
}

// Takes one of two roads: without a clipboard capture, the pasteboard is read and merged right
// here; with one, the contents are captured, decoded on the reader thread and merged from there.
void KeyBindingsContentState::pasteKeyBindings() {
  if (!confirmKeyBindingsAreWritable() || !m_d.pasteboard) return;
  if (!m_d.clipboardCapture) {
    const auto package = readOrAlert<KeyBindingPackage>(
        m_alerts, localized("Paste Failed"), [this] { return KeyBindingPackagePasteboard::readKeyBindings(*m_d.pasteboard); });
    if (package) mergeKeyBindingsPackage(*package, QStringLiteral("Paste"));
    return;
  }
  // The clipboard's owner answers at its own pace (or never) and may hold
  // megabytes: it is asked now, when the user pastes, and the answer is read
  // away from the main thread.
  if (m_pasteInProgress) return;
  m_pasteInProgress = true;
  std::weak_ptr<bool> alive = m_alive;
  platform::ClipboardCapture::Bounds bounds;
  bounds.formats = QStringList{KeyBindingPackage::pasteboardType, QStringLiteral("text/plain")};
  m_d.clipboardCapture->capture(bounds, [this, alive](platform::ClipboardContents contents) {
    if (!alive.lock()) return;
    readAway<KeyBindingPackage>(
        [contents = std::move(contents)] {
          return KeyBindingPackagePasteboard::readKeyBindings(contents, *common::Clock::system());
        },
        [this](const std::function<KeyBindingPackage()>& result) {
          // Cleared before the result is looked at, so a failed read also lets the user paste
          // again. The merge that follows is no longer covered by it.
          m_pasteInProgress = false;
          auto package = readOrAlert<KeyBindingPackage>(m_alerts, localized("Paste Failed"), result);
          // Asked again, since capturing and reading take time and the answer given at the start
          // may no longer hold.
          if (package && confirmKeyBindingsAreWritable()) {
            mergeKeyBindingsPackageAway(std::make_shared<const KeyBindingPackage>(std::move(*package)),
                                        QStringLiteral("Paste"));
          }
        });
  });
}

// ---- Import and export

void KeyBindingsContentState::importKeyBindings() {
  // Checked before the file panel opens, so the user does not pick a file in vain.
  if (!confirmKeyBindingsAreWritable() || !m_d.chooseFile) return;
  KeyBindingsFilePanel panel;
  panel.kind = KeyBindingsFilePanel::Kind::open;
  panel.title = localized("Import Key Bindings");
  panel.prompt = localized("Import");
  panel.directory = downloadsDirectory();
  panel.nameFilters = packageNameFilters();
  const auto path = m_d.chooseFile(panel);
  if (!path || path->isEmpty()) return;
  // A large file takes a while to read: away from the main thread.
  readAway<KeyBindingImportPayload>(
      [path = *path] { return KeyBindingPackageCodec::decodePayloadFromFile(path); },
      [this](const std::function<KeyBindingImportPayload()> & read) {
        auto payload = readOrAlert<KeyBindingImportPayload>(m_alerts, localized("Import Failed"), read);
        if (!payload) return;
        // Has to come before the package is taken out below: that pointer is used without a check,
        // which is right only once a backup has been ruled out.
        if (payload->isBackup()) {
          m_alerts.runModal(KeyBindingsAlert::error(
              localized("Import Failed"),
              localized("The selected file is a full Orvane backup. Use Restore Backup from the status menu instead.")));
          return;
        }
        applyKeyBindingsPackage(
            std::make_shared<const KeyBindingPackage>(std::move(*std::get_if<KeyBindingPackage>(&payload->value))),
            QStringLiteral("Import"));
      });
}

void KeyBindingsContentState::exportKeyBindings(const std::vector<FlatKeysAndActionRow>& rows) {
  if (!m_d.chooseFile) return;
  KeyBindingsFilePanel panel;
  panel.kind = KeyBindingsFilePanel::Kind::save;
  panel.title = localized("Export Key Bindings");
  panel.prompt = localized("Export");
  panel.directory = downloadsDirectory();
  panel.nameFilters = packageNameFilters();
  // Compares the number of rows with the size of the selection; the outcome decides nothing but
  // the suggested file name.
  const bool exportsSelection = !rows.empty() && rows.size() == selectedRows().size();
  panel.suggestedName = exportsSelection ? QStringLiteral("Orvane Selected Key Bindings.ovbindings")
                                         : QStringLiteral("Orvane Key Bindings.ovbindings");
  auto path = m_d.chooseFile(panel);
  if (!path || path->isEmpty()) return;
  // A name typed without an extension gets the package's, so the file opens
  // as key bindings again.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QLatin1Char('.') + KeyBindingPackage::fileExtension;
  try {
    const QByteArray bytes =
        KeyBindingPackageCodec::encode(KeyBindingPackage::make(rows, QDateTime::currentDateTimeUtc()));
    // Failures arrive in two ways: writing reports them in its result, while encoding throws and
    // ends up in the handler below.
    if (const common::WriteResult written = common::writeFileAtomically(*path, bytes); !written) {
      m_alerts.runModal(KeyBindingsAlert::error(localized("Export Failed"), written.error));
    }
  } catch (const std::exception& error) {
    m_alerts.runModal(KeyBindingsAlert::error(localized("Export Failed"), QString::fromUtf8(error.what())));
  }
}

// ---- Packages: apply and merge

void KeyBindingsContentState::applyKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName) {
  // The work may go on after this call returns, on another thread, so the package is copied into
  // shared ownership first.
  applyKeyBindingsPackage(std::make_shared<const KeyBindingPackage>(package), sourceName);
}

void KeyBindingsContentState::applyKeyBindingsPackage(const SharedPackage& package, const QString& sourceName) {
  const KeyBindingsAlert question{
      KeyBindingsAlert::Style::warning,
      localized("%1 %Ln key bindings?", static_cast<qint64>(package->keyBindings.size()))
          .arg(sourceDisplayName(sourceName)),
      localized("Merge adds new key bindings and asks whether to replace or skip duplicates. Replace All removes all "
                "current key bindings first."),
      {{localized("Merge New"), KeyBindingsAlert::KeyEquivalent::returnKey},
       {localized("Replace All"), KeyBindingsAlert::KeyEquivalent::none},
       {localized("Cancel"), KeyBindingsAlert::KeyEquivalent::escape}}};
  // The answer is the button's position: 0 merges, 1 replaces everything, and anything else leaves
  // the rows alone. Nothing has been changed up to this point.
  const int answer = m_alerts.runModal(question);
  if (answer == 0) {
    // No check for writability on this road yet: the merge may still be cancelled or bring nothing
    // new, so mergeKeyBindingsPackageAway asks just before it commits.
    mergeKeyBindingsPackageAway(package, sourceName);
    return;
  }
  if (answer != 1) return;
  if (!confirmKeyBindingsAreWritable()) return;
  replaceKeyBindingsAway(package, sourceName);
}

// Asks about one duplicate and turns the answer into a decision. `appliesToAll` tells the caller
// to reuse the decision for the remaining duplicates; the caller has to remember it, as nothing is
// kept here.
KeyBindingPackageDuplicateDecision KeyBindingsContentState::askAboutDuplicate(
    const KeyBindingPackageDuplicateContext& context, const QString& sourceName, bool& appliesToAll) {
  const QString label = sourceName == QStringLiteral("Paste") ? localized("Copied") : localized("Imported");
  // The index counts from 1, so with three duplicates the checkbox is offered for the first and
  // the second but not for the last, where nothing would be left to apply it to.
  const bool offersApplyToAll = context.duplicateIndex < context.duplicateCount;
  // The texts are filled in by a single arg() call, which replaces the placeholders in one pass.
  // With chained calls, a "%1" inside a shortcut or a target would be taken for a placeholder.
  const KeyBindingsAlert alert{
      KeyBindingsAlert::Style::warning, localized("A key binding with this shortcut already exists."),
      localized("Conflict %1 of %2\n\nShortcut: %3\nExisting: %4\n%5: %6\n\nReplace the existing key binding, or "
                "skip the incoming one.")
          .arg(countText(context.duplicateIndex), countText(context.duplicateCount),
               conflictTriggerText(context.importedRow), keyBindingActionSummary(context.existingRow), label,
               keyBindingActionSummary(context.importedRow)),
      {{localized("Replace"), KeyBindingsAlert::KeyEquivalent::returnKey},
       {localized("Skip"), KeyBindingsAlert::KeyEquivalent::none},
       {localized("Cancel"), KeyBindingsAlert::KeyEquivalent::escape}}};
  bool checked = false;
  const int answer = offersApplyToAll
                         ? m_alerts.runModalWithCheckbox(alert, localized("Apply to all duplicate key bindings"), checked)
                         : m_alerts.runModal(alert);
  // Any answer other than the first two buttons counts as a cancel.
  const KeyBindingPackageDuplicateDecision decision = answer == 0   ? KeyBindingPackageDuplicateDecision::replace
                                                      : answer == 1 ? KeyBindingPackageDuplicateDecision::skip
                                                                    : KeyBindingPackageDuplicateDecision::cancel;
  // A cancel is not remembered even with the box ticked, since it ends the merge anyway.
  appliesToAll = offersApplyToAll && checked && decision != KeyBindingPackageDuplicateDecision::cancel;
  return decision;
}

// Tells two cases apart: a package that held nothing new, and one whose duplicates were skipped,
// for which the number is given.
bool KeyBindingsContentState::reportMergeWithoutChanges(qint64 skippedCount, const QString& sourceName) {
  m_alerts.runModal(KeyBindingsAlert{
      KeyBindingsAlert::Style::informational, localized("No Key Bindings %1").arg(sourcePastTense(sourceName)),
      skippedCount < 1 ? localized("The package did not contain any new key bindings.")
                       : localized("Skipped %Ln duplicate key bindings.", skippedCount),
      {{localized("OK"), KeyBindingsAlert::KeyEquivalent::returnKey}}});
  return false;
}

void KeyBindingsContentState::reportMergeSummary(qint64 appendedCount, qint64 replacedCount, qint64 skippedCount,
                                                 const QString& sourceName) {
  // Shown only when something was skipped: five rows added and one replaced end without a message,
  // while the same merge with two skipped reports all three numbers.
  if (skippedCount < 1) return;
  m_alerts.runModal(KeyBindingsAlert{
      KeyBindingsAlert::Style::informational, localized("%1 Complete").arg(sourceDisplayName(sourceName)),
      localized("%1 %2, replaced %3, and skipped %4.")
          .arg(sourcePastTense(sourceName), localized("%Ln new key bindings", appendedCount),
               countText(replacedCount), localized("%Ln duplicate key bindings", skippedCount)),
      {{localized("OK"), KeyBindingsAlert::KeyEquivalent::returnKey}}});
}

// The merge that runs entirely on the calling thread, used when pasting without a clipboard
// capture. mergeKeyBindingsPackageAway goes through the same questions with the large work moved
// to the reader thread.
void KeyBindingsContentState::mergeKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName) {
  const std::vector<FlatKeysAndActionRow> current = m_rows.value_or(std::vector<FlatKeysAndActionRow>{});
  std::optional<KeyBindingPackageDuplicateDecision> remembered;
  const auto decide = [&](const KeyBindingPackageDuplicateContext& context)
      -> std::optional<KeyBindingPackageDuplicateDecision> {
    // Once the user has ticked the box, the remaining duplicates are decided without asking.
    if (remembered) return remembered;
    bool appliesToAll = false;
    const KeyBindingPackageDuplicateDecision decision = askAboutDuplicate(context, sourceName, appliesToAll);
    if (appliesToAll) remembered = decision;
    return decision;
  };
  auto result = KeyBindingPackageMergeResult::merging(current, package.keyBindings, decide);
  // No result means the merge was called off; neither the rows nor the store have been touched,
  // including for duplicates already answered.
  if (!result) return;
  if (result->appendedCount < 1 && result->replacedCount < 1) {
    reportMergeWithoutChanges(result->skippedCount, sourceName);
    return;
  }
  // Asked only now, when there really is something to write.
  if (!confirmKeyBindingsAreWritable()) return;
  applyMergedKeyBindings(std::move(result->rows), current, result->selectedIDs, result->skippedCount, sourceName);
  reportMergeSummary(result->appendedCount, result->replacedCount, result->skippedCount, sourceName);
}

// ---- Packages: the large work away from the main thread

struct KeyBindingsContentState::PreparedRows {
  // Taken on the main thread.
  std::shared_ptr<const std::vector<FlatKeysAndActionRow>> oldRows;
  // Together with baseRevision this tells whether the prepared rows still fit: the generation
  // stands for the window's rows, the revision for the store's configuration.
  std::uint64_t rowsGeneration = 0;
  std::optional<std::uint64_t> baseRevision;
  // The search text, sort order and scope the derivations are made for. The user may change them
  // meanwhile, so commitPreparedRows compares them with the current ones.
  QString searchText;
  std::vector<KeyBindingSortDescriptor> sortOrder;
  std::optional<ApplicationScope> scope;
  // Made on the reader thread; `ready` once all of it is.
  bool ready = false;
  // Filled by the caller before prepareRows runs, which builds the index and the derivations from
  // it.
  std::vector<FlatKeysAndActionRow> rows;
  QHash<QUuid, size_t> rowIndex;
  AppConfiguration configuration;
  // The edit including the group names it dropped, ready to be registered for undo, like the one
  // saveEdit returns.
  ConfigurationEdit saved;
  KeyBindingDerivationCache derivations;
  // The added rows, kept apart for the authorization request after a merge.
  std::vector<FlatKeysAndActionRow> appended;
};

struct KeyBindingsContentState::MergeOutcome {
  // Set when the merge gave no result, because the user cancelled or the window is shutting down.
  // It is no error, so it ends without an alert.
  bool cancelled = false;
  KeyBindingPackageMergeResult result;
  PreparedRows prepared;
};

// Has to run on the main thread, as it reads the window's live members. What it returns is a copy
// the reader thread can use while the window goes on changing.
KeyBindingsContentState::PreparedRows KeyBindingsContentState::preparationInputs(
    std::shared_ptr<const std::vector<FlatKeysAndActionRow>> oldRows) const {
  PreparedRows prepared;
  prepared.oldRows = std::move(oldRows);
  prepared.rowsGeneration = m_rowsGeneration;
  prepared.baseRevision = m_mirroredRevision;
  prepared.searchText = m_searchText;
  prepared.sortOrder = m_sortOrder;
  prepared.scope = derivationScope();
  return prepared;
}

// Runs on the reader thread and gets all it needs through its parameters, without touching the
// window's members. When it leaves early, `ready` stays false but the rows are still there for the
// caller's other road.
void KeyBindingsContentState::prepareRows(PreparedRows& prepared, ConfigurationStore& store,
                                          const ConfigurationEdit& edit) {
  // What the store will hold: worked out here only when the store still holds
  // what the window showed when the work began.
  const std::optional<ConfigurationStore::Snapshot> snapshot = store.snapshot();
  if (!snapshot || !prepared.baseRevision || snapshot->revision != *prepared.baseRevision) return;
  // Normalized here, away from the main thread, so commitPreparedRows can hand the configuration
  // over as it is.
  prepared.configuration = ConfigurationStore::normalized(edit.applied(snapshot->configuration));
  prepared.saved = edit.droppingGroupNames(snapshot->configuration.groupMetadata, prepared.configuration.groupMetadata);
  for (const auto& row : edit.rows()) {
    // A row with a new state but no earlier one is an addition; a replaced row has both and is
    // left out.
    if (!row.before && row.after) prepared.appended.push_back(*row.after);
  }
  prepared.rowIndex.reserve(static_cast<qsizetype>(prepared.rows.size()));
  for (size_t i = 0; i < prepared.rows.size(); ++i) {
    // With repeated ids the first position wins. The index then has fewer entries than there are
    // rows, which is how updateRow notices the repetition.
    if (!prepared.rowIndex.contains(prepared.rows[i].id)) prepared.rowIndex.insert(prepared.rows[i].id, i);
  }
  // The derivations take a pointer to an optional list, so the rows are moved into one and back
  // out afterwards instead of being copied.
  std::optional<std::vector<FlatKeysAndActionRow>> rows(std::move(prepared.rows));
  prepared.derivations.update({&rows, prepared.searchText, prepared.sortOrder, prepared.scope,
                               prepared.configuration.groupMetadata, alsoActiveNodeIDScope},
                              {});
  prepared.rows = std::move(*rows);
  // Set last, so a partly prepared set is not mistaken for a finished one.
  prepared.ready = true;
}

// Takes over the prepared rows in one go, or returns false with the window's state unchanged.
// Example: prepared at generation 12, a keystroke in the meantime makes it 13, and the commit is
// refused. The caller then applies its edit the slower way, for which prepared.rows is still
// intact.
bool KeyBindingsContentState::commitPreparedRows(PreparedRows& prepared) {
  if (!prepared.ready || prepared.rowsGeneration != m_rowsGeneration || !m_mirroredRevision ||
      m_mirroredRevision != prepared.baseRevision) {
    return false;
  }
  // Copied out first, because the configuration is moved into the store two steps later.
  std::vector<KeyBindingGroupMetadata> metadata = prepared.configuration.groupMetadata;
  const bool wasSaving = m_isSavingOwnChange;
  m_isSavingOwnChange = true;
  // The store compares the revision once more: another writer may have come in after the check
  // above. Only after it accepts are the window's members replaced.
  const auto update = m_store.replaceIfUnchanged(*prepared.baseRevision, std::move(prepared.configuration));
  m_isSavingOwnChange = wasSaving;
  if (!update) return false;
  m_mirroredRevision = update->revision;
  m_rows = std::move(prepared.rows);
  m_rowIndex = std::move(prepared.rowIndex);
  // Other work prepared from the previous rows is outdated from here on.
  ++m_rowsGeneration;
  setGroupMetadata(std::move(metadata));
  m_derivationCache = std::move(prepared.derivations);
  // The cache was built for this scope, not necessarily the current one, so the two are stored
  // together and the comparison below decides whether to derive again.
  m_derivedScope = prepared.scope;
  // The filter, sort order or app scope changed while the work was away.
  if (m_searchText != prepared.searchText || !(m_sortOrder == prepared.sortOrder) ||
      derivationScope() != prepared.scope) {
    deriveFromUnchangedRows();
  }
  return true;
}

namespace {

// Asks `ask` on the main thread (through `context`) from another thread and
// waits for the answer; nothing once `stopped` is set.
template <class Answer>
std::optional<Answer> askOnMainThread(QObject* context, const std::weak_ptr<bool>& alive,
                                      const std::shared_ptr<std::atomic<bool>>& stopped, std::function<Answer()> ask) {
  // Must not be called on the main thread itself: the wait below would block the event loop that
  // is to run the question. The promise is shared, as either side can finish first.
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  QMetaObject::invokeMethod(
      context,
      [alive, answer, ask = std::move(ask)] {
        if (alive.lock()) answer->set_value(ask());
      },
      Qt::QueuedConnection);
  // Waits in turns of 20 ms rather than without limit. If the window state goes away before the
  // question runs, the promise is never fulfilled, and since this function holds it too, it is not
  // broken either; the stop flag is then the way out.
  while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (stopped->load()) return std::nullopt;
  }
  return future.get();
}

}  // namespace

// The reader thread merges, stopping at each duplicate for an answer from the main thread, and
// prepares rows, index and derivations. Back on the main thread the result is committed whole or,
// if the rows or the store have changed, applied as an edit to what they hold now.
void KeyBindingsContentState::mergeKeyBindingsPackageAway(const SharedPackage& package, const QString& sourceName) {
  // An unchanging copy for the reader thread, so the window can go on editing its own rows
  // meanwhile.
  auto oldRows = std::make_shared<const std::vector<FlatKeysAndActionRow>>(
      m_rows.value_or(std::vector<FlatKeysAndActionRow>{}));
  auto inputs = std::make_shared<PreparedRows>(preparationInputs(oldRows));
  // The reader thread uses this pointer without any further check, so the store has to outlive the
  // work.
  ConfigurationStore* store = &m_store;
  std::weak_ptr<bool> alive = m_alive;
  // Each duplicate's question is asked here, on the main thread, while the
  // merge waits for the answer.
  const auto ask = [this, sourceName](const KeyBindingPackageDuplicateContext& context) {
    bool appliesToAll = false;
    const KeyBindingPackageDuplicateDecision decision = askAboutDuplicate(context, sourceName, appliesToAll);
    return std::make_pair(decision, appliesToAll);
  };
  readAway<MergeOutcome>(
      [context = &m_context, alive, stopped = m_stopped, ask, store, inputs, package] {
        MergeOutcome outcome;
        // Lives on the reader thread for the length of one merge, so ticking the box does not
        // carry over to the next import.
        std::optional<KeyBindingPackageDuplicateDecision> remembered;
        const auto decide = [&](const KeyBindingPackageDuplicateContext& duplicate)
            -> std::optional<KeyBindingPackageDuplicateDecision> {
          if (remembered) return remembered;
          const auto answer = askOnMainThread<std::pair<KeyBindingPackageDuplicateDecision, bool>>(
              context, alive, stopped, [ask, duplicate] { return ask(duplicate); });
          // No answer means the window is shutting down; the merge is called off just as if the
          // user had cancelled.
          if (!answer) return std::nullopt;
          if (answer->second) remembered = answer->first;
          return answer->first;
        };
        auto result = KeyBindingPackageMergeResult::merging(*inputs->oldRows, package->keyBindings, decide);
        if (!result) {
          outcome.cancelled = true;
          return outcome;
        }
        // Empties the shared inputs, so the old rows are reached through outcome.prepared from
        // here on.
        outcome.prepared = std::move(*inputs);
        if (result->appendedCount > 0 || result->replacedCount > 0) {
          // The same edit produces the rows here and the configuration in prepareRows, so the
          // window's list and the store's stay in step.
          const ConfigurationEdit edit = ConfigurationEdit::betweenRows(*outcome.prepared.oldRows, result->rows);
          outcome.prepared.rows = edit.applied(*outcome.prepared.oldRows);
          prepareRows(outcome.prepared, *store, edit);
        }
        // The prepared rows stand for the merged ones (they are the same
        // rows); these go here rather than on the main thread.
        result->rows = {};
        outcome.result = std::move(*result);
        return outcome;
      },
      [this, sourceName](const std::function<MergeOutcome()>& read) {
        auto outcome = readOrAlert<MergeOutcome>(m_alerts, localized("%1 Failed").arg(sourceDisplayName(sourceName)), read);
        if (!outcome || outcome->cancelled) return;
        KeyBindingPackageMergeResult& result = outcome->result;
        if (result.appendedCount < 1 && result.replacedCount < 1) {
          reportMergeWithoutChanges(result.skippedCount, sourceName);
          return;
        }
        // Asked after all the questions and just before the commit, since the file's state may
        // have changed while the user was answering.
        if (!confirmKeyBindingsAreWritable()) return;
        PreparedRows& prepared = outcome->prepared;
        // A committed merge is already in the store, so this branch calls no saveEdit and
        // registers the edit prepared along with it.
        if (commitPreparedRows(prepared)) {
          applySelectedRowIDs(result.selectedIDs);
          m_invalidActionDraft.reset();
          m_unsavedShortcutDraft.reset();
          registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), std::move(prepared.saved));
          requestNotificationAuthorization(prepared.appended, NewBindingsOrigin::importedBindings);
          changed();
        } else {
          // The rows or the store moved on meanwhile: the merge's additions
          // and replacements go onto what they hold now.
          applyMergedKeyBindings(std::move(prepared.rows), *prepared.oldRows, result.selectedIDs, result.skippedCount,
                                 sourceName);
        }
        // Reached on both roads, since the counts come from the merge itself and not from how it
        // was applied.
        reportMergeSummary(result.appendedCount, result.replacedCount, result.skippedCount, sourceName);
      });
}

// Follows the same plan as the merge, but without questions: the package's rows become the whole
// list, and the edit records what was removed, so one undo brings it back.
void KeyBindingsContentState::replaceKeyBindingsAway(const SharedPackage& package, const QString& sourceName) {
  auto oldRows = std::make_shared<const std::vector<FlatKeysAndActionRow>>(
      m_rows.value_or(std::vector<FlatKeysAndActionRow>{}));
  auto inputs = std::make_shared<PreparedRows>(preparationInputs(oldRows));
  ConfigurationStore* store = &m_store;
  readAway<PreparedRows>(
      [store, inputs, package] {
        PreparedRows prepared = std::move(*inputs);
        // Worked out against the rows shown when the work began; prepareRows goes on only if the
        // store still matches them.
        const ConfigurationEdit edit = ConfigurationEdit::betweenRows(*prepared.oldRows, package->keyBindings);
        prepared.rows = package->keyBindings;
        prepareRows(prepared, *store, edit);
        return prepared;
      },
      [this, sourceName, package](const std::function<PreparedRows()>& read) {
        auto prepared = readOrAlert<PreparedRows>(m_alerts, localized("%1 Failed").arg(sourceDisplayName(sourceName)), read);
        if (!prepared || !confirmKeyBindingsAreWritable()) return;
        // The first row of the package is selected; an empty package clears the selection.
        const QSet<QUuid> selection =
            package->keyBindings.empty() ? QSet<QUuid>{} : QSet<QUuid>{package->keyBindings.front().id};
        if (!commitPreparedRows(*prepared)) {
          // The rows shown are replaced; one the tool added that the window
          // has not shown yet stays.
          const ConfigurationEdit edit = ConfigurationEdit::betweenRows(
              m_rows.value_or(std::vector<FlatKeysAndActionRow>{}), package->keyBindings);
          setRows(package->keyBindings);
          recomputeDerivations();
          applySelectedRowIDs(selection);
          m_invalidActionDraft.reset();
          m_unsavedShortcutDraft.reset();
          const ConfigurationEdit saved = saveEdit(edit);
          registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), saved);
        } else {
          applySelectedRowIDs(selection);
          m_invalidActionDraft.reset();
          m_unsavedShortcutDraft.reset();
          registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), std::move(prepared->saved));
        }
        // The package's rows are all passed on, unlike after a merge, where just the added ones
        // are.
        requestNotificationAuthorization(package->keyBindings, NewBindingsOrigin::importedBindings);
        changed();
      });
}

// The slower road of a merge, taken when it ran on this thread or when its prepared rows could not
// be committed.
void KeyBindingsContentState::applyMergedKeyBindings(std::vector<FlatKeysAndActionRow> rows,
                                                     std::vector<FlatKeysAndActionRow> oldRows,
                                                     const QSet<QUuid>& selectedIDs, qint64 /*skippedCount*/,
                                                     const QString& sourceName) {
  // `oldRows` are the rows the merge was worked out on, before its questions;
  // the window and the store may hold more by now (the tool's additions).
  // Only what the merge added and replaced is applied to what they hold.
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(oldRows, rows);
  std::vector<FlatKeysAndActionRow> appended;
  for (const auto& row : edit.rows()) {
    if (!row.before && row.after) appended.push_back(*row.after);
  }
  // The edit goes onto the window's present rows; setting `rows` directly would undo whatever
  // changed since the merge began.
  setRows(edit.applied(m_rows.value_or(std::vector<FlatKeysAndActionRow>{})));
  recomputeDerivations();
  applySelectedRowIDs(selectedIDs);
  m_invalidActionDraft.reset();
  m_unsavedShortcutDraft.reset();
  // Saves the same edit that was applied to the window, so the store takes the additions and
  // replacements onto its own rows in the same way.
  const ConfigurationEdit saved = saveEdit(edit);
  registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), saved);
  requestNotificationAuthorization(appended, NewBindingsOrigin::importedBindings);
  changed();
}

}  // namespace editor
