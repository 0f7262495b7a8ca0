/*
 * Compares only the leader key and the ordered trigger keys, so a change of scope or action alone
 * yields false.
 */
#include "editor/KeyBindingShortcutUpdatePresentationPolicy.h"


namespace editor {

bool KeyBindingShortcutUpdatePresentationPolicy::shouldRevealUpdatedRow(const FlatKeysAndActionRow& from,
                                                                        const FlatKeysAndActionRow& to) {
  return !(from.leaderKey == to.leaderKey) || from.keys != to.keys;
}

}  // namespace editor
