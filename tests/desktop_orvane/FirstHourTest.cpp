// A Linux user's first hour with the app as shipped: installed into the home
// folder without root, it is in the menu and answers orvane:// links; an
// application for a binding is chosen by its name from the installed ones;
// the version's Ctrl+click reveals the developer tools, whose AI pane exports
// a connector that an MCP client starts; the texts read as on Linux; and
// Contact Support in a build without an address says so before anything is
// written. Every step waits for what a person would see, bounded.
#include <gtest/gtest.h>

#include "desktop/Atspi.h"

#include <QJsonArray>

#include "desktop/OrvaneApp.h"
#include "support/BuildPaths.h"

namespace {

using namespace orvanetest;

class FirstHour : public OrvaneAppTest {
 protected:
  void TearDown() override {
    // Ended before the next test starts its app: one still quitting holds its
    // key grabs, and the next app's leader keys would go to it.
    for (const qint64 pid : startedElsewhere) ::kill(static_cast<pid_t>(pid), SIGTERM);
    for (const qint64 pid : startedElsewhere) {
      if (waitFor([&] { return !processRuns(pid); }, 30s)) continue;
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      EXPECT_TRUE(waitFor([&] { return !processRuns(pid); }, 10s)) << "process " << pid << " did not end";
    }
    OrvaneAppTest::TearDown();
  }

  QString activeName() const {
    return QString::fromUtf8(testdesktop::toolOutput("xdotool", {"getactivewindow", "getwindowname"})).trimmed();
  }
  // Whether the window `title` is active and has the keyboard: the window
  // manager names a window active before a Qt window takes the focus it
  // offers, and keys typed meanwhile go where the focus was.
  bool hasKeyboard(const QString& title) const { return activeName() == title && focusIsIn(activeWindow()); }

  // The showing element of process `pid` (the app by default) named `name`.
  std::optional<testatspi::Node> element(const QString& name, qint64 pid = 0) {
    for (const auto& node : testatspi::tree(pid ? pid : app.processId(), 40)) {
      if (node.showing && node.name == name && node.extents().isValid()) return node;
    }
    return std::nullopt;
  }
  std::optional<testatspi::Node> elementStartingWith(const QString& role, const QString& start) {
    for (const auto& node : testatspi::tree(app.processId(), 40)) {
      if (node.showing && node.role == role && node.name.startsWith(start) && node.extents().isValid()) return node;
    }
    return std::nullopt;
  }
  bool shows(const QString& name) {
    return waitFor([&] { return element(name).has_value(); }, 20s);
  }
  // A click in the middle of the element named `name`, with `modifier` held.
  void click(const QString& name, const QString& modifier = {}) {
    std::optional<testatspi::Node> found;
    ASSERT_TRUE(waitFor([&] { return (found = element(name)).has_value(); }, 20s))
        << "nothing named \"" << name.toStdString() << "\" shows";
    clickAt(found->extents().center(), modifier);
  }
  static void clickAt(const QPoint& point, const QString& modifier = {}) {
    QStringList arguments{"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())};
    if (!modifier.isEmpty()) arguments << "keydown" << modifier;
    arguments << "click" << "1";
    if (!modifier.isEmpty()) arguments << "keyup" << modifier;
    xdotool(arguments);
  }

  // The settings window of the running app, at its first pane.
  void startWithSettings() {
    ASSERT_NO_FATAL_FAILURE(startApp({"--debug-show-settings-window"}));
    ASSERT_TRUE(waitFor([&] { return hasKeyboard("General"); }, 30s)) << "active: " << activeName().toStdString();
  }

  void writeDesktopEntry(const QString& folder, const QString& id, const QByteArray& body) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/" + id);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\n" + body);
  }

  // Types `path` into the app's file dialog called `title` and accepts it.
  void saveAs(const QString& title, const QString& path) {
    std::optional<XWindow> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = viewableWindow(title, app.processId())).has_value(); }, 20s))
        << "no dialog " << title.toStdString();
    ASSERT_TRUE(focusWindow(dialog->id));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "10", path});
    // The first Return may only take the completion offered for the path.
    ASSERT_TRUE(waitFor([&] {
      if (!QFile::exists(path)) xdotool({"key", "Return"});
      return waitFor([&] { return QFile::exists(path); }, 2s);
    }, 20s)) << "nothing was saved at " << path.toStdString();
  }

  QString configText() const {
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  std::vector<qint64> startedElsewhere;  // app processes the desktop started for the test
};

