#pragma once
// How the key-bindings window shows its bindings: the quick filter, the sort
// order, the keyboard-shortcut hints, the Find-by-Shortcut panel, the focus
// requests for the filter and the inspector, and the banners above the list.
#include <QString>
#include <QStringList>
#include <QUuid>
#include <vector>

#include "editor/KeyBindingDerivations.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "editor/window/KeyBindingsWindowLaunchOptions.h"
#include "editor/window/KeyBindingsWindowPreferences.h"

namespace editor {

class KeyBindingsAppScopeOptions;
class KeyBindingsRowMirror;
class KeyBindingsSelection;

class KeyBindingsViewOptions {
 public:
  KeyBindingsViewOptions(KeyBindingsWindowPreferences& preferences, KeyBindingsRowMirror& mirror,
                         const KeyBindingsAppScopeOptions& appScope, const KeyBindingsSelection& selection,
                         const KeyBindingsStateContext& context, const KeyBindingsWindowLaunchOptions& launch);

  // ---- Filter and sort

  const QString& searchText() const { return m_searchText; }
  void setSearchText(const QString& text);
  bool isSearchVisible() const { return m_isSearchVisible; }
  void setSearchVisible(bool visible);
  // An empty filter, hidden (revealing a binding).
  void clearAndHideSearch();
  const std::vector<KeyBindingSortDescriptor>& sortOrder() const { return m_sortOrder; }
  void setSortOrder(const std::vector<KeyBindingSortDescriptor>& sortOrder);
  static std::vector<KeyBindingSortDescriptor> defaultSortOrder();
  // The filter as the empty-result message names it, with the app scope.
  QString filterSummaryText() const;

  // ---- Focus, hints and the Find-by-Shortcut panel

  int searchFocusRequestID() const { return m_searchFocusRequestID; }
  // Shows the quick filter and moves keyboard focus into it.
  void focusQuickFilter();
  int inspectorFocusRequestID() const { return m_inspectorFocusRequestID; }
  // With a selection: keyboard focus to the inspector's action.
  void editSelectedKeyBinding();
  bool showsKeyboardShortcutHints() const { return m_showsKeyboardShortcutHints; }
  void setShowsKeyboardShortcutHints(bool shows);
  bool isCommandModifierPressed() const { return m_isCommandModifierPressed; }
  void setCommandModifierPressed(bool pressed);
  bool isShortcutLocatorPresented() const { return m_isShortcutLocatorPresented; }
  void setShortcutLocatorPresented(bool presented);

  // ---- Banners and the disabled-applications sheet

  bool showDisabledApplications() const { return m_showDisabledApplications; }
  void setShowDisabledApplications(bool shows);
  bool starterKeyBindingsBannerDismissedThisLaunch() const { return m_starterKeyBindingsBannerDismissedThisLaunch; }
  // "Got it": hidden for this run and for good.
  void dismissStarterKeyBindingsBanner();
  bool shouldShowStarterKeyBindingsBanner() const;
  // All of them under four, else the first three.
  QStringList disabledApplicationPreviewPaths() const;

 private:
  KeyBindingsWindowPreferences& m_preferences;
  KeyBindingsRowMirror& m_mirror;
  const KeyBindingsAppScopeOptions& m_appScope;
  const KeyBindingsSelection& m_selection;
  const KeyBindingsStateContext& m_context;
  const KeyBindingsWindowLaunchOptions& m_launch;

  QString m_searchText;
  // The filter field is on screen when the window opens, so a person finds it;
  // Escape or a click elsewhere hides it while it is empty.
  bool m_isSearchVisible = true;
  std::vector<KeyBindingSortDescriptor> m_sortOrder = defaultSortOrder();
  int m_searchFocusRequestID = 0;
  int m_inspectorFocusRequestID = 0;
  bool m_showsKeyboardShortcutHints = false;
  bool m_isCommandModifierPressed = false;
  bool m_isShortcutLocatorPresented = false;
  bool m_showDisabledApplications = false;
  bool m_starterKeyBindingsBannerDismissedThisLaunch = false;
};

}  // namespace editor
