// The consent-gated crash reporter: start-up policy, delivery vetoes,
// redaction, and the reports it writes (where, how private, how many, and
// what they may hold).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <stdexcept>
#include <thread>

#include "app/AppAnalytics.h"
#include "app/AppFolder.h"
#include "app/DiagnosticPayload.h"
#include "app/DiagnosticsReporter.h"
#include "common/Clock.h"
#include "model/CommandTree.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/CrashReporterAttributes.h"
#include "store/PreferencesManager.h"

namespace {

// Gives the permission bits alone, without the file type. A path that cannot be read gives -1,
// which equals no real mode, so a missing file fails a comparison with 0600 or 0700 instead of
// passing unnoticed.
int mode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// Redaction keeps every key and replaces only values. The match is case-sensitive: "eventName"
// keeps its value while "EventName" loses it. The number under "count" comes through as a number,
// not as text.
TEST(DiagnosticPayload, RedactsValuesOutsideTheAllowedKeys) {
  // Pins the size of the allowed list, so a key added or removed there fails here until this
  // number is changed too.
  EXPECT_EQ(DiagnosticPayload::allowedMetadataKeys().size(), 15);
  const QVariantMap redacted = DiagnosticPayload::redactedMetadata(
      {{"eventName", "tapDisabled"}, {"path", "/home/ann/secret.txt"}, {"EventName", "x"}, {"count", 3}});
  EXPECT_EQ(redacted, (QVariantMap{{"eventName", "tapDisabled"}, {"path", "<redacted>"}, {"EventName", "<redacted>"},
                                   {"count", 3}}));
  EXPECT_TRUE(DiagnosticPayload::redactedMetadata({}).isEmpty());
}

// The policy asks for consent once per start, and each delivery callback asks anew when it is
// called. The running count shows both: 1 after the refused start, 2 after the accepted one, 5
// after three refused deliveries and 6 after the last, allowed one.
TEST(DiagnosticsStartupPolicy, AsksOnceAndTheCallbacksAskAgainEachTime) {
  int asked = 0;
  bool consent = false;
  const auto isConsentEnabled = [&] {
    ++asked;
    return consent;
  };
  bool started = false;
  DiagnosticsStartupPolicy::startIfAllowed(isConsentEnabled, [&](DiagnosticsDeliveryCallbacks) { started = true; });
  EXPECT_FALSE(started);
  EXPECT_EQ(asked, 1);

  consent = true;
  DiagnosticsDeliveryCallbacks callbacks;
  DiagnosticsStartupPolicy::startIfAllowed(isConsentEnabled, [&](DiagnosticsDeliveryCallbacks c) { callbacks = c; });
  // Tests only that the callbacks are set. That does not call them, so the count stays at 2.
  ASSERT_TRUE(callbacks.allowsErrorDelivery && callbacks.allowsBreadcrumbDelivery && callbacks.allowsSessionDelivery);
  EXPECT_EQ(asked, 2);
  consent = false;
  EXPECT_FALSE(callbacks.allowsErrorDelivery());
  EXPECT_FALSE(callbacks.allowsBreadcrumbDelivery());
  EXPECT_FALSE(callbacks.allowsSessionDelivery());
  // The callbacks from the same start now allow delivery again, so they cannot have kept the
  // answer given at the start.
  consent = true;
  EXPECT_TRUE(callbacks.allowsErrorDelivery());
  EXPECT_EQ(asked, 6);
}

// Runs the reporter against real files in a temporary folder. A test sets consent, calls launch(),
// reports something and reads the result back with reports(). Defaults, preferences and store
// share that folder, and time moves only when a test advances the clock.
class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults = apptest::folderDefaults(dir);
    preferences = std::make_unique<PreferencesManager>(defaults);
    store = std::make_unique<ConfigurationStore>(apptest::folderStoreOptions(dir, clock));
  }
  // These hooks are set through free functions and belong to the whole process. Left in place,
  // they would let a later test report through objects of a fixture that is already gone.
  void TearDown() override {
    setAssertionReporter(nullptr);
    setOperationErrorReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
    CrashReporterAttributes::installMetadataSink(nullptr);
  }

  // Writes to the same defaults that the consent readers in launch() were made from, so a change
  // after the launch counts from the next question on.
  void setConsent(bool on) { defaults->setBool("AutomaticallySendDiagnostics", on); }

  // Sets up the reporter as the app does at launch; true when the client started.
  bool launch(int maximumReportCount = 50) {
    // The lambda uses the reporter member while that member is still being assigned. This works
    // because it runs only when something is reported, not during the launch; the tests that
    // expect zero refreshes after launch() depend on that too.
    reporter = std::make_shared<DiagnosticsReporter>(DiagnosticsReporter::Dependencies{
        client, DiagnosticsReporter::consentReader(defaults), [this] {
          // Counted so that a test can tell a report stopped before the refresh from one stopped
          // later, in the client.
          ++attributeRefreshes;
          CrashReporterAttributes::setCrashReporterAttributes(
              [this](const QVariant& value, const QString& key, const QString& section) {
                reporter->addMetadata(value, key, section);
              },
              *preferences, *store);
        }});
    // The hooks go in whether or not the client then starts, so even a launch without consent
    // sends assertions through the reporter.
    reporter->installHooks();
    DiagnosticsClient::Configuration configuration;
    configuration.reportsDirectory = reportsDirectory();
    configuration.maximumReportCount = maximumReportCount;
    configuration.clock = clock;
    return AppAnalytics::setup(*client, DiagnosticsReporter::consentReader(defaults), configuration);
  }

  // The fixture does not create this folder, so its existence shows that the client has written
  // something.
  QString reportsDirectory() const { return dir.path() + "/data/Diagnostics"; }

  // The reports written, oldest first, sessions left out.
  std::vector<QJsonObject> reports() {
    // Reports may still be on their way to the disk when the reporting call returns. Without this
    // wait the folder could be read too early and a report missed.
    client->waitUntilIdle();
    std::vector<QJsonObject> out;
    QDir folder(reportsDirectory());
    // Oldest first rests on the file names sorting by age. Most tests never advance the clock, so
    // the names must also keep reports made at the same moment in order.
    for (const QString& name : folder.entryList({"*.json"}, QDir::Files, QDir::Name)) {
      QFile file(folder.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
      // Session files lie in the same folder and would otherwise shift the indices and counts the
      // tests check.
      if (report.value("kind").toString() != "session") out.push_back(report);
    }
    return out;
  }
  // A report without an error object gives an empty string here, so a comparison with the expected
  // message fails plainly.
  static QString errorMessage(const QJsonObject& report) {
    return report.value("error").toObject().value("message").toString();
  }

  // Members are destroyed in reverse order. Declared first, the folder is removed last, after the
  // reporter, the client and the store that use files in it.
  QTemporaryDir dir;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(1'700'000'000.0);
  std::shared_ptr<platform::FileUserDefaults> defaults;
  std::unique_ptr<PreferencesManager> preferences;
  std::unique_ptr<ConfigurationStore> store;
  std::shared_ptr<DiagnosticsClient> client = std::make_shared<DiagnosticsClient>();
  std::shared_ptr<DiagnosticsReporter> reporter;
  int attributeRefreshes = 0;
};

// Whether the client starts is decided once, at launch. Consent withheld then keeps the whole run
// silent, even when it is given later.
TEST_F(DiagnosticsTest, WithoutConsentAtLaunchNothingIsEverRecorded) {
  setConsent(false);
  EXPECT_FALSE(launch());
  EXPECT_FALSE(client->isStarted());

  // wrapAssertion still builds the exception...
  EXPECT_EQ(wrapAssertion("M", "app/F.cpp", 12).reason, "M: file app/F.cpp, line 12");
  reportSoftAssertion("before consent", "app/F.cpp", 1);
  // Zero refreshes although the hook was installed: consent is checked before the metadata is
  // gathered.
  EXPECT_EQ(attributeRefreshes, 0);

  // ...and consent given later in the run does not start the client.
  setConsent(true);
  reportSoftAssertion("after consent", "app/F.cpp", 2);
  reporter->leaveBreadcrumb("eventName", {{"eventName", "x"}});
  EXPECT_FALSE(client->isStarted());
  // Not even an empty folder may be left behind.
  EXPECT_FALSE(QFileInfo::exists(reportsDirectory()));
}

// Here the client is running and consent is withdrawn afterwards. Each way into the reporter is
// tried once: both hooks, a direct error, metadata and the action diagnostics.
TEST_F(DiagnosticsTest, ConsentOffDropsEveryReportBeforeTheClientIsAsked) {
  setConsent(true);
  ASSERT_TRUE(launch());
  setConsent(false);
  reportSoftAssertion("dropped", "app/F.cpp", 3);
  reportOperationError({"fileHelper", "getApplicationScriptsDirectory", "D", 4, "store/F.cpp", 63});
  reporter->reportError("RuntimeActionError", "dropped");
  reporter->addMetadata(1, "k", "Installation");
  reporter->actionDiagnostics().notifyHandledError("RuntimeActionError", "dropped");
  // The refresh comes before the client is handed a report, so zero means the reporter itself
  // stopped them. An empty folder alone could also be the work of the client's own veto.
  EXPECT_EQ(attributeRefreshes, 0);
  EXPECT_TRUE(reports().empty());
}

TEST_F(DiagnosticsTest, SoftAssertionsAndOperationErrorsBecomePrivateReports) {
  setConsent(true);
  ASSERT_TRUE(launch());
  reportSoftAssertion("invalid hard-coded URL: x", "store/SharedHelpers.cpp", 40);
  // The values are area, operation, domain, code, file and line. Domain and code are optional, and
  // the message leaves them out when they are absent, as in the next call.
  reportOperationError({"fileHelper", "getApplicationScriptsDirectory", "D", 4, "F", 63});
  reportOperationError({"fileHelper", "getApplicationScriptsDirectory", std::nullopt, std::nullopt, "F", 63});

  const auto written = reports();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].value("error").toObject().value("class").toString(), "Assertion Exception");
  EXPECT_EQ(errorMessage(written[0]), "invalid hard-coded URL: x: file store/SharedHelpers.cpp, line 40");
  EXPECT_EQ(errorMessage(written[1]),
            "Diagnostic operation failure: area=fileHelper, operation=getApplicationScriptsDirectory, file=F, line=63, "
            "domain=D, code=4");
  EXPECT_EQ(errorMessage(written[2]),
            "Diagnostic operation failure: area=fileHelper, operation=getApplicationScriptsDirectory, file=F, line=63");
  // One refresh for each of the three reports, so metadata is never left over from an earlier one.
  EXPECT_EQ(attributeRefreshes, 3);
  // The metadata refreshed first is part of the report.
  const QJsonObject metadata = written[0].value("metadata").toObject();
  EXPECT_TRUE(metadata.value("Installation").toObject().contains("installId"));
  EXPECT_EQ(metadata.value("User Preferences").toObject().value("AutomaticallySendDiagnostics"), QJsonValue(true));

  EXPECT_EQ(mode(reportsDirectory()), 0700);
  // Goes through every file, sessions included, since reports() would leave those out.
  for (const QString& name : QDir(reportsDirectory()).entryList(QDir::Files)) {
    EXPECT_EQ(mode(reportsDirectory() + "/" + name), 0600) << name.toStdString();
  }
}

