// Notification posting and permission decisions, toasts and the permission
// flow, with a scripted notification service and a manual clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

#include "app/AccessibilityPermissionFlow.h"
#include "app/NotificationAuthorization.h"
#include "app/ToastLayout.h"
#include "app/Toasts.h"
#include "common/Clock.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPanelWindowing.h"

namespace {

using Status = platform::NotificationAuthorizationStatus;
using Click = Action::Kind::NotificationClickAction;

// Answers inside the call itself, on the caller's thread, so the whole chain from status to
// request to add has run before a call made on the main thread returns. Tests set the first three
// fields beforehand and read the lists afterwards. The lists posted and postingThreads grow
// together, so one index names the same post in both.
struct ScriptedCenter : platform::UserNotificationCenter {
  Status status = Status::authorized;
  bool grantProvisional = true;
  std::optional<QString> addError;
  QStringList calls;
  std::vector<platform::UserNotificationRequest> posted;
  std::vector<QThread*> postingThreads;
  void authorizationStatus(std::function<void(Status, int)> completion) override {
    calls << "status";
    // The number beside the status is nonzero just for unknown, which lets a test find the 42
    // again in the log line.
    completion(status, status == Status::unknown ? 42 : 0);
  }
  void requestAuthorization(bool provisional, std::function<void(bool, std::optional<QString>)> completion) override {
    calls << (provisional ? "requestProvisional" : "requestExplicit");
    // An explicit request is granted whatever the fields say; a refusal can be scripted for the
    // provisional one alone. No error text goes with it, so a refusal arrives as a plain false.
    completion(provisional ? grantProvisional : true, std::nullopt);
  }
  void add(const platform::UserNotificationRequest& request, std::function<void(std::optional<QString>)> completion) override {
    calls << "add";
    // Recorded before the answer, even when addError is set: posted counts attempts, not
    // deliveries.
    posted.push_back(request);
    postingThreads.push_back(QThread::currentThread());
    completion(addError);
  }
};

// The parameter exists to make a row that the enabled filter has to skip.
FlatKeysAndActionRow notificationRow(bool enabled = true) {
  FlatKeysAndActionRow r;
  r.enabled = enabled;
  r.keys = {38};
  r.action = Action(Action::Kind::Notification{"Hello"});
  return r;
}

// An enabled row of another action kind, which shows that the filter looks at the action and not
// just at the enabled flag.
FlatKeysAndActionRow urlRow() {
  FlatKeysAndActionRow r;
  r.keys = {40};
  r.action = Action(Action::Kind::OpenURL{"https://a", std::nullopt, std::nullopt, std::nullopt});
  return r;
}

class NotificationsTest : public ::testing::Test {
 protected:
  // Runs before each test with a new temporary folder, so the stored time of the last denied alert
  // cannot carry over from one test to the next.
  void SetUp() override {
    defaults = std::make_shared<platform::FileUserDefaults>(dir.path() + "/prefs", "name.tirl.Orvane");
    ActionNotifications::Dependencies deps;
    deps.center = center;
    deps.userDefaults = defaults;
    deps.clock = clock;
    deps.runAlert = [this](ShellHooks::AlertStyle, const QString& message, const QString& informative,
                           const QStringList& buttons) {
      // Message, explanation and buttons become one string such as "M|I|Continue,Not Now", so a
      // test can check the title with startsWith and the buttons with endsWith.
      alerts << message + "|" + informative + "|" + buttons.join(',');
      return alertAnswer;
    };
    deps.isAppActive = [this] { return appActive; };
    deps.log = [this](const QString& line) { logLines << line; };
    notifications = std::make_unique<ActionNotifications>(deps);
  }
  // Delivers what is queued for the main thread. A check that no alert appeared means something
  // only after this call, since an alert still waiting in the queue would be missed.
  void drain() { QCoreApplication::processEvents(); }

