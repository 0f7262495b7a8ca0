/*
 * Shows the inspector's model as one of four stacked pages and turns clicks, typing and shortcuts
 * into calls on the model's parts. setInputs hands values to the model, and refresh then copies
 * the model's state into the widgets. A handler goes the other way: it changes the model and then
 * calls notifyChanged, which asks the host for fresh inputs. The single-binding page is built once
 * and updated in place, while its lists of rows are rebuilt only when a text signature of their
 * content changes. The model reaches the screen through the callbacks made in makeScreen.
 */
#include "editor/inspector/KeyBindingInspectorPanelView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/action/ActionSectionView.h"
#include "editor/action/ApplicationScopeDraftEditor.h"
#include "editor/inspector/InspectorSectionView.h"
#include "editor/inspector/KeyBindingGroupInspectorView.h"
#include "editor/inspector/KeyBindingMultiSelectionView.h"
#include "editor/inspector/StableFrameSampler.h"
#include "editor/list/FindingViews.h"
#include "editor/recording/ShortcutRecordingInvocationReleaseMonitor.h"
#include "common/KeyNames.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/inspector/KeyBindingManualShortcutEditorSheet.h"
#include "editor/recording/ShortcutAvailabilityKeyboard.h"
#include "model/KeyCodes.h"
#include "ui/InspectorControls.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

// Margin around the single-binding column; scrollTo leaves the same space above the block it
// brings to the top.
constexpr int kMargin = 12;
// The key whose release the watch in makeScreen waits for, together with the modifier.
constexpr int kInvocationKeyCode = KeyCodes::digit1;

// The scroll area is a focus stop of its own (the arrow keys scroll it), so
// a screen reader names it as the inspector it holds. Its viewport hands the
// focus to it and so reads as focused with it: it carries the same name.
QScrollArea* makeScrollArea(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setAccessibleName(KeyBindingInspectorPanelView::tr("Inspector"));
  area->viewport()->setAccessibleName(area->accessibleName());
  // The content takes the viewport's width. It has to fit, because without a horizontal bar
  // nothing wider could be reached.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which turns the content's background filling on.
  content->setAutoFillBackground(false);
  return area;
}

QToolButton* makeSymbolButton(const QString& symbol, const QString& label, const QString& help,
                              const QString& identifier, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(ui::symbolIcon(symbol));
  button->setIconSize(QSize(15, 15));
  button->setAccessibleName(label);
  button->setToolTip(help);
  button->setObjectName(identifier);
  return button;
}

QString withShortcutSuffix(const QString& text, const QString& key) {
  // For the key D this appends a space and, in parentheses, what shortcutText makes of Ctrl and D.
  return text + QStringLiteral(" (") + common::shortcutText(common::kCtrlModifierFlag, key) + QStringLiteral(")");
}

// The innermost control a section jump may click: a button, a check box or
// a pop-up.
QWidget* enclosingButton(QWidget* widget) {
  // Starts at the widget itself and climbs through its parents, with the window as the last one
  // tried. The line edit inside an editable combo box resolves to the combo box; a line edit in a
  // plain panel gives null.
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) return w;
    if (w->isWindow()) break;
  }
  return nullptr;
}

// In global coordinates the frame also changes when the content scrolls or the window moves, which
// is what the sampler in activateFocusedControl has to notice.
QRectF screenFrame(QWidget* widget) { return QRectF(widget->mapToGlobal(QPoint(0, 0)), QSizeF(widget->size())); }

}  // namespace

