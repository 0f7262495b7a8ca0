/*
 * Decides the titles and items of the status menu, the icon that fits the engine's state, and the
 * address of the pre-release feed. The answers come from switches in the user defaults, read anew
 * at each call and not cached, so a view must ask again after a change. The toggles write the same
 * keys that the titles, the check mark and the feed address read.
 */
#include "app/StatusMenuModel.h"

#include <QCoreApplication>

#include "app/AppTranslation.h"
#include "model/Assertion.h"
#include "platform/UserDefaults.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {
const QString& kAllowBetaUpdates = PreferenceKeys::AllowBetaUpdates.key;
}  // namespace

QString statusIconName(StatusIcon icon) {
  switch (icon) {
    case StatusIcon::rocketWindow:
      return QStringLiteral("MenuIconRocketWindow");
    case StatusIcon::rocketFlame:
      return QStringLiteral("MenuIconRocketFlame");
    case StatusIcon::rocketWindowNoFlame:
      return QStringLiteral("MenuIconRocketWindowNoFlame");
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets the compiler
  // warn when a new kind has no name.
  return {};
}

StatusMenuModel::StatusMenuModel(Dependencies dependencies) : d(std::move(dependencies)) {}

bool StatusMenuModel::globalEnabled() const { return d.userDefaults->boolValue(PreferenceKeys::GlobalEnabled); }

QString StatusMenuModel::statusLineTitle() const {
  return globalEnabled() ? AppTranslation::tr("Status: Enabled") : AppTranslation::tr("Status: Disabled");
}

bool StatusMenuModel::automaticBackupItemsEnabled() const {
  // Off while a debug key-bindings file is active; without the callback none is assumed and the
  // items stay on.
  return !(d.isDebugKeyBindingsFileActive && d.isDebugKeyBindingsFileActive());
}

std::vector<StatusMenuItem> StatusMenuModel::items() const {
  using C = StatusMenuCommand;
  auto item = [](QString title, C command, QString shortcut = {}) {
    StatusMenuItem i;
    i.title = std::move(title);
    i.command = command;
    i.shortcut = std::move(shortcut);
    return i;
  };
  StatusMenuItem separator;
  separator.isSeparator = true;

  std::vector<StatusMenuItem> items;
  // Must stay first, since StatusMenu::updatePresentation rewrites the title of the first action.
  // It is disabled and has no command because it only informs.
  StatusMenuItem status = item(statusLineTitle(), C::none);
  status.enabled = false;
  items.push_back(status);
  items.push_back(item(globalEnabled() ? AppTranslation::tr("Disable Orvane") : AppTranslation::tr("Enable Orvane"),
                       C::toggleGlobalEnabled));
  items.push_back(separator);
  items.push_back(item(AppTranslation::tr("Key Bindings..."), C::showKeyBindingsWindow));
  // Command is Ctrl on this desktop.
  items.push_back(item(AppTranslation::tr("Settings..."), C::showSettingsWindow, QStringLiteral("Ctrl+,")));
  items.push_back(item(AppTranslation::tr("Create Backup..."), C::showCreateBackupWindow));
  items.push_back(item(AppTranslation::tr("Restore Backup..."), C::showRestoreBackupWindow));
  StatusMenuItem automatic = item(AppTranslation::tr("Restore Automatic Backup"), C::restoreAutomaticBackup);
  // With this set, StatusMenu builds a submenu and skips the item's own command; the backups
  // listed inside act for themselves.
  automatic.hasSubmenu = true;
  items.push_back(automatic);
  items.push_back(separator);
  // No updater: the check says who updates Orvane, and the pre-release switch
  // chooses the release notes.
  items.push_back(item(AppTranslation::tr("Check for Updates..."), C::checkForUpdates));
  StatusMenuItem beta = item(AppTranslation::tr("Show Pre-release Notes"), C::toggleAllowBetaUpdates);
  beta.checkable = true;
  // Read when the list is built, so the check mark follows a toggle at the next refresh of the
  // menu.
  beta.checked = d.userDefaults->boolValue(kAllowBetaUpdates);
  items.push_back(beta);
  items.push_back(separator);
  items.push_back(item(AppTranslation::tr("Support"), C::openSupport));
  items.push_back(item(AppTranslation::tr("About Orvane"), C::showAbout));
  items.push_back(separator);
  items.push_back(item(AppTranslation::tr("Quit Orvane"), C::quit, QStringLiteral("Ctrl+Q")));
  return items;
}

StatusIcon StatusMenuModel::normalIcon() const {
  return globalEnabled() ? StatusIcon::rocketWindow : StatusIcon::rocketFlame;
}

std::optional<StatusIcon> StatusMenuModel::iconForNotification(const QString& name) const {
  using namespace NotificationNames;
  // Each of these returns to the resting icon. With Orvane enabled, becoming ready shows
  // rocketWindowNoFlame, and becoming not ready brings rocketWindow back.
  if (name == OrvaneDidStartTyping || name == OrvaneBecameEnabledAfterTyping || name == OrvaneBecameEnabled ||
      name == OrvaneBecameNotReadyToKey) {
    return normalIcon();
  }
  // While Orvane is disabled, a ready notification leaves the disabled icon, rocketFlame, in
  // place.
  if (name == OrvaneBecameReadyToKey) return globalEnabled() ? StatusIcon::rocketWindowNoFlame : normalIcon();
  // Visibility names are expected but carry no icon, so they leave here before the assertion that
  // reports unknown names.
  if (trayIconVisibilityChange(name)) return std::nullopt;
  reportSoftAssertion(QStringLiteral("unexpectedly found an unmatched notification name ") + name,
                      QStringLiteral(__FILE__), __LINE__);
  return std::nullopt;
}

std::optional<bool> StatusMenuModel::trayIconVisibilityChange(const QString& name) {
  if (name == NotificationNames::OrvaneDisabledMenuIcon) return false;
  if (name == NotificationNames::OrvaneEnabledMenuIcon) return true;
  // None means the name is not about visibility, which differs from false, the request to hide the
  // icon.
  return std::nullopt;
}

bool StatusMenuModel::toggleGlobalEnabled() {
  // The new value is both stored and returned: when Orvane is enabled, the call gives false.
  const bool enabled = !globalEnabled();
  d.userDefaults->setBool(PreferenceKeys::GlobalEnabled, enabled);
  return enabled;
}

void StatusMenuModel::toggleAllowBetaUpdates() {
  d.userDefaults->setBool(kAllowBetaUpdates, !d.userDefaults->boolValue(kAllowBetaUpdates));
}

namespace UpdateFeed {
std::optional<QString> feedURLString(const platform::UserDefaults& userDefaults) {
  // None when the pre-release switch is off, so the caller must handle having no address from
  // here.
  if (!userDefaults.boolValue(kAllowBetaUpdates)) return std::nullopt;
  return kUpdateHost + QStringLiteral("/download/beta/appcast.xml");
}
}  // namespace UpdateFeed
