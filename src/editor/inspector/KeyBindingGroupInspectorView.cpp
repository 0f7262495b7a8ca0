/*
 * Builds all widgets once in the constructor and afterwards only refills them: the constructor and
 * setInputs both end in refresh, which copies the held inputs into the existing labels, field and
 * button. Edits travel the other way, through the callbacks kept in those inputs. The callbacks
 * are looked up when a signal fires, so after setInputs the same connections serve the new node
 * and nothing has to be reconnected.
 */
#include "editor/inspector/KeyBindingGroupInspectorView.h"

#include <QVBoxLayout>

#include "editor/inspector/InspectorSectionView.h"
#include "ui/InspectorControls.h"
#include "ui/SymbolIcon.h"

namespace editor {

namespace {

// Plain text keeps Qt from guessing at rich text, so a value containing markup characters is shown
// as it stands.
QLabel* makeValueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

KeyBindingGroupInspectorView::KeyBindingGroupInspectorView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("key-binding-inspector-group"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);

  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(8);
  m_shortcut = makeValueLabel(rows);
  rowsLayout->addWidget(new ui::InspectorPropertyRow(tr("Shortcut"), m_shortcut));
  m_name = new QLineEdit(rows);
  m_name->setObjectName(QStringLiteral("key-binding-inspector-group-name-field"));
  m_name->setAccessibleName(tr("Name"));
  // textEdited fires for the user's typing but not for setText, so refresh can fill the field
  // without sending the name back to the host. An unset callback is tested first because calling
  // an empty std::function throws.
  connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!m_inputs.canEditKeyBindings || !m_inputs.updateGroupName) return;
    m_inputs.updateGroupName(m_inputs.selection.leaderKey, m_inputs.selection.node.path, text);
  });
  rowsLayout->addWidget(new ui::InspectorPropertyRow(tr("Name"), m_name));
  m_count = makeValueLabel(rows);
  rowsLayout->addWidget(new ui::InspectorPropertyRow(tr("Shortcuts"), m_count));
  column->addWidget(new InspectorSectionView(tr("Group"), rows));

  auto* prefix = new QWidget;
  auto* prefixLayout = new QVBoxLayout(prefix);
  prefixLayout->setContentsMargins(0, 0, 0, 0);
  prefixLayout->setSpacing(6);
  m_holdContent = new QWidget(prefix);
  auto* holdLayout = new QVBoxLayout(m_holdContent);
  holdLayout->setContentsMargins(0, 0, 0, 0);
  holdLayout->setSpacing(6);
  auto* runsFirst = new QLabel(tr("Prefix action runs first"), m_holdContent);
  QFont footnote = runsFirst->font();
  // One point smaller than the label's font, but never below 7: 13 gives 12 and 7.5 gives 7. A
  // font sized in pixels reports -1 and also ends at 7.
  footnote.setPointSizeF(std::max(7.0, footnote.pointSizeF() - 1));
  footnote.setWeight(QFont::DemiBold);
  runsFirst->setFont(footnote);
  holdLayout->addWidget(runsFirst);
  holdLayout->addWidget(makeSecondaryFootnote(
      tr("While the hold leader remains pressed, continue listening from the selected shortcut level after this "
         "action runs."),
      m_holdContent));
  m_addPrefix = new QPushButton(ui::symbolIcon(QStringLiteral("plus")), tr("Add Prefix Action"), m_holdContent);
  m_addPrefix->setObjectName(QStringLiteral("key-binding-inspector-add-prefix-action-button"));
  makeProminent(m_addPrefix);
  // In a dialog, push buttons are auto-default, so Return pressed in the name field could
  // otherwise trigger this one.
  m_addPrefix->setAutoDefault(false);
  connect(m_addPrefix, &QPushButton::clicked, this, [this] {
    if (m_inputs.canEditKeyBindings && m_inputs.newKeyBindingAtTreeNode) {
      m_inputs.newKeyBindingAtTreeNode(m_inputs.selection);
    }
  });
  holdLayout->addWidget(m_addPrefix, 0, Qt::AlignLeft);
  prefixLayout->addWidget(m_holdContent);
  m_unavailable = makeSecondaryFootnote(
      tr("Prefix actions are available only for hold leaders. A tap leader ends its key sequence after running an "
         "action, so nested shortcuts could not continue."),
      prefix);
  m_unavailable->setObjectName(QStringLiteral("key-binding-inspector-prefix-action-unavailable-reason"));
  prefixLayout->addWidget(m_unavailable);
  m_prefixSection = new InspectorSectionView(tr("Prefix Action"), prefix);
  column->addWidget(m_prefixSection);
  column->addStretch(1);
  // Has to come last, since refresh dereferences the member widgets, which hold no valid pointers
  // until they are created above.
  refresh(true);
}

// The comparison must precede the move, which replaces the old selection and empties the new one.
// The leader counts too: the same node id under another leader is another node.
void KeyBindingGroupInspectorView::setInputs(Inputs inputs) {
  const bool nodeChanged = inputs.selection.leaderKey != m_inputs.selection.leaderKey ||
                           inputs.selection.node.id() != m_inputs.selection.node.id();
  m_inputs = std::move(inputs);
  refresh(nodeChanged);
}

void KeyBindingGroupInspectorView::refresh(bool nodeChanged) {
  const auto& selection = m_inputs.selection;
  m_shortcut->setText(selection.shortcutText());
  m_count->setText(selection.node.fallbackPrefixHintText());
  // The host stores the trimmed name; taking it back while the user types
  // would eat a space typed before the next word.
  const QString stored = selection.node.groupName.value_or(QString());
  // Another node overwrites the field even while it has focus. For the same node the text is set
  // only when it differs, as setText moves the cursor and clears the field's undo history.
  if (nodeChanged || (!m_name->hasFocus() && m_name->text() != stored)) m_name->setText(stored);
  m_name->setEnabled(m_inputs.canEditKeyBindings);
  // A node with an action of its own hides the whole section. Otherwise exactly one of the offer
  // and the explanation is visible, depending on whether the leader is a hold leader.
  const bool showsPrefix = selection.node.actions.empty();
  m_prefixSection->setVisible(showsPrefix);
  const bool hold = selection.leaderKey.isHold();
  m_holdContent->setVisible(hold);
  m_unavailable->setVisible(!hold);
  m_addPrefix->setEnabled(m_inputs.canEditKeyBindings);
}

}  // namespace editor