KeyBindingInspectorPanelView::KeyBindingInspectorPanelView(KeyBindingInspectorHost& host,
                                                           KeyBindingInspectorViewDependencies dependencies,
                                                           QWidget* parent)
    : QWidget(parent), m_deps(std::move(dependencies)) {
  setObjectName(QStringLiteral("key-binding-inspector-panel"));
  setAccessibleName(tr("Inspector"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  // The model is made before the pages, because buildSingleBinding hands parts of it to the
  // section views.
  m_model = std::make_unique<KeyBindingInspectorModel>(host, makeScreen());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  layout->addWidget(m_stack);

  // Empty state.
  m_empty = new QWidget(m_stack);
  m_empty->setObjectName(QStringLiteral("key-binding-inspector-empty-state"));
  auto* empty = new QVBoxLayout(m_empty);
  empty->setContentsMargins(16, 16, 16, 16);
  empty->setSpacing(8);
  empty->addStretch(1);
  auto* symbol = new QLabel(m_empty);
  symbol->setPixmap(ui::symbolPixmap(QStringLiteral("sidebar.right"), ui::SystemColors::secondaryLabel(palette()),
                                     QSize(28, 28), devicePixelRatioF()));
  empty->addWidget(symbol, 0, Qt::AlignHCenter);
  auto* headline = new QLabel(tr("Select a key binding"), m_empty);
  QFont bold = headline->font();
  bold.setWeight(QFont::DemiBold);
  headline->setFont(bold);
  empty->addWidget(headline, 0, Qt::AlignHCenter);
  auto* caption = makeSecondaryCaption(
      tr("Use Add to create a shortcut, or hold your leader key to see available shortcuts."), false, m_empty);
  caption->setAlignment(Qt::AlignHCenter);
  empty->addWidget(caption);
  m_emptyAdd = new QPushButton(tr("Add Binding"), m_empty);
  m_emptyAdd->setObjectName(QStringLiteral("key-binding-inspector-empty-add-button"));
  // Otherwise a push button inside a dialog can become its default button and react to Return.
  m_emptyAdd->setAutoDefault(false);
  connect(m_emptyAdd, &QPushButton::clicked, this, [this] {
    m_model->host().newKeyBinding();
    notifyChanged();
  });
  empty->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
  empty->addStretch(1);
  m_stack->addWidget(m_empty);

  // Made without a parent; the scroll area takes ownership of it in setWidget.
  m_singleContent = new QWidget;
  m_singleArea = makeScrollArea(m_singleContent, m_stack);
  m_singleArea->setObjectName(QStringLiteral("key-binding-inspector-single-binding"));
  m_stack->addWidget(m_singleArea);
  buildSingleBinding();

  // The values and callbacks of this view, and of the multi-selection view below, arrive through
  // setInputs in refresh when their page is the one to show.
  m_group = new KeyBindingGroupInspectorView({});
  m_groupArea = makeScrollArea(m_group, m_stack);
  m_stack->addWidget(m_groupArea);

  m_multi = new KeyBindingMultiSelectionView({});
  m_multiArea = makeScrollArea(m_multi, m_stack);
  m_multiArea->setObjectName(QStringLiteral("key-binding-inspector-multi-selection"));
  m_stack->addWidget(m_multiArea);
  // No inputs have been handed in yet, so this selects the empty page.
  refresh();
}

// Ends a pending release watch while the child widgets still exist, so that its callback does not
// reach a view that is being taken down.
KeyBindingInspectorPanelView::~KeyBindingInspectorPanelView() {
  *m_alive = false;
  m_model->removed();
}

KeyBindingInspectorScreen KeyBindingInspectorPanelView::makeScreen() {
  KeyBindingInspectorScreen screen;
  // The callbacks hold the view's flag weakly: once the view's members are gone, lock() returns
  // null and they do nothing.
  std::weak_ptr<bool> alive = m_alive;
  screen.scrollToTarget = [this, alive](InspectorScrollTarget target, bool animated) {
    if (alive.lock()) scrollTo(target, animated);
  };
  // A zero timer runs the task on a later turn of the event loop. With the view as context object,
  // Qt drops the task if the view is destroyed first.
  screen.runOnMainThread = [this](std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); };
  screen.watchInvocationRelease = [this, alive](std::function<void()> onRelease) -> std::function<void()> {
    ShortcutRecordingState::Modifiers command{ShortcutRecordingState::Modifier::command};
    // The returned cancel function shares ownership, so the monitor lives at least as long as the
    // caller keeps that function.
    auto monitor = std::make_shared<ShortcutRecordingInvocationReleaseMonitor>(kInvocationKeyCode, command);
    monitor->start([this, alive, onRelease] {
      if (!alive.lock()) return;
      onRelease();
      // The release changes the model outside of any handler in this view, so the host has to be
      // told here.
      notifyChanged();
    });
    return [monitor] { monitor->cancel(); };
  };
  screen.choosePath = [this](ChooseFileKind kind) { return chooseEditorPath(m_deps.actionEditor, kind, this); };
  screen.focusedSectionChanged = [this, alive](std::optional<InspectorSectionFocus> focus) {
    if (alive.lock()) focusSection(focus);
  };
  screen.activateFocusedSectionControl = [this, alive](const QUuid& requestID) {
    if (alive.lock()) activateFocusedControl(requestID);
  };
  return screen;
}

// Handlers call this last, after the model has changed, because the host may answer with
// setInputs, and so with a refresh, before this returns.
void KeyBindingInspectorPanelView::notifyChanged() { m_model->host().inspectorDidChange(); }

void KeyBindingInspectorPanelView::setInputs(KeyBindingInspectorInputs inputs) {
  // The dependency only fills a gap; a key code the host has put into the inputs wins. It is asked
  // at each call, so a changed setting arrives with the next inputs.
  if (m_deps.reservedTriggerKeyCode && !inputs.reservedTriggerKeyCode) {
    inputs.reservedTriggerKeyCode = m_deps.reservedTriggerKeyCode();
  }
  m_model->setInputs(std::move(inputs));
  refresh();
}

void KeyBindingInspectorPanelView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Starts the action draft once per appearance. A second show event without a hide in between,
  // such as a window being restored, would otherwise throw away what the user has drafted.
  if (!m_shown) {
    m_shown = true;
    m_model->shown();
    refresh();
  }
}

void KeyBindingInspectorPanelView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // When the window is merely minimized, the hide event arrives while isVisible() is still true;
  // the view then counts as shown, and the watch and the draft carry on.
  if (m_shown && !isVisible()) {
    m_shown = false;
    m_model->removed();
  }
}

