/*
 * Builds the key-bindings window, keeps its widgets in step with the content state and routes its
 * keyboard. Handlers call into the state, the state reports back through stateDidChange(), and one
 * queued refreshNow() then reads the state into the widgets. Key presses arrive through an
 * application-wide event filter, which lets the keyboard map decide first and swallows what it
 * took. The new-binding panel, the locator and the sheet are layers over the content, and the
 * menu, Tab and focus code ask presentedLayer() whether one is up. The state is created after the
 * menus and before the content, and destroyed after the panes that use it.
 */
#include "editor/window/KeyBindingsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "editor/EditorText.h"
#include "editor/list/KeyBindingTreeView.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/list/ListViewKit.h"
#include "editor/recording/ShortcutRecordingInvocationReleaseMonitor.h"
#include "editor/window/CustomAppScopeSheet.h"
#include "editor/window/KeyBindingSearchBar.h"
#include "editor/window/KeyBindingShortcutLocatorView.h"
#include "editor/window/NewKeyBindingPanelView.h"
#include "editor/window/KeyBindingsBannerView.h"
#include "editor/window/KeyBindingsListControlsBar.h"
#include "editor/window/KeyBindingsShortcutBar.h"
#include "editor/window/KeyBindingsWorkspaceView.h"
#include "editor/window/WindowPanelOverlayView.h"
#include "platform/KeyEventPoster.h"
#include "store/PackagePasteboard.h"
#include "store/PreferencesManager.h"
#include "ui/FileDialogs.h"
#include "ui/KeyPressHistory.h"
#include "ui/LocalEventMonitor.h"
#include "ui/QtKeyTranslation.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

// The window's alerts as message boxes over it.
class KeyBindingsWindow::WidgetAlertPresenter final : public KeyBindingsAlertPresenter {
 public:
  // The window becomes the parent of each message box; it is not owned here and must outlive the
  // presenter.
  explicit WidgetAlertPresenter(QWidget* window) : m_window(window) {}

  int runModal(const KeyBindingsAlert& alert) override {
    bool unused = false;
    return run(alert, QString(), unused);
  }
  int runModalWithCheckbox(const KeyBindingsAlert& alert, const QString& checkboxTitle, bool& checked) override {
    return run(alert, checkboxTitle, checked);
  }

 private:
  // Shows the box and returns the index of the chosen button in the alert's list. `checked` is
  // written on every call and comes back false when there is no checkbox.
  int run(const KeyBindingsAlert& alert, const QString& checkboxTitle, bool& checked) {
    QMessageBox box(m_window);
    // Blocks input to this window and its parents, not to the other windows of the application.
    box.setWindowModality(Qt::WindowModal);
    switch (alert.style) {
      case KeyBindingsAlert::Style::informational: box.setIcon(QMessageBox::Information); break;
      case KeyBindingsAlert::Style::warning: box.setIcon(QMessageBox::Warning); break;
      case KeyBindingsAlert::Style::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    std::vector<QAbstractButton*> buttons;
    // An alert without buttons gets a single OK, answered as 0. Both branches give a temporary
    // vector, which the const reference keeps alive to the end of the method.
    const auto& titles = alert.buttons.empty()
                             ? std::vector<KeyBindingsAlert::Button>{{QObject::tr("OK"), KeyBindingsAlert::KeyEquivalent::returnKey}}
                             : alert.buttons;
    for (size_t i = 0; i < titles.size(); ++i) {
      // Buttons keep the order the alert lists them in, first on the right.
      auto* button = box.addButton(titles[i].title, i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
      if (titles[i].keyEquivalent == KeyBindingsAlert::KeyEquivalent::returnKey) box.setDefaultButton(button);
      if (titles[i].keyEquivalent == KeyBindingsAlert::KeyEquivalent::escape) box.setEscapeButton(button);
      buttons.push_back(button);
    }
    QCheckBox* checkbox = nullptr;
    // An empty title means no checkbox, which is how runModal() shares this method.
    if (!checkboxTitle.isEmpty()) {
      checkbox = new QCheckBox(checkboxTitle, &box);
      box.setCheckBox(checkbox);
    }
    // Runs a nested event loop, so timers fire and queued refreshes can happen before the call
    // returns.
    box.exec();
    checked = checkbox && checkbox->isChecked();
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    if (it == buttons.end()) {
      // Closed without a button: the escape button's answer, else the last.
      for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i].keyEquivalent == KeyBindingsAlert::KeyEquivalent::escape) return static_cast<int>(i);
      return static_cast<int>(titles.size()) - 1;
    }
    // The position in `buttons` equals the position in the alert's list, since both were filled in
    // the same order. With Delete and Cancel listed, a click on Cancel gives 1.
    return static_cast<int>(it - buttons.begin());
  }

  QWidget* m_window;
};


namespace {

// How wide a person may drag the new-binding panel.
constexpr WidthRange kNewKeyBindingPanelResizeRange{320, 640};

const QString& kGeometryKey = PreferenceKeys::KeyBindingsWindowAutosave.key;

// Accepts null, which is no text input: a qobject_cast of null gives null. A combo box counts only
// while it is editable, since otherwise nothing is typed into it.
bool isTextInput(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         (qobject_cast<const QComboBox*>(widget) && static_cast<const QComboBox*>(widget)->isEditable());
}

// The file dialogs of imports and exports.
std::optional<QString> runFilePanel(QWidget* parent, const KeyBindingsFilePanel& panel) {
  // Translates the state's panel description field by field into a dialog request; each kind other
  // than open is asked for as a save.
  ui::FileDialogRequest request;
  request.mode = panel.kind == KeyBindingsFilePanel::Kind::open ? ui::FileDialogRequest::Mode::openFile
                                                                : ui::FileDialogRequest::Mode::save;
  request.title = panel.title;
  request.acceptLabel = panel.prompt;
  request.startFolder = panel.directory;
  request.proposedName = panel.suggestedName;
  request.nameFilters = panel.nameFilters;
  return ui::runFileDialog(request, parent);
}

}  // namespace

