/*
 * Carries out what the user does in the key bindings window: editing, naming, deleting, enabling,
 * pasting, importing and exporting. A change usually goes through the same stations: confirm that
 * the bindings are writable, change the rows in m_mirror, save the difference as a
 * ConfigurationEdit, move the selection, register the edit that the save returned as an undo step,
 * and call m_context.changed(). Undo steps hold such edits, not copies of the list, so steps
 * overtaken by outside changes are dropped one by one. Large package work runs on a serial queue
 * and comes back to the main thread, where prepared rows are committed or, if the mirror refuses
 * them, the change is worked onto the current rows.
 */
#include "editor/window/KeyBindingsEditingRoad.h"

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
#include "editor/inspector/InspectorDraftMode.h"
#include "editor/window/KeyBindingsEditingRoad.h"
#include "editor/window/KeyBindingsNavigation.h"
#include "editor/window/KeyBindingsNewBindingPanel.h"
#include "editor/window/KeyBindingsSelection.h"
#include "editor/window/KeyBindingsWindowPreferences.h"
#include "model/Assertion.h"
#include "platform/ClipboardCapture.h"
#include "platform/Pasteboard.h"
#include "store/ConfigurationStore.h"
#include "store/PackageMerge.h"
#include "store/PackagePasteboard.h"

namespace editor {

namespace {

// Formats with the default locale, so 1234 reads "1,234" under US English.
QString countText(qint64 count) { return QLocale().toString(count); }

// Source names are fixed, untranslated identifiers that the code compares; only the text shown is
// translated. Names other than these two are shown as they came.
QString sourceDisplayName(const QString& sourceName) {
  if (sourceName == QStringLiteral("Import")) return localized("Import");
  if (sourceName == QStringLiteral("Paste")) return localized("Paste");
  return sourceName;
}

// The fallback adds a "d", so it suits names that end in "e": "Restore" gives "Restored".
QString sourcePastTense(const QString& sourceName) {
  if (sourceName == QStringLiteral("Import")) return localized("Imported");
  if (sourceName == QStringLiteral("Paste")) return localized("Pasted");
  return sourceName + QStringLiteral("d");
}

// Gives the kind alone when the action has no target or an empty one, otherwise "kind -> target".
QString keyBindingActionSummary(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  const QString target = presentation.targetText().value_or(QString());
  return target.isEmpty() ? presentation.kindText : presentation.kindText + QStringLiteral(" -> ") + target;
}

// value(0) gives an empty string when the platform names no such folder, instead of reading past
// the list's end.
QString downloadsDirectory() {
  return QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
}

// The second filter lets the user pick a package stored under some other extension.
QStringList packageNameFilters() {
  return {localized("Orvane Key Bindings (*.ovbindings *.json)"), localized("All Files (*)")};
}

// Runs `read`; when it throws, shows the alert `title` with the error's text.
template <typename Result>
std::optional<Result> readOrAlert(KeyBindingsAlertPresenter& alerts, const QString& title,
                                  const std::function<Result()>& read) {
  // `read` runs inside the try because it may be the function readAway hands over, which rethrows
  // here what was thrown on the queue. Exceptions that neither handler below matches pass on to
  // the caller.
  try {
    return read();
  } catch (const KeyBindingPackageError& error) {
    alerts.runModal(KeyBindingsAlert::error(title, error.description()));
  } catch (const std::exception& error) {
    alerts.runModal(KeyBindingsAlert::error(title, QString::fromUtf8(error.what())));
  }
  // The alert has been shown by now, so a caller simply returns when it gets no value.
  return std::nullopt;
}

}  // namespace

// One undo step: the change it undoes, and the field whose keystrokes join it.
struct KeyBindingsEditingRoad::UndoStep {
  // Label handed to QUndoCommand.
  QString text;
  // Grows while keystrokes join the step; it is read only when the step is undone or measured, so
  // the command on the stack need not be replaced.
  ConfigurationEdit edit;
  // Empty for a step that no later change may join.
  QString typingKey;
};

namespace {

// An undo step that does its work when undone and nothing when pushed; it
// leaves the stack once undone, so there is nothing to redo.
class UndoOnlyCommand final : public QUndoCommand {
 public:
  using Step = std::shared_ptr<KeyBindingsEditingRoad::UndoStep>;
  // The base class is initialized before the members, so step->text is read before the pointer is
  // moved into m_step.
  UndoOnlyCommand(Step step, std::function<void(const Step&)> undo)
      : QUndoCommand(step->text), m_step(std::move(step)), m_undo(std::move(undo)) {}
  // The pointer's identity matters: registerUndo compares it with the typing step, and
  // dropImpossibleUndoSteps wraps the same step in a new command.
  const Step& step() const { return m_step; }
  // QUndoStack::push calls redo() at once. The change has already been made and saved by then, so
  // doing anything here would apply it twice.
  void redo() override {}
  void undo() override {
    m_undo(m_step);
    // Set whatever m_undo achieved, so a step that could not be applied leaves the stack too and
    // the loop in undo() reaches the next one.
    setObsolete(true);
  }

