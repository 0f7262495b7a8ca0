/*
 * Lets tests drive the inspector model without a window. A test sets the harness's public fields,
 * then calls show, inspect or refresh, which gather those fields into one set of inputs for the
 * model. What the model asks of the screen is recorded in the fake, and what it tells its host
 * goes through the overrides, some of which change the fields and refresh again. Work the model
 * defers stays queued until the test runs it, so a test can look at the state before and after.
 */
#pragma once
// An inspector model whose host keeps its own copy of the bindings, as
// the key-bindings window does: updateRow applies the transform to that copy
// and hands the inspector fresh inputs. Every outward call lands in one log,
// so tests can check the order of the reports. The screen is a fake whose
// main-thread hops and key-release watch run when the test says so.
#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "editor/EditorTestRows.h"
#include "editor/inspector/KeyBindingInspectorModel.h"

namespace editor_inspector_test {

using editor::InspectorScrollTarget;
using editor::InspectorSectionFocus;
using editor::KeyBindingInspectorInputs;
using editor::KeyBindingInspectorModel;
using editor::KeyBindingInspectorPurpose;

// The callbacks made by screen() capture this, so the fake must outlive whoever holds them and
// must not be moved.
struct FakeScreen {
  std::vector<std::pair<InspectorScrollTarget, bool>> scrolls;
  std::deque<std::function<void()>> hops;
  std::vector<std::function<void()>> releaseWatches;
  int cancelledWatches = 0;
  std::vector<editor::ChooseFileKind> chooserRequests;
  // The answer to each chooser request until the test changes it; nullopt, the default, means no
  // path was chosen.
  std::optional<QString> chosenPath;
  std::vector<std::optional<InspectorSectionFocus>> focusChanges;
  std::vector<QUuid> activations;

  editor::KeyBindingInspectorScreen screen() {
    editor::KeyBindingInspectorScreen s;
    s.scrollToTarget = [this](InspectorScrollTarget target, bool animated) { scrolls.emplace_back(target, animated); };
    s.runOnMainThread = [this](std::function<void()> work) { hops.push_back(std::move(work)); };
    s.watchInvocationRelease = [this](std::function<void()> onRelease) -> std::function<void()> {
      releaseWatches.push_back(std::move(onRelease));
      // Cancelling only raises the count. The watch stays in releaseWatches, so releaseKeys still
      // calls it, and a test can see how the model takes a release that comes after the cancel.
      return [this] { ++cancelledWatches; };
    };
    s.choosePath = [this](editor::ChooseFileKind kind) {
      chooserRequests.push_back(kind);
      return chosenPath;
    };
    s.focusedSectionChanged = [this](std::optional<InspectorSectionFocus> focus) { focusChanges.push_back(focus); };
    s.activateFocusedSectionControl = [this](const QUuid& id) { activations.push_back(id); };
    return s;
  }
  void runHops() {
    // Hops that queue further hops are run in the same call, in order, until none is left. Work
    // that queues itself again without end would never let this return.
    while (!hops.empty()) {
      auto work = std::move(hops.front());
      // Taken off the queue before it runs, so work that calls runHops itself does not meet its
      // own entry again.
      hops.pop_front();
      work();
    }
  }
  // The Ctrl-1 keys are up.
  void releaseKeys() {
    // The list is moved out first, because a callback may register a new watch. That one lands in
    // the emptied member and waits for the next release instead of growing the vector during the
    // loop.
    auto watches = std::move(releaseWatches);
    releaseWatches.clear();
    for (auto& w : watches) w();
  }
};

class InspectorHarness : public editor::KeyBindingInspectorHost {
 public:
  explicit InspectorHarness(std::vector<FlatKeysAndActionRow> rows = {}) : rows(std::move(rows)) {}

  // The host's copy of the bindings and what it inspects.
  std::vector<FlatKeysAndActionRow> rows;
  // Held as an ID, not as a row, so each refresh looks up the row as it is now.
  std::optional<QUuid> inspectedID;
  std::vector<FlatKeysAndActionRow> selectedRows;
  std::optional<editor::KeyBindingTreePresentation::NodeSelection> selectedTreeNode;
  // Handed in as they are at each refresh.
  KeyBindingInspectorInputs flags;
  // A scope draft for the draft-panel purpose.
  editor::ApplicationScopeDraft panelScopeDraft;

  std::vector<QString> log;
  std::vector<QString> undoNames;
  std::vector<bool> editingReports;
  std::vector<std::optional<editor::KeyBindingInspectorUnsavedShortcutDraft>> unsavedReports;

  FakeScreen fake;
  // Declared after the fields and the fake, since members are built in order and this initializer
  // calls fake.screen(). It is also destroyed first, so a callback made during its destruction
  // still finds the log and the fake alive.
  KeyBindingInspectorModel model{*this, fake.screen()};

