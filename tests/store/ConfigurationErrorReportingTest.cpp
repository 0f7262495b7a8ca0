/*
 * Checks how configuration errors are described and how ConfigurationErrorPresenter reports them
 * to the user and to the error hook. The first tests build or provoke errors and compare their
 * kind, path and text. The others install hooks, call the presenter and look at which
 * notifications, toasts, alerts and errors arrived. The installed hooks are shared by the whole
 * process, so a test must install its own before it reports anything; constructing RecordingHooks
 * does that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/AppConfiguration.h"
#include "store/ConfigurationErrorReporting.h"
#include "store/ConfigurationStoreTestSupport.h"

namespace {

TEST(ConfigurationErrorReportingTest, DescriptionsListOnlyWhatIsPresent) {
  // With only the kind set, the text ends after it: empty fields leave no label and no separator
  // behind.
  EXPECT_EQ((ConfigurationRuntimeError{QStringLiteral("configReloadFailed"), {}, {}, {}, {}}.description()),
            QStringLiteral("Configuration runtime event: configReloadFailed"));
  const ConfigurationLoadFailure a{QStringLiteral("mainConfig"), QStringLiteral("keyNotFound"),
                                   {QStringLiteral("commandTrees"), QStringLiteral("[0]")}, QStringLiteral("D"), 4865, {}, {}};
  // Has neither path, domain nor code, so its part of the text below stops after errorKind.
  const ConfigurationLoadFailure b{QStringLiteral("automaticBackup"), QStringLiteral("dataCorrupted"), {}, {}, {}, {}, {}};
  const ConfigurationRuntimeError full{QStringLiteral("configWriteFailed"), QStringLiteral("asyncSave"),
                                       QStringLiteral("posix"), 28, {a, b}};
  // Two separators keep the nesting readable: fields are parted by a comma and a space, load
  // failures by a semicolon alone. Path parts are joined with dots, so "commandTrees" and "[0]"
  // give commandTrees.[0].
  EXPECT_EQ(full.description(),
            QStringLiteral("Configuration runtime event: configWriteFailed, operation=asyncSave, domain=posix, code=28, "
                           "loadFailures=source=mainConfig, errorKind=keyNotFound, codingPath=commandTrees.[0], "
                           "domain=D, code=4865;source=automaticBackup, errorKind=dataCorrupted"));
}

TEST(ConfigurationErrorReportingTest, ShapesOfRealErrors) {
  // A missing "order" in the third action of the first tree.
  AppConfiguration configuration;
  configuration.setBindings({storetest::makeRow({}, QStringLiteral("a")), storetest::makeRow({}, QStringLiteral("b")),
                             storetest::makeRow({}, QStringLiteral("c"))});
  // Starting from a valid document and removing one key makes sure that the decoder has just this
  // one thing to object to.
  QJsonObject document = configuration.toJSON();
  QJsonArray trees = document.value(QStringLiteral("commandTrees")).toArray();
  QJsonObject tree = trees[0].toObject();
  QJsonArray actions = tree.value(QStringLiteral("actions")).toArray();
  QJsonObject third = actions[2].toObject();
  third.remove(QStringLiteral("order"));
  // Qt's JSON values are copies, so the change has to be put back level by level, from the action
  // to its array, the tree, the list of trees and the document. Leave one step out and the
  // document would still be valid.
  actions[2] = third;
  tree.insert(QStringLiteral("actions"), actions);
  trees[0] = tree;
  document.insert(QStringLiteral("commandTrees"), trees);
  const auto decoded = AppConfiguration::decode(common::writeJSON(document));
  // Must hold before the error is dereferenced below.
  ASSERT_TRUE(decoded.error.has_value());
  const auto failure = ConfigurationLoadFailure::make(QStringLiteral("mainConfig"), *decoded.error);
  EXPECT_EQ(failure.errorKind, QStringLiteral("keyNotFound"));
  // Array positions appear as bracketed, zero-based indexes, so the third action is [2]. The
  // missing key itself ends the path.
  EXPECT_EQ(failure.codingPath, (QStringList{QStringLiteral("commandTrees"), QStringLiteral("[0]"),
                                             QStringLiteral("actions"), QStringLiteral("[2]"), QStringLiteral("order")}));
  // Only their presence is checked. For the same reason the prefix compared below stops right
  // after "domain=".
  EXPECT_TRUE(failure.underlyingDomain && failure.underlyingCode);
  EXPECT_TRUE(ConfigurationRuntimeError::describe(failure).startsWith(QStringLiteral(
      "source=mainConfig, errorKind=keyNotFound, codingPath=commandTrees.[0].actions.[2].order, domain=")));

  const auto notJSON = AppConfiguration::decode("not json");
  // Text that does not parse has no place inside a document to point at, so the path stays empty.
  const auto shape = ConfigurationLoadFailure::shape(*notJSON.error);
  EXPECT_EQ(shape.first, QStringLiteral("dataCorrupted"));
  EXPECT_TRUE(shape.second.isEmpty());

  const auto unreadable = ConfigurationLoadFailure::shape(FileError(QStringLiteral("posix"), 13, QStringLiteral("x")));
  // An error that did not come from decoding gets its kind from its domain and code, here posix
  // and 13.
  EXPECT_EQ(unreadable.first, QStringLiteral("nsError:posix:13"));
  EXPECT_TRUE(unreadable.second.isEmpty());
}

// Installed hooks replace the earlier ones whole; the hooks left out do
// nothing (the earlier ones no longer hear anything).
TEST(ConfigurationErrorReportingTest, DefaultHooksDoNothing) {
  // Installs itself first, so that the empty lists at the end prove that its functions were
  // replaced and not merely added to.
  const storetest::RecordingHooks earlier;
  QStringList notified;
  ConfigurationStoreRuntimeErrorHooks onlyNotifications;
  onlyNotifications.showNotification = [&](const QString& title, const QString&,
                                           const ConfigurationStoreRuntimeErrorHooks::NotificationClickAction&,
                                           const std::function<void()>&) { notified << title; };
  ConfigurationStoreRuntimeErrorHandling::install(onlyNotifications);
  // The getters return the installed functions. The ones left unset must still be callable,
  // because calling an empty std::function throws.
  ASSERT_TRUE(ConfigurationStoreRuntimeErrorHandling::showToast());
  ASSERT_TRUE(ConfigurationStoreRuntimeErrorHandling::notifyError());
  ASSERT_TRUE(ConfigurationStoreRuntimeErrorHandling::showAlert());
  ConfigurationErrorPresenter::writeFailed(FileError(QStringLiteral("posix"), 28, {}), QStringLiteral("asyncSave"));
  ConfigurationErrorPresenter::recoveredFromLegacy({});
  ConfigurationErrorPresenter::reloadFailed({});
  EXPECT_FALSE(notified.isEmpty());
  EXPECT_TRUE(earlier.notifications().empty());
  EXPECT_TRUE(earlier.toasts().empty());
  EXPECT_TRUE(earlier.alerts().empty());
  EXPECT_TRUE(earlier.errors().empty());
}

TEST(ConfigurationErrorReportingTest, LoadNoticesSayWhatBecameOfTheUnreadableFile) {
  storetest::RecordingHooks hooks;
  const QString reset = QStringLiteral(
      "The saved configuration and automatic backup snapshots could not be loaded, so Orvane rebuilt settings from "
      "older preferences.");
  // The three calls cover three cases: no word about a damaged file, a file kept under a path, and
  // a file that could not be kept, given as a DamagedMainFile without a path. Only the last two
  // add a sentence to the common text.
  ConfigurationErrorPresenter::recoveredFromLegacy({});
  ConfigurationErrorPresenter::recoveredFromLegacy({}, DamagedMainFile{QStringLiteral("/srv/o/config.json.damaged-1")});
  ConfigurationErrorPresenter::recoveredFromLegacy({}, DamagedMainFile{std::nullopt});
  const auto notifications = hooks.notifications();
  ASSERT_EQ(notifications.size(), 3u);
  EXPECT_EQ(notifications[0].body, reset);
  EXPECT_EQ(notifications[1].body, reset + QStringLiteral(" The unreadable file was kept as /srv/o/config.json.damaged-1."));
  EXPECT_EQ(notifications[2].body, reset + QStringLiteral(" The unreadable file could not be kept."));
}

// A preferences file set aside with no new file written in its place is not
// called replaced; preferences that cannot be saved at all are told as the
// configuration's are, with a toast where no notification shows.
TEST(ConfigurationErrorReportingTest, PreferencesNoticesSayWhetherAnythingWasSaved) {
  // A refused notification is still recorded as an attempt, which is why three are counted below
  // although none would show.
  storetest::RecordingHooks hooks(/*notificationsAllowed=*/false);
  const QString file = QStringLiteral("/srv/o/name.tirl.Orvane.json");
  const DamagedMainFile kept{file + QStringLiteral(".damaged-1")};
  ConfigurationErrorPresenter::replacedUnusablePreferencesFile(file, QStringLiteral("It is not a JSON object."), kept);
  // The extra argument says why writing the new file failed. It turns the title from replaced to
  // not saved, while the body still tells where the old file was kept.
  ConfigurationErrorPresenter::replacedUnusablePreferencesFile(file, QStringLiteral("It is not a JSON object."), kept,
                                                               QStringLiteral("Could not write it: No space left on device"));
  ConfigurationErrorPresenter::preferencesNotSaved(file, QStringLiteral("Could not create the folder \"/srv/o\"."));

  const auto notifications = hooks.notifications();
  ASSERT_EQ(notifications.size(), 3u);
  EXPECT_EQ(notifications[0].title, QStringLiteral("Orvane Preferences Replaced"));
  EXPECT_EQ(notifications[1].title, QStringLiteral("Orvane Preferences Not Saved"));
  EXPECT_FALSE(notifications[1].body.contains(QStringLiteral("saved its preferences in a new file"))) << notifications[1].body.toStdString();
  EXPECT_TRUE(notifications[1].body.contains(QStringLiteral("kept as /srv/o/name.tirl.Orvane.json.damaged-1")));
  const auto alerts = hooks.alerts();
  // Only the first two calls raise an alert. The third sets no file aside and uses a toast
  // instead, so each notice has one way to be seen when notifications are refused.
  ASSERT_EQ(alerts.size(), 2u) << "the notices of the set-aside file come with an alert";
  EXPECT_TRUE(alerts[1].second.contains(QStringLiteral("No space left on device"))) << alerts[1].second.toStdString();
  EXPECT_EQ(notifications[2].title, QStringLiteral("Orvane Preferences Not Saved"));
  EXPECT_TRUE(notifications[2].body.contains(QStringLiteral("Could not create the folder"))) << notifications[2].body.toStdString();
  ASSERT_EQ(hooks.toasts().size(), 1u) << "notifications are not permitted: the toast stands in";
  EXPECT_EQ(hooks.toasts()[0].first, notifications[2].body);
}

