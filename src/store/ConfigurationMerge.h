#pragma once
// Folding the app's change into a configuration file that another writer (the
// command-line tool) changed since the app read it. The app knows the
// configuration it started from (`base`, what the file held), its own result
// (`ours`) and what the file holds now (`theirs`); the result is `theirs` with
// the app's changes applied on top, so neither side's change is lost.
#include "model/AppConfiguration.h"

namespace ConfigurationMerge {

// Bindings are matched by id: a binding the app added or changed replaces or
// joins theirs, one the app deleted goes, the rest is theirs as it stands (in
// their order, the app's additions after). The lists (group names, disabled
// and suggested applications) are the app's where the app changed them, else
// theirs. When the file did not change (`theirs` equals `base`), the result
// is `ours`. The result is not normalized.
AppConfiguration merged(const AppConfiguration& base, const AppConfiguration& ours, const AppConfiguration& theirs);

// The same bindings (ids and content, in order) and the same lists; tree and
// node identities do not count.
bool sameContent(const AppConfiguration& a, const AppConfiguration& b);

}  // namespace ConfigurationMerge
