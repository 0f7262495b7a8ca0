// The tray menu's model and widget, and the backup commands, without a screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <set>

#include "app/BackupCommands.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "common/Clock.h"
#include "model/Assertion.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/KeyBindingPackage.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

// The rows of a test share one leader key, so they differ only in the key sequence and the URL.
// `keys` is taken by value and moved in, which lets callers pass a braced list such as `{38}`.
FlatKeysAndActionRow row(std::vector<int> keys, const QString& url) {
  FlatKeysAndActionRow r;
  r.leaderKey = LeaderKey::hold(49, true);
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::OpenURL{url, std::nullopt, std::nullopt, std::nullopt});
  return r;
}

// A file that cannot be opened reads as an empty array, just like an empty file, so a test that
// needs real content has to check for that itself.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test its own preferences and configuration inside a temporary folder, with a store,
// the backup commands and the menu model built on top. The hooks stand in for dialogs and windows:
// each one appends a line to `alerts`, so a test can check both what was shown and in which order.
class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
    // The defaults go in before the model is built, so the tests start from the registered values
    // rather than from an empty preferences file.
    PreferencesManager::registerDefaultPreferences(*defaults);
    ConfigurationStore::Options options;
    options.configURL = dir.path() + "/data/config.json";
    // The store and the backup commands share this clock, which makes the dates in backups and in
    // alert texts predictable.
    options.clock = clock;
    options.notificationCenter = &center;
    store = std::make_unique<ConfigurationStore>(options);
    BackupCommands::Hooks hooks;
    // Records message, detail and buttons as one line joined by `|`, then answers with
    // `alertAnswer`, an index into the button list. For "Restore,Cancel", 0 confirms and 1
    // cancels.
    hooks.runCriticalAlert = [this](const QString& message, const QString& detail, const QStringList& buttons) {
      alerts << message + "|" + detail + "|" + buttons.join(',');
      return alertAnswer;
    };
    hooks.closeKeyBindingsWindow = [this] { alerts << "close"; };
    // Only the number of rows is recorded, which is enough to tell whether the hook got the
    // restored bindings or the ones they replaced.
    hooks.ensureNotificationAuthorization = [this](const std::vector<FlatKeysAndActionRow>& rows) {
      alerts << QStringLiteral("authorize:%1").arg(rows.size());
    };
    backups = std::make_unique<BackupCommands>(*store, clock, hooks);
    model = std::make_unique<StatusMenuModel>(
        StatusMenuModel::Dependencies{defaults, [this] { return store->debugKeyBindingsFileStatus().has_value(); }});
  }

  // Replaces the whole configuration with these rows. The synchronous mode matters because tests
  // read the file from disk straight after this call.
  void save(const std::vector<FlatKeysAndActionRow>& rows) {
    AppConfiguration c;
    c.setBindings(rows);
    store->save(c, ConfigurationStore::WriteMode::synchronous);
  }

  // Members are destroyed in reverse order, so the order here counts: `backups` refers to
  // `*store`, and the store was given a pointer to `center`, so both must go before what they
  // point to. The folder is declared first and is therefore removed last.
  QTemporaryDir dir;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(1'700'000'000.0);
  NotificationCenter center;
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<ConfigurationStore> store;
  std::unique_ptr<BackupCommands> backups;
  std::unique_ptr<StatusMenuModel> model;
  QStringList alerts;
  int alertAnswer = 0;
};

TEST_F(TrayTest, MenuItemsInOrderAndValidation) {
  // Asks the model for its items on every call, so a second call shows the effect of a toggle made
  // in between.
  auto titles = [this] {
    QStringList out;
    for (const auto& item : model->items()) out << (item.isSeparator ? QString("-") : item.title);
    return out;
  };
  // The checks below address items by their position in this list, separators included: 4 is
  // Settings and 10 is the pre-release switch. A new item shifts those indexes, and the ones in
  // the widget test too.
  EXPECT_EQ(titles(), (QStringList{"Status: Enabled", "Disable Orvane", "-", "Key Bindings...", "Settings...",
                                   "Create Backup...", "Restore Backup...", "Restore Automatic Backup", "-",
                                   "Check for Updates...", "Show Pre-release Notes", "-", "Support", "About Orvane", "-", "Quit Orvane"}));
  EXPECT_FALSE(model->items()[0].enabled);
  EXPECT_EQ(model->items()[4].shortcut, "Ctrl+,");
  EXPECT_EQ(model->items().back().shortcut, "Ctrl+Q");

  // The return value is the new state: the preference starts enabled, so the first toggle gives
  // false.
  EXPECT_FALSE(model->toggleGlobalEnabled());
  EXPECT_EQ(titles().mid(0, 2), (QStringList{"Status: Disabled", "Enable Orvane"}));

  EXPECT_FALSE(model->items()[10].checked);
  model->toggleAllowBetaUpdates();
  EXPECT_TRUE(model->items()[10].checked);
  EXPECT_TRUE(defaults->boolValue("AllowBetaUpdates"));
}