// The order matters. The scheduler, the alerts and the file chooser get their defaults before the
// state is built from them, the content needs the state, and the first refresh needs both.
KeyBindingsWindow::KeyBindingsWindow(Dependencies dependencies, QWidget* parent)
    : QMainWindow(parent), m_d(std::move(dependencies)) {
  // These three have no default, unlike the scheduler, the alerts and the file chooser. The check
  // runs only in builds with assertions on.
  Q_ASSERT(m_d.store && m_d.preferences && m_d.notifications);
  setWindowTitle(tr("Key Bindings"));
  setAccessibleName(tr("Key Bindings"));
  setObjectName(QStringLiteral("key-bindings-window"));
  setMinimumSize(852, 568);
  resize(1040, 680);
  if (!m_d.scheduler) {
    m_ownScheduler = std::make_unique<common::QtScheduler>();
    m_d.scheduler = m_ownScheduler.get();
  }
  if (!m_d.alerts) {
    m_ownAlerts = std::make_unique<WidgetAlertPresenter>(this);
    m_d.alerts = m_ownAlerts.get();
  }
  if (!m_d.state.chooseFile) {
    m_d.state.chooseFile = [this](const KeyBindingsFilePanel& panel) { return runFilePanel(this, panel); };
  }
  // The actions must exist before anything is handed this window as its host, because
  // installDeleteMenuRoute() writes to the Delete action.
  buildMenus();
  m_state = std::make_unique<KeyBindingsContentState>(*m_d.store, *m_d.preferences, *m_d.notifications,
                                                      *m_d.scheduler, *m_d.alerts, *this, m_d.state);
  buildContent();
  connect(&m_state->editing().undoStack(), &QUndoStack::indexChanged, this, &KeyBindingsWindow::refreshEditMenu);
  connect(qApp, &QApplication::focusChanged, this, &KeyBindingsWindow::refreshEditMenu);
  // Keystrokes join one undo step only while they stay in one field.
  connect(qApp, &QApplication::focusChanged, this, [this] { m_state->editing().endContinuousTyping(); });
  // Installed on the application, since a press has to be seen before the focused widget gets it,
  // whichever widget that is.
  qApp->installEventFilter(this);
  m_keyClock.start();
  // Follows the Command flag for the keyboard hint badges. The callback captures this window, so
  // the destructor has to remove it.
  m_modifierMonitor = ui::LocalEventMonitor::instance().add(
      ui::LocalEventMonitor::flagsChanged, ui::LocalEventMonitor::Mode::observing,
      [this](const ui::MonitoredEvent& event) {
        if (!isActiveWindow()) return;
        setCommandModifierPressed(event.flags & platform::kEventFlagCommand);
      });
  // Comes after resize(), so a stored geometry replaces the 1040 by 680 start size. A stored value
  // that is not a byte array is ignored.
  const auto geometry = m_d.preferences->userDefaults().value(kGeometryKey);
  if (geometry && geometry->typeId() == QMetaType::QByteArray) restoreGeometry(geometry->toByteArray());
  // Runs directly, so the widgets are filled in before the window is first shown.
  refreshNow();
}

KeyBindingsWindow::~KeyBindingsWindow() {
  // The callback and the filter both point at this window and at the state, so they go before
  // anything is taken apart.
  ui::LocalEventMonitor::instance().remove(m_modifierMonitor);
  qApp->removeEventFilter(this);
  // Focus moves while the widgets go: no more Edit-menu refreshes on a window
  // that is being destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  m_locatorReleaseMonitor.reset();
  // The hosted panes observe the state: they go first, then the state, then
  // the rest of the widgets.
  delete m_newBindingPanel;
  // Set to null at once, because presentedLayer() tests these pointers and focus handling may ask
  // it while the remaining widgets are deleted.
  m_newBindingPanel = nullptr;
  delete m_locator;
  m_locator = nullptr;
  delete m_sheet;
  m_sheet = nullptr;
  // Taking the central widget makes it ours to delete now. Left to the QMainWindow base, the
  // workspace would be destroyed only after the state it refers to. A scroll area around the
  // content goes with it.
  delete takeCentralWidget();
  m_state.reset();
}

