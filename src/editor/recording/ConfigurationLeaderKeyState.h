#pragma once
// The hot key of a tap leader being edited: a recorded combination or a single
// modifier, each kept while the other half is shown. The recorder control
// shows what a named shortcut store holds; the editor prepares that store from
// the host's hot key every time it builds its tap form.
#include <QString>
#include <QtGlobal>
#include <optional>

#include "model/HotKey.h"

namespace editor {

// A combination as the recorder control keeps it: key code and Carbon mask.
struct RecordedHotKeyShortcut {
  quint32 keyCode = 0;
  quint32 modifiers = 0;
  bool operator==(const RecordedHotKeyShortcut&) const = default;
};

// Recorded combinations by name; the recorder control reads and writes it.
class NamedShortcutStore {
 public:
  virtual ~NamedShortcutStore() = default;
  virtual std::optional<RecordedHotKeyShortcut> shortcut(const QString& name) const = 0;
  virtual void setShortcut(const std::optional<RecordedHotKeyShortcut>& shortcut, const QString& name) = 0;
};

struct ConfigurationLeaderKeyState {
  enum class LeaderKeyKind { combo, singleModifier };

  static inline const QString kRecorderName = QStringLiteral("ov-prefs-flat-row");

  LeaderKeyKind selectedLeaderKeyKind = LeaderKeyKind::combo;
  std::optional<RecordedHotKeyShortcut> currentShortcut;
  SingleTapModifier currentModifier = SingleTapModifier::command;

  // The view state for the host's hot key. A host combination seeds
  // currentShortcut, so switching halves never loses the combination shown.
  static ConfigurationLeaderKeyState seeded(const std::optional<HotKey>& hostHotKey);
  // Makes the store show the host's hot key: cleared for none, written for a
  // combination it does not already hold, untouched for a single modifier.
  static void prepareStore(NamedShortcutStore& store, const QString& name, const std::optional<HotKey>& hostHotKey);
  static void setEphemeralHotKeyForRecorder(NamedShortcutStore& store, const HotKey& hotKey, const QString& name);

  // Each returns what the editor reports.
  std::optional<HotKey> selectKind(LeaderKeyKind kind);
  std::optional<HotKey> recorderChanged(const std::optional<RecordedHotKeyShortcut>& shortcut);
  std::optional<HotKey> selectModifier(SingleTapModifier modifier);

  // "Combination", "Single Modifier" (localized).
  static QString title(LeaderKeyKind kind);

  bool operator==(const ConfigurationLeaderKeyState&) const = default;

 private:
  std::optional<HotKey> comboHotKey() const;
};

}  // namespace editor