// Calls the client directly, past the reporter's own check, to show that the callbacks given at
// the start veto on their own.
TEST_F(DiagnosticsTest, WithdrawnConsentVetoesDeliveryUntilGivenBack) {
  setConsent(true);
  ASSERT_TRUE(launch());
  setConsent(false);
  // Even items that reach the client directly are vetoed by its callbacks.
  client->notifyError("RuntimeActionError", "vetoed");
  client->leaveBreadcrumb("vetoed", {});
  EXPECT_TRUE(reports().empty());

  setConsent(true);
  client->notifyError("RuntimeActionError", "delivered");
  const auto written = reports();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(errorMessage(written[0]), "delivered");
  // The breadcrumb left without consent was dropped, not held back: it does not turn up in the
  // first report after consent returns.
  EXPECT_TRUE(written[0].value("breadcrumbs").toArray().isEmpty());
}

TEST_F(DiagnosticsTest, BreadcrumbsTravelRedactedWithTheNextReport) {
  setConsent(true);
  ASSERT_TRUE(launch());
  EngineDiagnostics engine = reporter->engineDiagnostics();
  // Breadcrumbs from the engine's interface and from the reporter itself join one trail, in the
  // order they were left. "reason" keeps its value and "bundlePath" does not.
  engine.leaveBreadcrumb("tapDisabledReported", {{"reason", "timeout"}, {"bundlePath", "/home/ann/.local/x.desktop"}});
  reporter->leaveBreadcrumb("empty", {});
  engine.sendHandledError("Tap disabled repeatedly");

  const auto written = reports();
  ASSERT_EQ(written.size(), 1u);
  const QJsonArray crumbs = written[0].value("breadcrumbs").toArray();
  ASSERT_EQ(crumbs.size(), 2);
  EXPECT_EQ(crumbs[0].toObject().value("message").toString(), "tapDisabledReported");
  EXPECT_EQ(crumbs[0].toObject().value("metadata").toObject(),
            (QJsonObject{{"reason", "timeout"}, {"bundlePath", "<redacted>"}}));
  EXPECT_EQ(crumbs[0].toObject().value("type").toString(), "manual");
  EXPECT_TRUE(crumbs[1].toObject().value("metadata").toObject().isEmpty());
}