 private:
  // Shared, so that m_typingStep can watch the step weakly and a rebuild of the stack can carry it
  // over.
  Step m_step;
  std::function<void(const Step&)> m_undo;
};

}  // namespace

// ---- Saving and undo

KeyBindingsEditingRoad::KeyBindingsEditingRoad(KeyBindingsRowMirror& mirror, KeyBindingsSelection& selection,
                                               const KeyBindingsNavigation& navigation,
                                               KeyBindingsNewBindingPanel& panel,
                                               const KeyBindingsWindowPreferences& preferences,
                                               KeyBindingsStateContext& context, const Services& services)
    : m_mirror(mirror),
      m_selection(selection),
      m_navigation(navigation),
      m_panel(panel),
      m_preferences(preferences),
      m_context(context),
      m_services(services),
      m_clock(services.clock ? services.clock : common::Clock::system()) {}

KeyBindingsEditingRoad::~KeyBindingsEditingRoad() = default;

// Hands the caller a plain vector of its own, to change or to keep across a modal question.
std::vector<FlatKeysAndActionRow> KeyBindingsEditingRoad::currentRows() const {
  return sharedCurrentRows();
}

// Gives an empty list when the mirror has no rows. A caller that must tell "no rows loaded" from
// "no bindings" asks the mirror itself, as setEnabledForRows does.
SharedRows KeyBindingsEditingRoad::sharedCurrentRows() const {
  return m_mirror.flatKeysAndActionRows().value_or(SharedRows());
}

// Writes the edit and returns the one the mirror reports as written; callers register that one for
// undo, not the one they passed in. If the write also took in a change from elsewhere, older steps
// are checked at once. The new edit is passed along because its own step is pushed only after this
// returns.
ConfigurationEdit KeyBindingsEditingRoad::saveEdit(const ConfigurationEdit& edit) {
  const KeyBindingsRowMirror::Written written = m_mirror.write(edit);
  if (written.tookInOtherChange) dropImpossibleUndoSteps(&written.edit);
  return written.edit;
}

// Adds an undo step, or joins the edit to the newest step when it continues the same typing.
// Joining needs a typing key that is not empty and equals the step's, that step still on top of
// the stack, and no more than typingPause since the last keystroke. The time is renewed at each
// join, so the limit applies to the gap between keystrokes, not to the whole run.
void KeyBindingsEditingRoad::registerUndo(const QString& actionName, ConfigurationEdit edit,
                                           const QString& typingKey) {
  // A save that changed nothing leaves no step, so an undo never appears to do nothing on its
  // account.
  if (edit.isEmpty()) return;
  // Monotonic time, so setting the system clock neither splits nor joins typing.
  const double now = m_clock->monotonic();
  const std::shared_ptr<UndoStep> typing = m_typingStep.lock();
  const int count = m_undoStack->count();
  // Joining a step that has others above it would break the order of undoing, so only the top one
  // qualifies. The test for a count above 0 keeps the index from becoming -1. The cast depends on
  // the stack holding nothing but UndoOnlyCommand.
  const bool typingIsNewest =
      typing && count > 0 && static_cast<const UndoOnlyCommand*>(m_undoStack->command(count - 1))->step() == typing;
  if (!typingKey.isEmpty() && typingIsNewest && typing->typingKey == typingKey &&
      now - m_lastTypingTime <= typingPause) {
    // Changes the step in place, and its command stays where it is. Typing "a" and then "b" into
    // an empty field thus leaves one step, which takes the field back to empty.
    typing->edit = typing->edit.followedBy(edit);
    m_lastTypingTime = now;
    return;
  }
  auto step = std::make_shared<UndoStep>(UndoStep{actionName, std::move(edit), typingKey});
  pushUndoStep(step);
  // A step without a typing key clears the pointer, so typing that follows it starts a new step.
  m_typingStep = typingKey.isEmpty() ? std::weak_ptr<UndoStep>() : std::weak_ptr<UndoStep>(step);
  m_lastTypingTime = now;
}

// Wraps the step in a command whose callback reports through m_undoApplied, since
// QUndoCommand::undo() returns nothing. The callback holds the alive token because the stack may
// outlast this object.
void KeyBindingsEditingRoad::pushUndoStep(const std::shared_ptr<UndoStep>& step) {
  std::weak_ptr<bool> alive = m_context.aliveToken();
  m_undoStack->push(new UndoOnlyCommand(step, [this, alive](const std::shared_ptr<UndoStep>& undone) {
    if (alive.lock()) m_undoApplied = undoStep(undone->edit);
  }));
}

// Only forgets which step was being typed into. The step itself stays on the stack, and the next
// keystroke starts another.
void KeyBindingsEditingRoad::endContinuousTyping() { m_typingStep.reset(); }

// Tells undo() whether to stop here. False means the edit no longer fits and the next older step
// should be tried.
bool KeyBindingsEditingRoad::undoStep(const ConfigurationEdit& edit) {
  // A refusal counts as handled: with false, the loop in undo() would go on to the older steps and
  // meet the same refusal at each.
  if (!m_mirror.confirmKeyBindingsAreWritable()) return true;
  return m_mirror.undoInStore(edit);
}

// With steps A, B and C where C no longer fits, the first pass removes C and leaves m_undoApplied
// false, the second undoes B and ends the loop, and A stays for the next undo.
void KeyBindingsEditingRoad::undo() {
  endContinuousTyping();
  // A step found impossible is dropped and the next one undone in its place.
  while (m_undoStack->canUndo()) {
    // Reset on each pass, because the callback leaves it untouched when the alive token has
    // expired.
    m_undoApplied = false;
    m_undoStack->undo();
    if (m_undoApplied) break;
  }
  // The undo changed what the remaining steps are measured against; those that no longer fit go
  // now, so the stack does not offer them.
  dropImpossibleUndoSteps();
}

// Removes the steps that could no longer be undone in turn. Say step 1 took a row from A to B and
// step 2 from B to C. If the row is C, step 2 fits, undoing it in thought leaves B, and step 1
// fits too. If another program made it D, step 2 does not fit and is passed over, step 1 then
// meets D where it needs B, and both go. Steps that touch other rows are unaffected. `pending` is
// an edit already saved but not yet on the stack.
void KeyBindingsEditingRoad::dropImpossibleUndoSteps(const ConfigurationEdit* pending) {
  const int count = m_undoStack->count();
  if (count == 0) return;
  std::vector<std::shared_ptr<UndoStep>> steps;
  steps.reserve(static_cast<size_t>(count));
  // Takes shared ownership of the steps first, since clear() below deletes the commands that hold
  // them.
  for (int i = 0; i < count; ++i) steps.push_back(static_cast<const UndoOnlyCommand*>(m_undoStack->command(i))->step());
  const std::vector<FlatKeysAndActionRow> noRows;
  // The lookup holds pointers, at first to the mirror's rows and later to the `before` rows inside
  // the steps' edits. Neither the mirror nor those edits may change while it is in use. The
  // lookups are local copies, so undoing in thought leaves the window's data alone.
  QHash<QUuid, const FlatKeysAndActionRow*> rows = ConfigurationEdit::rowLookup(m_mirror.flatKeysAndActionRows() ? m_mirror.flatKeysAndActionRows()->vector() : noRows);
  QHash<QString, QString> names = ConfigurationEdit::nameLookup(m_mirror.keyBindingGroupMetadata());
  // Newest first: each step that is still possible is undone in thought, and
  // the older ones are measured against what that leaves.
  std::vector<bool> keep(steps.size(), false);
  bool dropsAny = false;
  const auto undoInThought = [&](const ConfigurationEdit& edit) {
    // A row with a `before` was changed or deleted, so its old state returns; one without was
    // added by the edit, so it disappears.
    for (const auto& row : edit.rows()) {
      if (row.before) {
        rows.insert(row.id, &*row.before);
      } else {
        rows.remove(row.id);
      }
    }
    // An empty old name counts as no name, in line with updateGroupName, which removes a group's
    // entry when the name is blank.
    for (const auto& name : edit.groupNames()) {
      if (name.before && !name.before->isEmpty()) {
        names.insert(name.id(), *name.before);
      } else {
        names.remove(name.id());
      }
    }
  };
  // The stacked steps are older than the pending edit, so they must be measured against the state
  // before it. Without this, a step that changed the same row earlier would look overtaken.
  if (pending && pending->isCurrentIn(rows, names)) undoInThought(*pending);
  // The decrement happens inside the test, so with 3 steps the body sees 2, 1 and 0, and the
  // unsigned index never wraps within it.
  for (size_t i = steps.size(); i-- > 0;) {
    const ConfigurationEdit& edit = steps[i]->edit;
    if (!edit.isCurrentIn(rows, names)) {
      dropsAny = true;
      continue;
    }
    keep[i] = true;
    undoInThought(edit);
  }
  // With nothing to drop, the stack is left alone and typing can go on joining its step.
  if (!dropsAny) return;
  // After a rebuild the next keystroke gets a step of its own, even if the step typed into was
  // kept.
  endContinuousTyping();
  m_undoStack->clear();
  // Pushed oldest first, so the kept steps retain their order under new commands.
  for (size_t i = 0; i < steps.size(); ++i) {
    if (keep[i]) pushUndoStep(steps[i]);
  }
}

void KeyBindingsEditingRoad::configurationDidChange() {
  // The notice of the mirror's own write: the write brings the window up to
  // date when the store returns.
  if (m_mirror.isOwnChangeNotice()) return;
  // A change from elsewhere (the command-line tool, a reload of the file, the
  // app's own bookkeeping, a failed save put back): only the undo steps whose
  // rows or names it changed go. (A reload of the window's own write comes
  // here too, while the user types on: it ends no typing.)
  const std::optional<std::uint64_t> before = m_mirror.revision();
  // Comparing the revision before and after the reload shows whether it brought anything new. If
  // not, every step still fits as before and the walk over the stack is spared.
  m_mirror.reload();
  if (m_mirror.revision() != before) dropImpossibleUndoSteps();
}

void KeyBindingsEditingRoad::requestNotificationAuthorization(const std::vector<FlatKeysAndActionRow>& rows,
                                                               NewBindingsOrigin origin) {
  // Does nothing for an empty list, so setEnabledForRows can pass its list of newly enabled rows
  // even when it disables. The service itself is optional.
  if (!rows.empty() && m_services.ensureNotificationAuthorization) m_services.ensureNotificationAuthorization(rows, origin);
}

// ---- Updating rows and group names

void KeyBindingsEditingRoad::updateRow(const QUuid& id, const QString& actionName,
                                        const std::function<FlatKeysAndActionRow(const FlatKeysAndActionRow&)>& transform) {
  // Asked before `transform` runs, so a refused edit changes neither the mirror nor the selection.
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  const FlatKeysAndActionRow* current = m_mirror.rowWithID(id);
  if (!current) {
    reportSoftAssertion(QStringLiteral("failed to update missing key binding row"), QStringLiteral(__FILE__),
                        __LINE__);
    return;
  }
  // Copied, because `current` points into the mirror and replaceRow below changes that row there.
  // The old state is still needed for the edit and the comparisons.
  const FlatKeysAndActionRow oldRow = *current;
  FlatKeysAndActionRow newRow = transform(oldRow);
  // The identity is not for `transform` to change: the mirror, the selection and the typing key
  // all refer to the row by this id.
  newRow.id = oldRow.id;
  // An edit that ends where it began is not saved, selects nothing and leaves no undo step.
  if (newRow == oldRow) return;
  if (KeyBindingShortcutUpdatePresentationPolicy::shouldRevealUpdatedRow(oldRow, newRow)) m_selection.setScrollTarget(id);
  m_mirror.replaceRow(newRow);
  // Built from this one row, so a keystroke does not require comparing the whole list.
  const ConfigurationEdit saved = saveEdit(ConfigurationEdit::changingRow(oldRow, newRow));
  m_selection.clearSelectedTreeNode();
  m_selection.applySelectedRowIDs({id});
  m_selection.dropInspectorReports();
  // Only a new kind of action or a switched flag leads to the question about notifications. Typing
  // in the row's other fields does not raise it.
  if (!(oldRow.action.kind == newRow.action.kind) || oldRow.enabled != newRow.enabled) {
    requestNotificationAuthorization({newRow}, NewBindingsOrigin::editorSave);
  }
  // The step puts this row back as it was, leaving the others as they are
  // by then (no copy of the whole list on every keystroke).
  registerUndo(actionName, saved, id.toString() + QLatin1Char('|') + actionName);
  m_context.changed();
}

// Sets, changes or, when the trimmed name is empty, removes the name of one group. The list is
// rebuilt without the group's old entry, so a group cannot end up with two names.
void KeyBindingsEditingRoad::updateGroupName(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                              const QString& name) {
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  const QString trimmed = name.trimmed();
  const QString groupID = KeyBindingGroupMetadata::id(leaderKey, keys);
  std::vector<KeyBindingGroupMetadata> metadata;
  const std::vector<KeyBindingGroupMetadata>& current = m_mirror.keyBindingGroupMetadata();
  for (const auto& entry : current) {
    if (entry.id() != groupID) metadata.push_back(entry);
  }
  if (!trimmed.isEmpty()) metadata.push_back(KeyBindingGroupMetadata{leaderKey, keys, trimmed});
  metadata = KeyBindingGroupMetadata::normalized(metadata, currentRows());
  // Compared after trimming and normalizing, so input that makes no difference, such as a space
  // typed after the name, is neither saved nor made undoable.
  if (metadata == current) return;
  // Looked up before setGroupMetadata, because `current` is a reference into the mirror and would
  // show the new names afterwards.
  const std::optional<QString> oldName =
      KeyBindingGroupMetadata::nameFor(leaderKey, keys, KeyBindingGroupMetadata::lookup(current));
  m_mirror.setGroupMetadata(std::move(metadata));
  m_mirror.recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(ConfigurationEdit::namingGroup(
      leaderKey, keys, oldName, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed)));
  // Registered without a typing key, so each change of a name is a step of its own.
  registerUndo(QString(), saved);
  m_context.changed();
}

