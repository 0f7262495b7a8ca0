// The about, updates, AI-integration and developer panes as the settings
// window shows them, with a simulated clipboard, opener and clock: the version
// text and its copy, the Ctrl+click that reveals the developer tools, the
// release notes by the pre-release switch, the test toasts, the command lines
// a shell reads back unchanged, and the switches that rebuild the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QMessageBox>
#include <QToolBar>

#include "common/Clock.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimOpener.h"
#include "platform/sim/SimPasteboard.h"
#include "settings/AIIntegrationPaneView.h"
#include "settings/AboutPaneView.h"
#include "settings/DebugSettingsSupport.h"
#include "settings/DeveloperPaneView.h"
#include "settings/SettingsPageView.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsWindowController.h"
#include "settings/ThirdPartyAcknowledgementsSheet.h"
#include "settings/UpdatesPaneView.h"
#include "store/NotificationNames.h"

using namespace settings;

namespace {

using P = SettingsPane;

// Each missing part is replaced by "unknown" on its own, so a known version stays visible when the
// build number is absent.
TEST(VersionText, NamesTheProductVersionAndBuildOrUnknown) {
  EXPECT_EQ(AboutSettings::versionString(QString("2.1"), QString("345")), "Orvane 2.1 (345)");
  EXPECT_EQ(AboutSettings::versionString(std::nullopt, std::nullopt), "Orvane unknown (unknown)");
  EXPECT_EQ(AboutSettings::versionString(QString("2.1"), std::nullopt), "Orvane 2.1 (unknown)");
  // Without arguments the running program's own version is used. The expected start holds the
  // major version, so this line has to follow when that changes.
  EXPECT_TRUE(AboutSettings::versionString().startsWith("Orvane 1."));
}

// Who updates Orvane depends on where it runs from: only a system package is
// the package manager's; a build folder, /usr/local or ~/.local is a build from source.
TEST(UpdateTexts, NameThePackageManagerOnlyForASystemPackage) {
  // The cases mark the edges of the rule. "/usr/bin/../local/bin" begins with /usr/bin as text but
  // leads to /usr/local/bin, and "/opt/usr/bin" has /usr/bin in the middle, so neither a plain
  // prefix test nor a search would do.
  const std::vector<std::pair<QString, bool>> cases{
      {"/usr/bin/orvane", true},           {"/usr/local/bin/orvane", false},
      {"/home/ada/.local/bin/orvane", false}, {"/home/ada/orvane/build/release/bin/orvane", false},
      {"/usr/bin/../local/bin/orvane", false}, {"/opt/usr/bin/orvane", false},
  };
  for (const auto& [path, packaged] : cases) EXPECT_EQ(AboutSettings::isSystemPackage(path), packaged) << path.toStdString();
  EXPECT_EQ(AboutSettings::updateTexts(true).title, "Orvane is kept up to date by your system.");
  EXPECT_TRUE(AboutSettings::updateTexts(true).detail.contains("package manager"));
  EXPECT_EQ(AboutSettings::updateTexts(false).title, "This Orvane was built from source.");
  EXPECT_FALSE(AboutSettings::updateTexts(false).detail.contains("package manager"));
}

// The tool's path is put in single quotes so that the copied lines can be pasted into a shell. The
// exact text is checked for a simple path, then a real shell parses the difficult ones.
TEST(CliCommands, ThreeLinesWhoseToolPathAShellReadsBackUnchanged) {
  const QString text = DebugSettingsSupport::cliCommandsText("/usr/bin/orvane-cli");
  EXPECT_EQ(text,
            "'/usr/bin/orvane-cli' --json docs\n"
            "'/usr/bin/orvane-cli' --json bindings list --fields id,shortcut,action,enabled\n"
            "'/usr/bin/orvane-cli' --json bindings conflicts");
  // Paths that a double-quoted word would expand or end early.
  for (const QString path : {"/opt/My Apps/bin/orvane-cli", "/home/$USER/bin/orvane-cli", "/opt/`id`/orvane-cli",
                             "/opt/say \"hi\"/orvane-cli", "/opt/it's/orvane-cli", "/opt/a\\b/$(x)/orvane-cli"}) {
    const QString line = DebugSettingsSupport::cliCommandsText(path).section('\n', 0, 0);
    ASSERT_TRUE(line.endsWith(" --json docs"));
    // printf repeats its format for each argument, so every word the shell sees comes out on a
    // line of its own. An unquoted "/opt/My Apps/bin/orvane-cli" would print as two lines, and
    // $USER or `id` would come out replaced.
    QProcess shell;
    // The shell prints the words of the line as it parses them, one per line.
    shell.start("/bin/sh", {"-c", "printf '%s\\n' " + line});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), path + "\n--json\ndocs\n") << path.toStdString();
  }
}

