#include "store/SuggestedDisabledApplications.h"

#include "store/ConfigurationStore.h"

QStringList SuggestedDisabledApplications::updatedSuggestions(const QString& path,
                                                              const AppConfiguration& configuration) {
  QStringList list;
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
  AppConfiguration configuration = store.configuration();
  if (configuration.disabledApplications.contains(path)) return;
  const QStringList suggestions = updatedSuggestions(path, configuration);
  if (suggestions == configuration.suggestedDisabledApplicationPaths) return;
  configuration.suggestedDisabledApplicationPaths = suggestions;
  store.save(configuration, ConfigurationStore::WriteMode::asynchronous);
}
