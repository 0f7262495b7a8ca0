/*
 * Builds and paints the two rows of controls around the bindings list, along with their texts.
 * refresh() reads the content state and pushes titles, check marks and enabled flags into the
 * child widgets, while a click writes to the state or calls a callback and leaves the rest of the
 * row to a later refresh(). Both row constructors end with a refresh(), so a new row starts out
 * current. The hand-painted buttons measure in sizeHint() the same parts that paintEvent() draws,
 * so the two must change together. The app-scope menu stands apart: it is filled anew each time it
 * opens.
 */
#include "editor/window/KeyBindingsListControlsBar.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/list/ListViewKit.h"
#include "editor/window/KeyBindingsContentState.h"
#include "ui/RoundedCard.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

constexpr int kToolbarControlHeight = 28;

// True only when the debug preference is on and a single scope is chosen. A scope left over from
// before the preference was turned off does not count, so the title and the outlines fall back to
// normal together.
bool isEditingAppScope(const KeyBindingsContentState& state) {
  return state.preferences().showsDebugAppScopeEditingMode() && state.appScope().appScopeContext().scope.has_value();
}

}  // namespace

// ---- Texts

QString KeyBindingsListControlTexts::newKeyBindingButtonTitle(const KeyBindingsContentState& state) {
  // The check also guarantees that the scope is present, which makes the dereference in the next
  // statement valid.
  if (isEditingAppScope(state))
    return localized("Add to %1").arg(scopeDisplayText(*state.appScope().appScopeContext().scope));
  return localized("Add");
}

// Names the scope new bindings really go to, whether or not the debug mode is on, so the tooltip
// can be more exact than a plain "Add" title.
QString KeyBindingsListControlTexts::newKeyBindingButtonHelp(const KeyBindingsContentState& state) {
  return localized("New key bindings are added to %1.").arg(scopeDisplayText(state.appScope().scopeForNewBindings()));
}

// Leaves the number out for zero. Otherwise the count is written in the user's locale, so 1200
// reads "1,200" in US English.
QString KeyBindingsListControlTexts::disabledApplicationsAccessibilityLabel(qsizetype count) {
  if (count <= 0) return localized("Disabled applications");
  return localized("Disabled applications, %1 configured").arg(QLocale().toString(count));
}

// With 5 disabled and 3 shown the result is "+2"; with 3 and 3 it is empty. The button tests for
// empty to decide whether to reserve room for the text and draw it.
QString KeyBindingsListControlTexts::disabledApplicationsOverflowText(qsizetype count, qsizetype shown) {
  if (count <= shown) return QString();
  return localized("+%1").arg(QLocale().toString(count - shown));
}

// The title says what a click will do, not the present state: hints that are shown give "Hide".
QString KeyBindingsListControlTexts::toggleShortcutHintsTitle(bool shown) {
  return shown ? localized("Hide Keyboard Shortcuts") : localized("Show Keyboard Shortcuts");
}

// ---- App-scope outline

EditingAppScopeOutlineWidget::EditingAppScopeOutlineWidget(QWidget* target) : QWidget(target) {
  // The overlay covers its whole target, so without this attribute it would take the clicks meant
  // for the button beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QString());
  // No layout manages the overlay. It watches the target's events to follow its size, and copies
  // the present rectangle once below because the filter sees only later resizes.
  target->installEventFilter(this);
  setGeometry(target->rect());
  hide();
}

// Raised on each activation so that it lies above any other child of the target.
void EditingAppScopeOutlineWidget::setActive(bool active) {
  setVisible(active);
  if (active) raise();
}

// The target already has its new size when the resize event arrives, so its rectangle can be
// copied directly. Returning false lets the target go on to handle the event itself.
bool EditingAppScopeOutlineWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void EditingAppScopeOutlineWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(ui::SystemColors::withAlpha(ui::SystemColors::accent(palette()), 0.85), 1.5);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Half of the 1.5 wide pen falls outside the path, so an inset of 0.75 keeps the whole stroke
  // within the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
}

// ---- More menu

