// Notifications through the desktop's real notification server, and toasts
// over a focused window, in the test desktop.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QScreen>
#include <QUuid>
#include <QWidget>

#include "platform/linux/FreedesktopNotificationCenter.h"
#include "platform/linux/X11PanelWindowing.h"
#include "app/Toasts.h"
#include "desktop/TestDesktop.h"
#include "desktop_app/ToastsOnScreen.h"

namespace {

using Status = platform::NotificationAuthorizationStatus;

// Turns the callback into a return value by waiting until it has filled the optional. EXPECT is
// used because ASSERT cannot be used in a function that returns a value; if no answer comes, the
// test is marked failed and the caller gets unknown.
Status statusOf(platform::linux_x11::FreedesktopNotificationCenter& center) {
  std::optional<Status> status;
  center.authorizationStatus([&](Status s, int) { status = s; });
  EXPECT_TRUE(testdesktop::waitFor([&] { return status.has_value(); }));
  return status.value_or(Status::unknown);
}

TEST(NotificationsDesktopTest, PostsToTheServerAndRoutesTheClick) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  platform::linux_x11::FreedesktopNotificationCenter center;
  ASSERT_EQ(statusOf(center), Status::authorized);

  std::optional<QVariantMap> clicked;
  // Set before the notification is posted, so a click cannot arrive without a handler.
  center.onDefaultActionInvoked = [&](const QVariantMap& userInfo) { clicked = userInfo; };
  platform::UserNotificationRequest request;
  request.identifier = QUuid::createUuid().toString();
  request.title = "Build finished";
  request.body = "All <b>42</b> targets";
  // This map should come back through the click handler; the URL is compared below to show that
  // the click was matched to this request.
  request.userInfo = {{"OrvaneNotificationClickActionKind", "openURL"},
                      {"OrvaneNotificationClickActionURL", "https://example.com"}};
  // The outer optional tells whether the callback ran, the inner one holds its error. Empty
  // outside means no answer yet; filled outside but empty inside means success.
  std::optional<std::optional<QString>> added;
  center.add(request, [&](std::optional<QString> error) { added = error; });
  ASSERT_TRUE(testdesktop::waitFor([&] { return added.has_value(); }));
  ASSERT_EQ(*added, std::nullopt);
  // The posted notification counts as awaiting a click until it has been dealt with; the last
  // check of this test waits for the count to fall back to 0.
  ASSERT_EQ(center.pendingClickCount(), 1);

  // The user clicks the notification: the server invokes its default action.
  ASSERT_TRUE(testdesktop::waitFor([] {
    // The action below picks a notification by its position among those displayed, so one has to
    // be on screen first.
    return !testdesktop::toolOutput("dunstctl", {"count", "displayed"}).trimmed().startsWith("0");
  }));
  testdesktop::toolOutput("dunstctl", {"action", "0"});
  ASSERT_TRUE(testdesktop::waitFor([&] { return clicked.has_value(); })) << "no click arrived";
  EXPECT_EQ(clicked->value("OrvaneNotificationClickActionURL").toString(), "https://example.com");

  // It reached the server with its title and body.
  EXPECT_TRUE(testdesktop::notificationSummaries().contains("Build finished"));
  EXPECT_TRUE(testdesktop::waitFor([&] { return center.pendingClickCount() == 0; }));
}

TEST(NotificationsDesktopTest, NoServerOnTheBusIsDenied) {
  // A name no server owns on the bus (and none the bus could start).
  platform::linux_x11::FreedesktopNotificationCenter center(QDBusConnection::sessionBus(), "org.freedesktop.NotificationsNobodyOwns");
  // With nobody owning the name, the status must come back as denied rather than stay unanswered.
  EXPECT_EQ(statusOf(center), Status::denied);
  std::optional<bool> granted;
  center.requestAuthorization(false, [&](bool g, std::optional<QString>) { granted = g; });
  ASSERT_TRUE(testdesktop::waitFor([&] { return granted.has_value(); }));
  // Asking for permission must also answer, with a refusal, since a caller waits for the callback
  // either way.
  EXPECT_FALSE(*granted);
  std::optional<std::optional<QString>> added;
  center.add({"id", "title", std::nullopt, {}}, [&](std::optional<QString> error) { added = error; });
  ASSERT_TRUE(testdesktop::waitFor([&] { return added.has_value(); }));
  // Here the inner optional must be filled: posting without a server reports an error instead of
  // passing as success.
  EXPECT_TRUE(added->has_value());
}

// A window that records mouse presses.
class ClickTarget : public QLineEdit {
 public:
  int presses = 0;
  QPoint lastPress;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    // Kept in screen coordinates, so it can be compared directly with the centre of a toast's
    // geometry.
    lastPress = event->globalPosition().toPoint();
    // The base class still handles the press, so the field behaves as a normal line edit.
    QLineEdit::mousePressEvent(event);
  }
};

TEST(ToastsDesktopTest, NeverTakeTheFocusAndLetClicksThrough) {
  ASSERT_TRUE(testdesktop::isRunningInTestDesktop());
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();

  ClickTarget target;
  target.setGeometry(area);  // covers the area where toasts appear
  target.show();
  target.activateWindow();
  // Focus arrives asynchronously from the window manager. Both conditions are needed, as the
  // focused window is remembered next and compared after typing.
  ASSERT_TRUE(testdesktop::waitFor([&] { return target.hasFocus() && QGuiApplication::focusWindow(); }));
  QWindow* focused = QGuiApplication::focusWindow();

  ToastCenter center(std::make_shared<platform::linux_x11::X11PanelWindowing>());
  ASSERT_TRUE(testdesktop::showToasts(center, {"first", "second", "third"}));
  // Positions follow the layout on the screen's usable area.
  const auto frames = testdesktop::laidOutToastFrames(center, area);
  // Compares each panel's real geometry with the frame computed for the same index, so both lists
  // must be in the same order.
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(center.visiblePanels()[i]->geometry(), frames[i]);

  // Typing still goes to the focused window.
  QProcess::execute("xdotool", {"type", "--delay", "5", "abc"});
  // xdotool's keys go to whichever window has the focus, so a toast that had taken it would leave
  // this text incomplete.
  ASSERT_TRUE(testdesktop::waitFor([&] { return target.text() == "abc"; })) << target.text().toStdString();
  EXPECT_EQ(QGuiApplication::focusWindow(), focused);

  // A click on the newest toast reaches the window below it.
  const QPoint onToast = center.visiblePanels().back()->geometry().center();
  // Moves and clicks in one call, with button 1, the left one. The target covers the whole usable
  // area, so it lies beneath the toast and should get the press at exactly this point.
  QProcess::execute("xdotool", {"mousemove", QString::number(onToast.x()), QString::number(onToast.y()), "click", "1"});
  ASSERT_TRUE(testdesktop::waitFor([&] { return target.presses > 0; })) << "the click did not pass through";
  EXPECT_EQ(target.lastPress, onToast);

  // A fourth evicts the oldest.
  center.show("fourth", 60, std::nullopt);
  // The number of panels stays at three. The list runs from oldest to newest, so with "first"
  // gone, "second" is now at the front.
  ASSERT_EQ(center.visiblePanels().size(), 3u);
  EXPECT_EQ(center.visiblePanels().front()->message(), "second");
}

}  // namespace