// Adds the panel's draft as a new row at the end of the list, saves it, closes the panel and
// selects the row.
void KeyBindingsEditingRoad::saveNewKeyBindingPanelDraft(const FlatKeysAndActionRow& row) {
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  std::vector<FlatKeysAndActionRow> oldRows = currentRows();
  FlatKeysAndActionRow added = row;
  // If the draft's id is already taken, the row gets a fresh one. Edits match rows by id, so
  // otherwise the addition would be taken for a change to the existing row.
  if (m_mirror.rowWithID(row.id)) added.id = QUuid::createUuid();
  std::vector<FlatKeysAndActionRow> rows = oldRows;
  rows.push_back(added);
  // Worked out before setRows, which takes `rows` by move.
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(oldRows, rows);
  m_mirror.setRows(std::move(rows));
  m_mirror.recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(edit);
  // Read before dismiss(), while the panel still holds the draft whose mode names the step.
  const QString actionName = undoActionName(m_panel.draftMode());
  m_panel.dismiss();
  m_selection.setSelectedRowIDs({added.id});
  requestNotificationAuthorization({added}, NewBindingsOrigin::editorSave);
  registerUndo(actionName, saved);
  m_context.changed();
}

// ---- Deleting

void KeyBindingsEditingRoad::deleteRowsAfterConfirmation(const QSet<QUuid>& ids) {
  if (ids.isEmpty() || !m_mirror.flatKeysAndActionRows()) return;
  // The count and the alert rest on rows that exist, not on the ids passed in: with 3 ids of which
  // 2 are still present, the user is asked about 2.
  std::vector<FlatKeysAndActionRow> deleting;
  for (const auto& row : *m_mirror.flatKeysAndActionRows()) {
    if (ids.contains(row.id)) deleting.push_back(row);
  }
  if (deleting.empty()) return;
  // Checked before asking, and before the window's copy changes: the window
  // never shows a deletion the file did not get.
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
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
  // runModal gives the index of the chosen button. 0 is Delete, and any other answer leaves
  // everything as it was.
  if (m_context.alerts().runModal(alert) != 0) return;

  const QSet<QUuid> before = m_selection.selectedRowIDs();
  // Resolved before the rows leave the mirror, while the visible order still contains those about
  // to go and so shows what lies beside them.
  const QSet<QUuid> selection = KeyBindingDeletionSelectionResolver{m_navigation.visibleKeyBindingIDs()}.selection(before, ids);
  // Read again instead of reusing what was seen before the alert, since the rows may have changed
  // while it was open.
  std::vector<FlatKeysAndActionRow> oldRows = *m_mirror.flatKeysAndActionRows();
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(oldRows.size());
  for (const auto& row : oldRows) {
    if (!ids.contains(row.id)) rows.push_back(row);
  }
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(oldRows, rows);
  m_mirror.setRows(std::move(rows));
  m_mirror.recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(edit);
  if (!selection.isEmpty()) m_selection.clearSelectedTreeNode();
  m_selection.applySelectedRowIDs(selection);
  // Scrolls only in the list view, and only when the deletion moved the selection onto a single
  // row. A selection that stayed the same does not make the list jump.
  if (selection != before && selection.size() == 1 && m_preferences.keyBindingsViewMode() == KeyBindingsViewMode::list) {
    m_selection.setScrollTarget(*selection.begin());
  }
  // Reports on rows that remain are kept, unlike after an edit or a merge, where
  // dropInspectorReports is called without ids.
  m_selection.dropInspectorReports(ids);
  registerUndo(count == 1 ? localized("Delete Key Binding") : localized("Delete Key Bindings"), saved);
  m_context.changed();
}

