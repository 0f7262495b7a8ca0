#pragma once
// What the key-binding inspector is handed: its inputs (values built anew by
// the host at every change) and its screen (what needs one). The model and
// each of its parts read them; what the inspector does leaves through
// KeyBindingInspectorHost.
#include <QString>
#include <QUuid>
#include <Qt>
#include <functional>
#include <optional>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingTreePresentation.h"
#include "editor/SharedRows.h"
#include "editor/action/KeyBindingInspectorActionContext.h"
#include "editor/recording/PathChooser.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

// The scroll identities of the single-binding layout's blocks.
enum class InspectorScrollTarget { shortcut, action, params, description, scope, afterRunning };

// What the inspector shows, tested in this order.
enum class KeyBindingInspectorContent { multipleSelection, singleBinding, groupNode, empty };

// The inspector's inputs: values only, built anew by the host at every
// change. What the inspector does leaves through KeyBindingInspectorHost.
struct KeyBindingInspectorInputs {
  std::optional<FlatKeysAndActionRow> row;
  std::optional<KeyBindingTreePresentation::NodeSelection> selectedTreeNode;
  // Shared with the host, which hands in the same rows at every change until
  // they change.
  SharedRows selectedRows;
  // Every binding, for conflict and availability queries (the draft panel:
  // the draft followed by the existing bindings).
  SharedRows rows;
  std::vector<ShortcutConflict> conflicts;
  std::vector<HoldLeaderTapBehaviorConflict> holdLeaderTapBehaviorConflicts;
  std::vector<ShortcutPrefixActionEffect> prefixActionEffects;
  bool canEditKeyBindings = true;
  std::optional<Qt::CheckState> selectedEnabledState;
  std::optional<QString> saveAttemptShortcutValidationMessage;
  bool showsValidationMessages = true;
  bool showsShortcutValidationMessages = false;
  bool showsRowManagementActions = true;
  KeyBindingInspectorPurpose purpose = KeyBindingInspectorPurpose::inspector;
  // A change to a positive value asks for editing: focus goes to the action.
  int editFocusRequestID = 0;
  bool sectionShortcutsEnabled = true;
  bool showsSectionShortcutHints = false;
  // The global Search Trigger key; none while it is off.
  std::optional<int> reservedTriggerKeyCode;
};

// The screen's side of the inspector. Empty members do nothing (and a
// missing choosePath counts as cancelled).
struct KeyBindingInspectorScreen {
  std::function<void(InspectorScrollTarget, bool animated)> scrollToTarget;
  // Runs the task once on a later turn of the main thread.
  std::function<void(std::function<void()>)> runOnMainThread;
  // Watches until the Ctrl-1 keys (the "1" key and every modifier) are up,
  // then calls onRelease once; returns what cancels the watch.
  std::function<std::function<void()>(std::function<void()> onRelease)> watchInvocationRelease;
  std::function<std::optional<QString>(ChooseFileKind)> choosePath;
  // The focused section changed: give its control the keyboard focus.
  std::function<void(std::optional<InspectorSectionFocus>)> focusedSectionChanged;
  // Clicks the focused control once it stopped moving, while the request is
  // current (KeyBindingInspectorSections::isActivationRequestCurrent).
  std::function<void(const QUuid& requestID)> activateFocusedSectionControl;
};

}  // namespace editor
