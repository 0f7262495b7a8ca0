// The general pane's switches: the autostart entry behind "Open Orvane at
// login" (a file a desktop reads: valid, its Exec quoted), the refused login
// item, the menu-bar icon notifications, the crash-report consent and the
// values shown with nothing stored.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/Paths.h"
#include "platform/FileUserDefaults.h"
#include "settings/GeneralPaneView.h"
#include "settings/GeneralSettings.h"
#include "settings/LoginItem.h"
#include "settings/SettingsContent.h"
#include "store/NotificationNames.h"
#include "support/FileModes.h"

using namespace settings;

namespace {

TEST(LoginItemExec, QuotesAndEscapesAsDesktopEntriesAsk) {
  struct Case {
    QString argument;
    std::optional<QString> exec;
  };
  const std::vector<Case> cases{
      {"/usr/bin/orvane", "/usr/bin/orvane"},
      {"/opt/My Apps/orvane", R"("/opt/My Apps/orvane")"},
      // Inside quotes `"`, `` ` ``, `$` and `\` take a backslash, which the
      // string escaping of the value doubles again.
      {R"(/opt/a"b/orvane)", R"("/opt/a\\"b/orvane")"},
      {"/opt/$HOME/orvane", R"("/opt/\\$HOME/orvane")"},
      {R"(/opt/a\b/orvane)", R"("/opt/a\\\\b/orvane")"},
      {"/opt/it's/orvane", R"("/opt/it's/orvane")"},
      // A percent sign would be a field code.
      {"/opt/100%/orvane", "/opt/100%%/orvane"},
      {"/opt/a\nb/orvane", std::nullopt},
      {"/opt/a\tb/orvane", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginItem::execArgument(c.argument), c.exec) << c.argument.toStdString();
}

class LoginItemFileTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  QString autostart = folder.filePath("config/autostart");  // made on the first write
};

TEST_F(LoginItemFileTest, WritesAnEntryTheDesktopAcceptsAndRemovesIt) {
  const QString program = folder.filePath("Orvane Apps/bin/orvane");
  const LoginItem item(program, autostart);
  ASSERT_TRUE(item.setEnabled(true));
  ASSERT_TRUE(QFile::exists(item.entryPath()));

  QProcess validate;
  validate.start("desktop-file-validate", {item.entryPath()});
  ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate (package desktop-file-utils) is needed";
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
  EXPECT_TRUE(validate.readAllStandardOutput().trimmed().isEmpty());  // not even a hint

  QFile file(item.entryPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  EXPECT_EQ(lines.front(), "[Desktop Entry]");
  EXPECT_TRUE(lines.contains("Exec=\"" + program.toUtf8() + "\""));
  EXPECT_TRUE(lines.contains("Type=Application"));

  ASSERT_TRUE(item.setEnabled(true));  // writing again replaces it
  ASSERT_TRUE(item.setEnabled(false));
  EXPECT_FALSE(QFile::exists(item.entryPath()));
  EXPECT_TRUE(item.setEnabled(false));  // nothing to remove is no failure
}

// The desktop's own reader of entries (GIO) takes the entry and starts the
// program, whatever its path holds: GIO looks the program up before it
// expands "%%", so a path with "%" is started through /bin/sh.
TEST_F(LoginItemFileTest, GIOAcceptsTheEntryAndStartsTheProgram) {
  const QStringList folders{"Orvane Apps", "100% sure", "a%%b %u", R"(it's "$HOME" `x` \ ;)"};
  for (const QString& name : folders) {
    const QString program = folder.filePath(name + "/orvane");
    const QString marker = folder.filePath("started");
    QFile::remove(marker);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.toUtf8() + "'\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const LoginItem item(program, autostart);
    ASSERT_TRUE(item.setEnabled(true)) << name.toStdString();
    QProcess validate;
    validate.start("desktop-file-validate", {item.entryPath()});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(item.entryPath()).constData());
    ASSERT_NE(info, nullptr) << "GIO refused the entry for " << name.toStdString();
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    ASSERT_TRUE(launched) << (error ? error->message : "") << " for " << name.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(marker).size() > 0; }, 20000))
        << "nothing started for " << name.toStdString();
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()), program);
  }
}