// cmake --install into ~/.local as the user: the program, its menu entry and
// icon, and the orvane:// scheme, which xdg-open then hands to the installed
// program (not on the PATH yet: the entry names it by its path).
TEST_F(FirstHour, UserInstallPutsOrvaneInTheMenuAndOpensItsLinks) {
  const QString prefix = home.filePath(".local");
  QProcessEnvironment user = env;
  user.insert("XDG_DATA_HOME", prefix + "/share");
  QProcess install;
  install.setProcessEnvironment(user);
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start("cmake", {"--install", QFileInfo(testsupport::binaryDir()).path(), "--prefix", prefix});
  ASSERT_TRUE(install.waitForFinished(120000));
  const QString log = QString::fromUtf8(install.readAll());
  ASSERT_EQ(install.exitCode(), 0) << log.toStdString();
  // Everything it wrote is the user's: nothing outside the home folder.
  for (const QString& line : log.split('\n')) {
    if (!line.contains("-- Installing: ") && !line.contains("-- Up-to-date: ")) continue;
    const QString path = line.section(": ", 1).trimmed();
    EXPECT_TRUE(path.startsWith(home.path() + "/")) << path.toStdString();
  }
  const QString program = prefix + "/bin/orvane";
  EXPECT_TRUE(QFileInfo(program).isExecutable());
  EXPECT_TRUE(QFileInfo::exists(prefix + "/share/icons/hicolor/scalable/apps/name.tirl.Orvane.svg"));
  QFile entry(prefix + "/share/applications/name.tirl.Orvane.desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().contains("\nExec=" + program.toUtf8() + " %u\n"));
  QFile cache(prefix + "/share/applications/mimeinfo.cache");
  ASSERT_TRUE(cache.open(QIODevice::ReadOnly)) << "update-desktop-database did not run";
  EXPECT_TRUE(cache.readAll().contains("x-scheme-handler/orvane=name.tirl.Orvane.desktop"));

  // The menu lists it: GIO, which reads the entries as menus do, finds it
  // (the test helper that prints what the app chooser would list) ...
  QProcess menu;
  menu.setProcessEnvironment(user);
  menu.start(testsupport::builtProgram("installed_applications"), {});
  ASSERT_TRUE(menu.waitForFinished(30000));
  const QByteArray listed = menu.readAllStandardOutput();
  EXPECT_TRUE(listed.contains("\"name\":\"Orvane\",\"path\":\"" + prefix.toUtf8() +
                              "/share/applications/name.tirl.Orvane.desktop\""))
      << listed.constData();
  // ... and a link opens the key-bindings window of the installed program.
  // Without a desktop environment xdg-open runs the program it starts in the
  // foreground: the window is the answer, not its end.
  QProcess open;
  open.setProcessEnvironment(user);
  open.setProcessChannelMode(QProcess::ForwardedChannels);
  open.start("xdg-open", {"orvane://show-key-bindings-window"});
  ASSERT_TRUE(open.waitForStarted());
  std::optional<XWindow> window;
  ASSERT_TRUE(waitFor([&] { return (window = viewableWindow("Key Bindings")).has_value(); }, 60s))
      << "xdg-open did not start the installed program";
  startedElsewhere.push_back(window->pid);
  EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(window->pid)).canonicalFilePath(),
            QFileInfo(program).canonicalFilePath());
}

// "Choose App" lists the applications of the desktop (the user's own
// ~/.local/share/applications too) by name; typing finds one, Return takes
// it, and the binding stores its desktop entry. The Enabled switch reads the
// trigger by key names.
TEST_F(FirstHour, ChooseAppFindsAnInstalledApplicationByItsName) {
  const QString applications = home.filePath("data/applications");
  ASSERT_NO_FATAL_FAILURE(writeDesktopEntry(applications, "atlas-maps.desktop", "Name=Atlas Maps\nExec=true\n"));
  ASSERT_NO_FATAL_FAILURE(writeDesktopEntry(applications, "field-notes.desktop",
                                            "Name=Field Notes\nGenericName=Note Taker\nIcon=accessories-text-editor\nExec=true\n"));
  cli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "m", "--open-app",
       applications + "/atlas-maps.desktop", "--description", "Maps"});
  ASSERT_NO_FATAL_FAILURE(startApp());
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(testsupport::builtProgram("orvane"), {"orvane://show-key-bindings-window"});
  ASSERT_TRUE(second.waitForFinished(60000));  // a fresh start alone takes seconds on a loaded machine
  ASSERT_TRUE(waitFor([&] { return activeName() == "Key Bindings"; }, 20s)) << activeName().toStdString();

  EXPECT_TRUE(shows("Enabled for hold Space, then M")) << "the Enabled switch does not read its trigger by name";
  ASSERT_NO_FATAL_FAILURE(click("Maps"));
  ASSERT_NO_FATAL_FAILURE(click("Choose App"));
  ASSERT_TRUE(waitFor([&] { return hasKeyboard("Choose Application"); }, 20s)) << activeName().toStdString();
  EXPECT_TRUE(shows("Atlas Maps"));
  EXPECT_TRUE(shows("Field Notes"));
  xdotool({"type", "--delay", "30", "note taker"});
  EXPECT_TRUE(waitFor([&] { return !element("Atlas Maps").has_value(); })) << "the search did not narrow the list";
  xdotool({"key", "Return"});
  EXPECT_TRUE(waitFor([&] { return configText().contains(applications + "/field-notes.desktop"); }, 20s))
      << "the binding did not store the chosen desktop entry";
  EXPECT_TRUE(waitFor([&] { return activeName() == "Key Bindings"; })) << activeName().toStdString();
}

