/*
 * Places the list column and the inspector side by side and redraws them from the shared window
 * state. What the user does in the tables, outlines, overlay buttons and divider is written to
 * that state; refresh() or, during a divider drag, layoutPanes() then reads the outcome back. The
 * helpers at the top build the inputs and callbacks that the main views and the section of other
 * active bindings share. Those callbacks hold the state by reference, so it must outlive the
 * views. The table, the outline and the overlay lie on top of each other outside a layout, so
 * refresh() and the event filter size them by hand.
 */
#include "editor/window/KeyBindingInspectorView.h"
#include "editor/window/KeyBindingsWorkspaceView.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/KeyBindingTreeView.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/list/EmptyKeyBindingsView.h"
#include "editor/list/NoKeyBindingFilterResultsView.h"
#include "editor/list/KeyBindingsTableColumns.h"
#include "editor/list/ListViewKit.h"
#include "platform/UserDefaults.h"
#include "editor/window/KeyBindingsBannerView.h"
#include "editor/window/KeyBindingsListControlsBar.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

// The pane's divider: a 1 px line inside a 9 px strip that shows the
// left-right resize cursor while hovered or dragged.
class PaneDivider final : public QWidget {
 public:
  explicit PaneDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("key-binding-inspector-resize-divider"));
    setAccessibleName(localized("Resize inspector"));
    setCursor(Qt::SizeHorCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Integer division puts the line in the middle column: a strip 9 px wide gets it at x = 4,
    // which layoutPanes() lines up with the gap between the panes.
    painter.fillRect(QRect(width() / 2, 0, 1, height()), ui::SystemColors::separator(palette()));
  }
};

// The strip over a scoped list: a light accent wash.
class ScopeStrip final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ui::SystemColors::withAlpha(ui::SystemColors::accent(palette()), 0.08));
  }
};

// One line of text cut at the tail with "…" when it does not fit.
class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // The text goes into m_text and not into QLabel's own text, so the size hint and the painting
  // below must both use m_text. The tooltip and the accessible name carry the full text, since the
  // painted one may be cut. updateGeometry() tells the layout that the preferred width has
  // changed.
  void setFullText(const QString& text) {
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    update();
  }
  // A minimum width of 0 lets the layout squeeze the label as far as it needs; otherwise a long
  // text could hold the whole list column wide.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
  QSize sizeHint() const override {
    return QSize(fontMetrics().horizontalAdvance(m_text), QLabel::sizeHint().height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
  }

 private:
  QString m_text;
};

// The accent frame and leading bar that mark a list showing one app scope.
class ScopeDecoration final : public QWidget {
 public:
  // The decoration covers the entire list column, so it has to let mouse events through or the
  // rows and buttons beneath it could not be clicked.
  explicit ScopeDecoration(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::SystemColors::accent(palette());
    painter.setPen(QPen(ui::SystemColors::withAlpha(accent, 0.38), 1));
    painter.setBrush(Qt::NoBrush);
    // The inset of 1.5 px centres the 1 px pen on whole pixels and keeps the frame inside the
    // widget, where it is not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    painter.fillRect(QRectF(1, 1, 4, height() - 2), ui::SystemColors::withAlpha(accent, 0.78));
  }
};

// Used for the main table and for the table of other active bindings; only the rows differ.
// Selection, sort order and the conflict maps come from the same state, so both tables show the
// same selection and order. The row list is a shared handle that is moved in, which avoids copying
// the rows.
KeyBindingsTableInputs tableInputs(const KeyBindingsContentState& state, SharedRows rows) {
  const auto& d = state.mirror().derivations();
  KeyBindingsTableInputs inputs;
  inputs.rows = std::move(rows);
  inputs.selectedRowIDs = state.selection().selectedRowIDs();
  inputs.sortOrder = state.view().sortOrder();
  inputs.conflictsByRowID = d.conflictsByRowID;
  inputs.holdLeaderTapBehaviorConflictsByRowID = d.holdLeaderTapBehaviorConflictsByRowID;
  inputs.prefixActionEffectsByRowID = d.prefixActionEffectsByRowID;
  inputs.canEditKeyBindings = !state.mirror().keyBindingsAreReadOnly();
  return inputs;
}