// Runs before the state exists, so nothing here may read m_state directly; the handlers look it up
// when they are triggered.
void KeyBindingsWindow::buildMenus() {
  // Without a quit callback there is no File menu at all.
  if (m_d.quit) {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* quit = file->addAction(ui::symbolIcon(QStringLiteral("power"), QPalette::WindowText), tr("Quit Orvane"));
    quit->setObjectName(QStringLiteral("file-menu-quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] { m_d.quit(); });
  }
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  m_undoAction = edit->addAction(tr("Undo"));
  m_undoAction->setShortcut(QKeySequence::Undo);
  connect(m_undoAction, &QAction::triggered, this, [this] { m_state->editing().undo(); });
  edit->addSeparator();
  // Copy and paste are the keyboard map's keys; the items name them.
  m_copyAction = edit->addAction(tr("Copy") + QStringLiteral("\tCtrl+C"));
  connect(m_copyAction, &QAction::triggered, this, [this] {
    // Checked again on the click, since the item's enabled state dates from the last refresh.
    if (m_state->selection().hasSelectedRows()) m_state->editing().copySelectedKeyBindings();
  });
  // Text after the tab is drawn in the shortcut column but registers no shortcut. Ctrl+V therefore
  // still reaches the keyboard map, or a text field that has focus.
  m_pasteAction = edit->addAction(tr("Paste") + QStringLiteral("\tCtrl+V"));
  connect(m_pasteAction, &QAction::triggered, this, [this] { m_state->editing().pasteKeyBindings(); });
  m_deleteAction = edit->addAction(tr("Delete"));
  m_deleteAction->setObjectName(QStringLiteral("edit-menu-delete"));
  m_deleteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
  // There is nothing to delete through until installDeleteMenuRoute() was called.
  m_deleteAction->setEnabled(false);
  connect(m_deleteAction, &QAction::triggered, this, [this] {
    // Focus or the presented layer may have changed since the item was last enabled, so the
    // conditions are tested once more.
    if (shouldHandleDelete() && m_deleteRoute) m_deleteRoute();
  });
  // The invisible Find button: Ctrl+F opens and focuses the quick filter,
  // wherever the focus is.
  auto* find = new QAction(tr("Find"), this);
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(find, &QAction::triggered, this, [this] {
    // A panel or sheet over the window keeps the keyboard.
    if (!presentedLayer()) focusSearchField();
  });
  // An action added to the window itself has a working shortcut without appearing in a menu.
  addAction(find);
  // The "Add" button's own Ctrl+N, for when the list does not have focus
  // (with the list focused the keyboard map takes the key first).
  auto* add = new QAction(tr("Add"), this);
  add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  connect(add, &QAction::triggered, this, [this] {
    // While the panel is open the shortcut does nothing, which leaves the draft in it alone.
    if (!m_state->mirror().keyBindingsAreReadOnly() && !m_state->newBindingPanel().isPresented())
      m_state->newBindingPanel().open();
  });
  addAction(add);
  auto* settings = new QAction(tr("Settings"), this);
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  connect(settings, &QAction::triggered, this, [this] {
    if (m_d.showSettings) m_d.showSettings();
  });
  addAction(settings);
}

// Stacks the banners, search bar, workspace and shortcut bar in one column, then adds the layers
// that float above them. Visibility is not decided here but by the refresh steps. Each optional
// strip has its own divider widget, and the two must be shown and hidden together or a stray line
// remains.
void KeyBindingsWindow::buildContent() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("key-bindings-content"));
  // Kept separately because centralWidget() is the scroll area, not this widget, while the content
  // is scrollable.
  m_column = central;
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_globalBanner = new KeyBindingsBannerView(QStringLiteral("power.circle.fill"), localized("Orvane is disabled"),
                                             localized("Key bindings are paused until Orvane is enabled."), central);
  m_globalBanner->setObjectName(QStringLiteral("global-disabled-banner"));
  auto* enable = new QPushButton(localized("Enable Orvane"));
  enable->setObjectName(QStringLiteral("global-enable-button"));
  enable->setDefault(true);
  connect(enable, &QPushButton::clicked, this, [this] { m_state->preferences().setGlobalEnabled(true); });
  m_globalBanner->setTrailingWidget(enable);
  column->addWidget(m_globalBanner);
  m_globalDivider = makeKeyBindingsDivider(central);
  column->addWidget(m_globalDivider);

  // Title, subtitle, symbol and trailing label follow the file's status and are set by
  // refreshBanners().
  m_debugBanner = new KeyBindingsBannerView(QStringLiteral("doc.text"), localized("Debug key bindings config"),
                                            QString(), central);
  m_debugBanner->setObjectName(QStringLiteral("debug-key-bindings-file-banner"));
  column->addWidget(m_debugBanner);
  m_debugDivider = makeKeyBindingsDivider(central);
  column->addWidget(m_debugDivider);

  m_starterBanner = new KeyBindingsBannerView(QStringLiteral("keyboard"), localized("Try your first shortcut"),
                                              localized("Hold Space, then press A to show or hide this window."),
                                              central);
  m_starterBanner->setObjectName(QStringLiteral("starter-key-bindings-banner"));
  auto* gotIt = new QPushButton(localized("Got it"));
  gotIt->setObjectName(QStringLiteral("starter-key-bindings-banner-dismiss-button"));
  connect(gotIt, &QPushButton::clicked, this, [this] { m_state->view().dismissStarterKeyBindingsBanner(); });
  m_starterBanner->setTrailingWidget(gotIt);
  column->addWidget(m_starterBanner);
  m_starterDivider = makeKeyBindingsDivider(central);
  column->addWidget(m_starterDivider);

  // The three callbacks are, in order: the text changed, the bar wants to be shown or hidden, and
  // the keyboard should go back to the list.
  m_searchBar = new KeyBindingSearchBar({[this](const QString& text) { m_state->view().setSearchText(text); },
                                         [this](bool visible) { m_state->view().setSearchVisible(visible); },
                                         [this] { focusKeyBindingsList(); }},
                                        central);
  column->addWidget(m_searchBar);
  m_searchDivider = makeKeyBindingsDivider(central);
  column->addWidget(m_searchDivider);

  KeyBindingsWorkspaceView::Options options;
  options.inspector = m_d.inspector;
  options.showSettings = m_d.showSettings;
  options.columnDefaults = &m_d.preferences->userDefaults();
  m_workspace = new KeyBindingsWorkspaceView(*m_state, std::move(options), central);
  // The only item with a stretch factor, so spare height goes to the workspace while banners and
  // bars keep their own height.
  column->addWidget(m_workspace, 1);

  m_shortcutDivider = makeKeyBindingsDivider(central);
  column->addWidget(m_shortcutDivider);
  m_shortcutBar = new KeyBindingsShortcutBar([this] { m_state->view().setShowsKeyboardShortcutHints(false); }, central);
  column->addWidget(m_shortcutBar);
  setCentralWidget(central);

  WindowTrailingPanelView::Options panel;
  panel.resizeRange = kNewKeyBindingPanelResizeRange;
  panel.panelInsets = QMarginsF(0, 12, 12, 12);
  panel.scrimAccessibilityIdentifier = QStringLiteral("new-key-binding-panel-backdrop");
  panel.panelAccessibilityIdentifier = QStringLiteral("new-key-binding-panel");
  // A click beside the panel only asks to discard, on the same path as the Cancel button, so the
  // state decides what happens to the draft.
  panel.scrimAction = [this] { m_state->newBindingPanel().requestDiscard(); };
  // Read from and written to the preferences, so a dragged width is used again the next time the
  // panel opens.
  panel.width = [this] { return m_state->preferences().newKeyBindingPanelWidth(); };
  panel.setWidth = [this](double width) { m_state->preferences().setNewKeyBindingPanelWidth(width); };
  // A child of the workspace, so it covers the list area and leaves the banners and the shortcut
  // bar free. The locator and the sheet belong to the whole content instead.
  m_newBindingPanel = new WindowTrailingPanelView(std::move(panel), m_workspace);

  m_locator = new WindowCenteredModalView([this] { m_state->view().setShortcutLocatorPresented(false); }, central);
  m_sheet = new WindowCenteredModalView(
      [this] {
        // One modal view serves both sheets, so m_sheetKind tells which piece of state to reset.
        // The sheet itself is taken down by the next refresh.
        if (m_sheetKind == SheetKind::customAppScope) m_state->appScope().cancelCustomAppScope();
        else m_state->view().setShowDisabledApplications(false);
      },
      central);

  // Created after the workspace, because the badges attach to buttons in its header and bottom
  // bar.
  m_addBadge = new KeyboardHintBadgeWidget(QStringLiteral("Ctrl+N"), m_workspace->header()->newKeyBindingButton(),
                                           central);
  m_settingsBadge = new KeyboardHintBadgeWidget(QStringLiteral("Ctrl+,"), m_workspace->bottomBar()->settingsButton(),
                                                central);
}

