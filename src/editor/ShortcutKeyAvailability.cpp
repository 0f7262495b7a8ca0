/*
 * Turns a key's availability status into the localized sentence that explains it to the user.
 */
#include "editor/ShortcutKeyAvailability.h"

#include "editor/EditorText.h"

namespace editor {

QString ShortcutKeyAvailability::helpText(Status status) {
  switch (status) {
    case Status::available: return localized("Available. This key can be used as the next trigger key.");
    case Status::prefix: return localized("Available, but this key is also a prefix for existing longer shortcuts.");
    case Status::used: return localized("This key is already used by an enabled shortcut.");
    case Status::reserved: return localized("This key is reserved by Orvane's global Search Trigger.");
    case Status::conflict: return localized("This key would conflict with an enabled shortcut.");
  }
  // Reached only for a value outside the enumerators. With no default case, compilers that check
  // enum switches can warn when a status is added without a text.
  return {};
}

}  // namespace editor
