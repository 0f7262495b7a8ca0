#pragma once

#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/LeaderKey.h"

namespace editor {

struct KeyBindingShortcutUpdatePresentationPolicy {
  // Whether the editor scrolls to a binding after an edit: its leader key or
  // trigger keys changed.
  static bool shouldRevealUpdatedRow(const FlatKeysAndActionRow& from, const FlatKeysAndActionRow& to);
};

}  // namespace editor