KeyBindingsMoreMenuButton::KeyBindingsMoreMenuButton(Actions actions, QWidget* parent)
    : QPushButton(ui::symbolIcon(QStringLiteral("ellipsis.circle")), localized("More"), parent),
      m_actions(std::move(actions)),
      m_menu(new QMenu(this)) {
  setObjectName(QStringLiteral("key-bindings-more-menu"));
  setAccessibleName(localized("More key binding actions"));
  setToolTip(localized("More key binding actions"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The keys themselves are the editor's keyboard map; the menu only names them.
  m_findByShortcut = m_menu->addAction(localized("Find by Shortcut") + QStringLiteral("\tCtrl+Shift+G"));
  m_menu->addSeparator();
  m_import = m_menu->addAction(localized("Import Key Bindings…"));
  m_menu->addSeparator();
  // Starts with the title for hidden hints; update() puts in the right one when the header
  // refreshes.
  m_toggleHints = m_menu->addAction(KeyBindingsListControlTexts::toggleShortcutHintsTitle(false) +
                                    QStringLiteral("\tCtrl+/"));
  connect(m_findByShortcut, &QAction::triggered, this, [this] {
    // Each action may be left unset, and calling an empty std::function throws, hence the test in
    // these three handlers.
    if (m_actions.findByShortcut) m_actions.findByShortcut();
  });
  connect(m_import, &QAction::triggered, this, [this] {
    if (m_actions.importKeyBindings) m_actions.importKeyBindings();
  });
  connect(m_toggleHints, &QAction::triggered, this, [this] {
    if (m_actions.toggleShortcutHints) m_actions.toggleShortcutHints();
  });
  connect(this, &QPushButton::clicked, this, &KeyBindingsMoreMenuButton::showMenu);
}

// This overload hides QWidget::update() for callers of this class, so asking for a repaint through
// it needs the qualified name. The key text is appended again because setText() replaces the whole
// label, including the part after the tab.
void KeyBindingsMoreMenuButton::update(bool canImportKeyBindings, const QString& toggleShortcutHintsTitle) {
  m_import->setEnabled(canImportKeyBindings);
  m_toggleHints->setText(toggleShortcutHintsTitle + QStringLiteral("\tCtrl+/"));
}

// Opens 4 pixels under the button's lower left corner: at a height of 28 the menu starts at y 32.
// popup() returns at once, so nothing may rely on a choice having been made after this call.
void KeyBindingsMoreMenuButton::showMenu() { m_menu->popup(mapToGlobal(QPoint(0, height() + 4))); }

// ---- View mode

KeyBindingsViewModeWidget::KeyBindingsViewModeWidget(std::function<void(bool outline)> choose, QWidget* parent)
    : QWidget(parent), m_list(new QToolButton(this)), m_outline(new QToolButton(this)) {
  setObjectName(QStringLiteral("key-bindings-view-mode-control"));
  setAccessibleName(localized("View key bindings as"));
  setToolTip(localized("Choose how key bindings are displayed"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(styledLabel(localized("View as"), TextStyle::callout, TextTone::secondary, this));
  auto* segments = new QWidget(this);
  auto* segmentLayout = new QHBoxLayout(segments);
  segmentLayout->setContentsMargins(0, 0, 0, 0);
  segmentLayout->setSpacing(0);
  // A button group is exclusive by default: checking one segment unchecks the other, and clicking
  // the chosen segment leaves it chosen.
  auto* group = new QButtonGroup(this);
  const std::pair<QToolButton*, QString> items[] = {{m_list, localized("List")}, {m_outline, localized("Outline")}};
  for (const auto& [button, title] : items) {
    button->setText(title);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(56, kToolbarControlHeight - 4);
    group->addButton(button);
    segmentLayout->addWidget(button);
  }
  // One control of two segments; the chosen one in the accent colour.
  segments->setStyleSheet(QStringLiteral(
      "QToolButton { border: 1px solid palette(mid); background: palette(button); color: palette(button-text); }"
      "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
      " border-color: palette(highlight); }"
      "QToolButton#key-bindings-view-mode-list { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
      "QToolButton#key-bindings-view-mode-outline { border-top-right-radius: 5px; border-bottom-right-radius: 5px;"
      " border-left: none; }"));
  // These names are the selectors in the style sheet above. If they differ, the segments lose
  // their rounded outer corners and the double border between them returns.
  m_list->setObjectName(QStringLiteral("key-bindings-view-mode-list"));
  m_outline->setObjectName(QStringLiteral("key-bindings-view-mode-outline"));
  m_list->setAccessibleName(localized("List"));
  m_outline->setAccessibleName(localized("Outline"));
  layout->addWidget(segments);
  // clicked comes from a click and not from setChecked(), so setOutline() cannot call back into
  // the state. The callback is called without a test and must not be empty.
  connect(m_list, &QToolButton::clicked, this, [choose] { choose(false); });
  connect(m_outline, &QToolButton::clicked, this, [choose] { choose(true); });
}

// The group refuses to uncheck its checked button directly. Going from list to outline, the first
// call therefore does nothing and the second unchecks the list through the group; going back, the
// first call does both.
void KeyBindingsViewModeWidget::setOutline(bool outline) {
  m_list->setChecked(!outline);
  m_outline->setChecked(outline);
  setAccessibleDescription(outline ? localized("Outline") : localized("List"));
}

// ---- Switch

KeyBindingsSwitchWidget::KeyBindingsSwitchWidget(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  // Focus comes from the Tab key and not from a click, so clicking the switch does not bring up
  // the focus ring.
  setFocusPolicy(Qt::TabFocus);
}

// The 30 after the gap of 8 is the 28 wide track plus 2 to spare on the right. The minimum height
// of 20 leaves 2 pixels above and below the 16 high track.
QSize KeyBindingsSwitchWidget::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 8 + 30, std::max(20, metrics.height() + 4)};
}

void KeyBindingsSwitchWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& p = palette();
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(text());
  painter.setPen(isEnabled() ? ui::SystemColors::label(p) : ui::SystemColors::tertiaryLabel(p));
  painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  // The track begins 8 pixels after the text and is centred vertically. A text 50 wide puts it
  // from x 58 to x 86.
  const QRectF track(textWidth + 8, (height() - 16) / 2.0, 28, 16);
  const QColor on = ui::SystemColors::accent(p);
  const QColor off = ui::SystemColors::withAlpha(ui::SystemColors::label(p), 0.18);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? on : off);
  painter.drawRoundedRect(track, 8, 8);
  // The knob is 12 wide and keeps 2 pixels from either end. For a track from 58 to 86 it sits at
  // 60 when off and at 72 when on.
  const double knobX = isChecked() ? track.right() - 14 : track.left() + 2;
  painter.setBrush(Qt::white);
  painter.setPen(QPen(ui::SystemColors::withAlpha(Qt::black, 0.15), 0.5));
  painter.drawEllipse(QRectF(knobX, track.top() + 2, 12, 12));
  if (hasFocus()) {
    painter.setPen(QPen(ui::SystemColors::withAlpha(on, 0.6), 2));
    painter.setBrush(Qt::NoBrush);
    // The ring runs 2 pixels outside the track, and its radius grows from 8 to 10 to keep the
    // curves parallel.
    painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), 10, 10);
  }
}

