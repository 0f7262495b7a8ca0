/*
 * Keeps the presentation state around the key-bindings list and tells the host when it changes. A
 * setter stores its value and then calls changed() on the shared context; the filter and sort
 * setters have the row mirror derive its results in between, so whoever reacts to the change finds
 * them in step. Focus is requested by raising a number, without touching a widget. The summary and
 * banner queries work out their answers on each call from the mirror, the preferences, the launch
 * options and the app scope.
 */
#include "editor/window/KeyBindingsViewOptions.h"

#include <algorithm>

#include "editor/EditorText.h"
#include "editor/KeyBindingFilter.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/window/KeyBindingsAppScopeOptions.h"
#include "editor/window/KeyBindingsRowMirror.h"
#include "editor/window/KeyBindingsSelection.h"

namespace editor {

// The references are kept, not copied, so these objects must outlive this one. Only the
// disabled-applications flag is taken over from the launch options, so that sheet can already be
// wanted at the first refresh.
KeyBindingsViewOptions::KeyBindingsViewOptions(KeyBindingsWindowPreferences& preferences, KeyBindingsRowMirror& mirror,
                                               const KeyBindingsAppScopeOptions& appScope,
                                               const KeyBindingsSelection& selection,
                                               const KeyBindingsStateContext& context,
                                               const KeyBindingsWindowLaunchOptions& launch)
    : m_preferences(preferences),
      m_mirror(mirror),
      m_appScope(appScope),
      m_selection(selection),
      m_context(context),
      m_launch(launch),
      m_showDisabledApplications(launch.showDisabledApplications) {}

// ---- Filter and sort

std::vector<KeyBindingSortDescriptor> KeyBindingsViewOptions::defaultSortOrder() {
  return {KeyBindingSortDescriptor{KeyBindingSortDescriptor::Column::trigger, true,
                                   KeyBindingSortDescriptor::Comparison::plain}};
}

void KeyBindingsViewOptions::setSearchText(const QString& text) {
  // Text that is already set ends here: no new derivation, no refresh.
  if (text == m_searchText) return;
  m_searchText = text;
  m_mirror.deriveFromUnchangedRows();
  m_context.changed();
}

void KeyBindingsViewOptions::setSearchVisible(bool visible) {
  m_isSearchVisible = visible;
  m_context.changed();
}

void KeyBindingsViewOptions::clearAndHideSearch() {
  setSearchText(QString());
  m_isSearchVisible = false;
}

void KeyBindingsViewOptions::setSortOrder(const std::vector<KeyBindingSortDescriptor>& sortOrder) {
  // The whole list is compared, order included, so the same columns in another order count as a
  // change.
  if (sortOrder == m_sortOrder) return;
  m_sortOrder = sortOrder;
  m_mirror.deriveForNewSortOrder();
  m_context.changed();
}

QString KeyBindingsViewOptions::filterSummaryText() const {
  // Text that yields no expression is shown as it was typed.
  const auto expression = KeyBindingFilterExpression::from(m_searchText);
  const QString text = expression ? expression->displayText() : m_searchText;
  const auto& scope = m_appScope.appScopeContext().scope;
  // The scope is named only while the debug editing mode is on and a scope is set. With scope
  // "Editor" and filter "copy" the English result is "Editor and copy"; with an empty filter it is
  // just "Editor".
  if (m_preferences.showsDebugAppScopeEditingMode() && scope) {
    const QString scopeText = scopeDisplayText(*scope);
    return text.isEmpty() ? scopeText : localized("%1 and %2").arg(scopeText, text);
  }
  return text;
}

// ---- Focus, hints and the Find-by-Shortcut panel

void KeyBindingsViewOptions::focusQuickFilter() {
  m_isSearchVisible = true;
  // Each call gives a new number, so a second request can be told from the first even when the
  // filter is already visible.
  ++m_searchFocusRequestID;
  m_context.changed();
}

void KeyBindingsViewOptions::editSelectedKeyBinding() {
  if (m_selection.selectedRowIDs().isEmpty()) return;
  ++m_inspectorFocusRequestID;
  m_context.changed();
}

void KeyBindingsViewOptions::setShowsKeyboardShortcutHints(bool shows) {
  m_showsKeyboardShortcutHints = shows;
  m_context.changed();
}

void KeyBindingsViewOptions::setCommandModifierPressed(bool pressed) {
  m_isCommandModifierPressed = pressed;
  m_context.changed();
}

void KeyBindingsViewOptions::setShortcutLocatorPresented(bool presented) {
  m_isShortcutLocatorPresented = presented;
  m_context.changed();
}

// ---- Banners and the disabled-applications sheet

void KeyBindingsViewOptions::setShowDisabledApplications(bool shows) {
  m_showDisabledApplications = shows;
  m_context.changed();
}

void KeyBindingsViewOptions::dismissStarterKeyBindingsBanner() {
  // Both marks are needed: this one also beats the launch option that forces the banner, while the
  // stored one keeps it away in later runs.
  m_starterKeyBindingsBannerDismissedThisLaunch = true;
  m_preferences.setStarterKeyBindingsBannerDismissed(true);
  m_context.changed();
}

// The checks go from strongest to weakest: the hide option, no starter row, dismissed in this run,
// the show option, and last the stored dismissal.
bool KeyBindingsViewOptions::shouldShowStarterKeyBindingsBanner() const {
  if (m_launch.hideStarterBanner) return false;
  const auto& rows = m_mirror.flatKeysAndActionRows();
  // Rows that have not been derived yet count as having no starter row. The prefix test is
  // case-sensitive and looks only at the start of the description.
  const bool hasStarterRow = rows && std::any_of(rows->begin(), rows->end(), [](const FlatKeysAndActionRow& row) {
                               return row.action.actionDescription &&
                                      row.action.actionDescription->startsWith(QStringLiteral("Starter:"));
                             });
  if (!hasStarterRow) return false;
  if (m_starterKeyBindingsBannerDismissedThisLaunch) return false;
  if (m_launch.showStarterBanner) return true;
  return !m_preferences.starterKeyBindingsBannerDismissed();
}

QStringList KeyBindingsViewOptions::disabledApplicationPreviewPaths() const {
  const QStringList& paths = m_mirror.disabledApplicationPaths();
  return paths.size() < 4 ? paths : paths.mid(0, 3);
}

}  // namespace editor