// Entry for the menu command. It hands the ids to the service if one is installed and otherwise
// asks and deletes here.
void KeyBindingsEditingRoad::deleteRowsFromMenu(const QSet<QUuid>& ids) {
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  if (ids.isEmpty()) {
    reportSoftAssertion(QStringLiteral("delete selected row requested without selected rows"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  if (m_services.deleteRowsAfterConfirmation) {
    m_services.deleteRowsAfterConfirmation(ids);
  } else {
    deleteRowsAfterConfirmation(ids);
  }
}

void KeyBindingsEditingRoad::deleteSelectedRow() { deleteRowsFromMenu(m_selection.selectedRowIDs()); }

// ---- Enabled flags

std::optional<Qt::CheckState> KeyBindingsEditingRoad::selectedKeyBindingsEnabledState() const {
  // Counted in place: a paste selects thousands of bindings, and this runs at
  // every refresh of the window.
  qsizetype selected = 0, enabled = 0;
  for (const QUuid& id : m_selection.selectedRowIDs()) {
    // Selected ids without a row in the mirror count neither as selected nor as enabled.
    if (const FlatKeysAndActionRow* row = m_mirror.rowWithID(id)) {
      ++selected;
      if (row->enabled) ++enabled;
    }
  }
  // No state when none of the selected ids has a row; toggleSelectedKeyBindingsEnabledState then
  // does nothing.
  if (selected == 0) return std::nullopt;
  if (enabled == 0) return Qt::Unchecked;
  if (enabled == selected) return Qt::Checked;
  // Reached when some but not all are enabled, such as 1 of 3.
  return Qt::PartiallyChecked;
}

void KeyBindingsEditingRoad::toggleSelectedKeyBindingsEnabledState() {
  const auto state = selectedKeyBindingsEnabledState();
  if (!state) return;
  // Only a fully enabled selection is switched off. A mixed one, say 1 of 3, is switched on, and a
  // second toggle then disables all 3.
  setEnabledForRows(m_selection.selectedRowIDs(), *state != Qt::Checked);
}

// Works on a copy of the rows and saves the difference as one edit, so one undo step covers
// however many rows were switched.
void KeyBindingsEditingRoad::setEnabledForRows(const QSet<QUuid>& ids, bool enabled) {
  const auto& current = m_mirror.flatKeysAndActionRows();
  if (ids.isEmpty() || !current) return;
  std::vector<FlatKeysAndActionRow> rows = *current;
  std::vector<FlatKeysAndActionRow> newlyEnabled;
  for (auto& row : rows) {
    // Rows already in the wanted state are passed over, so newlyEnabled lists just those that were
    // off before.
    if (ids.contains(row.id) && row.enabled != enabled) {
      row.enabled = enabled;
      if (enabled) newlyEnabled.push_back(row);
    }
  }
  // When nothing was switched, the writability check is not even made, and no step is registered.
  if (rows == current->vector()) return;
  // Before the window's copy changes, so a refused save shows nothing.
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  // `current` refers to the mirror's own rows, so the difference has to be taken before setRows
  // replaces them.
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(*current, rows);
  m_mirror.setRows(std::move(rows));
  m_mirror.recomputeDerivations();
  const ConfigurationEdit saved = saveEdit(edit);
  requestNotificationAuthorization(newlyEnabled, NewBindingsOrigin::editorSave);
  registerUndo(enabled ? localized("Enable Key Bindings") : localized("Disable Key Bindings"), saved);
  m_context.changed();
}

// The row a caller holds may be older than the mirror's, so the mirror's flag wins. The caller's
// own is used only when the mirror no longer has the row.
bool KeyBindingsEditingRoad::enabledValue(const FlatKeysAndActionRow& row) const {
  const FlatKeysAndActionRow* current = m_mirror.rowWithID(row.id);
  return current ? current->enabled : row.enabled;
}

void KeyBindingsEditingRoad::setEnabledValue(const FlatKeysAndActionRow& row, bool enabled) {
  if (!m_mirror.rowWithID(row.id)) {
    reportSoftAssertion(QStringLiteral("enabled binding row missing from flat key bindings"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  setEnabledForRows({row.id}, enabled);
}

// ---- Copy and paste

void KeyBindingsEditingRoad::copySelectedKeyBindings() {
  if (!m_services.pasteboard) return;
  try {
    // Writing may throw, and the handler below turns that into an alert.
    KeyBindingPackagePasteboard::writeKeyBindings(m_selection.selectedRows(), *m_services.pasteboard);
  } catch (const std::exception& error) {
    m_context.alerts().runModal(KeyBindingsAlert::error(localized("Copy Failed"), QString::fromUtf8(error.what())));
  }
}

// Runs `read` on the package queue and then `done` on the main thread. `done` receives a function
// that returns the result or rethrows what `read` threw, so errors are caught and shown on the
// main thread by readOrAlert. `read` must not touch this object, which belongs to the main thread
// and may be gone by the time it runs.
template <class Result>
void KeyBindingsEditingRoad::readAway(std::function<Result()> read,
                                       std::function<void(const std::function<Result()>&)> done) {
  // Created at the first use. Being serial, it runs one read at a time, in the order asked for.
  if (!m_packageReader) m_packageReader = std::make_unique<common::SerialQueue>("package-reader");
  ++m_packageReads;
  std::weak_ptr<bool> alive = m_context.aliveToken();
  // The counter goes down before `done` runs, so during `done` this read no longer counts. It is
  // raised and lowered on the main thread only and needs no lock.
  done = [this, done = std::move(done)](const std::function<Result()>& result) {
    --m_packageReads;
    done(result);
  };
  m_packageReader->async([context = m_context.mainThread(), alive, read = std::move(read), done = std::move(done)] {
    // Shared, because the outcome is made on the queue and used in a later call on the main
    // thread. It starts as an empty exception_ptr, which the block below replaces with a result or
    // a real exception.
    auto outcome = std::make_shared<std::variant<Result, std::exception_ptr>>(std::exception_ptr());
    try {
      *outcome = read();
    } catch (...) {
      *outcome = std::current_exception();
    }
    // Queued, so it runs from the event loop of the context's thread. The token is tested there,
    // just before `done` uses this object; if it has expired, the result is discarded.
    QMetaObject::invokeMethod(
        context,
        [alive, done, outcome] {
          if (!alive.lock()) return;
          done([outcome]() -> Result {
            if (auto* error = std::get_if<std::exception_ptr>(outcome.get())) std::rethrow_exception(*error);
            // Moves the value out to spare a copy of a large package, so `done` may call the
            // function only once.
            return std::move(std::get<Result>(*outcome));
          });
        },
        Qt::QueuedConnection);
  });
}

// Reads the clipboard and merges what it holds. Without the capture service both happen at once on
// this thread; with it, capture, reading and merging follow one another as separate steps, with
// the main thread free in between.
void KeyBindingsEditingRoad::pasteKeyBindings() {
  if (!m_mirror.confirmKeyBindingsAreWritable() || !m_services.pasteboard) return;
  if (!m_services.clipboardCapture) {
    const auto package = readOrAlert<KeyBindingPackage>(
        m_context.alerts(), localized("Paste Failed"), [this] { return KeyBindingPackagePasteboard::readKeyBindings(*m_services.pasteboard); });
    if (package) mergeKeyBindingsPackage(*package, QStringLiteral("Paste"));
    return;
  }
  // The clipboard's owner answers at its own pace (or never) and may hold
  // megabytes: it is asked now, when the user pastes, and the answer is read
  // away from the main thread.
  if (m_pasteInProgress) return;
  // Further pastes are ignored from here until this one's contents have been read, so repeated
  // keystrokes do not pile up captures.
  m_pasteInProgress = true;
  std::weak_ptr<bool> alive = m_context.aliveToken();
  platform::ClipboardCapture::Bounds bounds;
  // Limits the request to the package's own type and plain text, so other formats the owner offers
  // are not fetched.
  bounds.formats = QStringList{KeyBindingPackage::pasteboardType, QStringLiteral("text/plain")};
  m_services.clipboardCapture->capture(bounds, [this, alive](platform::ClipboardContents contents) {
    if (!alive.lock()) return;
    readAway<KeyBindingPackage>(
        [contents = std::move(contents)] {
          // Takes the system clock itself instead of m_clock, since this runs on the queue and may
          // not touch the object's members.
          return KeyBindingPackagePasteboard::readKeyBindings(contents, *common::Clock::system());
        },
        [this](const std::function<KeyBindingPackage()>& result) {
          // Cleared before the alert and the merge, so a failed paste does not block the next one.
          m_pasteInProgress = false;
          auto package = readOrAlert<KeyBindingPackage>(m_context.alerts(), localized("Paste Failed"), result);
          // Confirmed a second time, because the bindings may have stopped being writable while
          // the clipboard was fetched and read.
          if (package && m_mirror.confirmKeyBindingsAreWritable()) {
            mergeKeyBindingsPackageAway(std::make_shared<const KeyBindingPackage>(std::move(*package)),
                                        QStringLiteral("Paste"));
          }
        });
  });
}

// ---- Import and export

void KeyBindingsEditingRoad::importKeyBindings() {
  // Confirmed before the file panel opens, so the user does not choose a file for an import that
  // would be refused.
  if (!m_mirror.confirmKeyBindingsAreWritable() || !m_services.chooseFile) return;
  KeyBindingsFilePanel panel;
  panel.kind = KeyBindingsFilePanel::Kind::open;
  panel.title = localized("Import Key Bindings");
  panel.prompt = localized("Import");
  panel.directory = downloadsDirectory();
  panel.nameFilters = packageNameFilters();
  const auto path = m_services.chooseFile(panel);
  // No path, or an empty one, means the panel was cancelled.
  if (!path || path->isEmpty()) return;
  // A large file takes a while to read: away from the main thread.
  readAway<KeyBindingImportPayload>(
      [path = *path] { return KeyBindingPackageCodec::decodePayloadFromFile(path); },
      [this](const std::function<KeyBindingImportPayload()> & read) {
        auto payload = readOrAlert<KeyBindingImportPayload>(m_context.alerts(), localized("Import Failed"), read);
        if (!payload) return;
        // A backup decodes without error but holds more than key bindings, so it is turned away
        // with a pointer to the right command.
        if (payload->isBackup()) {
          m_context.alerts().runModal(KeyBindingsAlert::error(
              localized("Import Failed"),
              localized("The selected file is a full Orvane backup. Use Restore Backup from the status menu instead.")));
          return;
        }
        // With backups ruled out, the value is a package; it is moved into shared storage that the
        // queue's work can hold on to.
        applyKeyBindingsPackage(
            std::make_shared<const KeyBindingPackage>(std::move(*std::get_if<KeyBindingPackage>(&payload->value))),
            QStringLiteral("Import"));
      });
}

void KeyBindingsEditingRoad::exportKeyBindings(const std::vector<FlatKeysAndActionRow>& rows) {
  if (!m_services.chooseFile) return;
  KeyBindingsFilePanel panel;
  panel.kind = KeyBindingsFilePanel::Kind::save;
  panel.title = localized("Export Key Bindings");
  panel.prompt = localized("Export");
  panel.directory = downloadsDirectory();
  panel.nameFilters = packageNameFilters();
  // The test for empty rows keeps an export of nothing with nothing selected, where 0 equals 0,
  // from getting the selection's file name.
  const bool exportsSelection = !rows.empty() && rows.size() == m_selection.selectedRows().size();
  panel.suggestedName = exportsSelection ? QStringLiteral("Orvane Selected Key Bindings.ovbindings")
                                         : QStringLiteral("Orvane Key Bindings.ovbindings");
  auto path = m_services.chooseFile(panel);
  if (!path || path->isEmpty()) return;
  // A name typed without an extension gets the package's, so the file opens
  // as key bindings again.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QLatin1Char('.') + KeyBindingPackage::fileExtension;
  // Two ways to fail lead to the same alert: encoding throws, while writing returns a result that
  // carries the error text.
  try {
    const QByteArray bytes =
        KeyBindingPackageCodec::encode(KeyBindingPackage::make(rows, QDateTime::currentDateTimeUtc()));
    if (const common::WriteResult written = common::writeFileAtomically(*path, bytes); !written) {
      m_context.alerts().runModal(KeyBindingsAlert::error(localized("Export Failed"), written.error));
    }
  } catch (const std::exception& error) {
    m_context.alerts().runModal(KeyBindingsAlert::error(localized("Export Failed"), QString::fromUtf8(error.what())));
  }
}

// ---- Packages: apply and merge

void KeyBindingsEditingRoad::applyKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName) {
  // Copies the package once into shared storage, because the work on the queue may outlast the
  // caller's reference.
  applyKeyBindingsPackage(std::make_shared<const KeyBindingPackage>(package), sourceName);
}

// Asks whether to merge or replace and hands over to the matching method. The numbers tested below
// are positions in the button list: 0 is Merge New, 1 is Replace All, and anything else cancels.
void KeyBindingsEditingRoad::applyKeyBindingsPackage(const SharedPackage& package, const QString& sourceName) {
  const KeyBindingsAlert question{
      KeyBindingsAlert::Style::warning,
      localized("%1 %Ln key bindings?", static_cast<qint64>(package->keyBindings.size()))
          .arg(sourceDisplayName(sourceName)),
      localized("Merge adds new key bindings and asks whether to replace or skip duplicates. Replace All removes all "
                "current key bindings first."),
      {{localized("Merge New"), KeyBindingsAlert::KeyEquivalent::returnKey},
       {localized("Replace All"), KeyBindingsAlert::KeyEquivalent::none},
       {localized("Cancel"), KeyBindingsAlert::KeyEquivalent::escape}}};
  const int answer = m_context.alerts().runModal(question);
  if (answer == 0) {
    // No writability check here: the merge confirms it just before applying its result, after the
    // questions about duplicates.
    mergeKeyBindingsPackageAway(package, sourceName);
    return;
  }
  if (answer != 1) return;
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  replaceKeyBindingsAway(package, sourceName);
}

KeyBindingPackageDuplicateDecision KeyBindingsEditingRoad::askAboutDuplicate(
    const KeyBindingPackageDuplicateContext& context, const QString& sourceName, bool& appliesToAll) {
  const QString label = sourceName == QStringLiteral("Paste") ? localized("Copied") : localized("Imported");
  // The index counts from 1, as the text "Conflict 1 of 3" shows. With 3 duplicates the checkbox
  // appears at 1 and 2 but not at 3, where nothing would be left to apply it to.
  const bool offersApplyToAll = context.duplicateIndex < context.duplicateCount;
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
                         ? m_context.alerts().runModalWithCheckbox(alert, localized("Apply to all duplicate key bindings"), checked)
                         : m_context.alerts().runModal(alert);
  // Any answer other than the first two buttons counts as Cancel, which ends the whole merge and
  // not just this question.
  const KeyBindingPackageDuplicateDecision decision = answer == 0   ? KeyBindingPackageDuplicateDecision::replace
                                                      : answer == 1 ? KeyBindingPackageDuplicateDecision::skip
                                                                    : KeyBindingPackageDuplicateDecision::cancel;
  // A ticked box is disregarded when the user cancels, so a cancellation is never remembered as an
  // answer for later duplicates.
  appliesToAll = offersApplyToAll && checked && decision != KeyBindingPackageDuplicateDecision::cancel;
  return decision;
}

bool KeyBindingsEditingRoad::reportMergeWithoutChanges(qint64 skippedCount, const QString& sourceName) {
  m_context.alerts().runModal(KeyBindingsAlert{
      KeyBindingsAlert::Style::informational, localized("No Key Bindings %1").arg(sourcePastTense(sourceName)),
      skippedCount < 1 ? localized("The package did not contain any new key bindings.")
                       : localized("Skipped %Ln duplicate key bindings.", skippedCount),
      {{localized("OK"), KeyBindingsAlert::KeyEquivalent::returnKey}}});
  return false;
}

void KeyBindingsEditingRoad::reportMergeSummary(qint64 appendedCount, qint64 replacedCount, qint64 skippedCount,
                                                 const QString& sourceName) {
  // Speaks up only when something was left out. A merge that took in everything shows its result
  // in the window and needs no alert.
  if (skippedCount < 1) return;
  m_context.alerts().runModal(KeyBindingsAlert{
      KeyBindingsAlert::Style::informational, localized("%1 Complete").arg(sourceDisplayName(sourceName)),
      localized("%1 %2, replaced %3, and skipped %4.")
          .arg(sourcePastTense(sourceName), localized("%Ln new key bindings", appendedCount),
               countText(replacedCount), localized("%Ln duplicate key bindings", skippedCount)),
      {{localized("OK"), KeyBindingsAlert::KeyEquivalent::returnKey}}});
}

// The merge done entirely on the calling thread, used by pastes without a capture service.
// mergeKeyBindingsPackageAway follows the same rules with the work moved to the queue.
void KeyBindingsEditingRoad::mergeKeyBindingsPackage(const KeyBindingPackage& package, const QString& sourceName) {
  // Kept from before the questions, so that applyMergedKeyBindings can tell what the merge itself
  // changed.
  const std::vector<FlatKeysAndActionRow> current = currentRows();
  std::optional<KeyBindingPackageDuplicateDecision> remembered;
  const auto decide = [&](const KeyBindingPackageDuplicateContext& context)
      -> std::optional<KeyBindingPackageDuplicateDecision> {
    // Once the user has ticked the box, the remaining duplicates get the same answer without being
    // asked about.
    if (remembered) return remembered;
    bool appliesToAll = false;
    const KeyBindingPackageDuplicateDecision decision = askAboutDuplicate(context, sourceName, appliesToAll);
    if (appliesToAll) remembered = decision;
    return decision;
  };
  auto result = KeyBindingPackageMergeResult::merging(current, package.keyBindings, decide);
  // A cancelled merge gives no result. Nothing has been changed up to here, even if earlier
  // duplicates were already answered.
  if (!result) return;
  if (result->appendedCount < 1 && result->replacedCount < 1) {
    reportMergeWithoutChanges(result->skippedCount, sourceName);
    return;
  }
  // Confirmed only now, since the questions may have been open for a long time and a merge without
  // changes needs no writing.
  if (!m_mirror.confirmKeyBindingsAreWritable()) return;
  applyMergedKeyBindings(std::move(result->rows), current, result->selectedIDs, result->skippedCount, sourceName);
  reportMergeSummary(result->appendedCount, result->replacedCount, result->skippedCount, sourceName);
}

// ---- Packages: the large work away from the main thread

struct KeyBindingsEditingRoad::MergeOutcome {
  // Set when the user cancelled or the wait for an answer was stopped; the other fields are then
  // unused.
  bool cancelled = false;
  // Used for its counts and selected ids; its rows are emptied in favour of those in `prepared`.
  KeyBindingPackageMergeResult result;
  // Old rows, merged rows and what prepareRows derived from them, ready for commitPreparedRows.
  PreparedRows prepared;
};

namespace {

// Asks `ask` on the main thread (through `context`) from another thread and
// waits for the answer; nothing once `stopped` is set.
template <class Answer>
std::optional<Answer> askOnMainThread(QObject* context, const std::weak_ptr<bool>& alive,
                                      const std::shared_ptr<std::atomic<bool>>& stopped, std::function<Answer()> ask) {
  // Shared with the queued call, because the wait below may give up first. A late answer then
  // still has a promise to be stored in.
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  QMetaObject::invokeMethod(
      context,
      [alive, answer, ask = std::move(ask)] {
        // Leaves the promise unanswered when the window is gone, so the waiting side depends on
        // `stopped` to get away.
        if (alive.lock()) answer->set_value(ask());
      },
      Qt::QueuedConnection);
  // Waits in slices of 20 ms instead of blocking outright, so that `stopped` is noticed within
  // about that time. This must not be called on the main thread: it would hold up the very event
  // loop that has to deliver the question.
  while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (stopped->load()) return std::nullopt;
  }
  return future.get();
}

}  // namespace

// Merges on the package queue and applies the outcome on the main thread. The queue works from a
// snapshot of the rows, so the commit at the end has to find out whether that snapshot is still
// current.
void KeyBindingsEditingRoad::mergeKeyBindingsPackageAway(const SharedPackage& package, const QString& sourceName) {
  // The merge reads the rows the window shows, shared with it.
  auto inputs = std::make_shared<PreparedRows>(m_mirror.preparationInputs(sharedCurrentRows()));
  ConfigurationStore* store = &m_mirror.store();
  std::weak_ptr<bool> alive = m_context.aliveToken();
  // Each duplicate's question is asked here, on the main thread, while the
  // merge waits for the answer.
  const auto ask = [this, sourceName](const KeyBindingPackageDuplicateContext& context) {
    // The box's state travels back with the decision as a pair, because `remembered` lives in the
    // merge on the other thread.
    bool appliesToAll = false;
    const KeyBindingPackageDuplicateDecision decision = askAboutDuplicate(context, sourceName, appliesToAll);
    return std::make_pair(decision, appliesToAll);
  };
  readAway<MergeOutcome>(
      [context = m_context.mainThread(), alive, stopped = m_context.stopped(), ask, store, inputs, package] {
        MergeOutcome outcome;
        std::optional<KeyBindingPackageDuplicateDecision> remembered;
        const auto decide = [&](const KeyBindingPackageDuplicateContext& duplicate)
            -> std::optional<KeyBindingPackageDuplicateDecision> {
          if (remembered) return remembered;
          const auto answer = askOnMainThread<std::pair<KeyBindingPackageDuplicateDecision, bool>>(
              context, alive, stopped, [ask, duplicate] { return ask(duplicate); });
          // No answer means the wait was stopped. Passing on an empty decision ends the merge,
          // which is then marked as cancelled below.
          if (!answer) return std::nullopt;
          if (answer->second) remembered = answer->first;
          return answer->first;
        };
        auto result = KeyBindingPackageMergeResult::merging(inputs->oldRows, package->keyBindings, decide);
        if (!result) {
          outcome.cancelled = true;
          return outcome;
        }
        // Moved only after the merge, which was still reading inputs->oldRows.
        outcome.prepared = std::move(*inputs);
        // When nothing was added or replaced, the costly preparation is skipped; the main thread
        // then only reports that there were no changes.
        if (result->appendedCount > 0 || result->replacedCount > 0) {
          const ConfigurationEdit edit = ConfigurationEdit::betweenRows(outcome.prepared.oldRows, result->rows);
          // The rows come from applying the edit to the old ones, so they match exactly what the
          // edit saves.
          outcome.prepared.rows = edit.applied(outcome.prepared.oldRows);
          KeyBindingsRowMirror::prepareRows(outcome.prepared, *store, edit);
        }
        // The prepared rows stand for the merged ones (they are the same
        // rows); these go here rather than on the main thread.
        result->rows = {};
        outcome.result = std::move(*result);
        return outcome;
      },
      [this, sourceName](const std::function<MergeOutcome()>& read) {
        auto outcome = readOrAlert<MergeOutcome>(m_context.alerts(), localized("%1 Failed").arg(sourceDisplayName(sourceName)), read);
        // A cancellation ends quietly, and a failure has already been shown by readOrAlert.
        if (!outcome || outcome->cancelled) return;
        KeyBindingPackageMergeResult& result = outcome->result;
        if (result.appendedCount < 1 && result.replacedCount < 1) {
          reportMergeWithoutChanges(result.skippedCount, sourceName);
          return;
        }
        if (!m_mirror.confirmKeyBindingsAreWritable()) return;
        PreparedRows& prepared = outcome->prepared;
        // False means the snapshot is out of date and nothing prepared was taken over.
        if (m_mirror.commitPreparedRows(prepared)) {
          m_selection.applySelectedRowIDs(result.selectedIDs);
          m_selection.dropInspectorReports();
          registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), std::move(prepared.saved));
          requestNotificationAuthorization(prepared.appended, NewBindingsOrigin::importedBindings);
          m_context.changed();
        } else {
          // The rows or the store moved on meanwhile: the merge's additions
          // and replacements go onto what they hold now.
          applyMergedKeyBindings(std::move(prepared.rows), prepared.oldRows, result.selectedIDs, result.skippedCount,
                                 sourceName);
        }
        // Reached on both ways, so the user gets the same summary whether the prepared rows fitted
        // or had to be reapplied.
        reportMergeSummary(result.appendedCount, result.replacedCount, result.skippedCount, sourceName);
      });
}

// Puts the package's bindings in place of all the rows shown. The difference is prepared on the
// queue and committed on the main thread, as in the merge, but there are no questions in between.
void KeyBindingsEditingRoad::replaceKeyBindingsAway(const SharedPackage& package, const QString& sourceName) {
  auto inputs = std::make_shared<PreparedRows>(m_mirror.preparationInputs(sharedCurrentRows()));
  ConfigurationStore* store = &m_mirror.store();
  readAway<PreparedRows>(
      [store, inputs, package] {
        PreparedRows prepared = std::move(*inputs);
        const ConfigurationEdit edit = ConfigurationEdit::betweenRows(prepared.oldRows, package->keyBindings);
        // The package's rows are taken over as they are, ids included, so the first row's id can
        // serve as the selection afterwards.
        prepared.rows = package->keyBindings;
        KeyBindingsRowMirror::prepareRows(prepared, *store, edit);
        return prepared;
      },
      [this, sourceName, package](const std::function<PreparedRows()>& read) {
        auto prepared = readOrAlert<PreparedRows>(m_context.alerts(), localized("%1 Failed").arg(sourceDisplayName(sourceName)), read);
        if (!prepared || !m_mirror.confirmKeyBindingsAreWritable()) return;
        // Selects the first binding of the package, or nothing when the package is empty.
        const QSet<QUuid> selection =
            package->keyBindings.empty() ? QSet<QUuid>{} : QSet<QUuid>{package->keyBindings.front().id};
        if (!m_mirror.commitPreparedRows(*prepared)) {
          // The rows shown are replaced; one the tool added that the window
          // has not shown yet stays.
          const ConfigurationEdit edit = ConfigurationEdit::betweenRows(
              currentRows(), package->keyBindings);
          // The edit above was worked out first, because currentRows() would give the package's
          // rows after this call.
          m_mirror.setRows(package->keyBindings);
          m_mirror.recomputeDerivations();
          m_selection.applySelectedRowIDs(selection);
          m_selection.dropInspectorReports();
          const ConfigurationEdit saved = saveEdit(edit);
          registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), saved);
        } else {
          m_selection.applySelectedRowIDs(selection);
          m_selection.dropInspectorReports();
          registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), std::move(prepared->saved));
        }
        // Done after either branch, for all the package's rows, since each of them counts as
        // imported here.
        requestNotificationAuthorization(package->keyBindings, NewBindingsOrigin::importedBindings);
        m_context.changed();
      });
}