TEST_F(LoginItemFileTest, RefusesWhatItCannotWriteAndSaysWhy) {
  // A relative program, a path no entry can carry, a folder that is a file,
  // an entry that cannot be removed: each refusal says why.
  QFile blocker(folder.filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString locked = folder.filePath("locked/autostart");
  ASSERT_TRUE(LoginItem("/usr/bin/orvane", locked).setEnabled(true));
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
  struct Case {
    const char* name;
    LoginItem item;
    bool enable;
    QStringList says;
  };
  const Case cases[] = {
      {"relative", LoginItem("bin/orvane", autostart), true, {"bin/orvane", "not absolute"}},
      {"line break", LoginItem("/opt/a\nb/orvane", autostart), true, {"cannot be written"}},
      {"folder is a file", LoginItem("/usr/bin/orvane", folder.filePath("blocked/autostart")), true,
       {folder.filePath("blocked/autostart"), "Not a directory"}},
      {"entry in a locked folder", LoginItem("/usr/bin/orvane", locked), false,
       {locked + "/orvane.desktop", "Permission denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.enable && ::geteuid() == 0) continue;  // root removes it anyway
    const auto failure = c.item.update(c.enable);
    ASSERT_TRUE(failure.has_value());
    for (const QString& part : c.says) EXPECT_TRUE(failure->contains(part)) << failure->toStdString();
  }
  ::chmod(QFile::encodeName(locked).constData(), 0700);
  EXPECT_FALSE(QFile::exists(autostart + "/orvane.desktop"));
}

// Under umask 000 nothing the app keeps for itself is left for other users to
// change: the preferences folder and its files are private (as the data folder
// is), and the autostart entry, which runs as the user at login, is written by
// the user alone in folders no one else may write to. What the user names
// (an export) follows the umask, as other programs' documents do.
TEST(FilesUnderAnOpenUmask, OnlyTheUserCanChangeWhatTheAppKeepsForItself) {
  const testsupport::ScopedUmask umask(0);
  QTemporaryDir folder;
  const QString preferences = common::paths::preferencesDirectory();
  ASSERT_TRUE(QDir(preferences).removeRecursively() || !QDir(preferences).exists());
  {
    platform::FileUserDefaults defaults(preferences, QStringLiteral("name.tirl.Orvane"));
    defaults.setBool(QStringLiteral("flag"), true);
  }
  // An autostart entry where nothing is yet, and one an older version left
  // open to everyone (folder 0777, entry 0666).
  const QString fresh = folder.filePath("fresh/config/autostart");
  ASSERT_TRUE(LoginItem("/usr/bin/orvane", fresh).setEnabled(true));
  const QString old = folder.filePath("old/autostart");
  ASSERT_TRUE(QDir().mkpath(old));
  ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0777), 0);
  ASSERT_TRUE(common::writeFileAtomically(old + "/orvane.desktop", "[Desktop Entry]\n"));
  ASSERT_EQ(testsupport::modeOf(old + "/orvane.desktop"), 0666);
  ASSERT_TRUE(LoginItem("/usr/bin/orvane", old).setEnabled(true));
  // An export the user names.
  const QString exported = folder.filePath("mine.ovbindings");
  ASSERT_TRUE(common::writeFileAtomically(exported, "{}"));

  struct Case {
    QString path;
    int mode;
  };
  const Case cases[] = {
      {preferences, 0700},
      {preferences + "/name.tirl.Orvane.json", 0600},
      {folder.filePath("fresh/config"), 0700},
      {fresh, 0700},
      {fresh + "/orvane.desktop", 0644},
      {old, 0755},
      {old + "/orvane.desktop", 0644},
      {exported, 0666},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testsupport::modeOf(c.path), c.mode) << c.path.toStdString();
  }

  // A preferences folder an older version made open is closed by the next write.
  ASSERT_EQ(::chmod(QFile::encodeName(preferences).constData(), 0777), 0);
  {
    platform::FileUserDefaults defaults(preferences, QStringLiteral("name.tirl.Orvane.other"));
    defaults.setBool(QStringLiteral("flag"), true);
  }
  EXPECT_EQ(testsupport::modeOf(preferences), 0700);
  EXPECT_EQ(testsupport::modeOf(preferences + "/name.tirl.Orvane.other.json"), 0600);
}

TEST(LoginItemFolder, FollowsXdgConfigHome) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/tmp/some config");
  EXPECT_EQ(LoginItem::defaultAutostartDirectory(), "/tmp/some config/autostart");
  qputenv("XDG_CONFIG_HOME", "relative");  // ignored, as the base-directory rules say
  EXPECT_EQ(LoginItem::defaultAutostartDirectory(), common::paths::homeDirectory() + "/.config/autostart");
  if (saved.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", saved);
  }
}

class GeneralSettingsTest : public ::testing::Test {
 protected:
  GeneralSettingsTest() {
    services.userDefaults = defaults;
    services.notificationCenter = &center;
    services.updateLoginItem = [this](bool on) -> std::optional<QString> {
      requests.push_back(on);
      if (loginItemAccepts) return std::nullopt;
      return QStringLiteral("No space left on device.");
    };
    for (const QString& name : {NotificationNames::OrvaneEnabledMenuIcon, NotificationNames::OrvaneDisabledMenuIcon}) {
      center.addObserver(name, [this, name](const QVariant&) {
        // The value is stored before anyone hears of it.
        posted.push_back(name + (defaults->boolValue("ShowIconInMenuBar") ? "/stored-on" : "/stored-off"));
      });
    }
  }