// ---- Disabled Apps

DisabledApplicationsButtonWidget::DisabledApplicationsButtonWidget(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("disabled-applications-button"));
  setText(localized("Disabled Apps"));
  setToolTip(localized("Disable Orvane in selected applications"));
  setFixedHeight(kToolbarControlHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

// The overflow text and the accessible name are worked out here from the two list sizes, so
// painting and measuring just read them. The caller must pass a preview taken from the same paths,
// or "+N" will be off.
void DisabledApplicationsButtonWidget::setPaths(const QStringList& paths, const QStringList& previewPaths) {
  m_paths = paths;
  m_preview = previewPaths;
  m_overflow = KeyBindingsListControlTexts::disabledApplicationsOverflowText(paths.size(), previewPaths.size());
  setAccessibleName(KeyBindingsListControlTexts::disabledApplicationsAccessibilityLabel(paths.size()));
  // The wanted width depends on the number of icons and on the overflow text, so the layout has to
  // ask for sizeHint() again, besides the repaint.
  updateGeometry();
  update();
}

// Adds up 7 of padding, the text, a gap of 8, the icons and 7 more of padding. The order in which
// paintEvent() draws text and icons does not alter the sum.
QSize DisabledApplicationsButtonWidget::sizeHint() const {
  const QFont caption = styledFont(font(), TextStyle::caption);
  const QFont caption2 = styledFont(font(), TextStyle::footnote);
  int width = 7 + QFontMetrics(caption).horizontalAdvance(text()) + 8;
  if (m_preview.isEmpty()) {
    width += 16;
  } else {
    // Three icons take 3 * 16 + 2 * 3 = 54 pixels. The overflow text adds the gap of 3 after the
    // last icon and the 2 by which it is drawn further in.
    width += int(m_preview.size()) * 16 + int(m_preview.size() - 1) * 3;
    if (!m_overflow.isEmpty()) width += 3 + 2 + QFontMetrics(caption2).horizontalAdvance(m_overflow);
  }
  return {width + 7, kToolbarControlHeight};
}

void DisabledApplicationsButtonWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& p = palette();
  QColor fill = ui::SystemColors::controlBackground(p);
  if (isDown()) fill = fill.darker(110);
  ui::paintRoundedRect(painter, QRectF(rect()), 7, fill, Qt::transparent);
  ui::paintRoundedRect(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 7,
                       Qt::transparent, ui::SystemColors::withAlpha(ui::SystemColors::separator(p), 0.78));
  if (hasFocus()) {
    ui::paintRoundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, Qt::transparent,
                         ui::SystemColors::withAlpha(ui::SystemColors::accent(p), 0.7), 1.5);
  }
  const QFont caption = styledFont(font(), TextStyle::caption);
  const int textWidth = QFontMetrics(caption).horizontalAdvance(text());
  // A shared cursor: both lambdas below draw at x and move it on, so the order in which they are
  // called is the order on screen.
  int x = 7;
  const int iconTop = (height() - 16) / 2;
  auto drawText = [&] {
    painter.setFont(caption);
    painter.setPen(ui::SystemColors::label(p));
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + 8;
  };
  auto drawIcons = [&] {
    // With no preview a placeholder symbol takes the place of one icon, and the early return skips
    // the overflow text, just as sizeHint() leaves it out.
    if (m_preview.isEmpty()) {
      painter.drawPixmap(x, iconTop,
                         ui::symbolPixmap(QStringLiteral("app.dashed"), ui::SystemColors::secondaryLabel(p), {16, 16},
                                          devicePixelRatioF()));
      x += 16;
      return;
    }
    for (const QString& path : m_preview) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(x, iconTop, 16, 16), 3, 3);
      // The clip rounds the corners of this one icon. Without the restore it would stay in force
      // after the loop and cut away the overflow text.
      painter.save();
      painter.setClipPath(clip);
      painter.drawPixmap(x, iconTop, iconForPath(path).pixmap(QSize(16, 16), devicePixelRatioF()));
      painter.restore();
      x += 16 + 3;
    }
    if (!m_overflow.isEmpty()) {
      const QFont caption2 = styledFont(font(), TextStyle::footnote);
      painter.setFont(caption2);
      painter.setPen(ui::SystemColors::secondaryLabel(p));
      const int w = QFontMetrics(caption2).horizontalAdvance(m_overflow);
      painter.drawText(QRect(x + 2, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, m_overflow);
    }
  };
  // With nothing disabled the placeholder leads and the text follows; otherwise the text comes
  // first. drawIcons() moves x by the bare 16 of the placeholder, so the gap of 8 is added here.
  if (m_paths.isEmpty()) {
    drawIcons();
    x += 8;
    drawText();
  } else {
    drawText();
    drawIcons();
  }
}