TEST_F(TrayTest, IconReactions) {
  QStringList assertions;
  // Keeps only the part of the reason before the first colon, so the expected text does not depend
  // on what follows it.
  setAssertionReporter([&](const AssertionException& e) { assertions << e.reason.section(':', 0, 0); });
  setDiagnosticsConsentProvider([] { return true; });
  using namespace NotificationNames;
  EXPECT_EQ(model->iconForNotification(OrvaneBecameReadyToKey), StatusIcon::rocketWindowNoFlame);
  EXPECT_EQ(model->iconForNotification(OrvaneBecameNotReadyToKey), StatusIcon::rocketWindow);
  // With the global switch off, the preference outranks the notification: the same ready message
  // that gave the no-flame icon above now gives `rocketFlame`.
  defaults->setBool(PreferenceKeys::GlobalEnabled, false);
  EXPECT_EQ(model->iconForNotification(OrvaneBecameReadyToKey), StatusIcon::rocketFlame);
  EXPECT_EQ(model->iconForNotification(OrvaneDidStartTyping), StatusIcon::rocketFlame);
  // This known name yields no icon and raises no assertion, as the next check confirms. An unknown
  // name also yields no icon, but is reported.
  EXPECT_EQ(model->iconForNotification(OrvaneDisabledMenuIcon), std::nullopt);
  EXPECT_TRUE(assertions.isEmpty());
  EXPECT_EQ(model->iconForNotification("SomethingElse"), std::nullopt);
  EXPECT_EQ(assertions, QStringList{"unexpectedly found an unmatched notification name SomethingElse"});
  // The reporter captures the local `assertions` by reference, so it has to be removed before the
  // test returns or a later assertion would write to a dead list.
  setAssertionReporter({});
  setDiagnosticsConsentProvider({});
  EXPECT_EQ(statusIconName(StatusIcon::rocketWindowNoFlame), "MenuIconRocketWindowNoFlame");
  for (auto icon : {StatusIcon::rocketWindow, StatusIcon::rocketFlame, StatusIcon::rocketWindowNoFlame}) {
    EXPECT_FALSE(StatusMenu::icon(icon).pixmap(22, 22).isNull()) << statusIconName(icon).toStdString();
  }
}

// Every leader press tells the tray the engine's state. The tray keeps what
// it draws under the icon's identity: the presses hand it the same icon for
// the same state over and over, never a new one to draw and keep.
TEST_F(TrayTest, LeaderPressesShowTheSameIconForTheSameState) {
  StatusMenu menu(*model, *backups, [](StatusMenuCommand) {});
  menu.setStatusItem();
  ASSERT_TRUE(menu.trayIcon());
  using namespace NotificationNames;
  // Copies of a `QIcon` share a cache key, while an icon built anew gets another one. The set
  // therefore counts distinct icons: building one per press would leave about 300 keys after the
  // first loop instead of 2.
  std::set<qint64> shown{menu.trayIcon()->icon().cacheKey()};
  const auto press = [&](const QString& name) {
    menu.handleStateNotification(name);
    shown.insert(menu.trayIcon()->icon().cacheKey());
  };
  for (int i = 0; i < 100; ++i) {
    press(OrvaneDidStartTyping);
    press(OrvaneBecameReadyToKey);
    press(OrvaneBecameNotReadyToKey);
  }
  EXPECT_EQ(menu.currentIcon(), StatusIcon::rocketWindow);
  EXPECT_EQ(shown.size(), 2u) << "the normal icon and the ready one";
  defaults->setBool(PreferenceKeys::GlobalEnabled, false);
  for (int i = 0; i < 100; ++i) {
    press(OrvaneDidStartTyping);
    press(OrvaneBecameNotReadyToKey);
  }
  EXPECT_EQ(menu.currentIcon(), StatusIcon::rocketFlame);
  EXPECT_EQ(shown.size(), 3u) << "and the switched-off one";
}