TEST(ConfigurationErrorReportingTest, ReportsShowTheirNotificationThenHandTheError) {
  storetest::RecordingHooks hooks(/*notificationsAllowed=*/false);
  // Three kinds of failure, each with its own share: a failed write notifies and falls back to a
  // toast, failed maintenance reaches only the error hook, and a failed reload notifies with a
  // fallback of its own. All three hand over an error, in the order of the calls.
  ConfigurationErrorPresenter::writeFailed(FileError(QStringLiteral("posix"), 28, {}), QStringLiteral("synchronousSave"));
  ConfigurationErrorPresenter::maintenanceFailed(FileError(QStringLiteral("posix"), 5, {}),
                                                 QStringLiteral("createAutomaticBackup"));
  ConfigurationErrorPresenter::reloadFailed({});

  const auto notifications = hooks.notifications();
  ASSERT_EQ(notifications.size(), 2u) << "maintenance failures show nothing";
  EXPECT_EQ(notifications[0].title, QStringLiteral("Orvane Configuration Not Saved"));
  const QString body = QStringLiteral(
      "Orvane could not save the latest configuration changes. Check disk space and file permissions, then try again.");
  EXPECT_EQ(notifications[0].body, body);
  EXPECT_EQ(notifications[0].click.kind, Action::Kind::NotificationClickAction::Kind::openURL);
  // The click opens a local folder, so only the scheme and the end of the address are fixed; what
  // lies between depends on the machine.
  EXPECT_TRUE(notifications[0].click.url.startsWith(QStringLiteral("file:///")));
  EXPECT_TRUE(notifications[0].click.url.endsWith(QStringLiteral("/Orvane/")));
  EXPECT_EQ(notifications[1].title, QStringLiteral("Orvane Configuration Not Reloaded"));
  EXPECT_EQ(notifications[1].body,
            QStringLiteral("External configuration changes could not be loaded. Your current key bindings are still active."));
  // Where no notification shows, the load alert tells it: the fallback keeps
  // the notification service's own alert away.
  EXPECT_TRUE(notifications[1].hasFallback);

  // The failed reload adds no toast, so the single one belongs to the failed write and repeats its
  // notification's body.
  ASSERT_EQ(hooks.toasts().size(), 1u) << "notifications are not permitted: the toast stands in";
  EXPECT_EQ(hooks.toasts()[0], std::make_pair(body, QStringLiteral("externaldrive.badge.exclamationmark")));

  const auto errors = hooks.errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], (ConfigurationRuntimeError{QStringLiteral("configWriteFailed"), QStringLiteral("synchronousSave"),
                                                  QStringLiteral("posix"), 28, {}}));
  EXPECT_EQ(errors[1].kind, QStringLiteral("configMaintenanceFailed"));
  EXPECT_EQ(errors[1].operation, QStringLiteral("createAutomaticBackup"));
  EXPECT_EQ(errors[2].kind, QStringLiteral("configReloadFailed"));
}