// Builds the single-binding page once, from top to bottom. The handlers read the row from the
// model when they run, because the binding on show changes while the widgets stay.
void KeyBindingInspectorPanelView::buildSingleBinding() {
  auto* column = new QVBoxLayout(m_singleContent);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(12);

  // 1. General fields.
  auto* general = new QWidget;
  auto* generalRow = new QHBoxLayout(general);
  generalRow->setContentsMargins(0, 0, 0, 0);
  m_enabled = new QCheckBox(tr("Enabled"), general);
  m_enabled->setObjectName(QStringLiteral("key-binding-inspector-enabled-toggle"));
  m_enabled->setFont(ui::captionFont(m_enabled->font()));
  // Unlike toggled, clicked is not emitted by setChecked, so refreshSingleBinding can set the box
  // without causing an edit.
  connect(m_enabled, &QCheckBox::clicked, this, [this](bool checked) {
    if (const auto& row = m_model->inputs().row) m_model->generalFields().setEnabled(*row, checked);
    notifyChanged();
  });
  generalRow->addWidget(m_enabled);
  generalRow->addStretch(1);
  m_rowManagement = new QWidget(general);
  auto* manage = new QHBoxLayout(m_rowManagement);
  manage->setContentsMargins(0, 0, 0, 0);
  manage->setSpacing(2);
  m_duplicate = makeSymbolButton(QStringLiteral("doc.on.doc"), tr("Duplicate key binding"),
                                 withShortcutSuffix(tr("Duplicate key binding"), QStringLiteral("D")),
                                 QStringLiteral("key-binding-inspector-duplicate-button"), m_rowManagement);
  connect(m_duplicate, &QToolButton::clicked, this, [this] {
    // Asked again here, because the button's enabled state is only as fresh as the last refresh.
    if (!m_model->generalFields().canDuplicateOrDelete()) return;
    m_model->generalFields().duplicate();
    notifyChanged();
  });
  m_duplicateBadge =
      new ui::KeyboardHintBadge(common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("D")), m_duplicate);
  m_duplicateShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
  m_duplicateShortcut->setContext(Qt::WindowShortcut);
  // Clicks the button instead of duplicating directly, so the key takes the same path and the same
  // checks. Its context is the whole window, hence the visibility test: it can fire while another
  // page is on show.
  connect(m_duplicateShortcut, &QShortcut::activated, m_duplicate, [this] {
    if (m_duplicate->isVisible() && m_duplicate->isEnabled()) m_duplicate->click();
  });
  m_delete = makeSymbolButton(QStringLiteral("trash"), tr("Delete key binding"),
                              withShortcutSuffix(tr("Delete key binding"), QStringLiteral("Backspace")),
                              QStringLiteral("key-binding-inspector-delete-button"), m_rowManagement);
  connect(m_delete, &QToolButton::clicked, this, [this] {
    if (!m_model->generalFields().canDuplicateOrDelete()) return;
    if (const auto& row = m_model->inputs().row) m_model->generalFields().deleteRow(*row);
    notifyChanged();
  });
  m_deleteBadge = new ui::KeyboardHintBadge(
      common::shortcutText(common::kCtrlModifierFlag, QStringLiteral("Backspace")), m_delete);
  m_export = makeSymbolButton(QStringLiteral("square.and.arrow.up"), tr("Export key binding"),
                              tr("Export key binding"), QStringLiteral("key-binding-inspector-export-button"),
                              m_rowManagement);
  connect(m_export, &QToolButton::clicked, this, [this] {
    m_model->generalFields().exportSelection();
    notifyChanged();
  });
  manage->addWidget(m_duplicate);
  // This gap and the next are zero wide until the badges show; refreshSingleBinding widens them
  // through the kept pointers.
  m_duplicateGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  manage->addSpacerItem(m_duplicateGap);
  manage->addWidget(m_delete);
  m_deleteGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  manage->addSpacerItem(m_deleteGap);
  manage->addWidget(m_export);
  generalRow->addWidget(m_rowManagement);
  m_generalBlock = new InspectorSectionView(QString(), general, m_singleContent);
  m_generalBlock->setObjectName(QStringLiteral("key-binding-inspector-general"));
  column->addWidget(m_generalBlock);

  // 2. Shortcut.
  m_shortcut = new KeyBindingShortcutSectionView(m_model->shortcutEditing(), m_model->actionState(), m_deps.shortcut);
  m_shortcut->changed = [this] { notifyChanged(); };
  m_shortcutBlock = new InspectorSectionView(QString(), m_shortcut, m_singleContent);
  column->addWidget(m_shortcutBlock);

  // 3. Prefix-action effects.
  m_prefixRows = makeColumn(nullptr, 8);
  m_prefixRows->setObjectName(QStringLiteral("key-binding-prefix-action-section"));
  m_prefixBlock = new InspectorSectionView(QString(), m_prefixRows, m_singleContent);
  column->addWidget(m_prefixBlock);

  // 4. Action.
  ActionEditorEnvironment actionEnvironment = m_deps.actionEditor;
  // Kept aside because the wrapper below takes its place in the environment; the wrapper calls it
  // first, so the original receiver still hears of the focus.
  auto sectionFocused = actionEnvironment.sectionFocused;
  actionEnvironment.sectionFocused = [this, sectionFocused](InspectorSectionFocus focus) {
    if (sectionFocused) sectionFocused(focus);
    // Focus that the model itself asked for can come back through here; the comparison keeps it
    // from being set a second time.
    if (m_model->sections().focusedSection() != focus) m_model->sections().setFocusedSection(focus);
  };
  if (!actionEnvironment.choosePath && m_deps.actionEditor.choosePath) {
    actionEnvironment.choosePath = m_deps.actionEditor.choosePath;
  }
  m_action = new ActionSectionView(m_model->actionState(), std::move(actionEnvironment));
  m_actionBlock = new InspectorSectionView(tr("Action"), m_action, m_singleContent);
  column->addWidget(m_actionBlock);

  // 5. Description.
  m_description = new QLineEdit;
  m_description->setObjectName(QStringLiteral("key-binding-inspector-description-field"));
  m_description->setPlaceholderText(tr("Description"));
  m_description->setAccessibleName(tr("Description"));
  // Unlike textChanged, textEdited stays silent on setText, so a stored text put into the field by
  // a refresh is not taken for typing.
  connect(m_description, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (const auto& row = m_model->inputs().row; row && m_model->generalFields().canEditDescription(*row)) {
      m_model->generalFields().setDescription(*row, text);
    }
    notifyChanged();
  });
  // The badge has no text yet, because the section's digit depends on the row's layout;
  // refreshSingleBinding sets it.
  m_descriptionBadge = new ui::KeyboardHintBadge(QString(), m_description);
  m_descriptionBlock = new InspectorSectionView(
      QString(), new ui::InspectorPropertyRow(tr("Description"), m_description), m_singleContent);
  column->addWidget(m_descriptionBlock);

  // 6. Availability.
  ApplicationScopeDraftEditorOptions scopeOptions;
  scopeOptions.pickerTitle = tr("Scope");
  scopeOptions.pickerAccessibilityIdentifier = QStringLiteral("key-binding-inspector-scope-kind-picker");
  // The same label width as in the property rows, so the scope picker lines up with the other
  // fields.
  scopeOptions.pickerLabelWidth = ui::InspectorPropertyRow::kLabelWidth;
  scopeOptions.listMinHeight = 76;
  scopeOptions.listIdealHeight = 92;
  scopeOptions.listMaxHeight = 116;
  scopeOptions.listAccessibilityIdentifier = QStringLiteral("key-binding-inspector-scope-app-list");
  scopeOptions.emptyText = tr("No scoped applications");
  scopeOptions.addAccessibilityLabel = tr("Add scoped application");
  scopeOptions.removeAccessibilityLabel = tr("Remove scoped application");
  // The model asks for the application and commits it; the editor only shows.
  scopeOptions.chooseApplication = [this]() -> std::optional<QString> {
    if (const auto& row = m_model->inputs().row) m_model->availability().addScopeApplication(*row);
    // Put off to a later turn, because the editor is still inside its own callback and a refresh
    // now would change its list underneath it.
    QTimer::singleShot(0, this, [this] { notifyChanged(); });
    // None even when an application was added: the new entry reaches the list through setAppRows
    // at the next refresh.
    return std::nullopt;
  };
  m_scope = new ApplicationScopeDraftEditor(std::move(scopeOptions));
  m_scope->emptyLabel()->setObjectName(QStringLiteral("key-binding-inspector-scope-empty-state"));
  m_scope->onChange = [this] {
    // Filling the editor in refreshSingleBinding may call back here; those changes come from the
    // model and must not be written to it as edits.
    if (m_refreshing) return;
    const auto& row = m_model->inputs().row;
    if (!row) return;
    // The callback does not say what changed, so the editor is compared with the model's draft:
    // first the kind, then a shorter list, then the selection. With three applications in the
    // draft and two in the editor, one has been removed.
    const ApplicationScopeDraft shown = m_model->availability().scopeDraft(*row);
    if (m_scope->kind() != shown.kind) {
      m_model->availability().changeScopeKind(*row, m_scope->kind());
    } else if (m_scope->appRows().size() < shown.appRows.size()) {
      // The model removes by its own selection. That is still the one from before the removal,
      // since the branch that updates it is not taken in this case.
      m_model->availability().removeSelectedScopeApplication(*row);
    } else if (m_scope->selectedApplicationRowPath() != m_model->availability().selectedScopeApplicationRowPath()) {
      m_model->availability().setSelectedScopeApplicationRowPath(m_scope->selectedApplicationRowPath());
    }
    QTimer::singleShot(0, this, [this] { notifyChanged(); });
  };
  // The picker's title reads like the other property rows' titles.
  for (auto* label : m_scope->findChildren<QLabel*>()) {
    if (label->buddy() != m_scope->picker()) continue;
    label->setFont(ui::captionFont(label->font()));
    useSecondaryColor(label);
  }
  m_scopeBadge = new ui::KeyboardHintBadge(QString(), m_scope->picker());
  m_scopeBlock = new InspectorSectionView(tr("Availability"), m_scope, m_singleContent);
  column->addWidget(m_scopeBlock);

  // 7. After running.
  auto* after = makeColumn(nullptr, 6);
  m_continuation = new QComboBox;
  m_continuation->setObjectName(QStringLiteral("key-binding-hold-continuation-picker"));
  m_continuation->setAccessibleName(tr("Continue"));
  m_continuation->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_continuation->setMinimumContentsLength(8);
  // The picker emits activated when the user picks an entry, not when refreshAfterRunning sets the
  // index.
  connect(m_continuation, &QComboBox::activated, this, [this](int index) {
    const auto& row = m_model->inputs().row;
    if (!row) return;
    const QVariant tag = m_continuation->itemData(index);
    // The option without a storage index carries an invalid QVariant and has to become an empty
    // optional; toInt() alone would turn it into 0 and so into a real index.
    m_model->afterRunning().chooseContinuation(*row, tag.isValid() ? std::optional<int>(tag.toInt()) : std::nullopt);
    notifyChanged();
  });
  m_continuationBadge = new ui::KeyboardHintBadge(QString(), m_continuation);
  auto* pickerHolder = new QWidget;
  auto* pickerLayout = new QHBoxLayout(pickerHolder);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  pickerLayout->addWidget(m_continuation, 1);
  after->layout()->addWidget(new ui::InspectorPropertyRow(tr("Continue"), pickerHolder));
  auto* help = makeSecondaryFootnote(
      tr("While the hold leader remains pressed, continue listening from the selected shortcut level after this "
         "action runs."),
      after);
  help->setObjectName(QStringLiteral("key-binding-hold-continuation-help"));
  after->layout()->addWidget(help);
  m_affected = makeColumn(after, 8);
  m_affected->setObjectName(QStringLiteral("key-binding-affected-shortcuts"));
  after->layout()->addWidget(m_affected);
  m_afterRunningBlock = new InspectorSectionView(tr("After Running"), after, m_singleContent);
  column->addWidget(m_afterRunningBlock);

  // 8. Shortcut issues.
  m_issueRows = makeColumn(nullptr, 8);
  m_issuesBlock = new InspectorSectionView(QString(), m_issueRows, m_singleContent);
  m_issuesBlock->setObjectName(QStringLiteral("key-binding-inspector-shortcut-issues"));
  column->addWidget(m_issuesBlock);
  // Takes up the spare height, so that the blocks stay at the top of a tall panel.
  column->addStretch(1);

  // Focusing a section's control by hand makes it the focused section.
  for (QWidget* control : {static_cast<QWidget*>(m_shortcut->changeButton()), static_cast<QWidget*>(m_description),
                           static_cast<QWidget*>(m_scope->picker()), static_cast<QWidget*>(m_continuation)}) {
    control->installEventFilter(this);
  }
}