TEST_F(TrayTest, FeedURLFollowsThePreReleaseSwitch) {
  EXPECT_EQ(UpdateFeed::feedURLString(*defaults), std::nullopt);
  defaults->setBool("AllowBetaUpdates", true);
  // An assert rather than an expect, because the lines below dereference the optional.
  ASSERT_TRUE(UpdateFeed::feedURLString(*defaults).has_value());
  EXPECT_TRUE(UpdateFeed::feedURLString(*defaults)->startsWith("https://"));
  EXPECT_TRUE(UpdateFeed::feedURLString(*defaults)->endsWith("/download/beta/appcast.xml"));
}

TEST_F(TrayTest, WidgetMenuFollowsTheModelAndRunsCommands) {
  QStringList commands;
  // The callback only records the command and changes no preference, which is why the test later
  // switches `GlobalEnabled` off by hand.
  StatusMenu menu(*model, *backups, [&](StatusMenuCommand c) { commands << QString::number(static_cast<int>(c)); });
  auto actions = menu.menu()->actions();
  ASSERT_EQ(actions.size(), 16);
  EXPECT_EQ(actions[1]->text(), "Disable Orvane");
  EXPECT_TRUE(actions[7]->menu() != nullptr);
  EXPECT_EQ(actions[7]->menu()->actions().first()->text(), "No Automatic Backups");
  EXPECT_FALSE(actions[7]->menu()->actions().first()->isEnabled());
  actions[1]->trigger();
  EXPECT_EQ(commands, QStringList{QString::number(static_cast<int>(StatusMenuCommand::toggleGlobalEnabled))});
  // The pre-release switch is handled by the model itself.
  ASSERT_EQ(actions[10]->text(), "Show Pre-release Notes");
  actions[10]->trigger();
  EXPECT_TRUE(defaults->boolValue("AllowBetaUpdates"));
  EXPECT_EQ(commands.size(), 1);

  defaults->setBool(PreferenceKeys::GlobalEnabled, false);
  // Refreshes the menu texts and the icon from the preferences, with no notification involved.
  menu.updatePresentation();
  EXPECT_EQ(menu.menu()->actions()[0]->text(), "Status: Disabled");
  EXPECT_EQ(menu.currentIcon(), StatusIcon::rocketFlame);
  menu.handleStateNotification(NotificationNames::OrvaneDisabledMenuIcon);
  EXPECT_FALSE(menu.hasStatusItem());
}

// ---- Backups.

TEST_F(TrayTest, CreateChangeRestoreGivesTheSameConfigurationBack) {
  save({row({38}, "https://a"), row({40}, "https://b")});
  const QByteArray before = readAll(store->configURL());
  ASSERT_FALSE(before.isEmpty());
  // The expected rows are read back from the file, so they carry the identities that were stored.
  const auto beforeRows = ConfigurationStore::readConfigurationFile(store->configURL()).bindings();
  const QString backup = dir.path() + "/Orvane Backup.ovbackup";
  backups->createBackup(backup);
  ASSERT_TRUE(QFile::exists(backup));
  EXPECT_TRUE(KeyBindingPackageCodec::decodePayloadFromFile(backup).isBackup());

  save({row({41}, "https://changed")});
  // Proves that the second save really changed the file; otherwise the restore could do nothing
  // and the test would still pass.
  ASSERT_NE(readAll(store->configURL()), before);
  backups->restoreBackupFile(backup);
  // Three entries in a fixed order: the confirmation, closing the key bindings window, then the
  // authorization request. The last counts 2 rows, those of the backup, not the 1 row being
  // replaced.
  ASSERT_EQ(alerts.size(), 3) << alerts.join('\n').toStdString();
  EXPECT_EQ(alerts[0],
            "Restore Orvane backup?|This replaces all key bindings, disabled applications, and suggested disabled "
            "applications with the backup from 2023-11-14 22:13:20 +0000.|Restore,Cancel");
  EXPECT_EQ(alerts[1], "close");
  EXPECT_EQ(alerts[2], "authorize:2");
  // The rows come back as they were, with their identities; the stored trees
  // are rebuilt with fresh node ids on every save, so the file's bytes differ there.
  EXPECT_EQ(ConfigurationStore::readConfigurationFile(store->configURL()).bindings(),
            beforeRows);
}

