// The effect operations on the simulated desktop: which platform request each
// makes, the switch-back and hide checks of Open App, and how each failure is
// reported.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>

#include "ActionExecutionTestSupport.h"
#include "actions/DesktopActionOperations.h"
#include "platform/sim/SimApplicationControl.h"
#include "platform/sim/SimInputSources.h"
#include "platform/sim/SimPlatform.h"

using namespace actions;

using platform::ApplicationInfo;

namespace {

// The last number is the process id, which the simulated windows are filed under. Of these
// applications, kBrowser has an empty identifier for the lookup that must fail, and the id of
// kSelf is passed in as the process's own.
const ApplicationInfo kEditor{"/apps/editor.desktop", "editor", "Editor", 101};
const ApplicationInfo kTerminal{"/apps/terminal.desktop", "terminal", "Terminal", 102};
const ApplicationInfo kBrowser{"/apps/browser.desktop", "", "Browser", 103};
const ApplicationInfo kSelf{"/apps/orvane.desktop", "name.tirl.Orvane", "Orvane", 999};

// Holds each request's answer until the test gives it.
struct FakePower : platform::SystemPower {
  std::vector<std::function<void(Outcome)>> pending;
  // Keeps the callback without calling it, so several requests can be open at once and a test can
  // answer each with a different outcome.
  void suspend(std::function<void(Outcome)> done) override { pending.push_back(std::move(done)); }
};

// Connects the operations to a simulated desktop. A test prepares the members, calls operations()
// and then compares the requests the simulation received with the notices and reports in failures.
class DesktopActionOperationsTest : public ::testing::Test {
 protected:
  // Builds the object on first use, from whatever the members hold at that moment. It keeps its
  // own shared pointers, so a test that replaces history, applications or failures has to reset
  // m_operations, or the old ones would still be used.
  DesktopActionOperations& operations() {
    if (!m_operations) {
      DesktopActionOperations::Dependencies deps;
      deps.workspace = sim.workspace;
      deps.applications = applications;
      deps.keyEventPoster = sim.keyEventPoster;
      deps.alerts = sim.alerts;
      deps.power = power;
      deps.notifier = failures.notifier;
      deps.errors = failures.presenter();
      deps.inputSources = std::make_shared<InputSourceManager>(inputSources);
      deps.activationHistory = history;
      deps.ownProcessId = kSelf.processId;
      deps.addSuggestedDisabledApplicationPath = [this](const QString& path) { suggested << path; };
      // Runs the work at once, so that a failure found by an operation is already in the records
      // when the test looks.
      deps.runOnMainThreadLater = [](std::function<void()> work) { work(); };
      // The flag is read at each request, not when the operations are built. By default the work
      // runs inline; with the flag set it waits in the queue until the test runs it.
      deps.runInBackground = [this](std::function<void()> work) {
        if (deferBackground) {
          background.push_back(std::move(work));
        } else {
          work();
        }
      };
      m_operations = std::make_unique<DesktopActionOperations>(std::move(deps));
    }
    return *m_operations;
  }
  // Cuts each notice down to its first two words, which is enough to tell the kinds apart: "Open
  // App could not complete: ..." gives "Open App". A text that starts with a one-word name keeps
  // the word after it, as in "AppleScript cannot".
  QStringList failedKinds() const {
    QStringList out;
    for (const auto& posted : failures.notifier->posted()) out << posted.body.value_or("").section(' ', 0, 1);
    return out;
  }