// Mirrors the keyboard focus of the four watched controls into the model. The action section
// reports its own focus through the sectionFocused wrapper instead.
bool KeyBindingInspectorPanelView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    std::optional<InspectorSectionFocus> focus;
    if (watched == m_shortcut->changeButton()) focus = InspectorSectionFocus::shortcut;
    if (watched == m_description) focus = InspectorSectionFocus::description;
    if (watched == m_scope->picker()) focus = InspectorSectionFocus::scope;
    if (watched == m_continuation) focus = InspectorSectionFocus::afterRunning;
    // Focus set by focusSection arrives here as well, with the model already at that section; only
    // a real change is passed on.
    if (focus && m_model->sections().focusedSection() != focus) m_model->sections().setFocusedSection(focus);
  }
  // The event is only observed; the base class lets it through, so the control still handles its
  // focus.
  return QWidget::eventFilter(watched, event);
}

void KeyBindingInspectorPanelView::refresh() {
  // Setting widget values can lead back here through the handlers and the host. The nested call
  // returns at once and the outer one completes the update.
  if (m_refreshing) return;
  m_refreshing = true;
  const auto& inputs = m_model->inputs();
  // The cases below dereference row and selectedTreeNode without a test, because content() names
  // their page only when the value is set.
  switch (m_model->content()) {
    case KeyBindingInspectorContent::multipleSelection: {
      KeyBindingMultiSelectionView::Inputs multi;
      multi.selectedRows = inputs.selectedRows;
      // The number of all bindings, not of the selected ones.
      multi.rowCount = inputs.rows.size();
      multi.canEditKeyBindings = inputs.canEditKeyBindings;
      multi.selectedEnabledState = inputs.selectedEnabledState;
      multi.hintsActive = m_model->sections().sectionBadgesActive();
      multi.toggleSelectedEnabledState = [this] {
        m_model->multiSelection().toggleSelectedEnabledState();
        notifyChanged();
      };
      multi.deleteSelectedRows = [this] {
        m_model->multiSelection().deleteSelectedRows();
        notifyChanged();
      };
      multi.exportSelectedRows = [this] {
        m_model->multiSelection().exportSelectedRows();
        notifyChanged();
      };
      m_multi->setInputs(std::move(multi));
      m_stack->setCurrentWidget(m_multiArea);
      break;
    }
    case KeyBindingInspectorContent::singleBinding:
      refreshSingleBinding(*inputs.row);
      m_stack->setCurrentWidget(m_singleArea);
      break;
    case KeyBindingInspectorContent::groupNode: {
      KeyBindingGroupInspectorView::Inputs group;
      group.selection = *inputs.selectedTreeNode;
      group.canEditKeyBindings = inputs.canEditKeyBindings;
      // The leader key and path passed by the view are ignored; renameGroup reads both from the
      // model's selected node.
      group.updateGroupName = [this](const LeaderKey&, const std::vector<int>&, const QString& name) {
        m_model->groupNode().renameGroup(name);
        notifyChanged();
      };
      group.newKeyBindingAtTreeNode = [this](const KeyBindingTreePresentation::NodeSelection&) {
        m_model->groupNode().addPrefixActionAtTreeNode();
        notifyChanged();
      };
      m_group->setInputs(std::move(group));
      m_stack->setCurrentWidget(m_groupArea);
      break;
    }
    case KeyBindingInspectorContent::empty:
      m_emptyAdd->setEnabled(m_model->canAddBindingFromEmptyState());
      m_stack->setCurrentWidget(m_empty);
      break;
  }
  // Runs whichever page is shown, since the section shortcuts belong to the window and not to a
  // page.
  refreshSectionShortcuts();
  m_refreshing = false;
}