// ---- Refresh

void KeyBindingsWindow::stateDidChange() { scheduleRefresh(); }

// Gathers the changes of one turn: ten calls to stateDidChange() in a row start one timer and give
// one refresh. The timer is bound to this window and dies with it.
void KeyBindingsWindow::scheduleRefresh() {
  if (m_refreshScheduled) return;
  m_refreshScheduled = true;
  QTimer::singleShot(0, this, [this] {
    // A direct refreshNow() in the meantime has cleared the flag and done the work, so the timer
    // then has nothing left to do.
    if (m_refreshScheduled) refreshNow();
  });
}

// Reads the state into the widgets in one pass. Callers that need the result before the next event
// call it directly; the others go through scheduleRefresh().
void KeyBindingsWindow::refreshNow() {
  if (m_refreshing) return;  // a change made meanwhile keeps its turn
  // Cleared before the steps run, so a change made during the pass can queue the next one.
  m_refreshScheduled = false;
  // Without the workspace there are no widgets to fill in yet.
  if (!m_workspace) return;
  m_refreshing = true;
  refreshBanners();
  refreshSearchBar();
  m_workspace->refresh();
  refreshShortcutHints();
  refreshNewKeyBindingPanel();
  refreshShortcutLocator();
  refreshSheet();
  // After the layers, because the menu asks presentedLayer(), which answers from what the steps
  // above have just shown or hidden.
  refreshEditMenu();
  // Lowered before the observers are told, so one of them may ask for a refresh and get it. They
  // find the widgets already up to date.
  m_refreshing = false;
  m_state->notifyChangeObservers();
  Q_EMIT stateChanged();
}

void KeyBindingsWindow::refreshBanners() {
  const bool globalDisabled = !m_state->preferences().globalEnabled();
  m_globalBanner->setVisible(globalDisabled);
  m_globalDivider->setVisible(globalDisabled);

  // No status means the debug file is not in use, and its banner stays hidden.
  const auto status = m_state->mirror().debugKeyBindingsFileStatus();
  m_debugBanner->setVisible(status.has_value());
  m_debugDivider->setVisible(status.has_value());
  if (status) {
    m_debugBanner->setSymbol(status->isWritable ? QStringLiteral("doc.text") : QStringLiteral("lock.doc"));
    m_debugBanner->setTitle(status->isWritable ? localized("Debug key bindings config")
                                               : localized("Debug key bindings config is read-only"));
    m_debugBanner->setSubtitle(status->url, true);
    if (status->isWritable) {
      // Takes away the "Read-only" label that an earlier pass may have put there.
      m_debugBanner->setTrailingWidget(nullptr);
    } else {
      m_debugBanner->setTrailingWidget(styledLabel(localized("Read-only"), TextStyle::callout, TextTone::secondary));
    }
  }

  // Asked on every pass, so the banner also goes when the last starter row does, not just on "Got
  // it".
  const bool starter = m_state->view().shouldShowStarterKeyBindingsBanner();
  m_starterBanner->setVisible(starter);
  m_starterDivider->setVisible(starter);
}

void KeyBindingsWindow::refreshSearchBar() {
  // A filter with text keeps the bar on screen even when it was asked to hide; otherwise rows
  // would be missing from the list with no visible reason.
  const bool visible = m_state->view().isSearchVisible() || !m_state->view().searchText().isEmpty();
  m_searchBar->setVisible(visible);
  m_searchDivider->setVisible(visible);
  // Done for a hidden bar too, so text that was cleared elsewhere does not turn up again when the
  // bar comes back.
  m_searchBar->field()->applyText(m_state->view().searchText());
  // A hidden field cannot take the keyboard. The same number is passed on every pass until
  // focusQuickFilter() raises it.
  if (visible) m_searchBar->field()->applyFocusRequest(m_state->view().searchFocusRequestID());
}

void KeyBindingsWindow::refreshShortcutHints() {
  const bool hints = m_state->view().showsKeyboardShortcutHints();
  m_shortcutBar->setVisible(hints);
  m_shortcutDivider->setVisible(hints);
  KeyBindingsShortcutBarContext context;
  if (m_state->newBindingPanel().isPresented()) {
    context.kind = KeyBindingsShortcutBarContext::Kind::newKeyBindingPanel;
  } else {
    // Collapsing and expanding make sense only in the tree, so the table's bar leaves those
    // commands out.
    context.showsOutlineCommands = m_state->preferences().keyBindingsViewMode() == KeyBindingsViewMode::tree;
  }
  m_shortcutBar->setContext(context);
  // The badges show permanently with the hints switched on, and otherwise just while the Command
  // modifier is held.
  const bool badges = hints || m_state->view().isCommandModifierPressed();
  m_addBadge->setActive(badges);
  m_settingsBadge->setActive(badges);
}

