// The settings window of the real orvane program in the test desktop: the
// tray menu's "Settings..." opens it as the active window, the keyboard walks
// its panes, a delay changed in it is stored at once and used by the running
// engine, "Open Orvane at login" writes and removes a valid autostart entry
// for the program as installed, the tray icon follows the menu-bar switch,
// the disabled-applications sheet adds and removes an application, a support
// request goes out from the keyboard (captured to a file), and the developer
// tools and the MCP connector export are reached from the keyboard.
#include <gtest/gtest.h>
#include "desktop/Atspi.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <thread>
#include <unistd.h>

#include "desktop/TestDesktop.h"

// Last: it brings Xlib, whose macros clash with Qt names.
#include "desktop/OrvaneInDesktop.h"
#include "support/BuildPaths.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using testdesktop::toolOutput;
using testdesktop::spaceIsGrabbed;
using testdesktop::waitFor;

void xdotool(const QStringList& arguments) { QProcess::execute("xdotool", arguments); }

QString activeWindowName() {
  return QString::fromUtf8(toolOutput("xdotool", {"getactivewindow", "getwindowname"})).trimmed();
}

QStringList windowsNamed(const QString& name) {
  return QString::fromUtf8(toolOutput("xdotool", {"search", "--name", "^" + name + "$"}))
      .split('\n', Qt::SkipEmptyParts);
}

class SettingsDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    env = testdesktop::orvaneEnvironment(home);
    ASSERT_TRUE(testdesktop::showFocusedTarget(target, "settings-target", 600, 80));
  }
  void TearDown() override {
    if (app.state() != QProcess::NotRunning) {
      app.terminate();
      app.waitForFinished(20000);
    }
  }

  void startApp(const QStringList& arguments = {}) {
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program, QStringList{"--debug-hide-key-bindings-window"} + arguments);
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitFor([] { return spaceIsGrabbed(); }, std::chrono::seconds(30))) << "the app never grabbed Space";
  }

  // The app's windows on screen, by X id.
  QStringList visibleAppWindows() const {
    return QString::fromUtf8(toolOutput("xdotool", {"search", "--onlyvisible", "--pid",
                                                    QString::number(app.processId()), "--name", ".*"}))
        .split('\n', Qt::SkipEmptyParts);
  }

  // The app's icon embedded in the tray: a small square along the top edge.
  std::optional<QRect> trayIcon() const {
    const QStringList ids =
        QString::fromUtf8(toolOutput("xdotool", {"search", "--pid", QString::number(app.processId())}))
            .split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
      const QString shell = QString::fromUtf8(toolOutput("xdotool", {"getwindowgeometry", "--shell", id}));
      auto field = [&](const char* name) {
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(name)).match(shell).captured(1).toInt();
      };
      const QRect r(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
      if (r.width() > 0 && r.width() <= 48 && r.height() <= 48 && r.y() < 48) return r;
    }
    return std::nullopt;
  }

  // Opens the tray menu with a click on the app's icon in the tray and chooses
  // "Settings..." from the keyboard (the third item that can be chosen).
  void chooseSettingsFromTheTrayMenu() {
    QRect icon;
    ASSERT_TRUE(waitFor([&] {
      icon = trayIcon().value_or(QRect());
      return icon.isValid();
    }, std::chrono::seconds(20))) << "the tray icon was not found";
    const QStringList before = visibleAppWindows();
    xdotool({"mousemove", "--sync", QString::number(icon.center().x()), QString::number(icon.center().y()),
             "click", "1"});
    ASSERT_TRUE(waitFor([&] { return visibleAppWindows().size() > before.size(); })) << "the tray menu did not open";
    xdotool({"key", "--delay", "80", "Down", "Down", "Down", "Return"});
  }

  QJsonObject preferences() const {
    QFile file(home.filePath("config/Orvane/name.tirl.Orvane.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  QStringList disabledApplications() const {
    QFile file(home.filePath("data/Orvane/config.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("disabledApplications").toVariant().toStringList();
  }

  // The showing element of the app named `name`, as a screen reader finds it.
  std::optional<testatspi::Node> element(const QString& name) const {
    for (const auto& node : testatspi::tree(app.processId())) {
      if (node.showing && node.name == name && node.extents().isValid()) return node;
    }
    return std::nullopt;
  }

  // Clicks the element named `name` with the mouse, as a person does.
  void click(const QString& name) {
    std::optional<testatspi::Node> found;
    ASSERT_TRUE(waitFor([&] { return (found = element(name)).has_value(); }, std::chrono::seconds(20)))
        << "nothing named \"" << name.toStdString() << "\" shows";
    const QPoint center = found->extents().center();
    xdotool({"mousemove", "--sync", QString::number(center.x()), QString::number(center.y()), "click", "1"});
  }

  static int lineCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(f.readAll().count('\n'));
  }

  QTemporaryDir home;
  QString program = testsupport::builtProgram("orvane");
  QProcessEnvironment env;
  QProcess app;
  QLineEdit target;
};

TEST_F(SettingsDesktopTest, TrayMenuOpensTheActiveWindowAndTheKeyboardReachesEveryPane) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheTrayMenu());
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "General"; }, std::chrono::seconds(20)))
      << "active: " << activeWindowName().toStdString();

  for (const char* pane : {"Delays", "Updates", "Support", "About", "General"}) {
    xdotool({"key", "ctrl+Tab"});
    EXPECT_TRUE(waitFor([&] { return activeWindowName() == pane; })) << pane << ", active: "
                                                                     << activeWindowName().toStdString();
  }
  xdotool({"key", "ctrl+Prior"});
  EXPECT_TRUE(waitFor([] { return activeWindowName() == "About"; })) << activeWindowName().toStdString();

  // A second open, with another window in front, raises the same window.
  target.activateWindow();
  ASSERT_TRUE(waitFor([&] { return target.hasFocus(); }));
  ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheTrayMenu());
  EXPECT_TRUE(waitFor([] { return activeWindowName() == "About"; }, std::chrono::seconds(20)))
      << activeWindowName().toStdString();
  EXPECT_EQ(windowsNamed("About").size(), 1);
}

