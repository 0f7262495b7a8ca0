/*
 * Decides which settings panes are shown, and in what order, from two stored flags.
 */
#include "settings/OrvaneSettingsPane.h"

#include "platform/UserDefaults.h"

std::vector<OrvaneSettingsPane> SettingsWindowPanePolicy::visiblePanes(bool showsDeveloperSettings,
                                                                       bool showsAIIntegration) {
  using P = OrvaneSettingsPane;
  std::vector<P> panes{P::general, P::delays, P::updates, P::support, P::about};
  // The AI flag counts only with developer settings on: (false, true) gives the five basic panes,
  // (true, true) gives seven, with developer last.
  if (!showsDeveloperSettings) return panes;
  if (showsAIIntegration) panes.push_back(P::aiIntegration);
  panes.push_back(P::developer);
  return panes;
}

std::vector<OrvaneSettingsPane> SettingsWindowPanePolicy::visiblePanes(const platform::UserDefaults& defaults) {
  return visiblePanes(defaults.boolValue(SettingsPreferenceKeys::ShowsDeveloperDebugSettings),
                      defaults.boolValue(SettingsPreferenceKeys::ShowDebugAIIntegrationOptions));
}