// The draft decides what the panel contains, isPresented() whether it is shown. The content is
// dropped only once both are gone.
void KeyBindingsWindow::refreshNewKeyBindingPanel() {
  const auto& draft = m_state->newBindingPanel().draft();
  const bool presented = m_state->newBindingPanel().isPresented();
  // A draft with another id gets a new panel with fresh state.
  if (draft && draft->id != m_panelDraftID) {
    // Remembering the id keeps later passes from rebuilding the panel and losing what was typed
    // into it.
    m_panelDraftID = draft->id;
    QWidget* content = m_d.inspector ? new NewKeyBindingPanelView(*m_state, *m_d.inspector, m_newBindingPanel->panel())
                                     : makeNewKeyBindingPanelPlaceholder();
    m_newBindingPanel->setContent(content);
  } else if (!draft && !presented && m_newBindingPanel->content()) {
    // Back to the null id, so the next draft counts as new and gets a panel.
    m_panelDraftID = QUuid();
    m_newBindingPanel->setContent(nullptr);
  }
  // With the shortcut bar underneath, the workspace no longer reaches the window's bottom corners,
  // so the rounding is dropped.
  m_newBindingPanel->setWindowCornerRadius(m_state->view().showsKeyboardShortcutHints() ? 0 : 10);
  // Read before the change, so focus moves only on the pass that opens or closes the panel. On
  // every pass it would pull the keyboard away from the field being used.
  const bool wasPresented = m_newBindingPanel->isPresented();
  m_newBindingPanel->setPresented(presented, isVisible());
  if (presented && !wasPresented && m_newBindingPanel->content()) {
    // Keyboard focus moves into the panel, to its first control.
    QWidget* content = m_newBindingPanel->content();
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // content widget.
    for (QWidget* w = content->nextInFocusChain(); w && w != content; w = w->nextInFocusChain()) {
      // Visibility is measured against the content, because the panel itself may not be on screen
      // yet. Labels and other widgets without Tab focus are passed over.
      if (content->isAncestorOf(w) && w->isVisibleTo(content) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  } else if (!presented && wasPresented) {
    // The control that had the keyboard is gone with the panel, so the list takes over.
    focusKeyBindingsList();
  }
}

// Stands in when no inspector was supplied. It has no fields, but Cancel and Save act on the real
// draft.
QWidget* KeyBindingsWindow::makeNewKeyBindingPanelPlaceholder() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("new-key-binding-panel-placeholder"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(8);
  const InspectorDraftMode mode = m_state->newBindingPanel().draftMode();
  layout->addWidget(styledLabel(title(mode), TextStyle::headline, TextTone::primary, content));
  layout->addWidget(styledLabel(subtitle(mode), TextStyle::callout, TextTone::secondary, content, true));
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(localized("Cancel"), content);
  connect(cancel, &QPushButton::clicked, this, [this] { m_state->newBindingPanel().requestDiscard(); });
  // Escape goes through the button's click, so both take the same way out. The keyboard map leaves
  // the key alone while the panel is open.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), content), &QShortcut::activated, cancel, &QPushButton::click);
  buttons->addWidget(cancel);
  auto* save = new QPushButton(localized("Save"), content);
  save->setDefault(true);
  connect(save, &QPushButton::clicked, this, [this] {
    // The draft is read at the moment of the click; if it is gone by then, nothing is saved.
    if (const auto& draft = m_state->newBindingPanel().draft()) m_state->editing().saveNewKeyBindingPanelDraft(*draft);
  });
  buttons->addWidget(save);
  layout->addLayout(buttons);
  return content;
}

// The view lives exactly as long as the locator is presented, so each opening starts with a fresh
// recorder and the rows of that moment.
void KeyBindingsWindow::refreshShortcutLocator() {
  const bool presented = m_state->view().isShortcutLocatorPresented();
  if (presented && !m_locator->content()) {
    KeyBindingShortcutLocatorView::Inputs inputs;
    if (const auto& rows = m_state->mirror().flatKeysAndActionRows()) inputs.rows = *rows;
    inputs.initialLeaderKey = m_d.preferences->defaultLeaderKeyForNewBindings();
    inputs.locate = [this](const std::vector<QUuid>& ids) { m_state->navigation().locateRecordedShortcut(ids); };
    inputs.cancel = [this] { m_state->view().setShortcutLocatorPresented(false); };
    // While this is set, handleKeyPress() stands aside and the keys being recorded do not run
    // commands.
    inputs.shortcutEditingStateChanged = [this](bool recording) { m_state->selection().setShortcutEditorIsActive(recording); };
    m_locator->setContent(new KeyBindingShortcutLocatorView(std::move(inputs), m_d.shortcutRecorder));
  } else if (!presented && m_locator->content()) {
    m_locator->setContent(nullptr);
    // A view removed in the middle of a recording may not report its end. If the flag stayed set,
    // the keyboard map would refuse every key from then on.
    m_state->selection().setShortcutEditorIsActive(false);
  }
  if (presented != m_locator->isPresented()) m_locator->setPresented(presented);
}

// Picks at most one sheet; if both are wanted, the custom app scope comes first and the other
// follows when it closes.
void KeyBindingsWindow::refreshSheet() {
  SheetKind kind = SheetKind::none;
  if (m_state->appScope().isCustomAppScopeSheetPresented()) kind = SheetKind::customAppScope;
  else if (m_state->view().showDisabledApplications()) kind = SheetKind::disabledApplications;
  // Content is built only when the kind changes, so edits that trigger a refresh do not replace
  // the sheet under the person's hands.
  if (kind == m_sheetKind) return;
  m_sheetKind = kind;
  m_sheet->setContent(nullptr);
  QWidget* content = nullptr;
  if (kind == SheetKind::customAppScope) {
    CustomAppScopeSheet::Inputs inputs;
    inputs.draft = m_state->appScope().customAppScopeDraft();
    inputs.selectedApplicationRowPath = m_state->appScope().selectedCustomScopeApplicationRowPath();
    // Each edit is written back to the state, while the open sheet goes on with its own copy of
    // the inputs.
    inputs.draftChanged = [this](const ApplicationScopeDraft& draft, const std::optional<QString>& selected) {
      m_state->appScope().setCustomAppScopeDraft(draft);
      m_state->appScope().setSelectedCustomScopeApplicationRowPath(selected);
    };
    inputs.useScope = [this](const ApplicationScope& scope) { m_state->appScope().useCustomAppScope(scope); };
    inputs.cancel = [this] { m_state->appScope().cancelCustomAppScope(); };
    content = new CustomAppScopeSheet(std::move(inputs));
  } else if (kind == SheetKind::disabledApplications) {
    if (m_d.makeDisabledApplicationsView) content = m_d.makeDisabledApplicationsView(*m_state, m_sheet->card());
    // Covers both a missing factory and one that returned null.
    if (!content) content = makeDisabledApplicationsPlaceholder();
  }
  m_sheet->setContent(content);
  // With no kind there is no content, and this call hides the sheet.
  m_sheet->setPresented(content != nullptr);
}

// A simple read-only list, filled once when the sheet opens. Icon and name are derived from the
// path, and the full path is the tooltip.
QWidget* KeyBindingsWindow::makeDisabledApplicationsPlaceholder() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("disabled-applications-sheet"));
  content->setFixedWidth(440);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(10);
  layout->addWidget(styledLabel(localized("Disabled Apps"), TextStyle::headline, TextTone::primary, content));
  layout->addWidget(styledLabel(localized("Orvane ignores its key bindings while these applications are active."),
                                TextStyle::callout, TextTone::secondary, content, true));
  auto* list = new QListWidget(content);
  list->setMinimumHeight(120);
  for (const QString& path : m_state->mirror().disabledApplicationPaths()) {
    auto* item = new QListWidgetItem(iconForPath(path), displayNameForPath(path), list);
    item->setToolTip(path);
  }
  // One plain line instead of an empty box.
  if (list->count() == 0) list->addItem(localized("No disabled applications"));
  layout->addWidget(list);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* done = new QPushButton(localized("Done"), content);
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, [this] { m_state->view().setShowDisabledApplications(false); });
  buttons->addWidget(done);
  layout->addLayout(buttons);
  return content;
}

