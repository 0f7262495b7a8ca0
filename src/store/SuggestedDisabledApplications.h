#pragma once
// The short list of applications the settings suggest for disabling: the
// applications the user recently switched to, newest first, leaving out those
// already disabled.
#include <QString>
#include <QStringList>

#include "model/AppConfiguration.h"

class ConfigurationStore;

struct SuggestedDisabledApplications {
  static constexpr int kMaximumCount = 5;

  // The list after `path` became active: the path first, then the current
  // suggestions that are not disabled, without duplicates, at most five.
  static QStringList updatedSuggestions(const QString& path, const AppConfiguration& configuration);

  // Saves the new list unless the path is disabled already or the list would
  // not change. The save is asynchronous: it runs on every change of the
  // frontmost application, and the main thread must not wait for the file (or
  // for the command-line tool's lock on it) each time. Nothing is saved while
  // config.json stands changed into a file that does not load: the user was
  // told it was left as it is, and a suggestion is no reason to replace it.
  static void addSuggestedDisabledApplicationPath(const QString& path, ConfigurationStore& store);
};
