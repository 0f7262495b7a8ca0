// Menu commands through the accessibility bus against a real Qt application.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <QThread>
#include <atomic>
#include <csignal>

#include "TargetApp.h"
#include "actions/MenuCommands.h"
#include "common/SerialQueue.h"
#include "platform/linux/AtspiMenuAccessibility.h"
#include "platform/linux/X11Workspace.h"

using actions::AccessibilityMenuPressingFailure;
using actions::MenuCommands;
using testdesktop::TargetApp;
using testdesktop::waitFor;

namespace {

// Members are built in declaration order, so the target process starts first, and `menus` comes
// last because it is built from `workspace` and `accessibility`.
class MenuCommandsDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
    // The presses name no process and go to whatever application is in front, so the target must
    // be there first. A failed assertion here keeps the test body from running.
    ASSERT_TRUE(target.waitUntilFrontmost());
    // The application appears on the accessibility bus a little after its window.
    ASSERT_TRUE(waitFor([&] { return accessibility.applicationElement(target.pid()) != nullptr; }));
  }

  TargetApp target;
  platform::linux_x11::X11Workspace workspace;
  platform::linux_x11::AtspiMenuAccessibility accessibility;
  MenuCommands menus{workspace, accessibility};
};

TEST_F(MenuCommandsDesktop, AThreeLevelPathRunsTheItemsAction) {
  // The last item is asked for once with the single ellipsis character and once with three full
  // stops; both spellings must reach the same item.
  for (const QString& last : {QString::fromUtf8("As Text\u2026"), QString("As Text...")}) {
    // Without this, the file left by the first spelling would satisfy the check for the second.
    QFile::remove(target.exportPath());
    const auto failure = menus.pressMenuItemsOfFrontmostApplication({"File", "Export", last});
    EXPECT_FALSE(failure) << (failure ? failure->errorDescription().toStdString() : "");
    // The item's action runs in the target's own process, so the file may appear only after the
    // press has returned.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(target.exportPath()); })) << last.toStdString();
  }
}

TEST_F(MenuCommandsDesktop, TheApplicationMenuIsFoundByTheApplicationsTitle) {
  EXPECT_FALSE(menus.pressMenuItemsOfFrontmostApplication({"ThisApp", "Settings..."}));
}

TEST_F(MenuCommandsDesktop, AMissingSecondLevelItemNamesLevelTwo) {
  const auto failure = menus.pressMenuItemsOfFrontmostApplication({"File", "Print"});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, AccessibilityMenuPressingFailure::Kind::menuItemNotExist);
  // Levels count from 1: "File" is level 1 and is found, so the missing "Print" is reported at
  // level 2.
  EXPECT_TRUE(failure->errorDescription().startsWith("Orvane could not find \"Print\" at menu level 2.\n\nApp: "))
      << failure->errorDescription().toStdString();
  EXPECT_TRUE(failure->errorDescription().contains("\nMenu path: File > Print\n\n"));
}

TEST_F(MenuCommandsDesktop, AnApplicationThatDoesNotAnswerFailsInsteadOfHanging) {
  ::kill(pid_t(target.pid()), SIGSTOP);
  QElapsedTimer timer;
  timer.start();
  const auto failure = menus.pressMenuItemsOfFrontmostApplication({"File", "Export", "As Text..."});
  // Read before the target is resumed, so the time covers only the press against a stopped
  // process, which keeps its window but answers nothing.
  const qint64 elapsed = timer.elapsed();
  ::kill(pid_t(target.pid()), SIGCONT);
  EXPECT_TRUE(failure);
  EXPECT_LT(elapsed, 10000);
}

}  // namespace

// An application that is not on the accessibility bus at all.
TEST(MenuCommandsWithoutAccessibility, AnApplicationOffTheBusHasNoMenuBar) {
  // Names a chosen process as the frontmost application, whatever window is really active, so a
  // program without any window can be the one asked for its menus.
  class OneApp : public platform::Workspace {
   public:
    qint64 pid = 0;
    std::optional<platform::ApplicationInfo> frontmostApplication() const override {
      return platform::ApplicationInfo{"/usr/bin/sleep", "", "sleep", pid};
    }
    std::vector<platform::ApplicationInfo> runningApplications() const override { return {}; }
    bool applicationExists(const QString&) const override { return false; }
    std::optional<QString> pathForBundleIdentifier(const QString&) const override { return std::nullopt; }
  } workspace;
  QProcess sleeper;
  sleeper.start("sleep", {"30"});
  ASSERT_TRUE(sleeper.waitForStarted());
  workspace.pid = sleeper.processId();
  platform::linux_x11::AtspiMenuAccessibility accessibility;
  MenuCommands menus(workspace, accessibility);
  const auto failure = menus.pressMenuItemsOfFrontmostApplication({"File", "Quit"});
  // Ended before the assertions, since a failed ASSERT_TRUE leaves the test at once.
  sleeper.kill();
  sleeper.waitForFinished();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorDescription(),
            "Orvane could not find the menu bar for the focused app.\n\nApp: sleep\nMenu path: File > Quit");
}

// As the app runs it: the whole walk on a worker thread, which alone uses the
// accessibility library, while the main thread goes on with its events.
TEST(MenuCommandsOnAWorker, TheWalkRunsAwayFromTheMainThread) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  TargetApp target;
  ASSERT_TRUE(target.waitUntilFrontmost());
  platform::linux_x11::X11Workspace workspace;
  platform::linux_x11::AtspiMenuAccessibility accessibility;
  MenuCommands menus{workspace, accessibility};
  common::SerialQueue worker("accessibility");
  // Counted on the worker and read by the main thread while it waits, hence atomic.
  std::atomic<int> pressed{0};
  std::atomic<int> failed{0};
  const auto press = [&] {
    worker.async([&] {
      // The application appears on the accessibility bus a little after its window.
      for (int attempt = 0; attempt < 100 && !accessibility.applicationElement(target.pid()); ++attempt) {
        // At most 100 waits of 50 ms, about 5 seconds; after that the press is tried anyway and
        // its result counted.
        QThread::msleep(50);
      }
      // A returned value is a failure, an empty one a success.
      if (menus.pressMenuItemsOfFrontmostApplication({"File", "Export", "As Text…"})) {
        ++failed;
      } else {
        ++pressed;
      }
    });
  };
  for (int round = 1; round <= 2; ++round) {
    QFile::remove(target.exportPath());
    press();
    // Each round adds one to exactly one of the counters, so the sum reaches 1, then 2. A failed
    // press also ends the wait, and is caught by the check on `failed` below.
    EXPECT_TRUE(waitFor([&] { return pressed + failed == round; }));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(target.exportPath()); }));
  }
  EXPECT_EQ(failed, 0);
  // The queued work refers to this test's locals, so it has to be finished before they go.
  worker.waitUntilIdle();
}