  // The pointer goes into rows and is good only until that vector is changed; nullptr means no row
  // has the ID.
  const FlatKeysAndActionRow* find(const QUuid& id) const {
    for (const auto& r : rows) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  // Returns a copy. The ID must be in rows, as the pointer is not checked; inspected() also needs
  // inspectedID to be set.
  FlatKeysAndActionRow row(const QUuid& id) const { return *find(id); }
  FlatKeysAndActionRow inspected() const { return row(*inspectedID); }

  void inspect(const std::optional<QUuid>& id) {
    inspectedID = id;
    refresh();
  }
  void refresh() { model.setInputs(inputs()); }
  // The first inputs and the panel coming on screen.
  void show(const std::optional<QUuid>& id) {
    inspectedID = id;
    refresh();
    model.shown();
  }

  KeyBindingInspectorInputs inputs() {
    // Starts from flags, then overwrites the tree node, the selected rows and the rows, so setting
    // those three in flags has no effect. A row set in flags survives only when inspectedID is
    // empty or matches no row.
    KeyBindingInspectorInputs in = flags;
    if (inspectedID) {
      if (const auto* r = find(*inspectedID)) in.row = *r;
    }
    in.selectedTreeNode = selectedTreeNode;
    in.selectedRows = selectedRows;
    in.rows = rows;
    return in;
  }

  // ---- KeyBindingInspectorHost
  void updateRow(const QUuid& id, const QString& undoName, const RowTransform& t) override {
    // Logged before the refresh, so reports the model makes while taking the new inputs come after
    // this entry. An unknown ID is logged and refreshed too, but changes no row.
    log.push_back(QStringLiteral("update:") + undoName);
    undoNames.push_back(undoName);
    for (auto& r : rows) {
      if (r.id != id) continue;
      // The transform may return a row with another ID; the old one is put back so that
      // inspectedID still finds the row.
      const QUuid keep = r.id;
      r = t(r);
      r.id = keep;
    }
    // The model gets its new inputs before this call returns, so when the model itself asked for
    // the update, setInputs runs inside that request.
    refresh();
  }
  // An empty override leaves neither a log entry nor a change in the rows.
  void updateGroupName(const LeaderKey&, const std::vector<int>&, const QString&) override {}
  editor::ApplicationScopeDraft applicationScopeDraft() const override { return panelScopeDraft; }
  void setApplicationScopeDraft(const editor::ApplicationScopeDraft& d) override {
    panelScopeDraft = d;
    // Unlike updateRow, this does not refresh; the new draft is there for the next call to
    // applicationScopeDraft.
    log.push_back(QStringLiteral("scopeDraft"));
  }
  std::optional<FlatKeysAndActionRow> currentRowForCommands() const override {
    if (!inspectedID) return std::nullopt;
    if (const auto* r = find(*inspectedID)) return *r;
    return std::nullopt;
  }
  void toggleSelectedEnabledState() override {}
  void duplicateSelectedRow() override { log.push_back(QStringLiteral("duplicate")); }
  void deleteRow(const FlatKeysAndActionRow&) override {}
  void deleteSelectedRows() override {}
  void exportSelectedRows() override { log.push_back(QStringLiteral("export")); }
  void newKeyBinding() override {}
  void newKeyBindingAtTreeNode(const editor::KeyBindingTreePresentation::NodeSelection&) override {}
  void conflictActionHandler(editor::ShortcutConflictAction, const FlatKeysAndActionRow& r) override {
    // The entry names the row but not which action was asked for.
    log.push_back(QStringLiteral("show:") + uuidText(r.id));
  }
  void prefixActionHandler(const FlatKeysAndActionRow& r) override {
    log.push_back(QStringLiteral("prefix:") + uuidText(r.id));
  }
  void shortcutConflictActionHandler(const editor::ShortcutConflict& c, editor::ShortcutConflictAction) override {
    // The ID logged is that of the row on the other side of the conflict, not of the inspected
    // one.
    log.push_back(QStringLiteral("shortcutConflict:") + uuidText(c.conflictingRow.id));
  }
  void invalidActionDraftChanged(const std::optional<editor::KeyBindingInspectorInvalidActionDraft>& d) override {
    log.push_back(d ? QStringLiteral("invalid:") + d->message : QStringLiteral("invalid:none"));
  }
  void unsavedShortcutDraftChanged(const std::optional<editor::KeyBindingInspectorUnsavedShortcutDraft>& d) override {
    // The log tells only whether there is a draft, which is enough for checking order; the draft
    // itself is kept here for tests that look at its content.
    unsavedReports.push_back(d);
    log.push_back(d ? QStringLiteral("unsaved:row") : QStringLiteral("unsaved:none"));
  }
  void shortcutRecordingCompleted() override { log.push_back(QStringLiteral("recordingCompleted")); }
  void shortcutEditingStateChanged(bool editing) override {
    editingReports.push_back(editing);
    log.push_back(editing ? QStringLiteral("editing:true") : QStringLiteral("editing:false"));
  }
  void inspectorDidChange() override { refresh(); }
};

}  // namespace editor_inspector_test