  platform::sim::SimPlatform sim;
  std::shared_ptr<platform::sim::SimApplicationControl> applications =
      std::make_shared<platform::sim::SimApplicationControl>();
  std::shared_ptr<platform::sim::SimInputSources> inputSources = std::make_shared<platform::sim::SimInputSources>();
  std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
  std::shared_ptr<AppActivationHistory> history = std::make_shared<AppActivationHistory>();
  RecordedFailures failures;
  QStringList suggested;
  bool deferBackground = false;
  std::deque<std::function<void()>> background;
  std::unique_ptr<DesktopActionOperations> m_operations;
};

// Asks for the editor in each row and varies the activation history, the application in front, the
// two flags and what is running. One single request is expected per row, which also fixes the
// order of the checks: switching back comes before hiding, and hiding before opening.
TEST_F(DesktopActionOperationsTest, OpenAppSwitchBackHideOrOpen) {
  struct Case {
    const char* name;
    std::vector<ApplicationInfo> activations;  // oldest first
    ApplicationInfo front;
    bool hide;
    bool switchBack;
    std::vector<ApplicationInfo> running;
    QStringList expected;
  };
  // Switching back needs the editor in front and another application before it in the history:
  // after terminal, editor the terminal is activated. In the second row nothing came before the
  // editor, and in the third the terminal is in front, so both go on to open the editor. Hiding
  // likewise needs the editor to be in front, not this application.
  const Case cases[] = {
      {"switch back to the application used before", {kTerminal, kEditor}, kEditor, false, true, {kEditor, kTerminal},
       {"activate /apps/terminal.desktop"}},
      {"switch back without an earlier application opens", {kEditor}, kEditor, false, true, {kEditor},
       {"activate /apps/editor.desktop"}},
      {"switch back elsewhere opens", {kEditor, kTerminal}, kTerminal, false, true, {kEditor, kTerminal},
       {"activate /apps/editor.desktop"}},
      {"hide while in front", {kTerminal, kEditor}, kEditor, true, false, {kEditor}, {"hide /apps/editor.desktop"}},
      {"no hiding while this app is in front", {kEditor}, kSelf, true, false, {kEditor},
       {"activate /apps/editor.desktop"}},
      {"switch back wins over hide", {kTerminal, kEditor}, kEditor, true, true, {kEditor, kTerminal},
       {"activate /apps/terminal.desktop"}},
      {"not running: launched with its arguments", {kTerminal}, kTerminal, true, false, {kTerminal},
       {"launch /apps/editor.desktop [--new|a b]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows must not see each other's activations or requests, so both records are replaced, and
    // the reset below makes operations() pick up the new ones.
    history = std::make_shared<AppActivationHistory>();
    applications = std::make_shared<platform::sim::SimApplicationControl>();
    m_operations.reset();
    for (const auto& app : c.activations) history->recordActivation(app);
    sim.workspace->setFrontmost(c.front);
    sim.workspace->setRunning(c.running);
    // Gives each running application one window, 1010 for process 101. Without a window,
    // activation would not be enough and a launch would follow, as the next test shows.
    for (const auto& app : c.running) applications->setWindows(app.processId, {quint64(app.processId) * 10});
    // The arguments are passed in all rows but appear just in the launch request; an application
    // that is already running is activated without them.
    operations().openApp("/apps/editor.desktop", c.hide, QStringList{"--new", "a b"}, c.switchBack);
    EXPECT_EQ(applications->requests(), c.expected);
    EXPECT_TRUE(failures.notifier->posted().empty());
  }
}

// A running application is activated first. When that finds no window, a launch of the same path
// follows, with empty brackets because no arguments were given. The second part makes a launch
// fail and expects a notice to the user.
TEST_F(DesktopActionOperationsTest, ARunningApplicationWithoutWindowsIsLaunchedAndAFailedLaunchIsReported) {
  sim.workspace->setRunning({kEditor});  // no window
  operations().openApp("/apps/editor.desktop", false, std::nullopt, std::nullopt);
  EXPECT_EQ(applications->requests(),
            (QStringList{"activate /apps/editor.desktop (no window)", "launch /apps/editor.desktop []"}));
  applications->setFailing("/apps/missing.desktop");
  operations().openApp("/apps/missing.desktop", false, std::nullopt, std::nullopt);
  EXPECT_EQ(failedKinds(), QStringList{"Open App"});
}

// The kind in the notice follows from the address: a web address reads Open URL, a local path Open
// File, and a local path ending in a slash Open Folder. A named application that fails takes
// precedence over this.
TEST_F(DesktopActionOperationsTest, OpenFailuresNameTheKindTheUserSees) {
  struct Case {
    QUrl url;
    std::optional<QString> application;
    QString failing;
    QString expectedKind;  // empty: no failure
  };
  const Case cases[] = {
      {QUrl("https://a.example"), std::nullopt, "", ""},
      {QUrl("https://a.example"), std::nullopt, "https://a.example", "Open URL"},
      {QUrl::fromLocalFile("/missing.txt"), std::nullopt, "file:///missing.txt", "Open File"},
      {QUrl::fromLocalFile("/missing/"), std::nullopt, "file:///missing/", "Open Folder"},
      // A named application that fails reads "Open URL" whatever was opened.
      {QUrl::fromLocalFile("/notes.txt"), "/apps/editor.desktop", "/apps/editor.desktop", "Open URL"},
      {QUrl::fromLocalFile("/notes.txt"), "", "", ""},  // an empty application path is no application
  };
  for (const Case& c : cases) {
    applications = std::make_shared<platform::sim::SimApplicationControl>();
    if (!c.failing.isEmpty()) applications->setFailing(c.failing);
    // The struct is assigned in place, so its address stays the same, but it now has a new
    // notifier. The reset that follows is needed so the operations post to that one and use the
    // new application control.
    failures = RecordedFailures();
    m_operations.reset();
    operations().open(c.url, c.application);
    EXPECT_EQ(failedKinds(), c.expectedKind.isEmpty() ? QStringList() : QStringList{c.expectedKind})
        << c.url.toString().toStdString();
    // One request is made whether it works or not: a failure is reported and not tried again in
    // another way.
    EXPECT_EQ(applications->requests().size(), 1);
  }

  // The notice names what did not open, and why.
  const QTemporaryDir folder;
  // Both folders are made to fail in the same way, so the difference in the reason comes from the
  // disk: the first path does not exist, the temporary folder does. The slash is appended because
  // QTemporaryDir gives its path without one, and the slash marks a folder.
  for (const auto& [url, reason] :
       {std::pair{QUrl::fromLocalFile("/missing/"), QString::fromUtf8("\u201C/missing/\u201D does not exist.")},
        std::pair{QUrl::fromLocalFile(folder.path() + "/"),
                  QString::fromUtf8("No application on this desktop opened \u201C%1/\u201D.").arg(folder.path())}}) {
    applications = std::make_shared<platform::sim::SimApplicationControl>();
    applications->setFailing(url.toString());
    failures = RecordedFailures();
    m_operations.reset();
    operations().open(url, std::nullopt);
    ASSERT_EQ(failures.notifier->posted().size(), 1u);
    EXPECT_EQ(failures.notifier->posted()[0].body.value_or(""),
              "Open Folder could not complete: " + reason + " Check the action settings in Key Bindings.");
  }
}

// Reads the details from whichever application is in front. Each query that finds one also
// suggests its path, and the list is not freed of duplicates: three queries on the editor add it
// three times, and the browser is added even though its identifier is missing.
TEST_F(DesktopActionOperationsTest, FrontmostApplicationDetails) {
  using K = Action::Kind::GetFrontmostAppKind;
  sim.workspace->setFrontmost(kEditor);
  EXPECT_EQ(operations().performGetFrontmostApp(K::bundleURL), "/apps/editor.desktop");
  EXPECT_EQ(operations().performGetFrontmostApp(K::localizedName), "Editor");
  EXPECT_EQ(operations().performGetFrontmostApp(K::bundleIdentifier), "editor");
  sim.workspace->setFrontmost(kBrowser);  // no identifier
  EXPECT_EQ(operations().performGetFrontmostApp(K::bundleIdentifier), "get_frontmost_app_failure");
  EXPECT_EQ(suggested, (QStringList{"/apps/editor.desktop", "/apps/editor.desktop", "/apps/editor.desktop",
                                    "/apps/browser.desktop"}));
  // A missing identifier gives the failure text but no report. Having no application in front,
  // tested next, gives the same text and a report as well.
  EXPECT_TRUE(failures.reports.isEmpty());

  sim.workspace->setFrontmost(std::nullopt);
  EXPECT_EQ(operations().performGetFrontmostApp(K::localizedName), "get_frontmost_app_failure");
  // Entry 0 is the "attributes" marker, so the error itself is entry 1. Using value() gives an
  // empty string when there is no such entry, and the comparison fails instead of the program
  // stopping.
  EXPECT_EQ(failures.reports.value(1),
            "RuntimeActionError: Runtime action API failure. actionKind=getFrontmostApp, operation=frontmostApplication");
}

// With a single window there is nothing to switch to, so no request is made and the failure is
// reported. With windows 7, 8 and 9 the second one in the list, 8, is activated.
TEST_F(DesktopActionOperationsTest, SwitchWindowRaisesTheSecondWindow) {
  sim.workspace->setFrontmost(kEditor);
  applications->setWindows(kEditor.processId, {7});
  operations().switchWindow();
  EXPECT_TRUE(applications->requests().isEmpty());
  EXPECT_TRUE(failures.reports.value(1).endsWith("actionKind=switchWindow, operation=copyWindowsAttribute"));

  failures.reports.clear();
  applications->setWindows(kEditor.processId, {7, 8, 9});
  operations().switchWindow();
  EXPECT_EQ(applications->requests(), QStringList{"activateWindow 8"});
  EXPECT_TRUE(failures.reports.isEmpty());
  EXPECT_TRUE(failures.notifier->posted().empty());  // never told to the user
}

// Identifiers are compared whole and with case: the one in brackets is found as it is written,
// while "US" does not match "us" and leaves the current source unchanged.
TEST_F(DesktopActionOperationsTest, InputSourcesAreSelectedByExactIdentifier) {
  inputSources->setSources({{"us", "English (US)", ""}, {"de(nodeadkeys)", "German", ""}});
  operations().performSwitchInputMethod("de(nodeadkeys)");
  EXPECT_EQ(inputSources->current(), "de(nodeadkeys)");
  operations().performSwitchInputMethod("us");
  EXPECT_EQ(inputSources->current(), "us");
  // Checked before the failing lookup below, since a lookup that misses reads the list again.
  EXPECT_EQ(inputSources->listCount(), 1);  // built once, on first need
  operations().performSwitchInputMethod("US");
  EXPECT_EQ(inputSources->current(), "us");
  EXPECT_EQ(failures.reports.value(1),
            "RuntimeActionError: Runtime action API failure. actionKind=switchInputMethod, operation=findInputSource");
  EXPECT_TRUE(failures.notifier->posted().empty());
}

// The list of sources is kept between calls, so changes are noticed when a selection needs them. A
// request for "fr" misses in the kept list, which is then read again and has it. After its removal
// the request fails, and selecting "us" still works.
TEST_F(DesktopActionOperationsTest, InputSourcesFollowLayoutsAddedAndRemovedWhileRunning) {
  inputSources->setSources({{"us", "English (US)", ""}});
  operations().performSwitchInputMethod("us");
  ASSERT_EQ(inputSources->listCount(), 1);
  // A layout added after the list was built is found without a restart.
  inputSources->setSources({{"us", "English (US)", ""}, {"fr", "French", ""}});
  operations().performSwitchInputMethod("fr");
  EXPECT_EQ(inputSources->current(), "fr");
  EXPECT_TRUE(failures.reports.isEmpty());
  // One that went away fails and leaves the list.
  inputSources->setSources({{"us", "English (US)", ""}});
  operations().performSwitchInputMethod("fr");
  // "fr" was the current source before this attempt as well, so it is the report on the next line
  // that shows the attempt failed.
  EXPECT_EQ(inputSources->current(), "fr");
  EXPECT_EQ(failures.reports.filter("operation=findInputSource").size(), 1);
  operations().performSwitchInputMethod("us");
  EXPECT_EQ(inputSources->current(), "us");
}

// An empty list does not count as built, so each attempt reads it again, but just once before
// giving up. Each failure records two entries, the attributes and the error, which makes four for
// two attempts.
TEST_F(DesktopActionOperationsTest, NoSourcesMeansOneRebuildPerAttempt) {
  operations().performSwitchInputMethod("us");
  operations().performSwitchInputMethod("us");
  EXPECT_EQ(inputSources->listCount(), 2);
  EXPECT_EQ(failures.reports.size(), 4);
}

// A request for sleep returns before its outcome is known, and a failure is reported when the
// callback brings it. The outcome "requested" records nothing; the other two lead to reports with
// different operation names, so the cause can be told apart.
TEST_F(DesktopActionOperationsTest, SleepAndItsFailuresArriveWithTheAnswer) {
  using Outcome = platform::SystemPower::Outcome;
  for (int i = 0; i < 3; ++i) operations().sleep();
  // Nothing waits for the answer.
  ASSERT_EQ(power->pending.size(), 3u);
  EXPECT_TRUE(failures.reports.isEmpty());
  power->pending[0](Outcome::requested);
  EXPECT_TRUE(failures.reports.isEmpty());
  power->pending[1](Outcome::serviceUnavailable);
  power->pending[2](Outcome::refused);
  // The filter drops the "attributes" markers, so the errors alone are compared, in the order of
  // the answers.
  EXPECT_EQ(failures.reports.filter("RuntimeActionError"),
            (QStringList{"RuntimeActionError: Runtime action API failure. actionKind=sleep, operation=createTargetDescriptor",
                         "RuntimeActionError: Runtime action API failure. actionKind=sleep, operation=sendAppleEvent"}));
  EXPECT_TRUE(failures.notifier->posted().empty());
}

// Each of these operations has to leave one notice, in the order of the calls, so that an action
// without effect is not silent. The file manager is made to fail by the name of its request and is
// reported under Open File.
TEST_F(DesktopActionOperationsTest, ActionsThisDesktopCannotRunFailVisibly) {
  operations().runAppleScript("/scripts/a.scpt");
  operations().pressMenuItems({"File", "Save"});
  operations().insertText({Action::Kind::InsertTextInfo::Mode::pasting, "x"});
  operations().moveResizeFrontWindow(Action::Kind::WindowLayoutKind::center);
  applications->setFailing("openFileManager");
  operations().openFinder();
  EXPECT_EQ(failedKinds(), (QStringList{"AppleScript cannot", "Menu Command", "Insert Text", "Window Layout", "Open File"}));
}

// Starting programs and the file manager may take the desktop a while: those
// requests run on a worker, and their failures are told once they answer.
TEST_F(DesktopActionOperationsTest, LaunchesRunInTheBackgroundAndReportWhenTheyFail) {
  // From here on the work is queued, so the checks before the loop can show that nothing was
  // requested and nobody was told until the worker ran.
  deferBackground = true;
  applications->setFailing(kEditor.path);
  applications->setFailing("openFileManager");
  operations().openApp(kEditor.path, false, QStringList{"50% off"}, std::nullopt);
  operations().openFinder();
  EXPECT_TRUE(applications->requests().isEmpty());
  EXPECT_TRUE(failures.notifier->posted().empty());
  ASSERT_EQ(background.size(), 2u);
  // Running the queued jobs by hand takes the place of the worker. The notices then appear in the
  // order in which the jobs were queued.
  for (auto& work : background) work();
  EXPECT_EQ(failedKinds(), (QStringList{"Open App", "Open File"}));
  // The two-word cut would read the same for a plain file, so the beginning of the full text is
  // checked to make sure the file manager is named.
  EXPECT_TRUE(failures.notifier->posted().back().body.value_or("").startsWith("Open File Manager"));
}

// A shifted key needs the modifier around it: the press posts shift and then the key, the release
// posts the key and then shift, four events in all. Entry 1 is therefore the press of the key
// itself.
TEST_F(DesktopActionOperationsTest, KeystrokesAlertsAndNotificationsGoToTheirServices) {
  EXPECT_TRUE(operations().postSimulatedKeystroke(Keystroke{0, false, true, false, false}, true));
  EXPECT_TRUE(operations().postSimulatedKeystroke(Keystroke{0, false, true, false, false}, false));
  const auto posted = sim.keyEventPoster->posted();
  ASSERT_EQ(posted.size(), 4u);  // shift down, A down, A up, shift up
  EXPECT_TRUE(posted[1].keyDown);
  EXPECT_EQ(posted[1].macKeyCode, 0);
  // With the poster failing, the operation just returns false. Reporting the failure is left to
  // the coordinator, whose own test covers it.
  sim.keyEventPoster->setFailing(true);
  EXPECT_FALSE(operations().postSimulatedKeystroke(Keystroke{0, false, false, false, false}, true));

  operations().showNotification("Title", std::nullopt, Action::Kind::NotificationClickAction::openURL("https://x"));
  ASSERT_EQ(failures.notifier->posted().size(), 1u);
  EXPECT_EQ(failures.notifier->posted()[0].clickAction.url, "https://x");
  EXPECT_FALSE(failures.notifier->posted()[0].hasFallback);
}

}  // namespace
