#pragma once
// The panes of the settings window and which of them are visible. The pane
// table (titles, symbols, views) lives with the views in SettingsPanesView.
#include <QString>
#include <optional>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace settings {

enum class SettingsPane { general, delays, updates, support, about, aiIntegration, developer };

struct SettingsWindowPanePolicy {
  // The five everyday panes; then, with the developer tools revealed, the AI
  // pane when asked for and the developer pane.
  static std::vector<SettingsPane> visiblePanes(bool showsDeveloperSettings, bool showsAIIntegration);
  // The same rule over the two flags in the user defaults (absent = false).
  static std::vector<SettingsPane> visiblePanes(const platform::UserDefaults& defaults);
};

}  // namespace settings