  QTemporaryDir dir;
  std::shared_ptr<ScriptedCenter> center = std::make_shared<ScriptedCenter>();
  // Stands still until a test advances it, so the one-day limit can be checked to the second.
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(1'700'000'000.0);
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<ActionNotifications> notifications;
  QStringList alerts, logLines;
  // Index into the button list: with "Continue,Not Now", 0 continues and 1 declines.
  int alertAnswer = 0;
  bool appActive = true;
};

TEST_F(NotificationsTest, PostsWithAFreshIdentifierAndTheClickAction) {
  int fallbacks = 0;
  notifications->showNotification("Title", std::nullopt, Click::none(), [&] { ++fallbacks; });
  notifications->showNotification("Title", QString("Body"), Click::openURL("https://x"), [&] { ++fallbacks; });
  ASSERT_EQ(center->posted.size(), 2u);
  // Click::none() leaves no keys behind, while openURL below writes a kind and the URL. The
  // absence of keys is what marks a post without a click action.
  EXPECT_TRUE(center->posted[0].userInfo.isEmpty());
  EXPECT_EQ(center->posted[0].body, std::nullopt);
  EXPECT_EQ(center->posted[1].body, QString("Body"));
  EXPECT_EQ(center->posted[1].userInfo.value("OrvaneNotificationClickActionKind"), "openURL");
  EXPECT_EQ(center->posted[1].userInfo.value("OrvaneNotificationClickActionURL"), "https://x");
  // Both posts share a title, so an identifier derived from the title alone would collide here.
  EXPECT_NE(center->posted[0].identifier, center->posted[1].identifier);
  EXPECT_EQ(fallbacks, 0);
}

// The store reports a failed save from its write queue: the post still goes
// out, from the main thread, where the centre's answers arrive.
TEST_F(NotificationsTest, APostFromAWorkerThreadGoesOutOnTheMainThread) {
  std::thread worker([&] {
    notifications->showNotification("Orvane Configuration Not Saved", QString("Body"), Click::none(), [] {});
  });
  // Joined before the drain, so that whatever the worker queued for the main thread is already
  // there when its events are run.
  worker.join();
  drain();
  ASSERT_EQ(center->posted.size(), 1u);
  EXPECT_EQ(center->posted[0].title, "Orvane Configuration Not Saved");
  // The test body runs on the main thread, so its own current thread is the one expected.
  EXPECT_EQ(center->postingThreads[0], QThread::currentThread());
}

TEST_F(NotificationsTest, StatusDecidesPostRequestOrFallback) {
  // The fields status, grant and addError feed the scripted centre; calls, fallbacks and log are
  // what must come out. For notDetermined with grant false, the calls stop after
  // requestProvisional, no add follows and the fallback runs once. With "server gone" the add does
  // happen, and its error then leads to the fallback.
  struct Case {
    Status status;
    bool grant;
    std::optional<QString> addError;
    QStringList calls;
    int fallbacks;
    QString log;
  } cases[] = {
      {Status::notDetermined, true, std::nullopt, {"status", "requestProvisional", "add"}, 0, {}},
      {Status::notDetermined, false, std::nullopt, {"status", "requestProvisional"}, 1,
       "Provisional notification authorization was not granted."},
      {Status::provisional, true, std::nullopt, {"status", "add"}, 0, {}},
      {Status::authorized, true, QString("server gone"), {"status", "add"}, 1,
       "Failed to add notification request: server gone"},
      {Status::unknown, true, std::nullopt, {"status"}, 1,
       "Cannot show notification because notification authorization status is unknown: 42"},
      {Status::denied, true, std::nullopt, {"status"}, 1,
       "Cannot show notification because notification authorization is denied."},
  };
  for (const auto& c : cases) {
    // The cases share one centre and one log, so both are emptied first; otherwise a case would be
    // compared with the calls of those before it.
    center->calls.clear();
    center->status = c.status;
    center->grantProvisional = c.grant;
    center->addError = c.addError;
    logLines.clear();
    int fallbacks = 0;
    notifications->showNotification("T", std::nullopt, Click::none(), [&] { ++fallbacks; });
    EXPECT_EQ(center->calls, c.calls) << static_cast<int>(c.status);
    EXPECT_EQ(fallbacks, c.fallbacks) << static_cast<int>(c.status);
    // value(0) gives an empty string when nothing was logged, which matches the {} of the cases
    // that expect no log line; indexing with [0] would read past the end.
    EXPECT_EQ(logLines.value(0), c.log) << static_cast<int>(c.status);
  }
}

TEST_F(NotificationsTest, DeniedAlertAtMostOncePerDay) {
  center->status = Status::denied;
  // The empty fallback matters: with a callback given, the denied alert stays away, as the next
  // test shows.
  notifications->showNotification("T", std::nullopt, Click::none(), {});
  notifications->showNotification("T", std::nullopt, Click::none(), {});
  drain();
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts[0].startsWith("Notifications Are Turned Off for Orvane|")) << alerts[0].toStdString();
  // The limit is kept in the user defaults as clock seconds, not just in memory.
  EXPECT_EQ(defaults->numberValue(ActionNotifications::kDeniedAlertLastShownKey), 1'700'000'000.0);
  // One second short of a day (86400), so still quiet. This suppressed try must not renew the
  // stored time: if it did, the post one second later would be suppressed as well.
  clock->advance(86399);
  notifications->showNotification("T", std::nullopt, Click::none(), {});
  drain();
  EXPECT_EQ(alerts.size(), 1);
  // Now exactly 86400 seconds after the first alert. The limit ends at that second, not after it.
  clock->advance(1);
  notifications->showNotification("T", std::nullopt, Click::none(), {});
  drain();
  EXPECT_EQ(alerts.size(), 2);
}

// A message with a fallback of its own (an action failure shown as an alert)
// shows once: no alert about the notification service on top of it.
TEST_F(NotificationsTest, DeniedWithAFallbackShowsOnlyTheFallback) {
  center->status = Status::denied;
  int fallbacks = 0;
  notifications->showNotification("Orvane Action Failed", QString("Open Folder could not complete"), Click::none(),
                                  [&] { ++fallbacks; });
  drain();
  EXPECT_EQ(fallbacks, 1);
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
}

TEST_F(NotificationsTest, EnsureAuthorizationByContext) {
  // Only enabled notification rows count.
  EXPECT_EQ(ActionNotifications::notificationRows({notificationRow(), notificationRow(false), urlRow()}).size(), 1u);
  notifications->ensureAuthorization({notificationRow(false), urlRow()}, NotificationAuthorizationContext::importedBindings);
  // With no enabled notification row the service is not even asked for its status.
  EXPECT_TRUE(center->calls.isEmpty());

  center->status = Status::provisional;
  // Provisional permission is not enough for a row saved in the editor: the explicit request
  // follows directly, without an alert of the app's own.
  notifications->ensureAuthorization({notificationRow()}, NotificationAuthorizationContext::editorSave);
  drain();
  EXPECT_EQ(center->calls, (QStringList{"status", "requestExplicit"}));
  EXPECT_TRUE(alerts.isEmpty());

  center->calls.clear();
  // Imported rows were not typed in by the user, so a question comes first. The answer is still 0,
  // "Continue", and the explicit request goes out after it. Three rows give the plural "3
  // Notification actions".
  notifications->ensureAuthorization({notificationRow(), notificationRow(), notificationRow()},
                                     NotificationAuthorizationContext::importedBindings);
  drain();
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts[0].startsWith("Allow notifications for the new key bindings?|The added key bindings include 3 "
                                   "Notification actions."))
      << alerts[0].toStdString();
  EXPECT_TRUE(alerts[0].endsWith("|Continue,Not Now"));
  EXPECT_EQ(center->calls, (QStringList{"status", "requestExplicit"}));