// The version's Ctrl+click (Alt+click belongs to the window manager) reveals
// the developer tools; "Show AI integration options" adds the AI pane; its
// exported connector names the orvane-cli beside this program, and the MCP
// client starts that server.
TEST_F(FirstHour, CtrlClickOnTheVersionLeadsToAConnectorThatStarts) {
  ASSERT_NO_FATAL_FAILURE(startWithSettings());
  EXPECT_TRUE(shows("Show Orvane in the system tray"));
  EXPECT_FALSE(element("Show Orvane in the menu bar").has_value());
  xdotool({"key", "ctrl+Prior"});
  ASSERT_TRUE(waitFor([&] { return activeName() == "About"; })) << activeName().toStdString();
  std::optional<testatspi::Node> version;
  ASSERT_TRUE(waitFor([&] { return (version = elementStartingWith("label", "Orvane ")).has_value(); }, 20s));
  clickAt(version->extents().center(), "ctrl");
  ASSERT_TRUE(waitFor([&] { return activeName() == "Developer"; }, 20s)) << activeName().toStdString();
  EXPECT_TRUE(waitFor([&] { return preferences().value("ShowsDeveloperDebugSettings").toBool(); }));

  // The switches the README names for the experimental actions are here.
  EXPECT_TRUE(shows("Show Insert Text action"));
  EXPECT_TRUE(shows("Show Move/Resize Window action"));
  ASSERT_NO_FATAL_FAILURE(click("Show AI integration options"));
  EXPECT_TRUE(waitFor([&] { return preferences().value("ShowDebugAIIntegrationOptions").toBool(); }));
  // The window gains the AI pane's button; a click on it shows the pane.
  std::optional<testatspi::Node> paneButton;
  ASSERT_TRUE(waitFor([&] {
    paneButton.reset();
    for (const auto& node : testatspi::tree(app.processId(), 40)) {
      if (node.showing && node.name == "AI" && node.role != "label" && node.extents().isValid()) paneButton = node;
    }
    return paneButton.has_value();
  }, 20s)) << "no AI pane";
  clickAt(paneButton->extents().center());
  ASSERT_TRUE(waitFor([&] { return activeName() == "AI"; }, 20s)) << activeName().toStdString();
  ASSERT_NO_FATAL_FAILURE(click("Export Connector..."));
  const QString bundle = home.filePath("Orvane-Connector.mcpb");
  ASSERT_NO_FATAL_FAILURE(saveAs("Export Connector", bundle));

  QProcess unzip;
  unzip.start("unzip", {"-p", bundle, "manifest.json"});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  const QJsonObject manifest = QJsonDocument::fromJson(unzip.readAllStandardOutput()).object();
  const QString command = manifest["server"].toObject()["mcp_config"].toObject()["command"].toString();
  EXPECT_EQ(QFileInfo(command).canonicalFilePath(),
            QFileInfo(testsupport::builtProgram("orvane-cli")).canonicalFilePath());
  QProcess client;
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start("node", {testsupport::sourcePath("tests/mcp/start-exported-bundle.mjs"), bundle});
  ASSERT_TRUE(client.waitForFinished(120000));
  EXPECT_EQ(client.exitCode(), 0) << "the MCP client could not start the exported server";
  EXPECT_EQ(client.readAllStandardOutput().trimmed(), "11 tools");
}

// A build without a support address: the sheet says so, and where the
// address is set, as it opens; nothing can be sent.
TEST_F(FirstHour, ContactSupportWithoutAnAddressSaysSoBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(startWithSettings());
  xdotool({"key", "--delay", "80", "ctrl+Tab", "ctrl+Tab"});
  ASSERT_TRUE(waitFor([&] { return activeName() == "Updates"; })) << activeName().toStdString();
  // Run from its build folder, this Orvane was built from source.
  EXPECT_TRUE(shows("This Orvane was built from source."));
  EXPECT_TRUE(shows("Show pre-release notes"));
  xdotool({"key", "ctrl+Tab"});
  ASSERT_TRUE(waitFor([&] { return activeName() == "Support"; })) << activeName().toStdString();
  ASSERT_NO_FATAL_FAILURE(click("Contact Support..."));
  ASSERT_TRUE(waitFor([&] { return activeName() == "Contact Support"; }, 20s)) << activeName().toStdString();
  std::optional<testatspi::Node> notice;
  EXPECT_TRUE(waitFor([&] {
    return (notice = elementStartingWith("label", "This build of Orvane has no support address")).has_value();
  })) << "the sheet does not say that it cannot send";
  if (notice) {
    EXPECT_TRUE(notice->name.contains("ORVANE_SUPPORT_ENDPOINT"));
  }
}

}  // namespace
