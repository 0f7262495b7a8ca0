/*
 * Shows one binding's action and brings its widgets in line with the kept draft on every refresh.
 * An edit runs from a control through the controller into the context, and refresh then reads the
 * outcome back, including the validation message. The parameter editor is filled in place while
 * its BuildKey stays equal and is replaced otherwise, with focus and selection carried over if the
 * kind is the same. Copying a preview also marks its text in the context and starts a timer that
 * takes the mark away.
 */
#include "editor/action/ActionSectionView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "editor/action/ActionEditorWidgets.h"
#include "editor/action/ActionParameterEditor.h"
#include "ui/InspectorControls.h"

namespace editor {

using CK = ActionConfigurability::ConfigurationKind;

ActionSectionView::ActionSectionView(KeyBindingInspectorActionContext& context, ActionEditorEnvironment environment,
                                     QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_environment(std::move(environment)),
      m_controller(context, m_environment.defaults) {
  // A scheduler from the environment is borrowed and must outlive this view, because the
  // destructor still cancels timers on it; otherwise the view owns one.
  if (m_environment.scheduler) {
    m_scheduler = m_environment.scheduler;
  } else {
    m_ownScheduler = std::make_unique<common::QtScheduler>();
    m_scheduler = m_ownScheduler.get();
  }
  setObjectName(QStringLiteral("key-binding-inspector-action-section"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  m_headline = new QLabel(this);
  QFont headline = m_headline->font();
  headline.setWeight(QFont::DemiBold);
  headline.setPointSizeF(headline.pointSizeF() + 0.5);
  m_headline->setFont(headline);
  m_headline->setObjectName(QStringLiteral("key-binding-inspector-action-read-only"));
  layout->addWidget(m_headline);

  m_editorArea = new QWidget(this);
  auto* editorLayout = new QVBoxLayout(m_editorArea);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->setSpacing(8);
  m_kindPicker = new QComboBox;
  m_kindPicker->setObjectName(QStringLiteral("key-binding-inspector-action-editor"));
  m_kindPicker->setAccessibleName(tr("Action type"));
  m_kindPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_kindPicker->setMinimumWidth(180);
  m_kindPicker->setMaxVisibleItems(20);
  // The activated signal comes from a user's choice and not from setCurrentIndex, so selecting the
  // draft's kind in code does not commit anything.
  QObject::connect(m_kindPicker, &QComboBox::activated, this, [this](int index) {
    if (!m_row) return;
    m_controller.selectKind(*m_row, CK(m_kindPicker->itemData(index).toInt()));
    refresh();
  });
  watchFocus(m_kindPicker, InspectorSectionFocus::action);
  auto* pickerHolder = new QWidget;
  auto* pickerLayout = new QHBoxLayout(pickerHolder);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  pickerLayout->addWidget(m_kindPicker);
  pickerLayout->addStretch(1);
  m_kindRow = makePropertyRow(tr("Action type"), pickerHolder, Qt::AlignVCenter);
  editorLayout->addWidget(m_kindRow);
  m_parameterHolder = new QWidget;
  auto* holderLayout = new QVBoxLayout(m_parameterHolder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->addWidget(m_parameterHolder);
  m_validation = new ui::InspectorValidationMessage(QString());
  m_validation->setObjectName(QStringLiteral("key-binding-inspector-action-validation-message"));
  m_validation->layout()->setContentsMargins(ui::InspectorPropertyRow::kLabelWidth + 8, 0, 0, 0);
  editorLayout->addWidget(m_validation);
  layout->addWidget(m_editorArea);
  layout->addStretch(1);
  refresh();
}

ActionSectionView::~ActionSectionView() {
  // The pending callbacks capture this view, so they must not run after it is gone.
  for (const auto id : m_copyTimers) m_scheduler->cancel(id);
}

void ActionSectionView::setRow(const std::optional<FlatKeysAndActionRow>& row) {
  m_row = row;
  refresh();
}

void ActionSectionView::refresh() {
  // Filling the controls can set off handlers that ask for another refresh; such a nested call
  // returns here. Each way out below has to reset the flag, or the view would stop updating.
  if (m_refreshing) return;
  m_refreshing = true;
  const bool readOnly = m_row && ActionSectionController::isReadOnly(*m_row);
  m_headline->setVisible(readOnly);
  m_editorArea->setVisible(m_row && !readOnly);
  if (readOnly) m_headline->setText(ActionSectionController::readOnlyKindText(*m_row));
  // The parameter editor is not torn down here; it is merely hidden with the editor area, and
  // m_built still describes it for the next editable row.
  if (!m_row || readOnly) {
    m_refreshing = false;
    return;
  }

  const ActionEditorDraft draft = m_context.currentActionDraft(*m_row);
  const bool canEdit = m_context.canEditKeyBindings();
  const bool hints = m_controller.badgesActive();

  // Kind picker: the visible kinds, the draft's kind selected.
  const auto options = m_controller.kindOptions(*m_row);
  // The items are compared by kind and order, and the list is refilled only on a difference. Two
  // options against three items differ by count alone, so the loop is then skipped.
  bool sameOptions = m_kindPicker->count() == int(options.size());
  for (int i = 0; sameOptions && i < m_kindPicker->count(); ++i) {
    sameOptions = m_kindPicker->itemData(i).toInt() == int(options[size_t(i)]);
  }
  if (!sameOptions) {
    const QSignalBlocker block(m_kindPicker);
    m_kindPicker->clear();
    for (const CK kind : options) m_kindPicker->addItem(ActionConfigurability::name(kind), int(kind));
  }
  syncPicker(m_kindPicker, int(draft.kind));
  m_kindPicker->setEnabled(canEdit);
  const QString badgeText = m_controller.kindPickerBadgeText(*m_row);
  // The text is fixed when the badge is created, so a new section number needs a new badge, while
  // the active state can be switched on the existing one.
  if (!m_kindBadge || m_kindBadge->text() != badgeText) {
    delete m_kindBadge;
    m_kindBadge = new ui::KeyboardHintBadge(badgeText, m_kindPicker);
  }
  m_kindBadge->setActive(hints);

  // The hint badges come and go on the editor as it is (Ctrl held, the
  // hints switched on): a rebuild would take the field's undo history.
  const BuildKey key{draft.kind, canEdit, m_context.numberedShortcutLayout(*m_row).secondaryParams};
  // A rebuild for the same kind leaves the keyboard where it was: in the same
  // field, with the same selection.
  std::optional<KeptFocus> kept;
  // Going from editable to locked with the same kind rebuilds and keeps the focus; going to
  // another kind rebuilds without it, since the old field has no counterpart there.
  if (m_built != key) {
    // This has to happen before rebuildEditor, which detaches the old editor and drops the pointer
    // to it.
    if (m_built && m_built->kind == key.kind) kept = keepFocus();
    rebuildEditor(key, hints);
  }
  if (m_parameterEditor) {
    ui::KeyboardHintBadge::setActiveWithin(m_parameterEditor, hints);
    m_parameterEditor->setParams(draft.paramsByKind.value(draft.kind));
    // Comes after setParams because the saved positions are clamped to the text length: in a still
    // empty field they would all become 0.
    if (kept) restoreFocus(*kept);
    // Path rows are rebuilt with their paths: follow their new controls.
    for (const auto focus : {InspectorSectionFocus::params, InspectorSectionFocus::secondaryParams}) {
      // Controls that are already watched are skipped by watchFocus, so repeating this on each
      // refresh is harmless.
      if (QWidget* target = m_parameterEditor->focusTarget(focus)) watchFocus(target, focus);
    }
  }

  const auto message = m_controller.visibleValidationMessage(*m_row);
  m_validation->setMessage(message.value_or(QString()));
  m_validation->setVisible(message.has_value());
  m_refreshing = false;
}

std::optional<ActionSectionView::KeptFocus> ActionSectionView::keepFocus() const {
  if (!m_parameterEditor) return std::nullopt;
  QWidget* focused = m_parameterEditor->window()->focusWidget();
  // The object name is the sole link between the old control and its successor, so a focused
  // control without a name cannot be kept.
  if (!focused || !m_parameterEditor->isAncestorOf(focused) || focused->objectName().isEmpty()) return std::nullopt;
  KeptFocus kept;
  kept.objectName = focused->objectName();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(focused)) {
    kept.anchor = plain->textCursor().anchor();
    kept.position = plain->textCursor().position();
  } else if (auto* line = qobject_cast<QLineEdit*>(focused)) {
    kept.position = line->cursorPosition();
    // The cursor sits at one end of a selection and the anchor is the other end. With characters 2
    // to 5 selected and the cursor at 2, the anchor is 5; with the cursor at 5 it is 2. Without a
    // selection both are equal.
    kept.anchor = line->hasSelectedText()
                      ? (line->selectionStart() == kept.position ? line->selectionEnd() : line->selectionStart())
                      : kept.position;
  }
  return kept;
}

void ActionSectionView::restoreFocus(const KeptFocus& kept) {
  auto* target = m_parameterEditor->findChild<QWidget*>(kept.objectName);
  if (!target || !target->isEnabled()) return;
  target->setFocus(Qt::OtherFocusReason);
  // A position of -1 means that the control was not a text field, so giving it the focus is
  // enough.
  if (kept.position < 0) return;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
    QTextCursor cursor = plain->textCursor();
    // The count includes the final paragraph separator: "abc" counts 4 characters, and its last
    // cursor position is 3.
    const int length = plain->document()->characterCount() - 1;
    // The first call places anchor and cursor together; the second moves the cursor alone, which
    // restores the direction of the selection as well.
    cursor.setPosition(std::min(kept.anchor, length));
    cursor.setPosition(std::min(kept.position, length), QTextCursor::KeepAnchor);
    plain->setTextCursor(cursor);
  } else if (auto* line = qobject_cast<QLineEdit*>(target)) {
    const int length = static_cast<int>(line->text().size());
    // The second argument is a signed length. Anchor 5 and position 2 give a start of 5 and a
    // length of -3, which leaves the cursor at 2; equal values just place the cursor.
    line->setSelection(std::min(kept.anchor, length), std::min(kept.position, length) - std::min(kept.anchor, length));
  }
}

void ActionSectionView::rebuildEditor(const BuildKey& key, bool hintsActive) {
  // Recorded even if the kind turns out to have no editor, so that later refreshes with the same
  // key do not try again.
  m_built = key;
  if (m_parameterEditor) {
    // The old editor may be running one of its own handlers: let it finish.
    m_parameterEditor->hide();
    m_parameterEditor->setParent(nullptr);
    m_parameterEditor->deleteLater();
    // Deletion is deferred, so the QPointer would not be null yet; it is cleared by hand to keep
    // the outgoing editor out of use.
    m_parameterEditor = nullptr;
  }
  ParameterEditorContext context;
  context.canEdit = key.canEdit;
  context.hintsActive = hintsActive;
  context.secondaryParamsNumber = key.secondaryParams;
  // Points to the view's own member and not to a constructor argument, so it stays valid for as
  // long as the view does.
  context.environment = &m_environment;
  context.inspector = &m_context;
  const CK kind = key.kind;
  // The kind is captured by value: a commit from an editor that is on its way out still lands in
  // the record of its own kind.
  context.commit = [this, kind](const ActionEditorParams& params) {
    if (!m_row) return;
    m_controller.updateActionParams(*m_row, kind, params);
    refresh();
  };
  context.refresh = [this] { refresh(); };
  context.copyPreview = [this](const QString& text) { copyOpenURLBrimblePreview(text); };
  m_parameterEditor = makeActionParameterEditor(kind, context);
  if (m_parameterEditor) {
    m_parameterEditor->setObjectName(QStringLiteral("key-binding-inspector-action-params"));
    m_parameterHolder->layout()->addWidget(m_parameterEditor);
    m_parameterEditor->show();
  }
  m_parameterHolder->setVisible(m_parameterEditor != nullptr);
}

bool ActionSectionView::focusSection(InspectorSectionFocus focus) {
  QWidget* target = nullptr;
  // For the action focus there is no fallback: focusTarget answers null for it, so the result is
  // false while the picker is hidden.
  if (focus == InspectorSectionFocus::action && m_editorArea->isVisible()) target = m_kindPicker;
  if (!target && m_parameterEditor) target = m_parameterEditor->focusTarget(focus);
  if (!target || !target->isEnabled()) return false;
  target->setFocus(Qt::ShortcutFocusReason);
  return true;
}

void ActionSectionView::watchFocus(QWidget* target, InspectorSectionFocus focus) {
  // Replaced editors take their controls with them, and the QPointers of those turn null; dropping
  // them keeps the list from growing with every rebuild.
  std::erase_if(m_focusTargets, [](const auto& entry) { return entry.first.isNull(); });
  for (const auto& entry : m_focusTargets) {
    if (entry.first == target) return;
  }
  target->installEventFilter(this);
  m_focusTargets.emplace_back(target, focus);
}

bool ActionSectionView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && m_environment.sectionFocused) {
    for (const auto& [target, focus] : m_focusTargets) {
      if (target == watched) m_environment.sectionFocused(focus);
    }
  }
  // The focus event is only observed here and goes on to the control as usual.
  return QWidget::eventFilter(watched, event);
}

QWidget* ActionSectionView::parameterEditor() const { return m_parameterEditor; }

void ActionSectionView::copyOpenURLBrimblePreview(const QString& previewText) {
  copyEditorText(m_environment, previewText);
  m_context.setCopiedBrimblePreviewURLString(previewText);
  refresh();
  // Only this copy's mark is cleared: a different text copied meanwhile keeps its own time.
  auto id = std::make_shared<common::Scheduler::TimerId>(0);
  *id = m_scheduler->schedule(kCopiedMarkSeconds, [this, previewText, id] {
    std::erase(m_copyTimers, *id);
    if (m_context.copiedBrimblePreviewURLString() == previewText) m_context.setCopiedBrimblePreviewURLString(std::nullopt);
    refresh();
  });
  m_copyTimers.push_back(*id);
}

}  // namespace editor