TEST_F(TrayTest, RestoreRefusalsLeaveTheConfigurationUntouched) {
  save({row({38}, "https://a")});
  const QByteArray before = readAll(store->configURL());

  const QString damaged = dir.path() + "/damaged.ovbackup";
  QFile f(damaged);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The array and the object are never closed, so this has a backup's header but is not valid
  // JSON.
  f.write("{\"format\": \"name.tirl.Orvane.backup\", \"version\": 1, \"configuration\": [");
  f.close();
  backups->restoreBackupFile(damaged);

  const QString package = dir.path() + "/bindings.ovbindings";
  QFile p(package);
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  // A well-formed package, so this refusal is about the kind of file and not about damage.
  p.write(KeyBindingPackageCodec::encode(KeyBindingPackage::make({row({40}, "https://b")}, clock->nowDateTime())));
  p.close();
  backups->restoreBackupFile(package);

  alertAnswer = 1;  // "Cancel"
  const QString good = dir.path() + "/good.ovbackup";
  backups->createBackup(good);
  backups->restoreBackupFile(good);

  // One alert per attempt. A cancelled restore adds neither "close" nor "authorize", and creating
  // the backup adds nothing.
  ASSERT_EQ(alerts.size(), 3) << alerts.join('\n').toStdString();
  EXPECT_TRUE(alerts[0].startsWith("Restore Failed|")) << alerts[0].toStdString();
  EXPECT_EQ(alerts[1], "Restore Failed|The selected file is a key bindings package, not a full Orvane backup.|OK");
  EXPECT_TRUE(alerts[2].startsWith("Restore Orvane backup?|"));
  EXPECT_EQ(readAll(store->configURL()), before);
}

TEST_F(TrayTest, BareConfigurationRestoresLikeABackup) {
  save({row({38}, "https://a")});
  const QString bare = dir.path() + "/config-copy.json";
  ASSERT_TRUE(QFile::copy(store->configURL(), bare));
  // Two rows now against one in the copy, so the final count shows which configuration is in
  // force.
  save({row({40}, "https://b"), row({41}, "https://c")});
  backups->restoreBackupFile(bare);
  EXPECT_EQ(store->configuration().bindings().size(), 1u);
}

TEST_F(TrayTest, AutomaticBackupItemsNewestThirty) {
  // The store keeps fewer; a folder can still hold more (copied in by the user).
  save({row({38}, "https://a")});
  const QString folder = store->automaticBackupDirectoryURL();
  QDir().mkpath(folder);
  for (int i = 0; i < 35; ++i) {
    AppConfiguration c;
    c.setBindings({row({38}, QStringLiteral("https://a/%1").arg(i))});
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1'600'000'000 + i * 3600, Qt::UTC);
    // Names the file by UTC time and a ten-digit number, with one file per hour: `i` = 0 gives
    // `20200913122640-1000000000.json`.
    QFile f(folder + "/" + date.toString("yyyyMMddHHmmss") + QStringLiteral("-%1.json").arg(1000000000 + i, 10, 10));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ConfigurationStore::encodeVerified(c));
  }
  const auto snapshots = store->automaticBackupSnapshots();
  // The limit of 30 is only put to the test if the store itself lists more than that.
  ASSERT_GT(snapshots.size(), 30u);
  const auto items = backups->automaticBackupItems();
  ASSERT_EQ(items.size(), 30u);
  EXPECT_EQ(items.front().path, snapshots.front().url);
  EXPECT_TRUE(items.front().enabled);
  alertAnswer = 0;
  // Read before the restore, so the expected rows do not depend on anything the restore does to
  // the folder.
  const auto snapshotRows = ConfigurationStore::readConfigurationFile(*items.back().path).bindings();
  backups->restoreAutomaticBackup(items.back());
  EXPECT_TRUE(alerts[0].startsWith("Restore automatic backup?|")) << alerts[0].toStdString();
  EXPECT_TRUE(alerts[0].contains(items.back().title));
  EXPECT_EQ(store->configuration().bindings(), snapshotRows);
}

TEST_F(TrayTest, ReadOnlyConfigurationRestoreTellsTheUser) {
  save({row({38}, "https://a")});
  const QString backup = dir.path() + "/b.ovbackup";
  backups->createBackup(backup);
  save({row({40}, "https://current")});

  // A second set of commands on the same store, differing in that it reports the configuration as
  // read-only. The alert hook answers 0, so the user's consent is not what stops the restore.
  BackupCommands::Hooks hooks;
  hooks.runCriticalAlert = [this](const QString& message, const QString& detail, const QStringList&) {
    alerts << message + "|" + detail;
    return 0;
  };
  hooks.isConfigurationReadOnly = [] { return true; };
  BackupCommands commands(*store, clock, hooks);
  commands.restoreBackupFile(backup);
  ASSERT_EQ(alerts.size(), 2);
  EXPECT_EQ(alerts[1],
            "Restore Failed|The backup was not restored because Orvane is using a read-only debug key bindings file.");
  // Key 40 is from the current configuration and 38 from the backup, so this shows that nothing
  // was replaced.
  EXPECT_EQ(store->configuration().bindings().front().keys, std::vector<int>{40});
}

}  // namespace