void KeyBindingsWindow::refreshEditMenu() {
  // Nothing to ask without a state, so the items stay as they are.
  if (!m_state) return;
  const QUndoStack& undo = m_state->editing().undoStack();
  // Nothing behind a panel or sheet changes while it is shown.
  const bool covered = presentedLayer() != nullptr;
  m_undoAction->setEnabled(undo.canUndo() && !covered);
  // The name of the step is added when there is one: a step called "Move" gives "Undo Move" in
  // English, an unnamed step plain "Undo".
  m_undoAction->setText(undo.canUndo() && !undo.undoText().isEmpty() ? tr("Undo %1").arg(undo.undoText())
                                                                      : tr("Undo"));
  // Copying changes nothing, so unlike Undo and Paste it stays available behind a layer.
  m_copyAction->setEnabled(!m_state->selection().selectedRowIDs().isEmpty());
  m_pasteAction->setEnabled(m_d.state.pasteboard != nullptr && !covered);
  m_deleteAction->setEnabled(shouldHandleDelete());
}

// ---- Host

void KeyBindingsWindow::installDeleteMenuRoute(bool canDelete, std::function<void()> onDelete) {
  // Both values are replaced together, so the newest caller owns the Delete item completely.
  m_canDelete = canDelete;
  m_deleteRoute = std::move(onDelete);
  m_deleteAction->setEnabled(shouldHandleDelete());
}

// Besides a route, the window must be active, nothing may cover the list, and no text field may
// have focus. In a text field the disabled action leaves Ctrl+Backspace to the field for its own
// editing.
bool KeyBindingsWindow::shouldHandleDelete() const {
  return isActiveWindow() && !isTextInputFocused() && m_canDelete && m_deleteRoute && !presentedLayer();
}

void KeyBindingsWindow::focusKeyBindingsList() {
  // At once when the list shows, so the keys queued behind this one reach
  // it; otherwise once it shows.
  const auto take = [this] {
    // Tested inside the lambda, because it may run a turn later.
    if (!m_workspace) return false;
    QWidget* list = m_workspace->listView();
    if (!list || !list->isVisible()) return false;
    list->setFocus(Qt::OtherFocusReason);
    return true;
  };
  if (take()) return;
  // One more try on the next turn; if the list is still hidden then, focus stays where it is.
  QTimer::singleShot(0, this, take);
}

void KeyBindingsWindow::disableUnderlyingTableTypeSelect() {
  // The keyboard map swallows plain typing while the list has focus, but not
  // keys it has no name for (letters of other layouts): those would select.
  if (m_workspace) m_workspace->disableTableTypeSelect();
}

// Moves the same content widget into or out of a scroll area, so its controls and their state
// survive the switch.
void KeyBindingsWindow::setContentScrollable(bool scrollable) {
  // The scroll area's existence is the current setting, so asking for what is already in place
  // does nothing.
  if (scrollable == (m_contentScroll != nullptr)) return;
  if (scrollable) {
    // Taking it releases it from the window without deleting it; setting a new central widget
    // first would delete the content.
    QWidget* content = takeCentralWidget();
    m_contentScroll = new QScrollArea;
    m_contentScroll->setObjectName(QStringLiteral("key-bindings-content-scroll"));
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    m_contentScroll->setFocusPolicy(Qt::NoFocus);  // no stop of its own: its controls are the stops
    m_contentScroll->setWidgetResizable(true);     // scroll bars only where the content is cut
    m_contentScroll->setWidget(content);
    setCentralWidget(m_contentScroll);
  } else {
    // Must come out before the next line, since the scroll area would otherwise delete it as its
    // child.
    QWidget* content = m_contentScroll->takeWidget();
    setCentralWidget(content);  // deletes the scroll area
    m_contentScroll = nullptr;
  }
}

// ---- Keyboard map

bool KeyBindingsWindow::isTextInputFocused() const { return isTextInput(focusWidget()); }

// Tells whether plain keys belong to the bindings list. Text fields are ruled out first, including
// an editor opened inside the list.
bool KeyBindingsWindow::isKeyBindingsListFocused() const {
  const QWidget* focus = focusWidget();
  if (isTextInput(focus)) return false;
  // Focus on nothing, or just on the window's background, counts as the list, so the arrows and
  // single-key commands still work there. The column is named separately because the central
  // widget may be the scroll area.
  if (!focus || focus == this || focus == centralWidget() || focus == m_column) return true;
  // Only the bindings' own table or outline: other lists (the inspector's
  // application list) keep their keys.
  if (!m_workspace) return false;
  for (const QWidget* list : {static_cast<const QWidget*>(m_workspace->table()),
                              static_cast<const QWidget*>(m_workspace->outline())}) {
    // Item views can have focus in a child widget, so descendants count as well.
    if (list && (focus == list || list->isAncestorOf(focus))) return true;
  }
  return false;
}