TEST_F(SettingsDesktopTest, ADelayChangedInTheWindowIsStoredAtOnceAndTheEngineUsesIt) {
  const QString marker = home.filePath("ran.txt");
  QProcess cli;
  cli.setProcessEnvironment(env);
  cli.start(testsupport::builtProgram("orvane-cli"),
            {"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "g",
             "--run-shell-command", QStringLiteral("echo ran >> '%1'").arg(marker)});
  ASSERT_TRUE(cli.waitForFinished(30000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().constData();

  // The launch road to the delays pane.
  const QString keyLog = home.filePath("keys.log");
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-show-advanced-settings", "--runtime-smoke-debug-log", keyLog}));
  // What the engine decided, for a failure on a busy machine.
  const auto engineLog = [&] {
    QFile file(keyLog);
    return file.open(QIODevice::ReadOnly) ? file.readAll().right(4000).toStdString() : std::string("(no log)");
  };
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "Delays"; }, std::chrono::seconds(20)))
      << activeWindowName().toStdString();
  // Showing the pane stored every delay; the second field is the activation delay.
  ASSERT_TRUE(waitFor([&] { return preferences().value("TapPreservingHoldLeaderActivationDelay").toDouble() == 0.2; }));
  xdotool({"key", "--delay", "80", "Tab", "Tab"});
  xdotool({"type", "--delay", "40", "0.5"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return preferences().value("TapPreservingHoldLeaderActivationDelay").toDouble() == 0.5; }))
      << QJsonDocument(preferences()).toJson().constData();

  // A hold of 0.3 s is typing now (it was past the old 0.2 s), one of 0.8 s a
  // shortcut. The server's key repeat stays out of the long hold.
  QProcess::execute("xset", {"r", "off"});
  target.activateWindow();
  ASSERT_TRUE(waitFor([&] { return target.hasFocus() && activeWindowName() == "settings-target"; }));
  // A person's pause after switching windows, then the hold. The hold must
  // stay under the new delay. It is timed here, around the server taking the
  // two presses, with no program start inside it; on a busy machine this
  // test itself can be held up between them, so a round whose keys took
  // longer than that proves nothing and is tried again.
  const auto holdSpaceThenTypeG = [](std::chrono::milliseconds hold) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return qint64(-1);
    const auto press = [&](KeySym key, bool down) {
      XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
    };
    QElapsedTimer held;  // started before the press: it never falls short of the hold
    held.start();
    press(XK_space, true);
    XSync(display, False);
    std::this_thread::sleep_for(hold);  // the person's hold
    press(XK_g, true);
    press(XK_g, false);
    XSync(display, False);
    const qint64 heldMs = held.elapsed();
    press(XK_space, false);
    XCloseDisplay(display);
    return heldMs;
  };
  bool typed = false;
  int ran = 0;
  for (int round = 0; round < 5 && !typed; ++round) {
    target.clear();
    xdotool({"sleep", "0.3"});
    const qint64 heldMs = holdSpaceThenTypeG(std::chrono::milliseconds(300));
    ASSERT_GE(heldMs, 0) << "no connection to the X server";
    if (heldMs >= 450) {
      // Either the keys arrive as typing or the binding runs: wait for whichever.
      waitFor([&] { return target.text().endsWith("g") || lineCount(marker) > ran; }, std::chrono::seconds(30));
      ran = lineCount(marker);
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return target.text().endsWith("g"); }, std::chrono::seconds(30)))
        << target.text().toStdString();
    EXPECT_TRUE(QRegularExpression("^ +g$").match(target.text()).hasMatch()) << target.text().toStdString();
    typed = true;
  }
  ASSERT_TRUE(typed) << "xdotool could not hold Space for less than the delay in five tries\n" << engineLog();
  EXPECT_EQ(lineCount(marker), ran);

  // The pause first: right after typing, hold leaders are protected for 0.2 s.
  // A hold longer than 0.8 s only makes it more clearly a shortcut, and the
  // command may take a while to run on a busy machine.
  xdotool({"sleep", "1"});
  testdesktop::holdSpaceAndType("g", std::chrono::milliseconds(800));
  EXPECT_TRUE(waitFor([&] { return lineCount(marker) == ran + 1; }, std::chrono::seconds(60)))
      << "the held Space did not run the binding; typed: \"" << target.text().toStdString() << "\"\n"
      << engineLog();
  QProcess::execute("xset", {"r", "on"});
}