// Serves both outlines, which differ only in the presentation passed in. The inputs carry data as
// well as callbacks, so each refresh hands over a fresh set of both.
KeyBindingOutlineInputs outlineInputs(KeyBindingsContentState& state, const KeyBindingTreePresentation& presentation) {
  const auto& d = state.mirror().derivations();
  KeyBindingOutlineInputs inputs;
  inputs.presentation = presentation;
  inputs.collapsedNodeIDs = state.navigation().collapsedTreeNodeIDs();
  inputs.toggleNode = [&state](const TreeNode& node) { state.navigation().toggleTreeNode(node); };
  inputs.conflictsByRowID = d.conflictsByRowID;
  inputs.holdLeaderTapBehaviorConflictsByRowID = d.holdLeaderTapBehaviorConflictsByRowID;
  inputs.prefixActionEffectsByRowID = d.prefixActionEffectsByRowID;
  inputs.selectedRowIDs = state.selection().selectedRowIDs();
  inputs.selectedNodeID = state.selection().selectedTreeNodeID();
  // The outline receives the scroll target as an input and reports back through
  // noteScrollTargetHandled, which clears it in the state. The table has no such input and is
  // scrolled by scrollListToTarget() instead.
  inputs.scrollTargetRowID = state.selection().scrollTargetRowID();
  inputs.canEditKeyBindings = !state.mirror().keyBindingsAreReadOnly();
  inputs.selectRows = [&state](const QSet<QUuid>& ids) { state.selection().setSelectedRowIDs(ids); };
  inputs.selectNode = [&state](const TreeNode& node) { state.navigation().selectTreeNode(node); };
  inputs.noteScrollTargetHandled = [&state](const QUuid& id) { state.selection().clearScrollTarget(id); };
  inputs.duplicateRow = [&state](const FlatKeysAndActionRow& row) {
    FlatKeysAndActionRow copy = row;
    // The copy gets its own id, so the draft cannot be mistaken for the row it was made from, and
    // it reaches the bindings only by way of the new-binding panel.
    copy.id = QUuid::createUuid();
    state.newBindingPanel().beginDraft(InspectorDraftMode::duplicate, copy);
  };
  inputs.deleteRow = [&state](const FlatKeysAndActionRow& row) { state.editing().deleteRowsAfterConfirmation({row.id}); };
  inputs.updateGroupName = [&state](const LeaderKey& leaderKey, const std::vector<int>& keys, const QString& name) {
    state.editing().updateGroupName(leaderKey, keys, name);
  };
  // The kind of conflict action is ignored: whichever one is chosen, the row passed along is
  // revealed.
  inputs.conflictActionHandler = [&state](ShortcutConflictAction, const FlatKeysAndActionRow& row) {
    state.navigation().showRow(row.id);
  };
  inputs.prefixActionHandler = [&state](const FlatKeysAndActionRow& row) { state.navigation().showRow(row.id); };
  return inputs;
}

// Both tables get these callbacks, so a selection or a sort made in either one lands in the same
// place in the state. The tables do not update each other directly; the next refresh brings them
// into line.
KeyBindingsTableCallbacks tableCallbacks(KeyBindingsContentState& state) {
  KeyBindingsTableCallbacks callbacks;
  callbacks.selectedRowIDsChanged = [&state](const QSet<QUuid>& ids) { state.selection().setSelectedRowIDs(ids); };
  callbacks.sortOrderChanged = [&state](const std::vector<KeyBindingSortDescriptor>& order) {
    state.view().setSortOrder(order);
  };
  callbacks.setEnabled = [&state](const FlatKeysAndActionRow& row, bool enabled) {
    state.editing().setEnabledValue(row, enabled);
  };
  callbacks.shortcutConflictActionHandler = [&state](ShortcutConflictAction, const FlatKeysAndActionRow& row) {
    state.navigation().showRow(row.id);
  };
  callbacks.prefixActionHandler = [&state](const FlatKeysAndActionRow& row) { state.navigation().showRow(row.id); };
  return callbacks;
}

