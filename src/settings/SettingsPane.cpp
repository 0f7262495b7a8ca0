/*
 * Decides which panes the settings window offers and in what order; the overload taking the user
 * defaults only reads two flags and passes them on.
 */
#include "settings/SettingsPane.h"

#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"

namespace settings {

std::vector<SettingsPane> SettingsWindowPanePolicy::visiblePanes(bool showsDeveloperSettings,
                                                                       bool showsAIIntegration) {
  using P = SettingsPane;
  std::vector<P> panes{P::general, P::delays, P::updates, P::support, P::about};
  if (!showsDeveloperSettings) return panes;
  // The AI flag counts only past the return above: (false, true) still gives five panes, (true,
  // true) seven with the developer pane last.
  if (showsAIIntegration) panes.push_back(P::aiIntegration);
  panes.push_back(P::developer);
  return panes;
}

std::vector<SettingsPane> SettingsWindowPanePolicy::visiblePanes(const platform::UserDefaults& defaults) {
  return visiblePanes(defaults.boolValue(PreferenceKeys::ShowsDeveloperDebugSettings),
                      defaults.boolValue(PreferenceKeys::ShowDebugAIIntegrationOptions));
}

}  // namespace settings