class PaneTest : public ::testing::Test {
 protected:
  // The services are filled in before a pane is built from them. They share the simulated objects
  // with the fixture, so a test can press a button in the pane and then read the effect from the
  // members below.
  PaneTest() {
    services.userDefaults = defaults;
    services.notificationCenter = &center;
    services.opener = opener;
    services.pasteboard = pasteboard;
    services.scheduler = clock;
    // A toast is kept as one string, "message|seconds|symbol", with "-" where there is no symbol,
    // so a test can compare all three parts at once.
    services.showToast = [this](const QString& message, double seconds, const std::optional<QString>& symbol) {
      toasts << QString("%1|%2|%3").arg(message).arg(seconds).arg(symbol.value_or("-"));
    };
    services.showInputActivityLog = [this] { ++logsShown; };
    // Each observer records its notification's name, so "posted" shows which ones came, in which
    // order and how often. They listen on the fixture's own center, the one handed to the panes.
    for (const QString& name :
         {NotificationNames::OrvaneOpenDeveloperSettings, NotificationNames::OrvaneHideDeveloperSettings,
          NotificationNames::OrvaneReloadSettingsPanes}) {
      observations.emplace_back(
          name, [this, name](const QVariant&) { posted << name; }, nullptr, center);
    }
  }
  // Runs events that are still queued while the fixture's members exist. The members are destroyed
  // after this body, and a handler that ran later would find them gone.
  ~PaneTest() override { QApplication::processEvents(); }

  // Builds a page around the pane and returns the pane's view. The page owns the view, so the
  // pointer is good until the next call or until the page is reset. The cast is unchecked; it
  // holds because the factory passed in makes a view of this same type.
  template <typename View>
  View* build(P pane) {
    page = std::make_unique<SettingsPageView>(std::make_unique<SettingsContent>(services, pane),
                                              [](SettingsContent& content) -> QWidget* { return new View(content); });
    page->resize(700, 700);
    page->show();
    return static_cast<View*>(page->paneView());
  }

  // Declared before the defaults, which are created with its path and store their file in it.
  QTemporaryDir folder;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  // The services hold a plain pointer to this center. Members are destroyed in reverse order, so
  // the page and the observations go first and the center outlives both.
  NotificationCenter center;
  std::shared_ptr<platform::sim::SimOpener> opener = std::make_shared<platform::sim::SimOpener>();
  std::shared_ptr<platform::sim::SimPasteboard> pasteboard = std::make_shared<platform::sim::SimPasteboard>();
  // Time moves only when a test calls advance, so the delays below are exact and cost no waiting.
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  SettingsServices services;
  QStringList toasts;
  int logsShown = 0;
  QStringList posted;
  std::vector<NotificationObservation> observations;
  // Kept last so that it is destroyed first, while the center and the services its pane uses are
  // still there.
  std::unique_ptr<SettingsPageView> page;
};