// ---- Header

KeyBindingsListHeaderBar::KeyBindingsListHeaderBar(KeyBindingsContentState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 4, 12, 4);
  layout->setSpacing(8);

  m_add = new ui::ElidingPushButton(ui::symbolIcon(QStringLiteral("plus")), localized("Add"), this);
  m_add->setObjectName(QStringLiteral("new-key-binding-button"));
  m_add->setAccessibleName(localized("New key binding"));
  m_add->setFixedHeight(kToolbarControlHeight);
  // Only asks the state to open the panel. The target scope is not passed along, as the button
  // knows it only as text.
  connect(m_add, &QPushButton::clicked, this, [this] { m_state.newBindingPanel().open(); });
  m_addOutline = new EditingAppScopeOutlineWidget(m_add);

  // The three actions are matched by position: find, import, toggle. They share one type, so
  // swapping two would still compile.
  m_more = new KeyBindingsMoreMenuButton(
      {[this] { m_state.view().setShortcutLocatorPresented(true); }, [this] { m_state.editing().importKeyBindings(); },
       [this] { m_state.view().setShowsKeyboardShortcutHints(!m_state.view().showsKeyboardShortcutHints()); }},
      this);
  m_more->setFixedHeight(kToolbarControlHeight);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(6);
  actions->addWidget(m_add);
  actions->addWidget(m_more);
  layout->addLayout(actions);
  layout->addSpacing(16);
  // The stretch takes up the spare width and pushes the app-scope button and the view mode to the
  // far side.
  layout->addStretch(1);

  m_appScope = new ui::ElidingPushButton(this);
  m_appScope->setObjectName(QStringLiteral("key-bindings-app-scope-menu"));
  m_appScope->setToolTip(
      localized("Choose the App Scope editing context. New key bindings are added to the selected scope."));
  m_appScope->setFixedHeight(kToolbarControlHeight);
  m_appScopeMenu = new QMenu(m_appScope);
  m_appScope->setMenu(m_appScopeMenu);
  // Filling the menu just before it shows keeps scopes and check marks current without refresh()
  // having to touch them.
  connect(m_appScopeMenu, &QMenu::aboutToShow, this, &KeyBindingsListHeaderBar::rebuildAppScopeMenu);
  m_appScopeOutline = new EditingAppScopeOutlineWidget(m_appScope);
  layout->addWidget(m_appScope);

  m_viewMode = new KeyBindingsViewModeWidget(
      [this](bool outline) {
        m_state.preferences().setKeyBindingsViewMode(outline ? KeyBindingsViewMode::tree : KeyBindingsViewMode::list);
      },
      this);
  layout->addWidget(m_viewMode);
  // Must stay last, since refresh() uses all the widgets created above.
  refresh();
}

