#pragma once
// Recorded combinations by name, kept in the user defaults under
// "KeyboardShortcuts_<name>" as the Carbon key code and modifiers.
#include "editor/recording/ConfigurationLeaderKeyState.h"

namespace platform {
class UserDefaults;
}

namespace editor {

class UserDefaultsShortcutStore final : public NamedShortcutStore {
 public:
  explicit UserDefaultsShortcutStore(platform::UserDefaults& defaults) : m_defaults(defaults) {}
  std::optional<RecordedHotKeyShortcut> shortcut(const QString& name) const override;
  void setShortcut(const std::optional<RecordedHotKeyShortcut>& shortcut, const QString& name) override;

 private:
  platform::UserDefaults& m_defaults;
};

}  // namespace editor