// With a limit of 3 and reports "1" to "5", the first two are removed and "3", "4" and "5" stay.
TEST_F(DiagnosticsTest, KeepsOnlyTheNewestReports) {
  setConsent(true);
  ASSERT_TRUE(launch(3));
  for (int i = 1; i <= 5; ++i) {
    // Gives each report its own second, so which ones are newest is beyond doubt.
    clock->advance(1);
    reporter->reportError("E", QString::number(i));
  }
  client->waitUntilIdle();
  // Counts every file. Three files that are also three reports mean that no session file is left
  // beside them within the limit.
  EXPECT_EQ(QDir(reportsDirectory()).entryList(QDir::Files).size(), 3);
  const auto written = reports();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(errorMessage(written.front()), "3");
  EXPECT_EQ(errorMessage(written.back()), "5");
}

TEST_F(DiagnosticsTest, AReportHoldsNoContentsOrPathsOfTheConfiguration) {
  AppConfiguration configuration;
  FlatKeysAndActionRow shell;
  shell.keys = {38};
  shell.action = Action(Action::Kind::RunShellCommand{"curl --token s3cr3t-token https://x"}, QString("my private note"));
  FlatKeysAndActionRow file;
  file.keys = {40};
  file.action = Action(Action::Kind::OpenFile{"/home/ann/private/taxes.pdf", std::nullopt});
  configuration.setBindings({shell, file});
  configuration.disabledApplications = {"/usr/share/applications/secret-app.desktop"};
  // Saved synchronously, so the configuration is in place before the report's attributes are taken
  // from the store.
  store->save(configuration, ConfigurationStore::WriteMode::synchronous);

  setConsent(true);
  ASSERT_TRUE(launch());
  reporter->reportError("RuntimeActionError", "Runtime action API failure. actionKind=runShellCommand, operation=x");
  client->waitUntilIdle();
  QString all;
  // Reads every file as raw text, so a secret is found wherever it stands, in a session file too.
  for (const QString& name : QDir(reportsDirectory()).entryList(QDir::Files)) {
    QFile f(reportsDirectory() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    all += QString::fromUtf8(f.readAll());
  }
  // Shows that facts about the configuration did reach the report. Without this, the checks below
  // would also pass on a report that holds no configuration data.
  EXPECT_TRUE(all.contains("keyBindingCount")) << all.toStdString();
  for (const QString& secret : QStringList{"s3cr3t", "private note", "taxes.pdf", "/home/ann", "secret-app", dir.path()}) {
    EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
  }
}

// The exception is thrown in a child process, which writes to the same folder; the parent lives on
// and reads the report there.
TEST_F(DiagnosticsTest, AnUnhandledExceptionLeavesAReportBeforeTheRunEnds) {
  setConsent(true);
  ASSERT_TRUE(launch());
  // Lets the launch's own work finish before the child process is split off from this one.
  client->waitUntilIdle();
  EXPECT_DEATH(
      {
        reporter->leaveBreadcrumb("eventName", {{"eventName", "beforeTheEnd"}});
        // Escaping a thread's function, it ends the program through std::terminate.
        std::thread([] { throw std::runtime_error("the engine lost its tap"); }).join();
      },
      "");
  const auto written = reports();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].value("kind").toString(), "unhandledException");
  EXPECT_EQ(errorMessage(written[0]), "the engine lost its tap");
  // The breadcrumb was left in the child only, so finding it shows that the dying process wrote
  // its trail along with the report.
  EXPECT_EQ(written[0].value("breadcrumbs").toArray().size(), 1);
}

}  // namespace
