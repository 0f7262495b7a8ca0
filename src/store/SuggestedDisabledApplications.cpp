/*
 * Works out the suggestions for disabling and stores them in the configuration. The list is
 * computed from the configuration handed to the update callback, which returns nullopt when there
 * is nothing to save.
 */
#include "store/SuggestedDisabledApplications.h"

#include "store/ConfigurationStore.h"

QStringList SuggestedDisabledApplications::updatedSuggestions(const QString& path,
                                                              const AppConfiguration& configuration) {
  QStringList list;
  // Order decides who stays: with A, B, C, D, E stored and none disabled, a new F gives F, A, B,
  // C, D and E drops out, while C gives C, A, B, D, E.
  const auto consider = [&](const QString& candidate) {
    if (list.size() >= kMaximumCount || list.contains(candidate)) return;
    list << candidate;
  };
  consider(path);
  for (const QString& suggested : configuration.suggestedDisabledApplicationPaths) {
    if (!configuration.disabledApplications.contains(suggested)) consider(suggested);
  }
  return list;
}

void SuggestedDisabledApplications::addSuggestedDisabledApplicationPath(const QString& path, ConfigurationStore& store) {
  if (store.mainFileFailedToReload()) return;
  store.updateAsynchronously([&](const AppConfiguration& current) -> std::optional<AppConfiguration> {
    if (current.disabledApplications.contains(path)) return std::nullopt;
    const QStringList suggestions = updatedSuggestions(path, current);
    if (suggestions == current.suggestedDisabledApplicationPaths) return std::nullopt;
    AppConfiguration configuration = current;
    configuration.suggestedDisabledApplicationPaths = suggestions;
    return configuration;
  });
}