  alerts.clear();
  center->calls.clear();
  alertAnswer = 1;  // "Not Now"
  notifications->ensureAuthorization({notificationRow()}, NotificationAuthorizationContext::importedBindings);
  drain();
  EXPECT_TRUE(alerts.value(0).contains("include 1 Notification action."));
  // Declining ends the matter after the status was read; the request is not sent.
  EXPECT_EQ(center->calls, QStringList{"status"});

  // In the background an external change waits for the next activation.
  appActive = false;
  center->calls.clear();
  notifications->ensureAuthorization({notificationRow()}, NotificationAuthorizationContext::externalConfigChange);
  EXPECT_TRUE(center->calls.isEmpty());
  // Taking the pending check also clears it, so the second call returns false and one external
  // change leads to one later check.
  EXPECT_TRUE(notifications->takePendingExternalChangeCheck());
  EXPECT_FALSE(notifications->takePendingExternalChangeCheck());

  // Denied: the explanation of what is missing, no request.
  appActive = true;
  alerts.clear();
  center->calls.clear();
  center->status = Status::denied;
  notifications->ensureAuthorization({notificationRow()}, NotificationAuthorizationContext::editorSave);
  drain();
  EXPECT_EQ(center->calls, QStringList{"status"});
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts[0].startsWith("Notifications Are Turned Off for Orvane|"));
}