TEST_F(SettingsDesktopTest, LoginItemWritesAValidAutostartEntryAndTheTrayFollowsTheIconSwitch) {
  // The program installed in a folder whose name has a space and a percent sign.
  ASSERT_TRUE(QDir().mkpath(home.filePath("Orvane 100% Apps")));
  const QString installed = home.filePath("Orvane 100% Apps/orvane");
  if (::link(QFile::encodeName(testsupport::builtProgram("orvane")).constData(), QFile::encodeName(installed).constData()) != 0) {
    ASSERT_TRUE(QFile::copy(testsupport::builtProgram("orvane"), installed));
  }
  program = installed;
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheTrayMenu());
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "General"; }, std::chrono::seconds(20)))
      << "active: " << activeWindowName().toStdString();

  // Tab, Tab: "Open Orvane at login"; Space switches it on.
  const QString entry = home.filePath("config/autostart/orvane.desktop");
  xdotool({"key", "--delay", "80", "Tab", "Tab", "space"});
  ASSERT_TRUE(waitFor([&] { return QFile::exists(entry); }, std::chrono::seconds(20))) << "no autostart entry";
  EXPECT_TRUE(waitFor([&] { return preferences().value("LaunchAtLogin").toBool(); }));
  QProcess validate;
  validate.start("desktop-file-validate", {entry});
  ASSERT_TRUE(validate.waitForFinished(30000));
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().constData();
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Started through the shell, where "%%" becomes "%" again (GIO looks the program up before that).
  const QByteArray exec = R"(Exec=/bin/sh -c "exec \\"\\$0\\"" ")" + QString(installed).replace("%", "%%").toUtf8() + "\"";
  EXPECT_TRUE(file.readAll().split('\n').contains(exec));

  xdotool({"key", "space"});
  EXPECT_TRUE(waitFor([&] { return !QFile::exists(entry); }, std::chrono::seconds(20))) << "the entry stayed";
  EXPECT_TRUE(waitFor([&] { return preferences().contains("LaunchAtLogin") && !preferences().value("LaunchAtLogin").toBool(); }));

  // Shift+Tab: "Show Orvane in the system tray"; off hides the tray icon, on shows it again.
  ASSERT_TRUE(trayIcon().has_value());
  xdotool({"key", "--delay", "80", "shift+Tab", "space"});
  EXPECT_TRUE(waitFor([&] { return !trayIcon(); }, std::chrono::seconds(20))) << "the tray icon stayed";
  EXPECT_TRUE(waitFor([&] { return preferences().contains("ShowIconInMenuBar") && !preferences().value("ShowIconInMenuBar").toBool(); }));
  xdotool({"key", "space"});
  EXPECT_TRUE(waitFor([&] { return trayIcon().has_value(); }, std::chrono::seconds(20))) << "the tray icon did not return";
}

