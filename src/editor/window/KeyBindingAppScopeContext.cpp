#include "editor/window/KeyBindingAppScopeContext.h"

#include <QHashFunctions>

namespace editor {

QString KeyBindingAppScopeContext::id() const {
  if (!scope) return QStringLiteral("all-scopes");
  // The kind goes into the hash first, so an `only` and an `allBut` scope with
  // the same paths get different ids.
  const size_t hash = qHashMulti(size_t{0}, scope->isOnly(), scope->paths);
  return QStringLiteral("scope-") + QString::number(static_cast<qulonglong>(hash));
}

size_t qHash(const KeyBindingAppScopeContext& context, size_t seed) {
  if (!context.scope) return ::qHash(0, seed);
  return ::qHash(*context.scope, seed);
}

}  // namespace editor