// The clipboard is given other data first, so the check on its types shows that copying replaces
// the content instead of adding a text to it.
TEST_F(PaneTest, CopyPutsOnlyTheVersionOnTheClipboardAndSaysCopiedForOneAndAHalfSeconds) {
  pasteboard->setData("name.tirl.Orvane.key-bindings", "earlier");
  pasteboard->setString("earlier text");
  auto* pane = build<UpdatesPaneView>(P::updates);
  QTest::mouseClick(pane->copyButton(), Qt::LeftButton);
  EXPECT_EQ(pasteboard->types(), QStringList{"text/plain"});
  EXPECT_EQ(pasteboard->string(), AboutSettings::versionString());
  EXPECT_EQ(pane->copyButton()->text(), "Copied");
  // The label is tested on both sides of the limit: at 1.4 seconds it still says "Copied", and the
  // further 0.1 brings the clock to 1.5, when it changes back.
  clock->advance(1.4);
  EXPECT_EQ(pane->copyButton()->text(), "Copied");
  clock->advance(0.1);
  EXPECT_EQ(pane->copyButton()->text(), "Copy");
}

TEST_F(PaneTest, ChangelogFollowsThePreReleaseSwitchAtOnce) {
  auto* pane = build<UpdatesPaneView>(P::updates);
  QTest::mouseClick(pane->changelogButton(), Qt::LeftButton);
  // The switch is pressed between two clicks on the same pane, so the page to open must be chosen
  // at the click and not when the pane is built.
  pane->preReleaseToggle()->click();
  EXPECT_TRUE(defaults->boolValue("AllowBetaUpdates"));
  QTest::mouseClick(pane->changelogButton(), Qt::LeftButton);
  pane->preReleaseToggle()->click();
  EXPECT_FALSE(defaults->boolValue("AllowBetaUpdates"));
  // The first click came with the switch off and the second with it on, hence the release page and
  // then the beta page. Changing the switch opens nothing itself.
  EXPECT_EQ(opener->opened(), (QList<QUrl>{QUrl("https://orvane.tirl.name/changelog.html"),
                                           QUrl("https://orvane.tirl.name/beta_changelog.html")}));
  // No updater here: no update check and no automatic-check switch, only what is true.
  EXPECT_EQ(pane->findChildren<QCheckBox*>().size(), 1);
  for (auto* button : pane->findChildren<QPushButton*>()) EXPECT_FALSE(button->text().contains("Check"));
  // This test program is a build from source, not a system package.
  EXPECT_EQ(pane->findChild<QLabel*>("settings-updates-package-manager-text")->text(),
            "This Orvane was built from source.");
}

