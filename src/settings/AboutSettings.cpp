/*
 * Provides the version text, the release-notes address and the update advice as free functions,
 * and a model that applies the user's actions to the shared SettingsContent. The model keeps
 * nothing but a reference, so the SettingsContent must outlive it.
 */
#include "settings/AboutSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "common/Version.h"
#include "model/PreferenceKeys.h"
#include "platform/Opener.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsTranslation.h"
#include "store/NotificationNames.h"

namespace settings {

namespace AboutSettings {

QString versionString(const std::optional<QString>& shortVersion, const std::optional<QString>& build) {
  const QString unknown = QStringLiteral("unknown");
  // Passing both values in one arg() call replaces the markers in a single pass, so a "%2" inside
  // the first value would stay as text.
  return QStringLiteral("Orvane %1 (%2)").arg(shortVersion.value_or(unknown), build.value_or(unknown));
}

QString versionString() { return versionString(QStringLiteral(ORVANE_VERSION), QStringLiteral(ORVANE_BUILD)); }

QUrl changelogURL(bool allowBetaUpdates) {
  return QUrl(kWebsiteHost +
              (allowBetaUpdates ? QStringLiteral("/beta_changelog.html") : QStringLiteral("/changelog.html")));
}

bool isSystemPackage(const QString& programPath) {
  // Only the direct parent folder counts: "/usr/bin/orvane" passes, "/usr/local/bin/orvane" does
  // not. Cleaning first turns "/usr/local/../bin/orvane" into "/usr/bin/orvane".
  return QFileInfo(QDir::cleanPath(programPath)).path() == QStringLiteral("/usr/bin");
}

bool isSystemPackage() { return isSystemPackage(QCoreApplication::applicationFilePath()); }

UpdateTexts updateTexts(bool systemPackage) {
  if (systemPackage) {
    return {tr("Orvane is kept up to date by your system."),
            tr("Updates of Orvane come with your system's package manager; Orvane itself never downloads or "
               "installs anything.")};
  }
  return {tr("This Orvane was built from source."),
          tr("Update it the way you built it: get the newer source, then build and install it again. Orvane "
             "itself never downloads or installs anything.")};
}

}  // namespace AboutSettings

void AboutSettingsModel::copyVersion(std::function<void()> changed) {
  m_content.copyText(AboutSettings::versionString());
  m_content.flashCopied(m_content.didCopyVersion, std::move(changed));
}

bool AboutSettingsModel::versionClicked(bool reveals) {
  if (!reveals) return false;
  // Stored before the notification is posted, so a receiver already finds the developer tools
  // switched on.
  m_content.set(StoredSettings::showsDeveloperDebugSettings, true);
  m_content.postAfterCurrentEvent(NotificationNames::OrvaneOpenDeveloperSettings);
  return true;
}

bool AboutSettingsModel::allowBetaUpdates() const { return m_content.allowBetaUpdates; }

void AboutSettingsModel::setAllowBetaUpdates(bool allow) {
  // Both places are needed: openChangelog reads the value in SettingsContent, while the user
  // defaults store the choice.
  m_content.allowBetaUpdates = allow;
  m_content.userDefaults().setBool(PreferenceKeys::AllowBetaUpdates, allow);
}

void AboutSettingsModel::openChangelog() {
  // Without an opener the request is dropped and no message is shown.
  if (platform::Opener* opener = m_content.services().opener.get()) {
    opener->openURL(AboutSettings::changelogURL(m_content.allowBetaUpdates));
  }
}

}  // namespace settings
