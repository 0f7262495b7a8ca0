/*
 * Wraps an ApplicationScopeDraftEditor in a fixed-width sheet with Cancel and Use Scope buttons.
 * The inputs seed the editor once; after that the editor holds the current draft, and
 * m_inputs.draft keeps its starting value. Each edit is reported through draftChanged and then
 * decides whether the use button is enabled. The sheet does not close itself: both buttons only
 * call back to the owner.
 */
#include "editor/window/CustomAppScopeSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/action/ApplicationScopeDraftEditor.h"
#include "editor/list/ListViewKit.h"

namespace editor {

// Only the kind `all` may go without applications. An `only` draft with no rows is refused, and
// with one row it is accepted.
bool CustomAppScopeSheet::canUseScope(const ApplicationScopeDraft& draft) {
  return draft.kind == ApplicationScopeDraftKind::all || !draft.appRows.empty();
}

CustomAppScopeSheet::CustomAppScopeSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("custom-app-scope-sheet"));
  setFixedWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(12);
  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  header->addWidget(styledLabel(localized("Use Custom App Scope"), TextStyle::headline, TextTone::primary, this));
  header->addWidget(styledLabel(
      localized("Choose an App Scope for this window. It will appear in the menu after you add a key binding with it."),
      TextStyle::callout, TextTone::secondary, this, true));
  layout->addLayout(header);

  ApplicationScopeDraftEditorOptions options;
  // The picker leaves out `all`, so a scope chosen here needs at least one application row.
  options.availableKinds = {ApplicationScopeDraftKind::only, ApplicationScopeDraftKind::allBut};
  options.kindTitle = [](ApplicationScopeDraftKind kind) { return title(kind); };
  options.pickerTitle = localized("App Scope");
  options.pickerAccessibilityIdentifier = QStringLiteral("custom-app-scope-kind-picker");
  options.showsHelpText = false;
  options.listMinHeight = 96;
  options.listIdealHeight = 120;
  options.listAccessibilityIdentifier = QStringLiteral("custom-app-scope-app-list");
  options.emptyText = localized("No scoped applications");
  options.addAccessibilityLabel = localized("Add application");
  options.removeAccessibilityLabel = localized("Remove application");
  // Assigned only when the caller supplied one, so otherwise the options keep their own default.
  if (m_inputs.chooseApplication) options.chooseApplication = m_inputs.chooseApplication;
  m_editor = new ApplicationScopeDraftEditor(options, this);
  // Seeding comes before onChange is set, so these calls cannot report a draft back to the owner
  // or reach refresh() while m_use does not exist yet.
  m_editor->setKind(m_inputs.draft.kind);
  m_editor->setAppRows(m_inputs.draft.appRows);
  m_editor->setSelectedApplicationRowPath(m_inputs.selectedApplicationRowPath);
  m_editor->onChange = [this] {
    if (m_inputs.draftChanged) m_inputs.draftChanged(m_editor->draft(), m_editor->selectedApplicationRowPath());
    refresh();
  };
  layout->addWidget(m_editor);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(localized("Cancel"), this);
  cancel->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (m_inputs.cancel) m_inputs.cancel();
  });
  buttons->addWidget(cancel);
  m_use = new QPushButton(localized("Use Scope"), this);
  m_use->setObjectName(QStringLiteral("custom-app-scope-use-button"));
  m_use->setDefault(true);
  connect(m_use, &QPushButton::clicked, this, [this] {
    // The draft is tested again on the click and read from the editor, so the scope handed on is
    // the one now showing.
    if (canUseScope(m_editor->draft()) && m_inputs.useScope) m_inputs.useScope(m_editor->draft().scope());
  });
  buttons->addWidget(m_use);
  layout->addLayout(buttons);
  // No change has been reported for the seeded draft, so the button's first state has to be set
  // here, once m_use exists.
  refresh();
}

void CustomAppScopeSheet::refresh() { m_use->setEnabled(canUseScope(m_editor->draft())); }

}  // namespace editor