void KeyBindingInspectorPanelView::refreshSingleBinding(const FlatKeysAndActionRow& inputRow) {
  // The action state's version of the row comes first, with the inputs' row as the fallback. The
  // fields below read this one copy, so they agree with each other.
  const FlatKeysAndActionRow row = m_model->actionState().currentRow(inputRow.id).value_or(inputRow);
  // Has to be worked out before the new id is stored. Another binding reloads the action and the
  // description and scrolls the page back to the top.
  const bool rowChanged = m_shownRowID != row.id;
  m_shownRowID = row.id;
  const bool badges = m_model->sections().sectionBadgesActive();
  const auto layout = m_model->actionState().numberedShortcutLayout(row);

  // General fields.
  const auto& general = m_model->generalFields();
  m_enabled->setChecked(general.enabledValue(row));
  m_enabled->setEnabled(general.canToggleEnabled());
  m_rowManagement->setVisible(general.showsRowManagementActions());
  m_duplicate->setEnabled(general.canDuplicateOrDelete());
  m_delete->setEnabled(general.canDuplicateOrDelete());
  m_duplicateBadge->setActive(badges);
  m_deleteBadge->setActive(badges);
  // The key caps are wider than these icon buttons: while they show, the
  // buttons move apart so that no cap covers a neighbour or the other cap.
  const int overhang = ui::KeyboardHintBadge::kOverhang + 2;
  // Room for the part of the Delete cap that is wider than its button, but at least the plain
  // overhang. With an overhang of 8, a cap 40 wide and a button 22 wide, the gap is max(8, 40 + 2
  // - 22) = 20.
  const int deleteRoom = std::max(overhang, m_deleteBadge->sizeHint().width() + 2 - m_delete->sizeHint().width());
  m_duplicateGap->changeSize(badges ? deleteRoom : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  m_deleteGap->changeSize(badges ? overhang : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // changeSize does not notify the layout; without this the spacers would keep their old width.
  m_rowManagement->layout()->invalidate();
  // Also off while the row buttons are hidden, which leaves Ctrl+D free for another shortcut in
  // the window.
  m_duplicateShortcut->setEnabled(general.duplicateShortcutEnabled() && general.showsRowManagementActions());

  // Shortcut.
  KeyBindingShortcutSectionView::Inputs shortcut;
  shortcut.row = row;
  shortcut.conflicts = m_model->inputs().conflicts;
  shortcut.saveAttemptShortcutValidationMessage = m_model->inputs().saveAttemptShortcutValidationMessage;
  shortcut.hintsActive = badges;
  m_shortcut->setInputs(std::move(shortcut));

  refreshPrefixActions();

  // Action.
  if (rowChanged || !m_action->row() || m_action->row()->id != row.id || *m_action->row() != row) {
    m_action->setRow(row);
  } else {
    m_action->refresh();
  }

  // Description: while the user types, the field keeps the text as typed
  // (blank text is stored as none); a stored text the field did not type (a
  // failed save put back, another writer's change) replaces it.
  const QString description = general.descriptionText(row);
  // A field with nothing but spaces is stored as none, so it matches an empty description and
  // keeps its spaces while focused. If the field says "Copy file" and the stored text is "Copy",
  // the two do not match and the field is replaced even under the cursor.
  const bool typedWhatIsStored =
      KeyBindingInspectorGeneralFields::storedDescription(m_description->text()) == description;
  if (rowChanged ||
      (m_description->text() != description && (!m_description->hasFocus() || !typedWhatIsStored))) {
    // Called only when needed, because setText moves the cursor to the end and clears the field's
    // undo history.
    m_description->setText(description);
  }
  m_description->setEnabled(general.canEditDescription(row));
  m_descriptionBadge->setText(KeyBindingInspectorSections::sectionBadgeText(layout.description));
  m_descriptionBadge->setActive(badges);

  // Availability.
  const auto& availability = m_model->availability();
  const ApplicationScopeDraft draft = availability.scopeDraft(row);
  m_scope->setKind(draft.kind);
  // The rows go in before the selection, which refers to one of them by its path.
  m_scope->setAppRows(draft.appRows);
  m_scope->setSelectedApplicationRowPath(availability.selectedScopeApplicationRowPath());
  m_scope->helpLabel()->setText(availability.scopeHelpText(row));
  m_scope->setEnabled(availability.canEditScope());
  // While the editor as a whole is disabled, Qt keeps the button disabled whatever is set here.
  m_scope->removeButton()->setEnabled(availability.canRemoveScopeApplication());
  m_scopeBadge->setText(KeyBindingInspectorSections::sectionBadgeText(layout.scope()));
  m_scopeBadge->setActive(badges);

  refreshAfterRunning(row);
  m_afterRunningBlock->setVisible(m_model->afterRunning().showsAfterRunningSection(row));
  refreshIssues();
  // Only for another binding; a refresh after an edit of the same one must not lose the scroll
  // position.
  if (rowChanged) m_singleArea->verticalScrollBar()->setValue(0);
}

void KeyBindingInspectorPanelView::refreshPrefixActions() {
  const bool shows = m_model->afterRunning().showsPrefixActionSection();
  m_prefixBlock->setVisible(shows);
  // The rows and their signature stay while the block is hidden, so they can be shown again
  // unchanged if the same effects return.
  if (!shows) return;
  m_prefixBlock->setTitle(m_model->afterRunning().prefixActionSectionTitle());
  QStringList signature;
  for (const auto& effect : m_model->inputs().prefixActionEffects) {
    signature << effect.id().toString() << keyBindingSummaryText(effect.prefixRow);
  }
  const QString joined = signature.join(QLatin1Char('\n'));
  // A refresh can follow each typed character; rebuilding equal rows would take the focus away
  // from a button in them.
  if (joined == m_prefixSignature) return;
  m_prefixSignature = joined;
  // A click in one of these rows can lead here while its handler is still running, so the row must
  // not be deleted on the spot.
  clearLayoutLater(m_prefixRows->layout());
  for (const auto& effect : m_model->inputs().prefixActionEffects) {
    m_prefixRows->layout()->addWidget(new ShortcutPrefixActionEffectRowView(
        effect, true,
        [this](const FlatKeysAndActionRow& prefixRow) {
          m_model->afterRunning().showPrefixRow(prefixRow);
          notifyChanged();
        },
        m_prefixRows));
  }
}

void KeyBindingInspectorPanelView::refreshAfterRunning(const FlatKeysAndActionRow& row) {
  const auto& afterRunning = m_model->afterRunning();
  // The widgets may keep their old content, because the caller hides the block by the same test.
  if (!afterRunning.showsAfterRunningSection(row)) return;
  const auto options = afterRunning.continuationOptions(row);
  const auto selected = afterRunning.selectedContinuationTag(row);
  {
    // Refilling moves the current index from none to the first item and then to the selected one;
    // none of these steps is the user's choice.
    const QSignalBlocker block(m_continuation);
    m_continuation->clear();
    int selectedIndex = -1;
    for (const auto& option : options) {
      m_continuation->addItem(option.title, option.storageIndex ? QVariant(*option.storageIndex) : QVariant());
      // Two empty optionals are equal, so the option without a storage index is the one found when
      // the selected tag is empty.
      if (option.storageIndex == selected) selectedIndex = m_continuation->count() - 1;
    }
    // With no match the index is -1 and the picker shows no entry; left alone, a refilled combo
    // box would show its first one.
    m_continuation->setCurrentIndex(selectedIndex);
  }
  m_continuation->setEnabled(afterRunning.canChooseContinuation());
  m_continuationBadge->setText(
      KeyBindingInspectorSections::sectionBadgeText(m_model->actionState().numberedShortcutLayout(row).afterRunning()));
  m_continuationBadge->setActive(m_model->sections().sectionBadgesActive());

  const auto impacts = afterRunning.affectedShortcuts(row);
  QStringList signature;
  for (const auto& impact : impacts) {
    // The scope is part of the signature because the card displays it; a binding whose scope alone
    // changed would otherwise keep an outdated card.
    signature << impact.id().toString() << impact.longerKeyBindingSummaryText()
              << scopeDisplayText(impact.longerRow.applicationScope);
  }
  const QString joined = signature.join(QLatin1Char('\n'));
  // Set before the signature test: without impacts the joined text equals an empty signature, and
  // the method returns on the next line.
  m_affected->setVisible(!impacts.empty());
  if (joined == m_affectedSignature) return;
  m_affectedSignature = joined;
  clearLayoutLater(m_affected->layout());
  // Reached when the last impact has gone. The old cards are cleared, and neither the divider nor
  // the title is built again.
  if (impacts.empty()) return;
  auto* divider = new QFrame(m_affected);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(5);  // the line with 2 points above and below
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::WindowText, ui::SystemColors::separator(palette()));
  divider->setPalette(dividerPalette);
  m_affected->layout()->addWidget(divider);
  auto* title = new QLabel(tr("Affected Shortcuts"), m_affected);
  QFont semibold = title->font();
  // One point smaller, but never below 7: 9 becomes 8 and 7.5 becomes 7. A font sized in pixels
  // reports -1 and gets 7 as well.
  semibold.setPointSizeF(std::max(7.0, semibold.pointSizeF() - 1));
  semibold.setWeight(QFont::DemiBold);
  title->setFont(semibold);
  m_affected->layout()->addWidget(title);
  m_affected->layout()->addWidget(makeSecondaryFootnote(
      tr("These longer shortcuts run after this prefix action while the hold leader keeps listening."), m_affected));
  auto* cards = makeColumn(m_affected, 6);
  for (const auto& impact : impacts) {
    auto* card = new ui::CardFrame(cards, 6);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->setSpacing(3);
    auto* summary = new QLabel(impact.longerKeyBindingSummaryText(), card);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
    summary->setFont(mono);
    summary->setWordWrap(true);
    // Cuts the wrapped summary off after two lines; with a line spacing of 14 the limit is 14 * 2
    // + 2 = 30 pixels.
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 2);
    cardLayout->addWidget(summary);
    cardLayout->addWidget(makeSecondaryCaption(
        tr("Scope: %1").arg(scopeDisplayText(impact.longerRow.applicationScope)), false, card));
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 2, 0, 0);
    auto* show = makeSymbolButton(QStringLiteral("arrow.forward.circle"), tr("Show Affected Shortcut"),
                                  tr("Show Affected Shortcut"),
                                  QStringLiteral("key-binding-affected-shortcut-show-button"), card);
    // Copied for the handler, because impacts is local and no longer exists when the button is
    // clicked.
    const FlatKeysAndActionRow longer = impact.longerRow;
    connect(show, &QToolButton::clicked, this, [this, longer] {
      m_model->afterRunning().showPrefixRow(longer);
      notifyChanged();
    });
    buttons->addWidget(show);
    buttons->addStretch(1);
    cardLayout->addLayout(buttons);
    cards->layout()->addWidget(card);
  }
  m_affected->layout()->addWidget(cards);
}

