// The tray icon in a real system tray: it is embedded, and its menu opens with
// the items in order.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include "app/BackupCommands.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "desktop/TestDesktop.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

TEST(TrayDesktopTest, IconIsEmbeddedAndTheMenuOpensInOrder) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  ASSERT_TRUE(testdesktop::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

  QTemporaryDir dir;
  auto defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
  PreferencesManager::registerDefaultPreferences(*defaults);
  NotificationCenter center;
  ConfigurationStore::Options options;
  options.configURL = dir.path() + "/config.json";
  options.notificationCenter = &center;
  ConfigurationStore store(options);
  BackupCommands backups(store, nullptr, {});
  StatusMenuModel model({defaults, {}});
  StatusMenu menu(model, backups, {});

  menu.setStatusItem();
  menu.setStatusItem();  // a second call keeps the one icon
  ASSERT_TRUE(menu.hasStatusItem());
  // Embedded: the tray gave the icon a place on screen.
  ASSERT_TRUE(testdesktop::waitFor([&] {
    const QRect geometry = menu.trayIcon()->geometry();
    return geometry.isValid() && geometry.width() > 0;
  })) << "the tray icon was not embedded";

  menu.menu()->popup(menu.trayIcon()->geometry().bottomLeft());
  ASSERT_TRUE(testdesktop::waitFor([&] { return menu.menu()->isVisible(); }));
  QStringList titles;
  for (QAction* action : menu.menu()->actions()) titles << (action->isSeparator() ? QString("-") : action->text());
  EXPECT_EQ(titles, (QStringList{"Status: Enabled", "Disable Orvane", "-", "Key Bindings...", "Settings...",
                                 "Create Backup...", "Restore Backup...", "Restore Automatic Backup", "-",
                                 "Check for Updates...", "Show Pre-release Notes", "-", "Support", "About Orvane", "-", "Quit Orvane"}));
  menu.menu()->hide();

  // Hiding and showing the icon again gives one icon with the current state.
  defaults->setBool(PreferenceKeys::GlobalEnabled, false);
  menu.handleStateNotification(NotificationNames::OrvaneDisabledMenuIcon);
  EXPECT_FALSE(menu.hasStatusItem());
  menu.handleStateNotification(NotificationNames::OrvaneEnabledMenuIcon);
  ASSERT_TRUE(menu.hasStatusItem());
  EXPECT_EQ(menu.currentIcon(), StatusIcon::rocketFlame);
  EXPECT_TRUE(testdesktop::waitFor([&] { return menu.trayIcon()->geometry().width() > 0; }));
}

}  // namespace