TEST_F(SettingsDesktopTest, ContactSupportSendsTheMessageWithItsDiagnosticsFromTheKeyboard) {
  // Interface-test capture: the request goes to a file instead of the network.
  const QString capture = home.filePath("support-request.json");
  ASSERT_TRUE(QDir().mkpath(home.filePath("config/Orvane")));
  QFile prefs(home.filePath("config/Orvane/name.tirl.Orvane.json"));
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(QJsonDocument(QJsonObject{{"SupportFeedbackReporterEndpoint", "https://support.invalid/support/request"},
                                        {"SupportFeedbackReporterCaptureFile", capture}})
                  .toJson());
  prefs.close();
  // Under interface testing the key engine stays off: no Space grab to wait for.
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(program, {"--debug-hide-key-bindings-window", "--debug-ui-testing", "--debug-show-settings-window"});
  ASSERT_TRUE(app.waitForStarted());
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "General"; }, std::chrono::seconds(30)))
      << "active: " << activeWindowName().toStdString();
  xdotool({"key", "--delay", "80", "ctrl+Tab", "ctrl+Tab", "ctrl+Tab"});
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "Support"; })) << activeWindowName().toStdString();

  // Tab, Tab: "Contact Support..."; the sheet opens with the message focused.
  xdotool({"key", "--delay", "80", "Tab", "Tab", "space"});
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "Contact Support"; }, std::chrono::seconds(20)))
      << activeWindowName().toStdString();
  xdotool({"type", "--delay", "30", "Hints stay open."});
  // Tab: the email; then the switch, the three diagnostics buttons, Cancel and Send.
  xdotool({"key", "Tab"});
  xdotool({"type", "--delay", "30", "ada@example.org"});
  xdotool({"key", "--delay", "80", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"});
  ASSERT_TRUE(waitFor([&] { return QFile::exists(capture); }, std::chrono::seconds(20))) << "nothing was sent";
  QFile file(capture);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject body = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_EQ(body.value("message").toString(), "Hints stay open.");
  EXPECT_EQ(body.value("email").toString(), "ada@example.org");
  EXPECT_EQ(body.value("source").toString(), "settings");
  EXPECT_TRUE(body.value("diagnosticsText").toString().startsWith("diagnostics:\n  product: Orvane\n"));
  const QString installId = preferences().value("InstallationIdentifier").toString();
  EXPECT_EQ(installId.size(), 36);
  EXPECT_EQ(body.value("installId").toString(), installId);
  EXPECT_TRUE(body.value("diagnosticsText").toString().contains("install_id: " + installId + "\n"));

  // The confirmation's Close answers Return and the pane is in front again.
  xdotool({"key", "Return"});
  EXPECT_TRUE(waitFor([] { return activeWindowName() == "Support"; }, std::chrono::seconds(20)))
      << activeWindowName().toStdString();
  EXPECT_TRUE(windowsNamed("Contact Support").isEmpty());
}

TEST_F(SettingsDesktopTest, DisabledApplicationsSheetAddsAnApplicationOnDoneAndRemovesIt) {
  // An application of the desktop, by its desktop entry.
  const QString applications = home.filePath("data/applications");
  ASSERT_TRUE(QDir().mkpath(applications));
  const QString entry = applications + "/field-notes.desktop";
  {
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // GIO lists an entry only when its program exists.
    file.write("[Desktop Entry]\nType=Application\nName=Field Notes\nExec=true\n");
  }
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheTrayMenu());
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "General"; }, std::chrono::seconds(20)))
      << "active: " << activeWindowName().toStdString();

  ASSERT_NO_FATAL_FAILURE(click("Edit Disabled Applications"));
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "Disabled Applications"; }, std::chrono::seconds(20)))
      << "active: " << activeWindowName().toStdString();
  ASSERT_NO_FATAL_FAILURE(click("Add disabled application"));
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "Choose Application"; }, std::chrono::seconds(20)))
      << "active: " << activeWindowName().toStdString();
  // The chooser lists the installed applications; typing searches them.
  xdotool({"type", "--delay", "20", "Field Notes"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return element("Remove Field Notes").has_value(); }, std::chrono::seconds(20)))
      << "the application was not listed";
  // Nothing is written before Done.
  EXPECT_TRUE(disabledApplications().isEmpty());
  ASSERT_NO_FATAL_FAILURE(click("Done"));
  ASSERT_TRUE(waitFor([&] { return disabledApplications() == QStringList{entry}; }, std::chrono::seconds(20)))
      << disabledApplications().join(", ").toStdString();
  EXPECT_TRUE(waitFor([] { return activeWindowName() == "General"; }, std::chrono::seconds(20)))
      << "active: " << activeWindowName().toStdString();
  EXPECT_TRUE(waitFor([&] { return element("1 application").has_value(); })) << "the row did not count it";

  // Opened again it lists the application; its own button removes it.
  ASSERT_NO_FATAL_FAILURE(click("Edit Disabled Applications"));
  ASSERT_NO_FATAL_FAILURE(click("Remove Field Notes"));
  ASSERT_TRUE(waitFor([&] { return element("No disabled applications").has_value(); }));
  ASSERT_NO_FATAL_FAILURE(click("Done"));
  EXPECT_TRUE(waitFor([&] { return disabledApplications().isEmpty(); }, std::chrono::seconds(20)))
      << disabledApplications().join(", ").toStdString();
  EXPECT_TRUE(waitFor([&] { return element("None").has_value(); })) << "the row still counts one";
}

