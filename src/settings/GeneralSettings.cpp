/*
 * Gives the general pane's switches their values and carries out their changes. Reads and writes
 * go through the shared SettingsContent, so nothing is cached in this class. Most switches map
 * straight onto a stored flag, while opening at login must first succeed outside the preferences,
 * and the diagnostics switch is read from a copy held by the page.
 */
#include "settings/GeneralSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QtGlobal>

#include "platform/UserDefaults.h"
#include "settings/LoginItem.h"
#include "settings/SettingsContent.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace settings {

bool GeneralSettings::showIconInMenuBar() const { return m_content.value(StoredSettings::showIconInMenuBar); }

void GeneralSettings::setShowIconInMenuBar(bool show) {
  m_content.set(StoredSettings::showIconInMenuBar, show);
  if (NotificationCenter* center = m_content.services().notificationCenter) {
    center->post(show ? NotificationNames::OrvaneEnabledMenuIcon : NotificationNames::OrvaneDisabledMenuIcon);
  }
}

bool GeneralSettings::launchAtLogin() const { return m_content.value(StoredSettings::launchAtLogin); }

std::optional<QString> GeneralSettings::setLaunchAtLogin(bool launch) {
  // An updater supplied by the services takes the place of the real autostart entry; without one,
  // the entry is made for the executable now running.
  const auto& update = m_content.services().updateLoginItem;
  const std::optional<QString> failure =
      update ? update(launch) : LoginItem(QCoreApplication::applicationFilePath()).update(launch);
  // Returning before the store keeps the old preference, so launchAtLogin() still tells what the
  // caller should show after a refusal.
  if (failure) {
    qWarning().noquote() << QStringLiteral("Failed to update login item: %1").arg(*failure);
    return failure;
  }
  m_content.set(StoredSettings::launchAtLogin, launch);
  return std::nullopt;
}

bool GeneralSettings::usesClassicHintWindowLayout() const {
  return m_content.value(StoredSettings::usesClassicHintWindowLayout);
}

void GeneralSettings::setUsesClassicHintWindowLayout(bool classic) {
  m_content.set(StoredSettings::usesClassicHintWindowLayout, classic);
}

bool GeneralSettings::automaticallySendDiagnostics() const { return m_content.automaticallySendDiagnostics; }

void GeneralSettings::setAutomaticallySendDiagnostics(bool send) {
  m_content.userDefaults().setBool(PreferenceKeys::AutomaticallySendDiagnostics, send);
  m_content.automaticallySendDiagnostics = send;
}

}  // namespace settings