// Applies a finished merge to whatever the mirror holds by now, saves it and registers one undo
// step. Both the direct merge and a refused commit end here.
void KeyBindingsEditingRoad::applyMergedKeyBindings(std::vector<FlatKeysAndActionRow> rows,
                                                     std::vector<FlatKeysAndActionRow> oldRows,
                                                     const QSet<QUuid>& selectedIDs, qint64 /*skippedCount*/,
                                                     const QString& sourceName) {
  // `oldRows` are the rows the merge was worked out on, before its questions;
  // the window and the store may hold more by now (the tool's additions).
  // Only what the merge added and replaced is applied to what they hold.
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(oldRows, rows);
  std::vector<FlatKeysAndActionRow> appended;
  for (const auto& row : edit.rows()) {
    // A row with no `before` is an addition. Replaced rows have one and are left out, so
    // notification permission is requested only for added bindings.
    if (!row.before && row.after) appended.push_back(*row.after);
  }
  // Suppose the merge saw rows A and B and added C while the tool added D. Applying the edit to
  // the current A, B and D keeps D, whereas setting the merged A, B and C would drop it.
  m_mirror.setRows(edit.applied(currentRows()));
  m_mirror.recomputeDerivations();
  m_selection.applySelectedRowIDs(selectedIDs);
  m_selection.dropInspectorReports();
  const ConfigurationEdit saved = saveEdit(edit);
  registerUndo(localized("%1 Key Bindings").arg(sourceDisplayName(sourceName)), saved);
  requestNotificationAuthorization(appended, NewBindingsOrigin::importedBindings);
  m_context.changed();
}

}  // namespace editor