// The click has to store the setting and also post the notification that opens the pane, so both
// are checked for each kind of click.
TEST_F(PaneTest, CtrlClickOnTheVersionRevealsTheDeveloperToolsAndAPlainClickDoesNothing) {
  auto* pane = build<AboutPaneView>(P::about);
  EXPECT_EQ(pane->versionText()->text(), AboutSettings::versionString());
  EXPECT_TRUE(pane->versionText()->toolTip().startsWith("Ctrl+click")) << pane->versionText()->toolTip().toStdString();
  for (Qt::KeyboardModifiers plain : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    QTest::mouseClick(pane->versionText(), Qt::LeftButton, plain);
    QApplication::processEvents();
  }
  // The optional form tells a setting that was never written from one written as false; a plain
  // click may not write either.
  EXPECT_FALSE(defaults->optionalBoolValue("ShowsDeveloperDebugSettings").has_value());
  EXPECT_TRUE(posted.isEmpty());
  // Ctrl+click, which window managers leave to the window; an Alt-click where
  // one arrives; again while shown: written and posted again each time.
  for (Qt::KeyboardModifier reveal : {Qt::ControlModifier, Qt::AltModifier, Qt::ControlModifier}) {
    QTest::mouseClick(pane->versionText(), Qt::LeftButton, reveal);
    QApplication::processEvents();
  }
  EXPECT_TRUE(defaults->boolValue("ShowsDeveloperDebugSettings"));
  // Three clicks give three notifications although the setting was already on after the first, so
  // a repeated click still brings the user to the developer pane.
  EXPECT_EQ(posted, QStringList(3, NotificationNames::OrvaneOpenDeveloperSettings));
  // From the keyboard: Enter alone does nothing, Alt+Enter reveals.
  QTest::keyClick(pane->versionText(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(posted.size(), 3);
  QTest::keyClick(pane->versionText(), Qt::Key_Return, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(posted.size(), 4);
}

TEST_F(PaneTest, AcknowledgementsCreditTheShippedLibrariesAndReturnClosesTheSheet) {
  QStringList names;
  for (const auto& item : ThirdPartyAcknowledgements::software()) {
    names << item.name;
    // The length tells a full licence text from a mere name or reference.
    EXPECT_GT(item.licenseText.size(), 500) << item.name.toStdString();
    EXPECT_FALSE(item.licenseName.isEmpty());
  }
  // The names are joined and searched for parts, so an entry may say more than the short name
  // given here.
  for (const char* shipped : {"Qt", "libzip", "GIO", "libatspi", "xkbcommon", "OpenSSL (libcrypto)", "libX11"}) {
    EXPECT_TRUE(names.join('\n').contains(shipped)) << shipped;
  }
  EXPECT_FALSE(names.join('\n').contains("GoogleTest"));  // test-only, not shipped
  EXPECT_EQ(ThirdPartyAcknowledgements::design().size(), 1u);

  auto* pane = build<AboutPaneView>(P::about);
  QTest::mouseClick(pane->acknowledgementsButton(), Qt::LeftButton);
  ThirdPartyAcknowledgementsSheet* sheet = pane->acknowledgementsSheet();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(page->content().isAcknowledgementsPresented);
  // The size and the scroll range are read after the window is really shown, since the layout may
  // not be settled before that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  EXPECT_EQ(sheet->size(), QSize(560, 430));
  // The long texts scroll inside; their text can be selected.
  EXPECT_GT(sheet->scrollArea()->verticalScrollBar()->maximum(), 0);
  const auto texts = sheet->findChildren<QLabel*>("acknowledgement-license-text");
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts[0]->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  QTest::keyClick(sheet, Qt::Key_Return);
  QApplication::processEvents();
  // The flag in the content and the window itself have to agree: Return must clear the one and
  // close the other. The sheet may be gone or merely hidden afterwards, and the next check accepts
  // both.
  EXPECT_FALSE(page->content().isAcknowledgementsPresented);
  EXPECT_FALSE(pane->acknowledgementsSheet() && pane->acknowledgementsSheet()->isVisible());
}

// Seven clicks on six messages go once round the table: clicks 1 to 6 show entries 0 to 5 and the
// seventh shows entry 0 again, which leaves the index at 1.
TEST_F(PaneTest, TestToastsCycleThroughTheSixMessages) {
  auto* pane = build<DeveloperPaneView>(P::developer);
  for (int i = 0; i < 7; ++i) QTest::mouseClick(pane->testToastButton(), Qt::LeftButton);
  ASSERT_EQ(toasts.size(), 7);
  const auto& table = DebugSettingsSupport::testToasts();
  for (int i = 0; i < 6; ++i) {
    // The 4 between the bars is the number of seconds each test toast is shown.
    EXPECT_EQ(toasts[i], QString("%1|4|%2").arg(table[i].message, table[i].symbol));
  }
  EXPECT_EQ(toasts[0], "Saved nothing. Learned everything.|4|checkmark.circle.fill");
  EXPECT_EQ(toasts[6], toasts[0]);
  EXPECT_EQ(page->content().toastTestIndex, 1);
}

TEST_F(PaneTest, DeveloperSwitchesShowTheirDefaultsAndStoreAtOnce) {
  auto* pane = build<DeveloperPaneView>(P::developer);
  // Overlay detection reads as on when never written; everything else as off.
  EXPECT_TRUE(pane->toggle("DebugDisabledAppOverlayDetectionEnabled")->isChecked());
  for (const char* key : {"SuppressKeyBindingsWindowOnLaunch", "ShowDebugAppScopeEditingMode",
                          "ShowDebugInsertTextAction", "ShowDebugWindowLayoutAction",
                          "DefersNormalTypingReplayUntilAllKeysRelease", "DebugInputActivityRecordingEnabled"}) {
    // Fatal, because the switch is dereferenced right after it; a misspelt or removed key ends the
    // test here with its name.
    ASSERT_TRUE(pane->toggle(key)) << key;
    EXPECT_FALSE(pane->toggle(key)->isChecked()) << key;
    pane->toggle(key)->click();
    EXPECT_TRUE(defaults->boolValue(key)) << key;
  }
  pane->toggle("DebugDisabledAppOverlayDetectionEnabled")->click();
  // Turning this switch off must store an explicit false. If the key were just removed it would
  // read as on again, since on is its default.
  EXPECT_EQ(defaults->optionalBoolValue("DebugDisabledAppOverlayDetectionEnabled"), false);
  QApplication::processEvents();
  EXPECT_TRUE(posted.isEmpty());  // only the AI switch reloads the panes
  const auto* footnote = pane->findChild<QLabel*>("settings-input-activity-footnote");
  // The expected number is written in the current locale, for example "1,000" in English, so the
  // test doesn't depend on the language of the machine.
  EXPECT_TRUE(footnote->text().contains("(last " + QLocale().toString(1000) + " entries)"));
  QTest::mouseClick(pane->activityLogButton(), Qt::LeftButton);
  EXPECT_EQ(logsShown, 1);
}

TEST_F(PaneTest, CopyCLICommandsAndOpenConfigFolder) {
  auto* pane = build<DeveloperPaneView>(P::developer);
  QTest::mouseClick(pane->copyCommandsButton(), Qt::LeftButton);
  EXPECT_EQ(pasteboard->string(),
            DebugSettingsSupport::cliCommandsText(QApplication::applicationDirPath() + "/orvane-cli"));
  EXPECT_EQ(pane->copyCommandsButton()->text(), "Copied");
  clock->advance(1.5);
  EXPECT_EQ(pane->copyCommandsButton()->text(), "Copy CLI Commands");

  // The model is made directly on the page's content, so that the test can pass a folder of its
  // own instead of opening the user's real one.
  DebugSettingsModel model(page->content());
  const QString config = folder.filePath("data/Orvane");
  // Neither "data" nor "Orvane" exists yet, so the whole path has to be created before it is
  // handed to the opener.
  model.openConfigFolder(config);
  EXPECT_TRUE(QFileInfo(config).isDir());
  model.openConfigFolder(config);  // already there: opened all the same
  EXPECT_EQ(opener->opened(), QList<QUrl>(2, QUrl::fromLocalFile(config)));
}

// Here the bare path is expected, unlike the command lines of the developer pane, where the path
// is quoted for a shell.
TEST_F(PaneTest, CopyCLIPathPutsTheToolBesideTheProgramWithoutQuotes) {
  auto* pane = build<AIIntegrationPaneView>(P::aiIntegration);
  QTest::mouseClick(pane->copyPathButton(), Qt::LeftButton);
  EXPECT_EQ(pasteboard->string(), QApplication::applicationDirPath() + "/orvane-cli");
  EXPECT_EQ(pane->copyPathButton()->text(), "Copied");
  clock->advance(1.5);
  EXPECT_EQ(pane->copyPathButton()->text(), "Copy CLI Path");
}

TEST_F(PaneTest, IntegrationGuideOpensTheShippedPageInTheBrowser) {
  auto* pane = build<AIIntegrationPaneView>(P::aiIntegration);
  QTest::mouseClick(pane->guideButton(), Qt::LeftButton);
  ASSERT_EQ(opener->opened().size(), 1);
  // Turning the opened address back into a local path shows that it is a file address; any other
  // kind would give an empty path and fail below.
  const QString guide = opener->opened().first().toLocalFile();
  EXPECT_TRUE(guide.endsWith("/share/orvane/OrvaneSkillInstallGuide.html")) << guide.toStdString();
  EXPECT_TRUE(QFileInfo(guide).isFile());
}

// Without an application for the page (no browser), the pane says so and
// names the file.
TEST_F(PaneTest, IntegrationGuideWithoutABrowserSaysWhatFailed) {
  auto* pane = build<AIIntegrationPaneView>(P::aiIntegration);
  opener->setFailing(true);
  QString shown;
  // The message box runs its own event loop, and the click further down doesn't return until the
  // box is closed. The timer is therefore set beforehand: it fires inside that loop, reads the
  // texts and accepts the box. If no box appears, the text stays empty and the checks fail.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text() + " | " + box->informativeText();
      box->accept();
    }
  });
  QTest::mouseClick(pane->guideButton(), Qt::LeftButton);
  EXPECT_TRUE(shown.startsWith("The integration guide could not be opened. | No application on this desktop opens"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains("/share/orvane/OrvaneSkillInstallGuide.html")) << shown.toStdString();
}

TEST_F(PaneTest, TheCopiedResetDoesNothingOnceThePaneIsGone) {
  auto* pane = build<AIIntegrationPaneView>(P::aiIntegration);
  QTest::mouseClick(pane->copyPathButton(), Qt::LeftButton);
  page.reset();
  clock->advance(2);  // must not touch the freed state (the sanitizer build would stop here)
  EXPECT_EQ(clock->pendingCount(), 0u);
}

// The window's panes react to the switches pressed in them.
class DeveloperWindowTest : public PaneTest {
 protected:
  // The controller is made on first use, so a test can write its defaults beforehand and have the
  // window built from them.
  SettingsWindowController& controller() {
    if (!m_controller) {
      SettingsWindowController::Dependencies deps;
      deps.services = services;
      m_controller = std::make_unique<SettingsWindowController>(std::move(deps));
    }
    return *m_controller;
  }
  // Both casts are unchecked, so the type asked for must be that of the selected pane. Ask again
  // after each switch that rebuilds the window, because an earlier pointer may then refer to a
  // deleted view.
  template <typename View>
  View* shownPane() {
    return static_cast<View*>(static_cast<SettingsPageView*>(controller().window()->selectedContent())->paneView());
  }
  // Read afresh from the toolbar at each call, as the set of panes changes during the test.
  QStringList toolbarTitles() {
    QStringList titles;
    for (QAction* action : controller().window()->paneToolBar()->actions()) titles << action->text();
    return titles;
  }
  // Belongs to the derived class, so it is destroyed before the fixture's center, clock and
  // defaults that its services refer to.
  std::unique_ptr<SettingsWindowController> m_controller;
};

TEST_F(DeveloperWindowTest, AISwitchAddsAndRemovesTheAIPaneAndHideGoesBackToAbout) {
  // Stored before the window is made, so that the developer pane is among its panes when it is
  // asked for.
  defaults->setBool("ShowsDeveloperDebugSettings", true);
  controller().show(P::developer);
  shownPane<DeveloperPaneView>()->toggle("ShowDebugAIIntegrationOptions")->click();
  // The window reacts to a notification, so queued events are run before the toolbar is read.
  QApplication::processEvents();
  EXPECT_TRUE(toolbarTitles().contains("AI"));
  // Rebuilding the panes must not move the user: the developer pane stays selected both when the
  // AI pane appears and when it goes.
  EXPECT_EQ(controller().selectedPane(), P::developer);
  shownPane<DeveloperPaneView>()->toggle("ShowDebugAIIntegrationOptions")->click();
  QApplication::processEvents();
  EXPECT_FALSE(toolbarTitles().contains("AI"));
  EXPECT_EQ(controller().selectedPane(), P::developer);

  // Hiding removes the very pane that is being shown, so the window has to select another one, and
  // that is the about pane.
  QTest::mouseClick(shownPane<DeveloperPaneView>()->hideButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(defaults->boolValue("ShowsDeveloperDebugSettings"));
  EXPECT_EQ(controller().selectedPane(), P::about);
  EXPECT_FALSE(toolbarTitles().contains("Developer"));

  // And a Ctrl+click on the about pane's version brings it back.
  QTest::mouseClick(shownPane<AboutPaneView>()->versionText(), Qt::LeftButton, Qt::ControlModifier);
  // One click covers the whole path back: the setting is stored, the notification is posted, and
  // the window adds the developer pane again and selects it.
  QApplication::processEvents();
  EXPECT_EQ(controller().selectedPane(), P::developer);
}

}  // namespace