void KeyBindingInspectorPanelView::refreshIssues() {
  const bool shows = m_model->issues().showsShortcutIssuesSection();
  m_issuesBlock->setVisible(shows);
  if (!shows) return;
  m_issuesBlock->setTitle(m_model->issues().shortcutIssuesSectionTitle());
  const auto issues = m_model->issues().displayedShortcutIssues();
  const auto& holdConflicts = m_model->inputs().holdLeaderTapBehaviorConflicts;
  // Both kinds of findings go into one signature because they share one column, so a change in
  // either rebuilds them all.
  const QString joined = findingsSignature(std::nullopt, issues, holdConflicts);
  if (joined == m_issuesSignature) return;
  m_issuesSignature = joined;
  clearLayoutLater(m_issueRows->layout());
  for (const auto& conflict : issues) {
    m_issueRows->layout()->addWidget(new ShortcutConflictRowView(
        conflict, true, {},
        [this](ShortcutConflictAction action, const FlatKeysAndActionRow& other) {
          m_model->issues().showConflictingRow(action, other);
          notifyChanged();
        },
        m_issueRows));
  }
  for (const auto& conflict : holdConflicts) {
    m_issueRows->layout()->addWidget(new HoldLeaderTapBehaviorConflictRowView(
        conflict, true,
        [this](const FlatKeysAndActionRow& other) {
          // This row's callback names only the other binding, so the action is fixed here.
          m_model->issues().showConflictingRow(ShortcutConflictAction::show, other);
          notifyChanged();
        },
        m_issueRows));
  }
}