// ---- Toasts.

TEST(ToastLayoutTest, StacksFromTheBottomRight) {
  const QRect visible(0, 30, 1280, 770);  // usable area below a top panel
  // Sizes go in oldest first and frames come back in the same order, though the stack is built
  // upwards from the last one.
  const auto frames = ToastLayout::targetFrames(visible, {QSize(200, 40), QSize(300, 36), QSize(500, 40)});
  // The newest is lowest, 24 above the bottom and 24 from the right.
  EXPECT_EQ(frames[2], QRect(1280 - 500 - 24, 800 - 24 - 40, 500, 40));
  // The area ends at 30 + 770 = 800. The newest toast starts at 800 - 24 - 40 = 736, this one at
  // 736 - 10 - 36 = 690, and the oldest at 690 - 10 - 40 = 640. Each is right-aligned by its own
  // width, here at x = 956.
  EXPECT_EQ(frames[1], QRect(1280 - 300 - 24, 800 - 24 - 40 - 10 - 36, 300, 36));
  EXPECT_EQ(frames[0], QRect(1280 - 200 - 24, 800 - 24 - 40 - 10 - 36 - 10 - 40, 200, 40));
  // Wider than the area allows: kept 24 from the left edge.
  EXPECT_EQ(ToastLayout::targetFrames(QRect(100, 0, 300, 400), {QSize(460, 40)})[0].x(), 124);
}

TEST(ToastCenterTest, EvictsBeyondThreeAndDismissesAfterItsTime) {
  // Dismissals are collected here instead of being timed, so the test decides when and in which
  // order they run.
  std::vector<std::pair<double, std::function<void()>>> scheduled;
  ToastCenter center(std::make_shared<platform::sim::SimPanelWindowing>(), [&](double seconds, std::function<void()> work) { scheduled.emplace_back(seconds, work); });
  center.setAnimated(false);
  center.show("one", 4.0, std::nullopt);
  center.show("two", 4.0, QString("exclamationmark.triangle"));
  center.show("three", 4.0, std::nullopt);
  ASSERT_EQ(center.visiblePanels().size(), 3u);
  // Read before the fourth toast arrives, as the starting point for measuring the upward move.
  const int twoY = center.visiblePanels()[1]->y();
  center.show("four", 4.0, std::nullopt);
  auto panels = center.visiblePanels();
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0]->message(), "two");
  EXPECT_EQ(panels[2]->message(), "four");
  // The others moved up by the new toast's height and the spacing.
  EXPECT_EQ(panels[0]->y(), twoY - panels[2]->height() - ToastLayout::kSpacing);
  // A toast must not take clicks or keyboard focus from the window the user is working in.
  for (auto* panel : panels) {
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
  }

  // The dismissal of the evicted first toast does nothing; the second's removes it.
  ASSERT_EQ(scheduled.size(), 4u);
  EXPECT_EQ(scheduled[0].first, 4.0);
  // The work belongs to "one", which was already pushed out. It must find its own toast gone and
  // not remove whichever is now the oldest.
  scheduled[0].second();
  EXPECT_EQ(center.visiblePanels().size(), 3u);
  scheduled[2].second();  // "three"
  panels = center.visiblePanels();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0]->message(), "two");
  EXPECT_EQ(panels[1]->message(), "four");
}

