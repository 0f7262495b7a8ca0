/*
 * Keeps the chosen app scope and hands it out as an effective context, which falls back to all
 * scopes while the debug editing mode is off. A new context is stored first, then the row mirror
 * derives again, and the selection is narrowed last, against the new context. The custom-scope
 * sheet has its own draft and ends by passing a scope to the same setter. Apart from
 * showAllScopes, the mutators finish by reporting a change through the shared state context.
 */
#include "editor/window/KeyBindingsAppScopeOptions.h"

#include <QSet>
#include <algorithm>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/window/KeyBindingsRowMirror.h"
#include "editor/window/KeyBindingsSelection.h"

namespace editor {

// The mirror and the selection are merely bound here. The window's state constructs them after
// this object, so nothing in this constructor may call them.
KeyBindingsAppScopeOptions::KeyBindingsAppScopeOptions(const KeyBindingsWindowPreferences& preferences,
                                                       KeyBindingsRowMirror& mirror, KeyBindingsSelection& selection,
                                                       const KeyBindingsStateContext& context)
    : m_preferences(preferences),
      m_mirror(mirror),
      m_selection(selection),
      m_context(context),
      m_customAppScopeDraft(ApplicationScope::allBut()) {}

KeyBindingAppScopeContext KeyBindingsAppScopeOptions::effectiveAppScopeContext() const {
  return m_preferences.showsDebugAppScopeEditingMode() ? m_appScopeContext : KeyBindingAppScopeContext::allScopes();
}

// A scope passed while the mode is off is dropped, not kept for later: all scopes is stored in its
// place.
void KeyBindingsAppScopeOptions::setAppScopeContext(const KeyBindingAppScopeContext& context) {
  m_appScopeContext =
      m_preferences.showsDebugAppScopeEditingMode() ? context : KeyBindingAppScopeContext::allScopes();
  m_mirror.deriveAgainIfScopeChanged();
  // The selection change keeps its guard: the context has changed already
  // when the user is asked about an unsaved edit.
  m_selection.setSelectedRowIDs(m_selection.visibleSelection(m_selection.selectedRowIDs(), m_appScopeContext));
  m_context.changed();
}

// Goes around the selection guard and reports no change, so the redraw is left to the caller.
void KeyBindingsAppScopeOptions::showAllScopes() {
  if (!m_preferences.showsDebugAppScopeEditingMode()) return;
  m_appScopeContext = KeyBindingAppScopeContext::allScopes();
  m_mirror.deriveAgainIfScopeChanged();
}

ApplicationScope KeyBindingsAppScopeOptions::scopeForNewBindings() const {
  return effectiveAppScopeContext().scope.value_or(ApplicationScope::allBut());
}

std::vector<ApplicationScope> KeyBindingsAppScopeOptions::appScopeMenuScopes() const {
  // The set merges duplicates: rows scoped A, A and B give A, B and all applications. While the
  // mirror has no rows, all applications is still offered.
  QSet<ApplicationScope> scopes;
  if (const auto& rows = m_mirror.flatKeysAndActionRows()) {
    for (const auto& row : *rows) scopes.insert(row.applicationScope);
  }
  scopes.insert(ApplicationScope::allBut());
  // The chosen scope may have no rows yet; without this line it would be absent from its own menu.
  if (m_preferences.showsDebugAppScopeEditingMode() && m_appScopeContext.scope) scopes.insert(*m_appScopeContext.scope);
  std::vector<ApplicationScope> result(scopes.begin(), scopes.end());
  // A QSet iterates in no defined order, so the menu order rests on the scope's operator< alone.
  std::stable_sort(result.begin(), result.end());
  return result;
}

QString KeyBindingsAppScopeOptions::appScopeContextTitle() const {
  return m_appScopeContext.scope ? scopeDisplayText(*m_appScopeContext.scope) : localized("All Scopes");
}

QString KeyBindingsAppScopeOptions::appScopeContextSubtitle() const {
  return m_appScopeContext.scope
             ? localized("New key bindings are added here.")
             : localized("Showing every App Scope. New key bindings are added to All Applications.");
}

bool KeyBindingsAppScopeOptions::isAppScopeContextActive() const {
  return m_preferences.showsDebugAppScopeEditingMode() && m_appScopeContext.scope.has_value();
}

// ---- The custom scope sheet

void KeyBindingsAppScopeOptions::setCustomAppScopeDraft(const ApplicationScopeDraft& draft) {
  m_customAppScopeDraft = draft;
  m_context.changed();
}

void KeyBindingsAppScopeOptions::setSelectedCustomScopeApplicationRowPath(const std::optional<QString>& path) {
  m_selectedCustomScopeApplicationRowPath = path;
  m_context.changed();
}

void KeyBindingsAppScopeOptions::beginCustomAppScope() {
  m_customAppScopeDraft = ApplicationScopeDraft();
  m_customAppScopeDraft.kind = ApplicationScopeDraftKind::only;
  m_selectedCustomScopeApplicationRowPath.reset();
  m_isCustomAppScopeSheetPresented = true;
  m_context.changed();
}

// The sheet closes even if the mode is off and the setter stored all scopes.
void KeyBindingsAppScopeOptions::useCustomAppScope(const ApplicationScope& scope) {
  setAppScopeContext(KeyBindingAppScopeContext::scoped(scope));
  m_isCustomAppScopeSheetPresented = false;
  m_context.changed();
}

// The draft stays as it was left; beginCustomAppScope replaces it when the sheet is next opened.
void KeyBindingsAppScopeOptions::cancelCustomAppScope() {
  m_isCustomAppScopeSheetPresented = false;
  m_context.changed();
}

}  // namespace editor