void KeyBindingsListHeaderBar::rebuildAppScopeMenu() {
  // clear() deletes the menu's own actions and their connections with them, so repeated openings
  // do not pile up handlers.
  m_appScopeMenu->clear();
  auto* all = m_appScopeMenu->addAction(localized("All Scopes"));
  all->setCheckable(true);
  all->setChecked(m_state.appScope().appScopeContext().isAllScopes());
  connect(all, &QAction::triggered, this,
          [this] { m_state.appScope().setAppScopeContext(KeyBindingAppScopeContext::allScopes()); });
  m_appScopeMenu->addSeparator();
  for (const ApplicationScope& scope : m_state.appScope().appScopeMenuScopes()) {
    auto* item = m_appScopeMenu->addAction(scopeDisplayText(scope));
    item->setCheckable(true);
    // An empty optional equals no scope, so none of these items is checked while no scope is set.
    item->setChecked(m_state.appScope().appScopeContext().scope == scope);
    // The scope is captured by value because the click comes after the loop variable is gone.
    connect(item, &QAction::triggered, this,
            [this, scope] { m_state.appScope().setAppScopeContext(KeyBindingAppScopeContext::scoped(scope)); });
  }
  m_appScopeMenu->addSeparator();
  connect(m_appScopeMenu->addAction(localized("Use Custom App Scope...")), &QAction::triggered, this,
          [this] { m_state.appScope().beginCustomAppScope(); });
}

