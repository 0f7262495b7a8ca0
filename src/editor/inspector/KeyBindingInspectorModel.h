#pragma once
// The key-binding inspector without a screen. It is used in two places: the
// key-bindings window's side panel (purpose inspector: it edits a stored
// binding, a group node of the outline or a selection of several bindings)
// and the body of the new-binding panel (purpose draftPanel: it edits the
// draft row of a new or duplicated binding).
//
// The host (KeyBindingInspectorHost) hands in fresh inputs whenever its own
// state changes; the model keeps the inspector's own editing state across
// those updates (the action draft, the shortcut editors, the selected scope
// application, the focused section) and resets it when the identity of the
// inspected binding changes. It never writes the configuration: every change
// of a binding leaves through the host's updateRow with an undo name.
//
// The model owns the parts the inspector is made of, each in its own file:
//
//   actionState()     the action draft and the seam the action editor and
//                     the shortcut editing state read and write through
//   shortcutEditing() the shortcut section's live and manual editors
//   sections()        the Ctrl-digit section numbers and the jumps they start
//   generalFields()   Enabled, Duplicate, Delete, Export and Description
//   availability()    the scope and its applications
//   afterRunning()    After Running and the prefix-action rows
//   issues()          the Shortcut Issues block
//   groupNode()       an outline group node
//   multiSelection()  several selected bindings
//
// What needs a screen (scrolling to a section, one main-thread hop, watching
// for the Ctrl-1 keys' release, the path chooser, the focus-and-click of a
// section's control) goes through KeyBindingInspectorScreen.
#include "editor/inspector/KeyBindingInspectorActionState.h"
#include "editor/inspector/KeyBindingInspectorAfterRunning.h"
#include "editor/inspector/KeyBindingInspectorAvailability.h"
#include "editor/inspector/KeyBindingInspectorGeneralFields.h"
#include "editor/inspector/KeyBindingInspectorGroupNode.h"
#include "editor/inspector/KeyBindingInspectorHost.h"
#include "editor/inspector/KeyBindingInspectorInputs.h"
#include "editor/inspector/KeyBindingInspectorIssues.h"
#include "editor/inspector/KeyBindingInspectorMultiSelection.h"
#include "editor/inspector/KeyBindingInspectorSections.h"
#include "editor/inspector/ShortcutEditingState.h"

namespace editor {

class KeyBindingInspectorModel {
 public:
  // The host outlives the model.
  explicit KeyBindingInspectorModel(KeyBindingInspectorHost& host, KeyBindingInspectorScreen screen = {});
  KeyBindingInspectorModel(const KeyBindingInspectorModel&) = delete;
  KeyBindingInspectorModel& operator=(const KeyBindingInspectorModel&) = delete;

  // ---- Inputs and lifecycle

  const KeyBindingInspectorInputs& inputs() const { return m_inputs; }
  KeyBindingInspectorHost& host() const { return m_host; }
  // New inputs. The first inputs are no change (shown() starts the action
  // draft). A change of the inspected binding's identity resets the
  // editing state, in order: activation request, release watch, selected
  // scope application, live shortcut editor, manual shortcut editor, action
  // draft. A later change of editFocusRequestID to a positive value focuses
  // the action. Of the host it only uses the reports of that reset (no edit,
  // no command, no inspectorDidChange), so a host may hand in inputs from
  // wherever it redraws without being re-entered.
  void setInputs(KeyBindingInspectorInputs inputs);
  // The panel came on screen: the action draft starts from the binding.
  void shown();
  // The panel left the screen: a pending Ctrl-1 release watch ends.
  void removed();

  KeyBindingInspectorContent content() const;
  // The empty state's "Add Binding" is enabled.
  bool canAddBindingFromEmptyState() const { return m_inputs.canEditKeyBindings; }

  // ---- The parts

  KeyBindingInspectorActionState& actionState() { return m_actionState; }
  const KeyBindingInspectorActionState& actionState() const { return m_actionState; }
  ShortcutEditingState& shortcutEditing() { return m_shortcut; }
  const ShortcutEditingState& shortcutEditing() const { return m_shortcut; }
  KeyBindingInspectorSections& sections() { return m_sections; }
  const KeyBindingInspectorSections& sections() const { return m_sections; }
  KeyBindingInspectorGeneralFields& generalFields() { return m_generalFields; }
  const KeyBindingInspectorGeneralFields& generalFields() const { return m_generalFields; }
  KeyBindingInspectorAvailability& availability() { return m_availability; }
  const KeyBindingInspectorAvailability& availability() const { return m_availability; }
  KeyBindingInspectorAfterRunning& afterRunning() { return m_afterRunning; }
  const KeyBindingInspectorAfterRunning& afterRunning() const { return m_afterRunning; }
  KeyBindingInspectorIssues& issues() { return m_issues; }
  const KeyBindingInspectorIssues& issues() const { return m_issues; }
  KeyBindingInspectorGroupNode& groupNode() { return m_groupNode; }
  KeyBindingInspectorMultiSelection& multiSelection() { return m_multiSelection; }

 private:
  KeyBindingInspectorHost& m_host;
  KeyBindingInspectorScreen m_screen;
  KeyBindingInspectorInputs m_inputs;
  bool m_hasInputs = false;

  // The parts hold references to the inputs, the screen and the parts they
  // work with; the sections go first, ending a pending release watch while
  // the others are still there.
  KeyBindingInspectorActionState m_actionState{m_host, m_inputs};
  ShortcutEditingState m_shortcut{m_actionState};
  KeyBindingInspectorGeneralFields m_generalFields{m_host, m_inputs, m_actionState};
  KeyBindingInspectorAvailability m_availability{m_host, m_screen, m_inputs, m_actionState};
  KeyBindingInspectorAfterRunning m_afterRunning{m_host, m_inputs, m_actionState};
  KeyBindingInspectorIssues m_issues{m_host, m_inputs};
  KeyBindingInspectorGroupNode m_groupNode{m_host, m_inputs};
  KeyBindingInspectorMultiSelection m_multiSelection{m_host, m_inputs};
  KeyBindingInspectorSections m_sections{m_host, m_screen, m_inputs, m_actionState, m_shortcut, m_afterRunning};
};

}  // namespace editor
