/*
 * Shows a group's name as a label and swaps in a line edit while it is being renamed. A click
 * selects the node and asks m_state to begin editing; typing updates the draft there, and Return
 * or loss of focus commits it. refresh() derives both widgets from m_node and m_state, so it has
 * to follow a change to either. A committed name leaves through updateGroupName, addressed by
 * leader key and path.
 */
#include "editor/list/KeyBindingTreeGroupNameField.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>

#include "editor/list/KeyBindingTreeRowMetrics.h"
#include "editor/list/ListViewKit.h"
#include "model/KeyCodes.h"

namespace editor {

using namespace tree_rows;

KeyBindingTreeGroupNameField::KeyBindingTreeGroupNameField(std::shared_ptr<const KeyBindingTreeRowActions> actions,
                                                           QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_display = styledLabel(QString(), TextStyle::callout, TextTone::primary, this);
  m_editor = new QLineEdit(this);
  m_editor->setFont(styledFont(font(), TextStyle::callout));
  m_editor->setFrame(false);
  m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0px; }"));
  // The line edit handles its own presses and focus changes, so the field has to filter them to
  // learn of them.
  m_editor->installEventFilter(this);
  layout->addWidget(m_display, 1);
  layout->addWidget(m_editor, 1);
  m_editor->hide();
  setCursor(Qt::IBeamCursor);
  // textEdited reports user edits but not setText, so the text that refresh() writes does not come
  // back as a new draft.
  connect(m_editor, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setDraftName(text); });
  connect(m_editor, &QLineEdit::returnPressed, this, [this] { commitAndStopEditing(); });
}

void KeyBindingTreeGroupNameField::setValues(const TreeNode& node, const LeaderKey& leaderKey, bool canEditKeyBindings) {
  // Its own copy without the subtree: the field needs the path and the name.
  m_node.sectionID = node.sectionID;
  m_node.path = node.path;
  m_node.keyCode = node.keyCode;
  m_node.groupName = node.groupName;
  m_node.subtreeActionCount = node.subtreeActionCount;
  // The caller's node is kept by pointer because selectNode is given the full node, with its
  // subtree. It must stay alive until the next setValues call; m_node stands in while no source is
  // set.
  m_source = &node;
  m_leaderKey = leaderKey;
  m_canEdit = canEditKeyBindings;
  setObjectName(QStringLiteral("key-binding-tree-group-name-") + node.id());
  m_state.setStoredName(node.groupName);
  refresh();
}

void KeyBindingTreeGroupNameField::refresh() {
  const bool named = m_node.groupName && !m_node.groupName->isEmpty();
  const QString hint = m_node.fallbackPrefixHintText();
  m_display->setText(named ? *m_node.groupName : hint);
  QPalette palette = m_display->palette();
  palette.setColor(QPalette::WindowText, toneColor(this->palette(), named ? TextTone::primary : TextTone::secondary));
  m_display->setPalette(palette);
  m_editor->setPlaceholderText(hint);
  // Writing the same text again would move the cursor to the end, so an update arriving during
  // typing leaves the editor alone.
  if (m_editor->text() != m_state.draftName()) m_editor->setText(m_state.draftName());
  m_display->setVisible(!m_state.isEditing());
  m_editor->setVisible(m_state.isEditing());
  setAccessibleName(named ? *m_node.groupName : hint);
}

// Selects the node even if the name can't be edited or is already being edited.
void KeyBindingTreeGroupNameField::click() {
  if (m_actions->selectNode) m_actions->selectNode(m_source ? *m_source : m_node);
  if (m_state.isEditing()) return;
  m_state.beginEditing(m_canEdit);
  // beginEditing may decline, for instance when editing isn't permitted; the label then stays in
  // place.
  if (!m_state.isEditing()) return;
  refresh();
  // Focus on the next turn, once the field is shown.
  QTimer::singleShot(0, m_editor, [editor = QPointer<QLineEdit>(m_editor)] {
    if (editor) editor->setFocus(Qt::OtherFocusReason);
  });
}

void KeyBindingTreeGroupNameField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) click();
}

bool KeyBindingTreeGroupNameField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor) {
    if (event->type() == QEvent::FocusOut) commitAndStopEditing();
    if (event->type() == QEvent::MouseButtonPress && m_actions->selectNode) {
      m_actions->selectNode(m_source ? *m_source : m_node);
    }
  }
  // The event is passed on, so the line edit still places its cursor and handles the focus change.
  return QWidget::eventFilter(watched, event);
}

void KeyBindingTreeGroupNameField::commitAndStopEditing() {
  // Read before the commit, which may end the edit. Hiding the editor in refresh() can bring a
  // focus-out back here; that nested call stops at the check below once the state is no longer
  // editing.
  const bool wasEditing = m_state.isEditing();
  const auto name = m_state.commitAndStopEditing();
  if (!wasEditing) return;
  refresh();
  // Called last, after the widgets have left edit mode. Without a resulting name, nothing is sent.
  if (name && m_actions->updateGroupName) m_actions->updateGroupName(m_leaderKey, m_node.path, *name);
}

}  // namespace editor