// One thread reports 2000 times while another replaces the hooks 200 times. Each report must call
// exactly one complete notifyError, whichever set is installed at that moment.
TEST(ConfigurationErrorReportingTest, ReplacingHooksWhileReportingNeverTearsAFunction) {
  std::atomic<int> oldCalls{0};
  std::atomic<int> newCalls{0};
  auto hooksCounting = [](std::atomic<int>& counter) {
    // Starting from the set that does nothing keeps the other hooks callable, so a report runs
    // through and only the counter changes.
    auto hooks = ConfigurationStoreRuntimeErrorHooks::noop();
    hooks.notifyError = [&counter](const ConfigurationRuntimeError&) { ++counter; };
    return hooks;
  };
  // Installed before the thread starts, so even the first report finds a counting hook.
  ConfigurationStoreRuntimeErrorHandling::install(hooksCounting(oldCalls));
  std::thread reporter([] {
    for (int i = 0; i < 2000; ++i) ConfigurationErrorPresenter::reloadFailed({});
  });
  for (int i = 0; i < 200; ++i) {
    // Even rounds install the new counter, odd ones the old, so the target keeps changing under
    // the reporter.
    ConfigurationStoreRuntimeErrorHandling::install(hooksCounting(i % 2 ? oldCalls : newCalls));
  }
  // The counters are final only once the reporter has ended.
  reporter.join();
  // How the calls split between the counters differs from run to run, say 1200 and 800. Only the
  // sum is fixed: a lost report would make it smaller, a doubled one larger.
  EXPECT_EQ(oldCalls + newCalls, 2000);
  // The installed hook refers to a counter on this test's stack, so it has to be replaced before
  // the test returns.
  ConfigurationStoreRuntimeErrorHandling::install(ConfigurationStoreRuntimeErrorHooks::noop());
}

}  // namespace