TEST_F(SettingsDesktopTest, AltEnterOnTheVersionRevealsTheToolsAndTheConnectorIsSavedWhereTheDialogSays) {
  // The AI pane is asked for; it shows once the developer tools are revealed.
  ASSERT_TRUE(QDir().mkpath(home.filePath("config/Orvane")));
  QFile prefs(home.filePath("config/Orvane/name.tirl.Orvane.json"));
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"ShowDebugAIIntegrationOptions": true})");
  prefs.close();
  ASSERT_NO_FATAL_FAILURE(startApp());
  ASSERT_NO_FATAL_FAILURE(chooseSettingsFromTheTrayMenu());
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "General"; }, std::chrono::seconds(20)))
      << "active: " << activeWindowName().toStdString();
  xdotool({"key", "ctrl+Prior"});
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "About"; })) << activeWindowName().toStdString();
  // Tab reaches the version text; Alt+Enter on it is the Alt-click that the
  // window manager keeps for itself.
  xdotool({"key", "--delay", "80", "Tab", "alt+Return"});
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "Developer"; }, std::chrono::seconds(20)))
      << activeWindowName().toStdString();
  EXPECT_TRUE(waitFor([&] { return preferences().value("ShowsDeveloperDebugSettings").toBool(); }));

  // The AI pane, its third button: "Export Connector...".
  xdotool({"key", "ctrl+Prior"});
  ASSERT_TRUE(waitFor([] { return activeWindowName() == "AI"; })) << activeWindowName().toStdString();
  xdotool({"key", "--delay", "80", "Tab", "Tab", "Tab", "space"});
  QStringList dialogs;
  ASSERT_TRUE(waitFor([&] {
    dialogs = QString::fromUtf8(toolOutput("xdotool", {"search", "--onlyvisible", "--name", "^Export Connector$"}))
                  .split('\n', Qt::SkipEmptyParts);
    return !dialogs.isEmpty();
  }, std::chrono::seconds(20))) << "no save dialog";
  const QString bundle = home.filePath("saved/My Connector.mcpb");
  ASSERT_TRUE(QDir().mkpath(home.filePath("saved")));
  xdotool({"windowactivate", "--sync", dialogs.first()});
  xdotool({"key", "ctrl+a"});
  xdotool({"type", "--delay", "10", bundle});
  // The first Return may only take the completion offered for the path.
  ASSERT_TRUE(waitFor([&] {
    if (!QFile::exists(bundle)) xdotool({"key", "Return"});
    return waitFor([&] { return QFile::exists(bundle); }, std::chrono::seconds(2));
  }, std::chrono::seconds(20))) << "the bundle was not written";
  QProcess unzip;
  unzip.start("unzip", {"-Z1", bundle});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  EXPECT_EQ(unzip.readAllStandardOutput(), "manifest.json\n");
  EXPECT_EQ(QDir(home.filePath("saved")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"My Connector.mcpb"});
}

}  // namespace