  QTemporaryDir folder;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  NotificationCenter center;
  SettingsServices services;
  bool loginItemAccepts = true;
  std::vector<bool> requests;
  std::vector<QString> posted;
};

TEST_F(GeneralSettingsTest, NothingStoredShowsIconOnAndTheRestOff) {
  SettingsContent content(services, SettingsPane::general, std::vector<FlatKeysAndActionRow>{});
  GeneralPaneView pane(content);
  EXPECT_TRUE(pane.menuBarIconToggle()->isChecked());
  EXPECT_FALSE(pane.launchAtLoginToggle()->isChecked());
  EXPECT_FALSE(pane.classicLayoutToggle()->isChecked());
  EXPECT_FALSE(pane.sendDiagnosticsToggle()->isChecked());
  EXPECT_EQ(pane.classicLayoutToggle()->objectName(), "settings-classic-hint-layout-toggle");
}

TEST_F(GeneralSettingsTest, MenuBarIconStoresThenPostsOnce) {
  SettingsContent content(services, SettingsPane::general, std::vector<FlatKeysAndActionRow>{});
  GeneralPaneView pane(content);
  pane.menuBarIconToggle()->click();
  EXPECT_EQ(defaults->optionalBoolValue("ShowIconInMenuBar"), false);
  EXPECT_EQ(posted, (std::vector<QString>{"OrvaneDisabledMenuIcon/stored-off"}));
  pane.menuBarIconToggle()->click();
  EXPECT_EQ(posted, (std::vector<QString>{"OrvaneDisabledMenuIcon/stored-off", "OrvaneEnabledMenuIcon/stored-on"}));
}

// A refused login item leaves the switch as stored, logs why and says why in
// an alert over the pane.
TEST_F(GeneralSettingsTest, RefusedLoginItemLeavesTheToggleLogsAndAlertsWhy) {
  SettingsContent content(services, SettingsPane::general, std::vector<FlatKeysAndActionRow>{});
  GeneralPaneView pane(content);
  // The alert shown, closed again; empty when none is shown.
  const auto takeAlert = [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || box->objectName() != "settings-login-item-alert" || !box->isVisible()) continue;
      const QString text = box->text() + "\n" + box->informativeText();
      box->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return text;
    }
    return QString();
  };
  loginItemAccepts = false;
  QTest::ignoreMessage(QtWarningMsg, "Failed to update login item: No space left on device.");
  pane.launchAtLoginToggle()->click();
  EXPECT_EQ(requests, std::vector<bool>{true});
  EXPECT_FALSE(pane.launchAtLoginToggle()->isChecked());
  EXPECT_FALSE(defaults->optionalBoolValue("LaunchAtLogin").has_value());
  EXPECT_EQ(takeAlert(), "Orvane could not be set to open at login.\nNo space left on device.");

  loginItemAccepts = true;
  pane.launchAtLoginToggle()->click();
  EXPECT_TRUE(pane.launchAtLoginToggle()->isChecked());
  EXPECT_EQ(defaults->optionalBoolValue("LaunchAtLogin"), true);
  EXPECT_EQ(takeAlert(), QString());
  // Turning it off again is refused too: it stays on.
  loginItemAccepts = false;
  QTest::ignoreMessage(QtWarningMsg, "Failed to update login item: No space left on device.");
  pane.launchAtLoginToggle()->click();
  EXPECT_TRUE(pane.launchAtLoginToggle()->isChecked());
  EXPECT_EQ(defaults->optionalBoolValue("LaunchAtLogin"), true);
  EXPECT_EQ(requests, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(takeAlert(), "Orvane could not stop opening at login.\nNo space left on device.");
}

TEST_F(GeneralSettingsTest, ConsentIsStoredBeforeTheToggleRedraws) {
  SettingsContent content(services, SettingsPane::general, std::vector<FlatKeysAndActionRow>{});
  GeneralPaneView pane(content);
  bool storedWhenToggled = false;
  QObject::connect(pane.sendDiagnosticsToggle(), &QCheckBox::toggled, [&] {
    storedWhenToggled = defaults->boolValue("AutomaticallySendDiagnostics");
  });
  pane.sendDiagnosticsToggle()->click();
  EXPECT_TRUE(defaults->boolValue("AutomaticallySendDiagnostics"));
  EXPECT_TRUE(content.automaticallySendDiagnostics);
  // The page's own handler ran first (it was connected first).
  EXPECT_TRUE(storedWhenToggled);
  pane.classicLayoutToggle()->click();
  EXPECT_TRUE(defaults->boolValue("UseClassicHintWindowLayout"));
}

}  // namespace
