/*
 * Keeps the two halves of a leader key being edited and turns each edit into the hot key to
 * report. seeded fills the state from the host's hot key, while prepareStore brings the recorder's
 * store in line with it. After that each edit changes its own half and the selected kind, leaving
 * the other half as it was.
 */
#include "editor/recording/ConfigurationLeaderKeyState.h"

#include "editor/EditorText.h"

namespace editor {

ConfigurationLeaderKeyState ConfigurationLeaderKeyState::seeded(const std::optional<HotKey>& hostHotKey) {
  ConfigurationLeaderKeyState state;
  // Without a host hot key the defaults stand: the combination kind, with nothing recorded.
  if (!hostHotKey) return state;
  if (const auto* single = hostHotKey->singleModifierInfo()) {
    state.selectedLeaderKeyKind = LeaderKeyKind::singleModifier;
    state.currentModifier = single->singleTapModifier;
  } else if (const auto* combo = hostHotKey->comboInfo()) {
    state.currentShortcut = RecordedHotKeyShortcut{combo->keyCode, combo->modifiersCode};
  }
  return state;
}

void ConfigurationLeaderKeyState::prepareStore(NamedShortcutStore& store, const QString& name,
                                               const std::optional<HotKey>& hostHotKey) {
  if (!hostHotKey) {
    store.setShortcut(std::nullopt, name);
    return;
  }
  setEphemeralHotKeyForRecorder(store, *hostHotKey, name);
}

void ConfigurationLeaderKeyState::setEphemeralHotKeyForRecorder(NamedShortcutStore& store, const HotKey& hotKey,
                                                                const QString& name) {
  const auto* combo = hotKey.comboInfo();
  // A single modifier has no combination to show, so the store keeps what it holds.
  if (!combo) return;
  const RecordedHotKeyShortcut wanted{combo->keyCode, combo->modifiersCode};
  // Building the form again with the same combination causes no second write.
  if (store.shortcut(name) == wanted) return;
  store.setShortcut(wanted, name);
}

std::optional<HotKey> ConfigurationLeaderKeyState::comboHotKey() const {
  if (!currentShortcut) return std::nullopt;
  return HotKey::combo(currentShortcut->keyCode, currentShortcut->modifiers);
}

std::optional<HotKey> ConfigurationLeaderKeyState::selectKind(LeaderKeyKind kind) {
  selectedLeaderKeyKind = kind;
  if (kind == LeaderKeyKind::singleModifier) return HotKey::singleModifier(currentModifier);
  // Switching to a combination before one was recorded reports no hot key.
  return comboHotKey();
}

std::optional<HotKey> ConfigurationLeaderKeyState::recorderChanged(const std::optional<RecordedHotKeyShortcut>& shortcut) {
  // A cleared recorder passes none, which is stored and reported as no hot key.
  currentShortcut = shortcut;
  selectedLeaderKeyKind = LeaderKeyKind::combo;
  return comboHotKey();
}

std::optional<HotKey> ConfigurationLeaderKeyState::selectModifier(SingleTapModifier modifier) {
  // currentShortcut is left alone, so selectKind can bring the combination back later.
  currentModifier = modifier;
  selectedLeaderKeyKind = LeaderKeyKind::singleModifier;
  return HotKey::singleModifier(modifier);
}

QString ConfigurationLeaderKeyState::title(LeaderKeyKind kind) {
  return kind == LeaderKeyKind::combo ? localized("Combination") : localized("Single Modifier");
}

}  // namespace editor
