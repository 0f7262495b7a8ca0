#pragma once
// The application-scope filter of the key-bindings window: every scope, or
// one application scope whose bindings the window lists and in which it
// creates new ones.
#include <QString>
#include <cstddef>
#include <optional>

#include "model/ApplicationScope.h"

namespace editor {

struct KeyBindingAppScopeContext {
  // Nothing: all scopes.
  std::optional<ApplicationScope> scope;

  static KeyBindingAppScopeContext allScopes() { return {}; }
  static KeyBindingAppScopeContext scoped(ApplicationScope scope) { return {std::move(scope)}; }

  bool isAllScopes() const { return !scope.has_value(); }

  // "all-scopes", or "scope-" and a hash of the kind and the paths; stable
  // within one run only.
  QString id() const;

  bool operator==(const KeyBindingAppScopeContext&) const = default;
};

size_t qHash(const KeyBindingAppScopeContext& context, size_t seed = 0);

}  // namespace editor