TEST(ToastCenterTest, LongMessagesWrapAndKeepTheirEnd) {
  // The scheduler drops its work, so nothing is dismissed while the lines are examined.
  ToastCenter center(std::make_shared<platform::sim::SimPanelWindowing>(), [](double, std::function<void()>) {});
  center.setAnimated(false);
  center.show("Saved", 4.0, std::nullopt);
  // The write-failure toast: its advice comes at the end.
  const QString advice =
      "Orvane could not save the latest configuration changes. Check disk space and file permissions, then try again.";
  center.show(advice, 4.0, QString("externaldrive.badge.exclamationmark"));
  const auto panels = center.visiblePanels();
  EXPECT_EQ(panels[0]->shownLines(), QStringList{"Saved"});
  EXPECT_LE(panels[1]->width(), ToastLayout::kMaxWidth);
  EXPECT_GT(panels[1]->shownLines().size(), 1);
  // Joining the lines with spaces gives the message back, so wrapping broke at spaces and lost no
  // word.
  EXPECT_EQ(panels[1]->shownLines().join(' '), advice);
  EXPECT_GT(panels[1]->height(), panels[0]->height());
  // Beyond five lines the last one is elided.
  center.show(QString(3000, 'x'), 4.0, std::nullopt);
  // The text has no space to break at, so lines must also split inside a word. The newest toast is
  // the last in the list.
  const QStringList lines = center.visiblePanels().back()->shownLines();
  EXPECT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
}

// ---- The permission flow.

TEST(AccessibilityPermissionFlowTest, Timeline) {
  bool trusted = false;
  int prompts = 0, engineStarts = 0, timersStarted = 0, timersStopped = 0;
  std::function<void()> tick;
  QStringList ran;
  AccessibilityPermissionFlow flow({
      [&](bool prompt) {
        // The same callback serves for asking and for silent checks; only calls with prompt set
        // would show the system's question, so only those are counted.
        if (prompt) ++prompts;
        return trusted;
      },
      [&] { ++engineStarts; },
      [&](double interval, std::function<void()> t) -> std::function<void()> {
        EXPECT_EQ(interval, 1.0);
        ++timersStarted;
        // Kept so that the test can fire the timer by hand. The function returned is what the flow
        // calls to stop it.
        tick = std::move(t);
        return [&] { ++timersStopped; };
      },
      [] { return new QWidget; },
      {},
  });

  flow.requestPermission([&] { ran << "first"; });
  // A request made while one is waiting joins it: its handler is queued, with no second prompt or
  // timer.
  flow.requestPermission([&] { ran << "second"; });
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(timersStarted, 1);
  EXPECT_TRUE(flow.hasWindow());
  tick();  // still not trusted
  EXPECT_TRUE(ran.isEmpty());
  trusted = true;
  tick();
  // Handlers run in the order in which they were asked for, while the engine is started once for
  // both.
  EXPECT_EQ(ran, (QStringList{"first", "second"}));
  EXPECT_EQ(engineStarts, 1);
  EXPECT_EQ(timersStopped, 1);
  EXPECT_FALSE(flow.hasWindow());

  // Trusted: runs at once, shows nothing.
  flow.requestPermission([&] { ran << "third"; });
  EXPECT_EQ(ran.last(), "third");
  EXPECT_FALSE(flow.hasWindow());
}

// Closing the window means the user gave up the waiting action, not the permission: the pending
// handlers go, yet a later grant still starts the engine.
TEST(AccessibilityPermissionFlowTest, ClosingTheWindowDropsTheHandlersButNotTheEngineStart) {
  bool trusted = false;
  int prompts = 0, engineStarts = 0;
  std::function<void()> tick;
  QStringList ran;
  AccessibilityPermissionFlow flow({
      [&](bool prompt) {
        if (prompt) ++prompts;
        return trusted;
      },
      [&] { ++engineStarts; },
      [&](double, std::function<void()> t) -> std::function<void()> {
        tick = std::move(t);
        return [] {};
      },
      [] { return new QWidget; },
      {},
  });
  flow.requestPermission([&] { ran << "dropped"; });
  flow.window()->close();
  EXPECT_FALSE(flow.hasWindow());
  EXPECT_EQ(flow.pendingHandlerCount(), 0);
  // Made without a handler, so an empty one must be accepted.
  flow.requestPermission();  // a new window, no new prompt
  EXPECT_TRUE(flow.hasWindow());
  EXPECT_EQ(prompts, 1);
  trusted = true;
  // Fires the timer that was started last. Trust is now given, and the engine starts although no
  // handler is left to run.
  tick();
  EXPECT_EQ(engineStarts, 1);
  EXPECT_TRUE(ran.isEmpty());
}

}  // namespace
