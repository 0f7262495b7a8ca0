// Linux services of the actions that need no X server: sleep through a fake
// logind on a private bus, and the ids of the XKB groups.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QProcess>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <atomic>

#include "platform/linux/LogindSystemPower.h"
#include "support/PrivateBusDaemon.h"
#include "platform/linux/XkbInputSources.h"

using platform::SystemPower;
using platform::linux_x11::LogindSystemPower;
using platform::linux_x11::XkbInputSources;

namespace {

// logind's manager object, as far as Suspend goes.
class FakeLogindManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  std::atomic<int> suspendCalls{0};
  std::atomic<bool> lastInteractive{false};
  std::atomic<bool> refuse{false};
  std::atomic<int> delayMs{0};

 public Q_SLOTS:
  void Suspend(bool interactive) {
    ++suspendCalls;
    lastInteractive = interactive;
    if (delayMs > 0) QThread::msleep(static_cast<unsigned long>(delayMs.load()));
    if (refuse) sendErrorReply(QStringLiteral("org.freedesktop.login1.OperationInProgress"), QStringLiteral("busy"));
  }
};

using PrivateBus = testing_support::PrivateBusDaemon;

// Asks for sleep and runs the event loop until the answer arrives (bounded).
std::optional<SystemPower::Outcome> suspendAndWait(SystemPower& power) {
  std::optional<SystemPower::Outcome> outcome;
  power.suspend([&](SystemPower::Outcome o) { outcome = o; });
  QDeadlineTimer deadline(30000);
  while (!outcome && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return outcome;
}

TEST(LogindSystemPower, AsksLogindToSuspendAndReportsWhatWentWrong) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";

  LogindSystemPower power(bus.address);
  // Nobody serves logind on this bus yet.
  EXPECT_EQ(suspendAndWait(power), SystemPower::Outcome::refused);

  QThread serverThread;
  serverThread.start();
  FakeLogindManager manager;
  manager.moveToThread(&serverThread);
  QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-logind"));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.login1")));
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));

  EXPECT_EQ(suspendAndWait(power), SystemPower::Outcome::requested);
  EXPECT_EQ(manager.suspendCalls, 1);
  EXPECT_TRUE(manager.lastInteractive);

  manager.refuse = true;
  EXPECT_EQ(suspendAndWait(power), SystemPower::Outcome::refused);
  EXPECT_EQ(manager.suspendCalls, 2);

  // A slow logind does not hold up the caller: the request returns before the answer.
  manager.refuse = false;
  manager.delayMs = 1500;
  std::optional<SystemPower::Outcome> late;
  power.suspend([&](SystemPower::Outcome o) { late = o; });
  EXPECT_FALSE(late);
  QDeadlineTimer deadline(30000);
  while (!late && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(late, SystemPower::Outcome::requested);

  server.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
  serverThread.quit();
  serverThread.wait();
  manager.moveToThread(QThread::currentThread());

  LogindSystemPower missing("unix:path=/nonexistent/bus");
  EXPECT_EQ(suspendAndWait(missing), SystemPower::Outcome::serviceUnavailable);
}

TEST(XkbInputSources, IdsFromTheLayoutAndVariantLists) {
  struct Case {
    QString layouts, variants;
    QStringList expected;
  };
  const Case cases[] = {
      {"us", "", {"us"}},
      {"us,de", ",nodeadkeys", {"us", "de(nodeadkeys)"}},
      {"us,de,fr", "", {"us", "de", "fr"}},
      {"us,,de", "dvorak", {"us(dvorak)", "de"}},  // an empty layout is no group
      {"a,b,c,d,e", "", {"a", "b", "c", "d"}},     // XKB has four groups
      {"", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XkbInputSources::sourceIDs(c.layouts, c.variants), c.expected) << c.layouts.toStdString();
  }
}

}  // namespace

#include "ActionServicesTest.moc"
