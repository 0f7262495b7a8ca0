#pragma once
// The outline as a screen reader meets it: a tree whose rows (a binding's
// action row, a group's node row) are items with a selected state, and the
// row the keyboard is on reported focused while the outline has the focus.
// The rows never take the keyboard focus themselves (Tab passes the outline
// once); the outline announces the row its keys moved to
// (KeyBindingTreeView), as a list view announces its current cell.

class QWidget;

namespace editor {

// Makes the accessibility layer use these interfaces for the outline and its
// rows; once per process, before the first outline shows.
void installKeyBindingTreeAccessibility();
// Tells a screen reader that the row's selected state changed.
void announceSelectedStateChange(QWidget* row);

}  // namespace editor