// Decides on one press and returns true when the key is used up. A command that can run is
// executed; a key that resolves to none, or to one not possible now, is taken only if it would be
// typing into the list.
bool KeyBindingsWindow::handleKeyPress(int keyCode, Qt::KeyboardModifiers qtModifiers, const QString& text,
                                       bool isAutoRepeat) {
  // The recorder needs the raw keys and a sheet has controls of its own, so the map stays out
  // entirely.
  if (m_state->selection().shortcutEditorIsActive() || m_state->view().isShortcutLocatorPresented() ||
      m_sheetKind != SheetKind::none)
    return false;
  const auto modifiers = ShortcutRecordingInvocationReleaseGate::modifiers(ui::eventFlags(qtModifiers));
  // The panel owns the keyboard, Escape included (its own shortcut asks to
  // discard): a second handler here would ask again.
  if (m_state->newBindingPanel().isPresented()) return false;
  const bool listFocused = isKeyBindingsListFocused();
  if (const auto command = KeyBindingsCommandResolver::command(keyCode, modifiers)) {
    // Gathers what the command's precondition depends on, so canPerform() can judge without
    // looking at the window.
    KeyBindingsCommandSituation situation;
    situation.listFocused = listFocused;
    situation.textInputFocused = isTextInputFocused();
    situation.canCopy = m_state->selection().hasSelectedRows();
    situation.canEditKeyBindings = !m_state->mirror().keyBindingsAreReadOnly();
    situation.hasSelection = !m_state->selection().selectedRowIDs().isEmpty();
    // The clipboard is asked only by the paste itself, off this thread: its
    // owner may never answer, or answer with megabytes.
    situation.pasteboardHasKeyBindings = m_d.state.pasteboard != nullptr;
    if (canPerform(*command, situation)) {
      // A held key whose command does not repeat is still taken, only not run again. Passing it on
      // would let the widgets react to the repeats.
      if (!isAutoRepeat || runsOnAutoRepeat(*command)) execute(*command);
      return true;
    }
  }
  // Stops letters from starting the list's own type-to-select when they are not bound to anything.
  return listFocused && swallowsListTyping(text, modifiers);
}

// Carries out a command that canPerform() has already allowed; the conditions are not tested again
// here.
void KeyBindingsWindow::execute(const KeyBindingsCommand& command) {
  using Kind = KeyBindingsCommand::Kind;
  KeyBindingsContentState& s = *m_state;
  switch (command.kind) {
    case Kind::moveSelection:
      s.navigation().moveKeyBindingSelection(command.move == KeyBindingsCommand::Move::up
                                    ? KeyBindingsNavigation::SelectionMove::up
                                    : KeyBindingsNavigation::SelectionMove::down);
      break;
    case Kind::selectEdge:
      s.navigation().selectEdge(command.edge == KeyBindingsCommand::Edge::first ? KeyBindingsNavigation::SelectionEdge::first
                                                                  : KeyBindingsNavigation::SelectionEdge::last);
      break;
    case Kind::addKeyBinding: s.newBindingPanel().open(); break;
    case Kind::edit: s.view().editSelectedKeyBinding(); break;
    case Kind::toggleEnabled: s.editing().toggleSelectedKeyBindingsEnabledState(); break;
    case Kind::deleteSelection: s.editing().deleteSelectedRow(); break;
    // Uses the window's own method, not the state's, because the field must have focus before the
    // next queued key arrives.
    case Kind::focusFilter: focusSearchField(); break;
    case Kind::locateShortcut: {
      // Opens once Ctrl, Shift and G are all up, so the recorder never sees them.
      m_locatorReleaseMonitor.reset();
      // Replaces a monitor still waiting from an earlier press, so at most one locator is pending.
      m_locatorReleaseMonitor = std::make_unique<ShortcutRecordingInvocationReleaseMonitor>(
          KeyBindingsKeyCode::g,
          ShortcutRecordingState::Modifiers{ShortcutRecordingState::Modifier::command,
                                            ShortcutRecordingState::Modifier::shift});
      m_locatorReleaseMonitor->start([this] {
        // Left to a later turn because the reset below destroys the monitor, which is still
        // running this callback.
        QTimer::singleShot(0, this, [this] {
          m_locatorReleaseMonitor.reset();
          // The window may have been closed during that turn, and then no locator is opened.
          if (isVisible()) m_state->view().setShortcutLocatorPresented(true);
        });
      });
      break;
    }
    case Kind::toggleShortcutHints: s.view().setShowsKeyboardShortcutHints(!s.view().showsKeyboardShortcutHints()); break;
    case Kind::copy: s.editing().copySelectedKeyBindings(); break;
    case Kind::paste: s.editing().pasteKeyBindings(); break;
    case Kind::returnFocusToList: focusKeyBindingsList(); break;
    case Kind::collapseNode: s.navigation().collapseFocusedOutlineNode(); break;
    case Kind::expandNode: s.navigation().expandFocusedOutlineNode(); break;
    case Kind::collapseAllGroups: s.navigation().collapseAllOutlineNodes(); break;
    case Kind::expandAllGroups: s.navigation().expandAllOutlineNodes(); break;
  }
}

// The monitor reports every change of the modifier keys. Stopping on an equal value keeps Shift
// alone, for instance, from causing a refresh.
void KeyBindingsWindow::setCommandModifierPressed(bool pressed) {
  if (pressed == m_state->view().isCommandModifierPressed()) return;
  m_state->view().setCommandModifierPressed(pressed);
}