void KeyBindingInspectorPanelView::refreshSectionShortcuts() {
  const QString identity = m_model->sections().sectionShortcutsIdentity();
  const auto shortcuts = m_model->sections().sectionShortcuts();
  // The registered shortcuts are kept as long as both the model's identity text and the number of
  // entries are the same.
  if (identity == m_sectionShortcutsIdentity && shortcuts.size() == m_sectionShortcuts.size()) return;
  m_sectionShortcutsIdentity = identity;
  for (auto& [number, shortcut] : m_sectionShortcuts) delete shortcut;
  m_sectionShortcuts.clear();
  for (const auto& entry : shortcuts) {
    // Counts up from the key 0: entry number 3 gives Qt::Key_3 and so Ctrl+3. This holds for the
    // numbers 0 to 9 only.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + entry.number)), this);
    shortcut->setContext(Qt::WindowShortcut);
    // Holding the keys down must not trigger the section again and again.
    shortcut->setAutoRepeat(false);
    const int number = entry.number;
    connect(shortcut, &QShortcut::activated, this, [this, number] {
      m_model->sections().triggerSectionShortcut(number);
      notifyChanged();
    });
    m_sectionShortcuts.emplace_back(number, shortcut);
  }
}

// Lists the digits that are registered now, in the order in which the model gave them.
std::vector<int> KeyBindingInspectorPanelView::sectionShortcutNumbers() const {
  std::vector<int> numbers;
  for (const auto& [number, shortcut] : m_sectionShortcuts) {
    if (shortcut) numbers.push_back(number);
  }
  return numbers;
}

