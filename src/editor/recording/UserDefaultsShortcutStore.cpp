/*
 * Keeps each named shortcut as a map of two numbers in the user defaults and reads it back only
 * when both are whole and fit in 32 bits.
 */
#include "editor/recording/UserDefaultsShortcutStore.h"

#include <QVariantMap>
#include <cmath>

#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"

namespace editor {

namespace {
QString keyFor(const QString& name) { return PreferenceKeys::KeyboardShortcutsPrefix + name; }
}  // namespace

std::optional<RecordedHotKeyShortcut> UserDefaultsShortcutStore::shortcut(const QString& name) const {
  const auto value = m_defaults.value(keyFor(name));
  if (!value || value->typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = value->toMap();
  bool keyOk = false, modifiersOk = false;
  const double keyCode = map.value(QStringLiteral("carbonKeyCode")).toDouble(&keyOk);
  const double modifiers = map.value(QStringLiteral("carbonModifiers")).toDouble(&modifiersOk);
  // These tests must precede the casts, since converting an out-of-range double to quint32 is
  // undefined. A stored -1 or 12.5 yields nothing, and NaN fails too because it never equals its
  // own floor.
  if (!keyOk || !modifiersOk || keyCode < 0 || modifiers < 0 || keyCode > 0xFFFFFFFF || modifiers > 0xFFFFFFFF ||
      std::floor(keyCode) != keyCode || std::floor(modifiers) != modifiers) {
    return std::nullopt;
  }
  return RecordedHotKeyShortcut{static_cast<quint32>(keyCode), static_cast<quint32>(modifiers)};
}

void UserDefaultsShortcutStore::setShortcut(const std::optional<RecordedHotKeyShortcut>& shortcut, const QString& name) {
  if (!shortcut) {
    m_defaults.removeValue(keyFor(name));
    return;
  }
  // A double holds every 32-bit integer exactly, so what is written here passes the whole-number
  // test in shortcut() unchanged.
  m_defaults.setValue(keyFor(name), QVariantMap{{QStringLiteral("carbonKeyCode"), double(shortcut->keyCode)},
                                                {QStringLiteral("carbonModifiers"), double(shortcut->modifiers)}});
}

}  // namespace editor
