#pragma once
// The app scope the key-bindings window shows (in the debug app-scope
// editing mode; all scopes otherwise), its menu, and the sheet for a custom
// scope.
#include <QString>
#include <optional>
#include <vector>

#include "editor/ApplicationScopeDraft.h"
#include "editor/window/KeyBindingAppScopeContext.h"
#include "editor/window/KeyBindingsStateContext.h"
#include "editor/window/KeyBindingsWindowPreferences.h"

namespace editor {

class KeyBindingsRowMirror;
class KeyBindingsSelection;

class KeyBindingsAppScopeOptions {
 public:
  KeyBindingsAppScopeOptions(const KeyBindingsWindowPreferences& preferences, KeyBindingsRowMirror& mirror,
                             KeyBindingsSelection& selection, const KeyBindingsStateContext& context);

  const KeyBindingAppScopeContext& appScopeContext() const { return m_appScopeContext; }
  // The context while the debug app-scope mode is on, else all scopes.
  KeyBindingAppScopeContext effectiveAppScopeContext() const;
  // Stores the context (all scopes while the debug mode is off) and narrows
  // the selection to what the context shows, through the selection guard.
  void setAppScopeContext(const KeyBindingAppScopeContext& context);
  // All scopes, leaving the selection as it is (revealing a binding).
  void showAllScopes();
  // The scope new bindings start in.
  ApplicationScope scopeForNewBindings() const;
  // The app-scope menu's scopes, most specific first, all applications last.
  std::vector<ApplicationScope> appScopeMenuScopes() const;
  // "All Scopes" or the scope's display text.
  QString appScopeContextTitle() const;
  QString appScopeContextSubtitle() const;
  // The debug mode is on and a scope is chosen.
  bool isAppScopeContextActive() const;

  // ---- The custom scope sheet

  const ApplicationScopeDraft& customAppScopeDraft() const { return m_customAppScopeDraft; }
  void setCustomAppScopeDraft(const ApplicationScopeDraft& draft);
  const std::optional<QString>& selectedCustomScopeApplicationRowPath() const {
    return m_selectedCustomScopeApplicationRowPath;
  }
  void setSelectedCustomScopeApplicationRowPath(const std::optional<QString>& path);
  bool isCustomAppScopeSheetPresented() const { return m_isCustomAppScopeSheetPresented; }
  // "Use Custom App Scope...": an empty `only` draft in the sheet.
  void beginCustomAppScope();
  // The sheet's "Use" and "Cancel".
  void useCustomAppScope(const ApplicationScope& scope);
  void cancelCustomAppScope();

 private:
  const KeyBindingsWindowPreferences& m_preferences;
  KeyBindingsRowMirror& m_mirror;
  KeyBindingsSelection& m_selection;
  const KeyBindingsStateContext& m_context;

  KeyBindingAppScopeContext m_appScopeContext;
  ApplicationScopeDraft m_customAppScopeDraft;
  std::optional<QString> m_selectedCustomScopeApplicationRowPath;
  bool m_isCustomAppScopeSheetPresented = false;
};

}  // namespace editor