QWidget* KeyBindingInspectorPanelView::scrollTargetWidget(InspectorScrollTarget target) const {
  switch (target) {
    case InspectorScrollTarget::shortcut:
      return m_shortcutBlock;
    case InspectorScrollTarget::action:
      return m_actionBlock;
    case InspectorScrollTarget::params:
      // An action without a parameter editor sends the jump to the action block instead.
      return m_action->parameterEditor() ? m_action->parameterEditor() : m_actionBlock;
    case InspectorScrollTarget::description:
      return m_descriptionBlock;
    case InspectorScrollTarget::scope:
      return m_scopeBlock;
    case InspectorScrollTarget::afterRunning:
      return m_afterRunningBlock;
  }
  // Reached only by a value outside the enum; scrollTo takes null as nothing to scroll to.
  return nullptr;
}

void KeyBindingInspectorPanelView::scrollTo(InspectorScrollTarget target, bool animated) {
  QWidget* widget = scrollTargetWidget(target);
  // A block that is hidden for this binding, or that lies on a page not on show, has no useful
  // position.
  if (!widget || !widget->isVisible()) return;
  // Carries out pending layout changes first, so the position measured below is the current one.
  m_singleContent->layout()->activate();
  QScrollBar* bar = m_singleArea->verticalScrollBar();
  // A block at y = 300 goes to 288, which leaves the margin of 12 above it. If the bar ends at 250
  // the result is 250, and a block at y = 12 gives 0.
  const int top = std::clamp(widget->mapTo(m_singleContent, QPoint(0, 0)).y() - kMargin, bar->minimum(),
                             bar->maximum());
  if (!animated) {
    bar->setValue(top);
    return;
  }
  // The bar is the target and also the parent, so an unfinished animation goes away with it.
  auto* animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(160);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setStartValue(bar->value());
  animation->setEndValue(top);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KeyBindingInspectorPanelView::focusSection(std::optional<InspectorSectionFocus> focus) {
  // No focused section leaves the keyboard focus where it is instead of clearing it.
  if (!focus) return;
  QWidget* target = nullptr;
  switch (*focus) {
    case InspectorSectionFocus::shortcut:
      // A hidden button cannot take the focus, so the live editor gets it instead.
      target = m_shortcut->changeButton()->isVisible() ? static_cast<QWidget*>(m_shortcut->changeButton())
                                                       : m_shortcut->liveEditor();
      break;
    case InspectorSectionFocus::action:
    case InspectorSectionFocus::params:
    case InspectorSectionFocus::secondaryParams:
      // The action view chooses among its own controls, so these three sections skip the common
      // setFocus at the end.
      m_action->focusSection(*focus);
      return;
    case InspectorSectionFocus::description:
      target = m_description;
      break;
    case InspectorSectionFocus::scope:
      target = m_scope->picker();
      break;
    case InspectorSectionFocus::afterRunning:
      target = m_continuation;
      break;
  }
  // A disabled control is passed over and the focus stays where it was.
  if (target && target->isEnabled()) target->setFocus(Qt::ShortcutFocusReason);
}

// Clicks the control that a section jump has focused, but only once it stands still. Each stage
// checks again that the request is current, so a request that has been replaced ends without a
// click.
void KeyBindingInspectorPanelView::activateFocusedControl(const QUuid& requestID) {
  std::weak_ptr<bool> alive = m_alive;
  // Two turns of the main queue, so the focus change and the layout settle.
  QTimer::singleShot(0, this, [this, alive, requestID] {
    QTimer::singleShot(0, this, [this, alive, requestID] {
      if (!alive.lock() || !m_model->sections().isActivationRequestCurrent(requestID)) return;
      QWidget* keyWindow = QApplication::activeWindow();
      if (!keyWindow) return;
      QWidget* focused = keyWindow->focusWidget();
      if (!focused) return;
      // Becomes null if the button is deleted between two samples, which the sampling step tests
      // before using it.
      QPointer<QWidget> button = enclosingButton(focused);
      // A text field such as the description has no enclosing button: it keeps the focus and
      // nothing is clicked.
      if (!button || button->window() != keyWindow) return;
      m_singleArea->ensureWidgetVisible(button, 0, 0);
      if (keyWindow->layout()) keyWindow->layout()->activate();
      // The first frame is taken after the scrolling and the layout above; an earlier one would
      // differ from the next sample for that reason alone.
      auto sampler = std::make_shared<StableFrameSampler>(screenFrame(button));
      auto sample = std::make_shared<std::function<void()>>();
      *sample = [this, alive, requestID, button, sampler, sample] {
        if (!alive.lock() || !button || !m_model->sections().isActivationRequestCurrent(requestID)) return;
        // Looked up anew for each sample, because the user may have switched windows in the
        // meantime; the click is then dropped.
        QWidget* keyWindow = QApplication::activeWindow();
        if (!keyWindow || button->window() != keyWindow) return;
        switch (sampler->sample(screenFrame(button))) {
          case StableFrameSampler::Step::click:
            // A check box is a QAbstractButton and is clicked like a push button; a combo box has
            // no click(), so its list is opened.
            if (auto* pushable = qobject_cast<QAbstractButton*>(button.data())) {
              pushable->click();
            } else if (auto* popup = qobject_cast<QComboBox*>(button.data())) {
              popup->showPopup();
            }
            return;
          case StableFrameSampler::Step::sampleAgain:
            // The timer takes whole milliseconds, so an interval of 0.05 seconds would become 50.
            // With the view as context, a waiting sample is dropped when the view is destroyed.
            QTimer::singleShot(int(StableFrameSampler::kSampleIntervalSeconds * 1000), this, *sample);
            return;
          case StableFrameSampler::Step::giveUp:
            return;
        }
      };
      QTimer::singleShot(int(StableFrameSampler::kSampleIntervalSeconds * 1000), this, *sample);
    });
  });
}

}  // namespace editor
