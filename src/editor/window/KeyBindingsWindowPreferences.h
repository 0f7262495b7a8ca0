#pragma once
// The key-bindings window's stored preferences, read from the user defaults
// on every use: the global on/off switch, the starter banner's dismissal,
// the view mode, the debug modes and the widths of the side panes.
#include <QString>
#include <functional>

#include "platform/UserDefaults.h"

namespace editor {

// List table or outline; stored as "List" or "Outline".
enum class KeyBindingsViewMode { list, tree };

QString rawValue(KeyBindingsViewMode mode);

class KeyBindingsWindowPreferences {
 public:
  static constexpr double defaultInspectorPanelWidth = 320;
  static constexpr double defaultNewKeyBindingPanelWidth = 380;

  // `setKeyEngineEnabled` switches the key engine on (after it dropped its
  // cached preferences) or off.
  KeyBindingsWindowPreferences(platform::UserDefaults& defaults, std::function<void(bool enabled)> setKeyEngineEnabled)
      : m_defaults(defaults), m_setKeyEngineEnabled(std::move(setKeyEngineEnabled)) {}

  bool globalEnabled() const;
  // Stores the value, then switches the engine on (dropping its cached
  // preferences) or off, also when the value did not change.
  void setGlobalEnabled(bool enabled);
  bool starterKeyBindingsBannerDismissed() const;
  void setStarterKeyBindingsBannerDismissed(bool dismissed);
  KeyBindingsViewMode keyBindingsViewMode() const;
  void setKeyBindingsViewMode(KeyBindingsViewMode mode);
  bool showsDebugAppScopeEditingMode() const;
  void setShowsDebugAppScopeEditingMode(bool shows);
  bool isDebugInputActivityRecordingEnabled() const;
  void setDebugInputActivityRecordingEnabled(bool enabled);
  double inspectorPanelWidth() const;
  void setInspectorPanelWidth(double width);
  double newKeyBindingPanelWidth() const;
  void setNewKeyBindingPanelWidth(double width);

 private:
  platform::UserDefaults& m_defaults;
  std::function<void(bool)> m_setKeyEngineEnabled;
};

}  // namespace editor