// Qt sends a shortcut override before the key press. The map decides on the first and notes the
// presses it takes; the second is then swallowed if it matches a note. So Ctrl+N taken by the map
// runs once, and neither the Add action nor the focused widget sees it.
bool KeyBindingsWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees events for the whole application. Dialogs and popups are windows of their own
  // and keep their keys.
  if (!widget || widget->window() != this || !isActiveWindow()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const auto keyCode = ui::macKeyCode(*key);
  // A key without a code in the map's terms cannot be a command and goes its normal way.
  if (!keyCode) return false;
  // Milliseconds since the window was built. With the limit below, a note made at 1000 still
  // counts at 6000 and is dropped at 6001. The notes are in order of time, so checking the front
  // is enough.
  const qint64 now = m_keyClock.elapsed();
  // A press the bus never handed back (the reader took it) is not waited for.
  constexpr qint64 kHandedBackWithin = 5000;
  while (!m_takenPresses.empty() && now - m_takenPresses.front().takenAt > kHandedBackWithin) m_takenPresses.pop_front();
  // The map decides once per press, at its shortcut-override step (a held key
  // that repeats is no new press, whether or not the toolkit says so).
  if (type == QEvent::ShortcutOverride) {
    // Gives true for a new press, false for one already down and no value for one it did not hear.
    // False thus becomes a repeat, and no value falls back to the toolkit's flag.
    const std::optional<bool> began =
        ui::KeyPressHistory::instance().beganPress(key->nativeScanCode(), static_cast<quint32>(key->timestamp()));
    // The history knows better than the toolkit, whose flag can outlive a
    // release that went to another window; the flag counts only for a press
    // the history did not hear.
    const bool repeat = began ? !*began : key->isAutoRepeat();
    // A declined press leaves no note, so the event that follows passes through untouched.
    if (!handleKeyPress(*keyCode, key->modifiers(), key->text(), repeat)) return false;
    // The key is the map's: no window shortcut fires, and the press that
    // follows is swallowed.
    m_takenPresses.push_back({key->key(), key->modifiers(), key->nativeScanCode(), now});
    event->accept();
    return true;
  }
  // The press itself, or the copy handed in later: swallowed when the map
  // took it, otherwise on its way as it is.
  const auto taken = std::find_if(m_takenPresses.begin(), m_takenPresses.end(), [&](const TakenPress& press) {
    // All three must agree, so another key pressed in between is not swallowed by mistake.
    return press.key == key->key() && press.modifiers == key->modifiers() && press.scanCode == key->nativeScanCode();
  });
  if (taken == m_takenPresses.end()) return false;
  // One note covers one press. If it stayed, the next press of the same key would vanish even when
  // the map had declined it.
  m_takenPresses.erase(taken);
  return true;
}

// ---- Window

QWidget* KeyBindingsWindow::presentedLayer() const {
  // Asked from the front to the back: sheet, locator, panel. The pointers are tested because they
  // are null before the content is built and during destruction.
  if (m_sheet && m_sheet->isPresented()) return m_sheet->card();
  if (m_locator && m_locator->isPresented()) return m_locator->card();
  if (m_newBindingPanel && m_newBindingPanel->isPresented()) return m_newBindingPanel->panel();
  return nullptr;
}

// Keeps Tab and Shift+Tab inside the presented layer; without one, Qt's usual order applies.
bool KeyBindingsWindow::focusNextPrevChild(bool next) {
  QWidget* layer = presentedLayer();
  if (!layer) return QMainWindow::focusNextPrevChild(next);
  // The window's focus chain, walked from the focused control, with only the
  // layer's controls taken: at its last control Tab wraps to its first, and
  // nothing behind it (dimmed, or under it) is ever reached.
  QWidget* start = focusWidget();
  // With focus nowhere, the walk starts from the layer itself. The start is also where the ring
  // closes and the loop stops.
  if (!start || !isAncestorOf(start)) start = layer;
  for (QWidget* w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w && w != start;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
    // A widget with a focus proxy is skipped, since focusing it would only pass the keyboard on to
    // the proxy. The full Tab bit is compared, so controls that take focus by click alone are left
    // out.
    if (layer->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && !w->focusProxy() &&
        (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // Reported as handled even when no other control was found; focus then stays put and does not
  // slip behind the layer.
  return true;
}

void KeyBindingsWindow::revealRow(const QUuid& id) { m_state->navigation().showRow(id); }

void KeyBindingsWindow::openNewKeyBindingPanel() { m_state->newBindingPanel().open(); }

// The request goes into the state first, and a visible window then refreshes at once. That pass
// also settles the queued one. A hidden window leaves it to the timer.
void KeyBindingsWindow::focusSearchField() {
  m_state->view().focusQuickFilter();
  // Shown and focused before the next key is delivered: a word typed right
  // after "/" may already be queued behind it.
  if (isVisible()) refreshNow();
}

// Stores the byte array that the constructor hands to restoreGeometry().
void KeyBindingsWindow::storeGeometry() {
  m_d.preferences->userDefaults().setValue(kGeometryKey, saveGeometry());
}

void KeyBindingsWindow::closeEvent(QCloseEvent* event) {
  storeGeometry();
  // A locator still waiting for its keys to be released must not open on a closed window.
  m_locatorReleaseMonitor.reset();
  // A recording in progress ends with the window.
  if (m_state->view().isShortcutLocatorPresented()) m_state->view().setShortcutLocatorPresented(false);
  // Takes the locator and its recorder down now, before the window closes, not on a later turn.
  refreshNow();
  QMainWindow::closeEvent(event);
  // Told only after the base class has handled the event, and only if the close went through.
  if (event->isAccepted() && m_d.windowDidClose) m_d.windowDidClose();
}

void KeyBindingsWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  // A spontaneous hide comes from the window system, such as minimizing, and does not store the
  // geometry.
  if (!event->spontaneous()) storeGeometry();
}

void KeyBindingsWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Each time the window comes on screen (the window lives on while closed);
  // a window restored by the window manager is no new appearance.
  if (!event->spontaneous()) m_state->viewDidAppear();
  // The Delete item depends on the window being active, which can change as it appears.
  refreshEditMenu();
}

void KeyBindingsWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    if (!isActiveWindow()) {
      // The monitor ignores modifier changes while the window is inactive, so the release would be
      // missed and the badges would stay on.
      setCommandModifierPressed(false);
      // Leaving the window calls off a locator that is waiting for its keys to come up.
      m_locatorReleaseMonitor.reset();
    } else {
      // A window that comes up with no control focused hands the keyboard to
      // the list, so Space, the arrows and Tab start from it.
      const QWidget* focus = focusWidget();
      // A control that already has focus keeps it, and a presented layer is not robbed of the
      // keyboard.
      if ((!focus || focus == this || focus == centralWidget()) && !presentedLayer()) focusKeyBindingsList();
    }
    // Delete is allowed only in the active window, so the menu follows each switch.
    refreshEditMenu();
  }
}

}  // namespace editor
