#pragma once
// The metadata the crash reporter sends with each report, refreshed just
// before every consent-gated report: the installation identifier and a
// summary of the preferences and of the configuration (counts and kinds only,
// never paths or texts of the user's bindings).
#include <QString>
#include <QVariant>
#include <functional>

#include "model/AppConfiguration.h"
#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"

class ConfigurationStore;
class PreferencesManager;

// The per-installation identifier, kept in the user defaults.
struct InstallationIdentity {
  static inline const QString& userDefaultsKey = PreferenceKeys::InstallationIdentifier.key;
  // The stored identifier; when none (or an empty one) is stored, a new
  // upper-case UUID text is stored and returned.
  static QString installID(platform::UserDefaults& userDefaults);
};

struct CrashReporterAttributes {
  // Adds one value under a key of a metadata section ("Installation",
  // "User Preferences"). The shell installs the crash reporter's own, which
  // does nothing while the user does not allow diagnostics.
  using AddMetadata = std::function<void(const QVariant& value, const QString& key, const QString& section)>;
  static void installMetadataSink(AddMetadata addMetadata);

  // Refreshes the metadata through the installed sink. Callable from any thread.
  static void setCrashReporterAttributes(PreferencesManager& preferences, ConfigurationStore& store);
  static void setCrashReporterAttributes(const AddMetadata& addMetadata, PreferencesManager& preferences,
                                         ConfigurationStore& store);
  // The "User Preferences" values that describe the configuration, in order.
  static void addConfigurationAttributes(const AddMetadata& addMetadata, const AppConfiguration& configuration);
};