// The click handlers do not call this themselves, so it has to run after a state change for the
// header to show it.
void KeyBindingsListHeaderBar::refresh() {
  const bool canEdit = !m_state.mirror().keyBindingsAreReadOnly();
  const bool editingScope = isEditingAppScope(m_state);
  m_add->setTitle(KeyBindingsListControlTexts::newKeyBindingButtonTitle(m_state));
  m_add->setToolTip(KeyBindingsListControlTexts::newKeyBindingButtonHelp(m_state));
  // Read-only bindings disable adding here and importing in the menu below; finding by shortcut
  // and toggling the hints stay available.
  m_add->setEnabled(canEdit);
  m_addOutline->setActive(editingScope);
  m_more->update(canEdit, KeyBindingsListControlTexts::toggleShortcutHintsTitle(m_state.view().showsKeyboardShortcutHints()));
  const bool showsAppScope = m_state.preferences().showsDebugAppScopeEditingMode();
  m_appScope->setVisible(showsAppScope);
  // The title is set only while the button is shown, and brought up to date in the same refresh()
  // that shows it again.
  if (showsAppScope) m_appScope->setTitle(m_state.appScope().appScopeContextTitle());
  m_appScopeOutline->setActive(showsAppScope && editingScope);
  m_viewMode->setOutline(m_state.preferences().keyBindingsViewMode() == KeyBindingsViewMode::tree);
}

// ---- Bottom row

KeyBindingsListBottomBar::KeyBindingsListBottomBar(KeyBindingsContentState& state, std::function<void()> showSettings,
                                                   QWidget* parent)
    : QWidget(parent), m_state(state) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 4, 12, 4);
  layout->setSpacing(10);
  m_disabledApps = new DisabledApplicationsButtonWidget(this);
  connect(m_disabledApps, &QAbstractButton::clicked, this, [this] { m_state.view().setShowDisabledApplications(true); });
  layout->addWidget(m_disabledApps);
  layout->addSpacing(16);
  layout->addStretch(1);

  m_global = new KeyBindingsSwitchWidget(localized("Enabled"), this);
  m_global->setObjectName(QStringLiteral("global-enabled-toggle"));
  m_global->setAccessibleName(localized("Orvane enabled"));
  // Uses clicked rather than toggled, so the setChecked() in refresh() does not write the
  // preference back. The argument is the state after the click.
  connect(m_global, &QAbstractButton::clicked, this, [this](bool checked) { m_state.preferences().setGlobalEnabled(checked); });
  layout->addWidget(m_global);

  m_settings = new QPushButton(ui::symbolIcon(QStringLiteral("gearshape")), localized("Settings"), this);
  m_settings->setObjectName(QStringLiteral("key-bindings-options-button"));
  m_settings->setAccessibleName(localized("Settings"));
  m_settings->setToolTip(localized("Settings"));
  m_settings->setFixedHeight(kToolbarControlHeight);
  // Without a callback the button stays visible but disabled.
  m_settings->setEnabled(bool(showSettings));
  connect(m_settings, &QPushButton::clicked, this, [showSettings] {
    if (showSettings) showSettings();
  });
  layout->addWidget(m_settings);
  refresh();
}

// The full list comes from the mirror and the short preview from the view options; the button
// needs both to work out its "+N".
void KeyBindingsListBottomBar::refresh() {
  m_disabledApps->setPaths(m_state.mirror().disabledApplicationPaths(), m_state.view().disabledApplicationPreviewPaths());
  const bool enabled = m_state.preferences().globalEnabled();
  m_global->setChecked(enabled);
  // The description gives the present state, while the tooltip names what a click would do, so the
  // two read as opposites.
  m_global->setAccessibleDescription(enabled ? localized("On") : localized("Off"));
  m_global->setToolTip(enabled ? localized("Disable Orvane") : localized("Enable Orvane"));
}

}  // namespace editor