// Two conditions must hold: the debug editing mode is on and a scope other than all scopes is
// chosen. With the mode off, a chosen scope shows neither the strip nor the section of other
// active bindings.
bool isScopedPane(const KeyBindingsContentState& state) {
  return state.preferences().showsDebugAppScopeEditingMode() && !state.appScope().appScopeContext().isAllScopes();
}

}  // namespace

KeyBindingsWorkspaceView::KeyBindingsWorkspaceView(KeyBindingsContentState& state, Options options, QWidget* parent)
    : QWidget(parent), m_state(state), m_options(std::move(options)) {
  setMinimumHeight(284);
  m_listColumn = new QWidget(this);
  auto* column = new QVBoxLayout(m_listColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_header = new KeyBindingsListHeaderBar(state, m_listColumn);
  column->addWidget(m_header);
  column->addWidget(makeKeyBindingsDivider(m_listColumn));

  m_scopeStrip = new ScopeStrip(m_listColumn);
  m_scopeStrip->setObjectName(QStringLiteral("key-bindings-app-scope-context-strip"));
  auto* strip = new QHBoxLayout(m_scopeStrip);
  strip->setContentsMargins(12, 5, 12, 5);
  strip->setSpacing(8);
  m_scopeIcon = new QLabel(m_scopeStrip);
  m_scopeIcon->setAccessibleName(QString());
  strip->addWidget(m_scopeIcon);
  strip->addWidget(styledLabel(localized("Editing in App Scope:"), TextStyle::caption, TextTone::primary, m_scopeStrip,
                               false, QFont::DemiBold));
  m_scopeTitle = styledLabel(QString(), TextStyle::caption, TextTone::primary, m_scopeStrip);
  strip->addWidget(m_scopeTitle);
  m_scopeSubtitle = new ElidedLabel(m_scopeStrip);
  m_scopeSubtitle->setFont(styledFont(m_scopeSubtitle->font(), TextStyle::caption));
  m_scopeSubtitle->setForegroundRole(QPalette::PlaceholderText);
  strip->addWidget(m_scopeSubtitle, 1);
  strip->addSpacing(8);
  m_scopeDone = new QPushButton(localized("Done"), m_scopeStrip);
  m_scopeDone->setObjectName(QStringLiteral("key-bindings-app-scope-context-close-button"));
  m_scopeDone->setAccessibleName(localized("Finish editing this App Scope"));
  m_scopeDone->setToolTip(localized("Leave this App Scope and show all key bindings."));
  m_scopeDone->setFont(styledFont(m_scopeDone->font(), TextStyle::caption, QFont::Medium));
  m_scopeDone->setDefault(false);
  m_scopeDone->setAutoDefault(false);
  // Going back to all scopes makes isScopedPane() false, so the next refresh hides the strip, its
  // divider, the frame and the section below the list.
  connect(m_scopeDone, &QPushButton::clicked, this,
          [this] { m_state.appScope().setAppScopeContext(KeyBindingAppScopeContext::allScopes()); });
  strip->addWidget(m_scopeDone);
  column->addWidget(m_scopeStrip);
  m_scopeDivider = makeKeyBindingsDivider(m_listColumn);
  column->addWidget(m_scopeDivider);

  m_rowsHost = new QWidget(m_listColumn);
  // The filter is installed before the table and the outline exist, so eventFilter() has to cope
  // with events that arrive while those members are still unset.
  m_rowsHost->installEventFilter(this);
  m_table = new CustomizableKeyBindingsTable(m_options.columnDefaults, tableCallbacks(state), m_rowsHost);
  m_table->setObjectName(QStringLiteral("key-bindings-table"));
  m_table->setAccessibleName(localized("Key bindings"));
  m_table->viewport()->installEventFilter(this);
  // The preset widths apply only when no column customization is stored, so they do not overwrite
  // widths the user has chosen. The loop stops at the header's own column count in case it has
  // fewer than five. The third width is just a start, as fitTableColumns() stretches that column
  // later.
  if (!m_options.columnDefaults ||
      !m_options.columnDefaults->dataValue(KeyBindingsTableColumnCustomization::kUserDefaultsKey)) {
    // First use: room for two-key shortcuts with a badge, and short column titles.
    QHeaderView* header = m_table->horizontalHeader();
    const int widths[] = {118, 140, 142, 60, 64};
    for (int i = 0; i < header->count() && i < 5; ++i) header->resizeSection(i, widths[i]);
  }
  m_outline = new KeyBindingTreeView(m_rowsHost);
  m_outline->setObjectName(QStringLiteral("key-bindings-outline"));
  m_outline->setAccessibleName(localized("Key bindings"));
  m_outline->setFocusPolicy(Qt::StrongFocus);
  // The stretch factor gives the rows area the height that the fixed bars and the section below it
  // leave over.
  column->addWidget(m_rowsHost, 1);

  m_alsoActive = new QWidget(m_listColumn);
  m_alsoActive->setObjectName(QStringLiteral("key-bindings-also-active-section"));
  m_alsoActive->setMinimumHeight(150);
  m_alsoActive->setMaximumHeight(220);
  auto* also = new QVBoxLayout(m_alsoActive);
  also->setContentsMargins(0, 0, 0, 0);
  also->setSpacing(0);
  also->addWidget(makeKeyBindingsDivider(m_alsoActive));
  auto* alsoHeader = new QWidget(m_alsoActive);
  alsoHeader->setAutoFillBackground(true);
  {
    QPalette p = alsoHeader->palette();
    p.setColor(QPalette::Window, ui::SystemColors::withAlpha(ui::SystemColors::controlBackground(p), 0.65));
    alsoHeader->setPalette(p);
  }
  auto* alsoHeaderLayout = new QHBoxLayout(alsoHeader);
  alsoHeaderLayout->setContentsMargins(12, 6, 12, 6);
  alsoHeaderLayout->setSpacing(6);
  auto* stackIcon = new QLabel(alsoHeader);
  stackIcon->setPixmap(ui::symbolPixmap(QStringLiteral("rectangle.stack"), ui::SystemColors::secondaryLabel(palette()),
                                        {14, 14}, devicePixelRatioF()));
  alsoHeaderLayout->addWidget(stackIcon);
  alsoHeaderLayout->addWidget(
      styledLabel(localized("Other Active Key Bindings"), TextStyle::caption, TextTone::primary, alsoHeader, false,
                  QFont::DemiBold));
  alsoHeaderLayout->addStretch(1);
  also->addWidget(alsoHeader);
  // Starts hidden and without a list; refreshAlsoActive() creates the table or the outline the
  // first time it is needed.
  m_alsoActive->hide();
  column->addWidget(m_alsoActive);

  column->addWidget(makeKeyBindingsDivider(m_listColumn));
  m_bottom = new KeyBindingsListBottomBar(state, m_options.showSettings, m_listColumn);
  column->addWidget(m_bottom);

  // It is a child of the list column but not part of its layout, because it lies over the other
  // content. Its size therefore has to be set by hand, in refresh() and whenever the column is
  // resized.
  m_scopeDecoration = new ScopeDecoration(m_listColumn);
  m_scopeDecoration->hide();
  m_listColumn->installEventFilter(this);

  m_inspectorPane = new QWidget(this);
  m_inspectorPane->setObjectName(QStringLiteral("key-bindings-inspector-pane"));
  auto* pane = new QVBoxLayout(m_inspectorPane);
  pane->setContentsMargins(0, 8, 0, 10);
  pane->setSpacing(0);
  // Without inspector dependencies a plain label takes the inspector's place. m_placeholder stays
  // set only in that case, and refreshPlaceholderInspector() uses it to tell whether there is
  // anything for it to fill.
  if (m_options.inspector) m_inspector = new KeyBindingInspectorView(state, *m_options.inspector, m_inspectorPane);
  if (!m_inspector) {
    m_placeholder = new QLabel(m_inspectorPane);
    m_placeholder->setObjectName(QStringLiteral("key-binding-inspector-placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    m_placeholder->setMargin(16);
    m_inspector = m_placeholder;
  }
  pane->addWidget(m_inspector);
  // Above both panes (it overlaps them by a few pixels), below later overlays.
  m_divider = new PaneDivider(this);
  // The divider has no mouse handling of its own; its press, move and release events are picked up
  // in eventFilter().
  m_divider->installEventFilter(this);
  refresh();
}

KeyBindingsWorkspaceView::~KeyBindingsWorkspaceView() = default;

void KeyBindingsWorkspaceView::disableTableTypeSelect() {
  // The flag is kept because the table of other active bindings may not exist yet;
  // refreshAlsoActive() applies it when it creates that table.
  m_typeSelectDisabled = true;
  m_table->setTypeSelectEnabled(false);
  if (m_alsoActiveTable) m_alsoActiveTable->setTypeSelectEnabled(false);
}

// The stored view mode is read on each call, so the answer can change between calls and should not
// be kept across a mode switch.
QWidget* KeyBindingsWorkspaceView::listView() const {
  if (m_state.preferences().keyBindingsViewMode() == KeyBindingsViewMode::tree) return m_outline;
  return m_table;
}

// The parts run in a fixed order: the bars and scope strip first, then rows, overlay and the lower
// section, and the pane geometry last. A real inspector view is not refreshed from here; only its
// placeholder is.
void KeyBindingsWorkspaceView::refresh() {
  m_header->refresh();
  m_bottom->refresh();
  const bool scoped = isScopedPane(m_state);
  m_scopeStrip->setVisible(scoped);
  m_scopeDivider->setVisible(scoped);
  m_scopeDecoration->setVisible(scoped);
  if (scoped) {
    const bool active = m_state.appScope().isAppScopeContextActive();
    const QPalette& p = palette();
    m_scopeIcon->setPixmap(ui::symbolPixmap(QStringLiteral("macwindow"),
                                            active ? ui::SystemColors::accent(p) : ui::SystemColors::secondaryLabel(p),
                                            {14, 14}, devicePixelRatioF()));
    m_scopeTitle->setText(m_state.appScope().appScopeContextTitle());
    // The cast is valid because the constructor makes this widget as an ElidedLabel. The text has
    // to go through setFullText(), as the label paints nothing that was set with setText().
    static_cast<ElidedLabel*>(m_scopeSubtitle)->setFullText(m_state.appScope().appScopeContextSubtitle());
    m_scopeDone->setVisible(active);
    m_scopeDecoration->setGeometry(m_listColumn->rect());
    // Raised on each refresh so that the frame stays above sibling widgets in the list column.
    m_scopeDecoration->raise();
  }
  refreshRows();
  refreshOverlay();
  refreshAlsoActive();
  refreshPlaceholderInspector();
  layoutPanes();
}

// Only the view for the current mode gets new inputs; the hidden one keeps its old ones. After a
// mode switch, this has to run before the other view shows current rows.
void KeyBindingsWorkspaceView::refreshRows() {
  const auto& d = m_state.mirror().derivations();
  const bool outline = m_state.preferences().keyBindingsViewMode() == KeyBindingsViewMode::tree;
  if (outline) {
    m_outline->setInputs(outlineInputs(m_state, d.treePresentation));
  } else {
    // The table shares the derived rows; copying them stalled a paste of
    // 100,000 rows for a tenth of a second.
    m_table->setInputs(tableInputs(m_state, d.filteredRows.value_or(SharedRows())));
    scrollListToTarget();
  }
  // True when either view differs from what the mode asks for, for example in list mode when the
  // table is hidden or the outline is showing. Otherwise the visibility calls are skipped.
  if (m_table->isVisible() == outline || m_outline->isVisible() != outline) {
    m_table->setVisible(!outline);
    m_outline->setVisible(outline);
  }
  m_table->setGeometry(m_rowsHost->rect());
  m_outline->setGeometry(m_rowsHost->rect());
}

void KeyBindingsWorkspaceView::scrollListToTarget() {
  const auto target = m_state.selection().scrollTargetRowID();
  // Outline mode is left out, since that view gets the target through its inputs.
  if (!target || m_state.preferences().keyBindingsViewMode() != KeyBindingsViewMode::list) return;
  if (m_table->tableModel()->indexOf(*target) < 0) return;  // tried again when the rows change
  // Several refreshes can run before the timer fires; remembering the target keeps them from
  // queueing the same scroll again.
  if (m_pendingScroll == target) return;
  m_pendingScroll = target;
  QPointer<KeyBindingsWorkspaceView> self(this);
  const QUuid id = *target;
  // The scroll waits for the next event loop turn, after the current refresh has finished its
  // geometry. The rows may change in between, so the index is looked up again. The target is
  // cleared even when the row has gone, which ends the request.
  QTimer::singleShot(0, this, [self, id] {
    if (!self) return;
    self->m_pendingScroll.reset();
    const int row = self->m_table->tableModel()->indexOf(id);
    if (row >= 0) self->m_table->scrollTo(self->m_table->tableModel()->index(row, 0));
    self->m_state.selection().clearScrollTarget(id);
  });
}

// Decides first which overlay is needed, as a text key plus a function that builds it, and creates
// a widget only if the key has changed. No bindings at all takes precedence over a filter without
// matches. If the rows exist and no empty filter result is present, the key stays empty and any
// old overlay is removed.
void KeyBindingsWorkspaceView::refreshOverlay() {
  const auto& rows = m_state.mirror().flatKeysAndActionRows();
  const auto& filtered = m_state.mirror().derivations().filteredRows;
  const bool canEdit = !m_state.mirror().keyBindingsAreReadOnly();
  QString key;
  std::function<QWidget*()> make;
  if (!rows || rows->empty()) {
    // The edit flag is part of the key, giving \"empty|1\" or \"empty|0\", so a switch to or from
    // read-only rebuilds the view with the right value.
    key = QStringLiteral("empty|") + (canEdit ? '1' : '0');
    make = [this, canEdit] {
      return new EmptyKeyBindingsView([this] { m_state.newBindingPanel().open(); },
                                      [this] { m_state.editing().importKeyBindings(); }, canEdit, m_rowsHost);
    };
  } else if (filtered && filtered->empty()) {
    // The scope wording needs an empty search text: with a filter typed in, the filter may be the
    // reason for the empty list, so the general message is used.
    const bool scopedEmpty = m_state.preferences().showsDebugAppScopeEditingMode() && m_state.appScope().appScopeContext().scope &&
                             m_state.view().searchText().isEmpty();
    const QString title = scopedEmpty ? localized("No key bindings in this App Scope")
                                      : localized("No matching key bindings");
    const QString message =
        scopedEmpty ? localized("Use %1 to create the first key binding in %2.")
                          .arg(KeyBindingsListControlTexts::newKeyBindingButtonTitle(m_state),
                               scopeDisplayText(*m_state.appScope().appScopeContext().scope))
                    : localized("No key bindings match \"%1\"").arg(m_state.view().filterSummaryText());
    std::optional<QString> clearTitle;
    // The clear button is offered only if there is search text to clear; rows hidden for another
    // reason leave it out.
    if (!m_state.view().searchText().isEmpty()) clearTitle = localized("Clear Quick Filter");
    // The key contains all the texts shown, so typing another character in the filter, which
    // changes the message, replaces the view.
    key = QStringLiteral("none|") + title + '|' + message + '|' + clearTitle.value_or(QString());
    make = [this, title, message, clearTitle] {
      return new NoKeyBindingFilterResultsView(title, message, clearTitle,
                                               [this] {
                                                 m_state.view().setSearchText(QString());
                                                 m_state.view().setSearchVisible(false);
                                               },
                                               m_rowsHost);
    };
  }
  // An unchanged key keeps the existing widget and only fits it to the area. The second condition
  // rebuilds an overlay that should be there but no longer exists.
  if (key == m_overlayKey && (m_overlay || key.isEmpty())) {
    if (m_overlay) m_overlay->setGeometry(m_rowsHost->rect());
    return;
  }
  m_overlayKey = key;
  delete m_overlay.data();
  if (!make) return;
  m_overlay = make();
  m_overlay->setGeometry(m_rowsHost->rect());
  m_overlay->show();
  m_overlay->raise();
}

// Shows the bindings that also apply while one scope is being edited, in the same mode as the main
// list. Each kind of view is made on first use and then kept, with only the current one updated
// and visible.
void KeyBindingsWorkspaceView::refreshAlsoActive() {
  const auto& d = m_state.mirror().derivations();
  const bool shows = isScopedPane(m_state) && !d.alsoActiveRows.empty();
  m_alsoActive->setVisible(shows);
  if (!shows) return;
  const bool outline = m_state.preferences().keyBindingsViewMode() == KeyBindingsViewMode::tree;
  auto* layout = static_cast<QVBoxLayout*>(m_alsoActive->layout());
  // The widget takes ownership of the effect, so dimming once at creation is enough.
  auto dim = [](QWidget* w) {
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(0.78);
    w->setGraphicsEffect(effect);
  };
  if (outline) {
    if (!m_alsoActiveOutline) {
      m_alsoActiveOutline = new KeyBindingTreeView(m_alsoActive);
      dim(m_alsoActiveOutline);
      layout->addWidget(m_alsoActiveOutline, 1);
    }
    m_alsoActiveOutline->setInputs(outlineInputs(m_state, d.alsoActiveTreePresentation));
  } else {
    if (!m_alsoActiveTable) {
      // No column defaults are passed, so this table does not share the stored column setup of the
      // main one.
      m_alsoActiveTable = new CustomizableKeyBindingsTable(nullptr, tableCallbacks(m_state), m_alsoActive);
      m_alsoActiveTable->setTypeSelectEnabled(!m_typeSelectDisabled);
      dim(m_alsoActiveTable);
      layout->addWidget(m_alsoActiveTable, 1);
    }
    m_alsoActiveTable->setInputs(tableInputs(m_state, d.alsoActiveRows));
  }
  if (m_alsoActiveOutline) m_alsoActiveOutline->setVisible(outline);
  if (m_alsoActiveTable) m_alsoActiveTable->setVisible(!outline);
}

void KeyBindingsWorkspaceView::refreshPlaceholderInspector() {
  if (!m_placeholder) return;
  QString text;
  // The order of the cases matters: a single binding with details wins, then a multiple selection,
  // then a tree node. \"No Selection\" is left for when none of them applies.
  if (const auto row = m_state.selection().selectedKeyBindingForDetails()) {
    using Column = KeyBindingSortDescriptor::Column;
    const QString target = KeyBindingSortDescriptor{Column::target}.text(*row);
    // The label shows rich text, so the action text is escaped before it goes between the tags.
    text = QStringLiteral("<b>%1</b>").arg(KeyBindingSortDescriptor{Column::action}.text(*row).toHtmlEscaped());
    if (!target.isEmpty())
      text += QStringLiteral("<br><span style=\"color:%1\">%2</span>")
                  .arg(ui::SystemColors::secondaryLabel(palette()).name(), target.toHtmlEscaped());
  } else if (m_state.selection().selectedRowIDs().size() > 1) {
    text = localized("%1 Key Bindings Selected").arg(QLocale().toString(m_state.selection().selectedRowIDs().size()));
  } else if (const auto node = m_state.selection().selectedTreeNodeForDetails()) {
    text = node->node.groupName.value_or(node->shortcutText());
  } else {
    text = localized("No Selection");
  }
  m_placeholder->setTextFormat(Qt::RichText);
  m_placeholder->setText(text);
  QPalette p = m_placeholder->palette();
  p.setColor(QPalette::WindowText, ui::SystemColors::label(p));
  m_placeholder->setPalette(p);
}

// The inspector's width comes from the state, which is given the total width, and the list takes
// the rest less 1 px for the line. At a width of 1000 with an inspector of 320, the list covers 0
// to 678, the line is at 679 and the inspector starts at 680. The divider strip then starts at
// 675, so its middle column falls on 679. The list width stops at 0 when there is no room.
void KeyBindingsWorkspaceView::layoutPanes() {
  const int w = width();
  const int inspectorWidth = int(m_state.inspectorPane().width(w));
  const int listWidth = std::max(0, w - inspectorWidth - 1);
  m_listColumn->setGeometry(0, 0, listWidth, height());
  if (m_divider) m_divider->setGeometry(listWidth - 4, 0, 9, height());
  m_inspectorPane->setGeometry(listWidth + 1, 0, inspectorWidth, height());
}

void KeyBindingsWorkspaceView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanes();
}

void KeyBindingsWorkspaceView::fitTableColumns() {
  // The Target column takes the room the other columns leave, so the table
  // always spans the list; the others keep the widths the user gave them.
  QHeaderView* header = m_table->horizontalHeader();
  constexpr int kTarget = 2;
  int others = 0;
  for (int i = 0; i < header->count(); ++i) {
    if (i != kTarget) others += header->sectionSize(i);
  }
  // With the first-use widths the other columns add up to 118 + 140 + 60 + 64 = 382. A viewport of
  // 600 gives this column 218; one of 500 would leave 118, so it stays at 142 and the columns run
  // wider than the viewport.
  const int width = std::max(142, m_table->viewport()->width() - others);
  // Resizing only on a real difference avoids needless header changes, and with them further
  // layout work.
  if (header->sectionSize(kTarget) != width) header->resizeSection(kTarget, width);
}

bool KeyBindingsWorkspaceView::eventFilter(QObject* watched, QEvent* event) {
  if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize) {
    // A burst of resize events leads to one fit on the next turn, when the viewport has its latest
    // size. The flag is reset before fitting, so a resize caused by the fit itself can schedule
    // another.
    if (!m_fitScheduled) {
      m_fitScheduled = true;
      QTimer::singleShot(0, this, [this] {
        m_fitScheduled = false;
        fitTableColumns();
      });
    }
    return false;
  }
  // Events can reach the filter during construction, and the branches below use all three of these
  // widgets.
  if (!m_table || !m_outline || !m_scopeDecoration) return false;
  if (watched == m_rowsHost && event->type() == QEvent::Resize) {
    m_table->setGeometry(m_rowsHost->rect());
    m_outline->setGeometry(m_rowsHost->rect());
    if (m_overlay) m_overlay->setGeometry(m_rowsHost->rect());
  } else if (watched == m_listColumn && event->type() == QEvent::Resize) {
    m_scopeDecoration->setGeometry(m_listColumn->rect());
  } else if (watched == m_divider && (event->type() == QEvent::MouseButtonPress ||
                                      event->type() == QEvent::MouseMove ||
                                      event->type() == QEvent::MouseButtonRelease)) {
    // The drag helper turns raw mouse events into steps and may return none. A move goes to the
    // state together with the total width, and layoutPanes() then reads the resulting width back,
    // so the state decides how far the pane really moves.
    if (const auto step = m_dividerDrag.follow(event)) {
      if (step->phase == PaneResizeDrag::Phase::moved) {
        m_state.inspectorPane().dragChanged(step->translation, width());
        layoutPanes();
      } else if (step->phase == PaneResizeDrag::Phase::ended) {
        m_state.inspectorPane().dragEnded();
        layoutPanes();
      }
    }
    // The three mouse events are consumed here whether or not they produced a step, so the divider
    // widget does not see them.
    return true;
  }
  return false;
}

}  // namespace editor
