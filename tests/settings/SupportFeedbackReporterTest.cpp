// Support requests against a real HTTP server on 127.0.0.1: the body's keys
// with and without the optional fields, the status and body rules, the
// time-out on an injected clock, capture mode, and which endpoint overrides
// are accepted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "settings/SupportHttpServer.h"
#include "store/CrashReporterAttributes.h"
#include "feedback/SupportFeedbackReporter.h"

using namespace feedback;

namespace {

using Kind = SupportFeedbackFailure::Kind;

// Every test gets its own preferences folder, server and clock, so stored identifiers, overrides
// and recorded requests do not carry over from one test to the next.
class SupportFeedbackReporterTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  SupportHttpServer server;
  // Time for the reporter moves only when a test calls advance(), so a request cannot time out by
  // itself however slow the machine is. The 20000 ms limits in the waits are real time and merely
  // stop a hanging test.
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  bool captureAllowed = false;

  // Builds a reporter with a fixed endpoint, where nullopt stands for no endpoint at all. The
  // stored endpoint override plays no part here, as the provider replaces that lookup.
  std::shared_ptr<SupportFeedbackReporter> reporter(std::optional<QUrl> endpoint) {
    SupportFeedbackReporter::Options options;
    options.endpointProvider = [endpoint] { return endpoint; };
    options.userDefaults = defaults;
    options.appVersion = QStringLiteral("1.2.0");
    options.buildVersion = QStringLiteral("42");
    options.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    // Reads the fixture's flag at the time of the call, so a test can switch capture on or off for
    // a reporter that already exists. The reporter must not outlive the fixture, whose address the
    // lambda holds.
    options.allowsDebugCapture = [this] { return captureAllowed; };
    options.scheduler = clock;
    return std::make_shared<SupportFeedbackReporter>(std::move(options));
  }

  // Sends and waits for the outcome (the server answers on this thread).
  SupportFeedbackResult send(const std::shared_ptr<SupportFeedbackReporter>& reporter, const QString& message,
                             std::optional<QString> email = std::nullopt,
                             std::optional<QString> diagnostics = std::nullopt) {
    // The outer optional tells whether an outcome has arrived, the inner one what it was: an empty
    // SupportFeedbackResult means success, a filled one holds the failure.
    std::optional<SupportFeedbackResult> result;
    reporter->send(message, email, diagnostics, [&](SupportFeedbackResult r) { result = r; });
    // The callback must not run inside send(), so a caller can finish its own bookkeeping before
    // the outcome comes in.
    EXPECT_FALSE(result) << "the outcome arrives after send() returned";
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000)) << "no outcome";
    // If no outcome came, the wait above has already marked the test as failed; the stand-by
    // transport failure just gives the caller something to compare.
    return result.value_or(SupportFeedbackFailure{Kind::transport, 0, QStringLiteral("none")});
  }

  QJsonObject lastBody() const {
    if (server.requests.empty()) return {};
    return QJsonDocument::fromJson(server.requests.back().body).object();
  }
};

TEST_F(SupportFeedbackReporterTest, PostsOneJSONObjectWithTheSixKeysAndTheOptionalTwoWhenGiven) {
  ASSERT_TRUE(server.isListening());
  auto sender = reporter(server.url());
  // The message is trimmed to Hello. The email and the diagnostics consist of white space only, so
  // nothing is left of them after trimming.
  EXPECT_EQ(send(sender, "  Hello\n", QStringLiteral("   "), QStringLiteral(" \n\t")), SupportFeedbackResult());
  ASSERT_EQ(server.requests.size(), 1u);
  const RecordedHttpRequest& request = server.requests.back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/support/request");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  EXPECT_FALSE(request.body.contains('\n')) << "compact JSON";
  const QString installId = defaults->stringValue(InstallationIdentity::userDefaultsKey).value_or(QString());
  EXPECT_EQ(installId.size(), 36) << "the identifier is created on first use";
  // The whole object is compared, so an additional key would fail the test as surely as a missing
  // one.
  EXPECT_EQ(lastBody(), (QJsonObject{{"message", "Hello"},
                                     {"installId", installId},
                                     {"appVersion", "1.2.0"},
                                     {"buildVersion", "42"},
                                     {"osVersion", "Debian GNU/Linux 12 (bookworm)"},
                                     {"source", "settings"}}))
      << "a blank email and blank diagnostics are left out, not sent empty";

  EXPECT_EQ(send(sender, "Hi", QStringLiteral(" me@example.org "), QStringLiteral("diagnostics:\n  a: b\n")),
            SupportFeedbackResult());
  const QJsonObject full = lastBody();
  // The six fixed keys plus email and diagnosticsText.
  EXPECT_EQ(full.size(), 8);
  EXPECT_EQ(full.value("email").toString(), "me@example.org");
  // Trimming takes off the final line break only; the inner line break and the indent of the
  // second line, which carry the structure of the report, stay.
  EXPECT_EQ(full.value("diagnosticsText").toString(), "diagnostics:\n  a: b");
  EXPECT_EQ(full.value("installId").toString(), installId) << "the same identifier on every request";

  // A message of blanks goes out as "" (the sheet never sends one).
  EXPECT_EQ(send(sender, " \n "), SupportFeedbackResult());
  EXPECT_EQ(lastBody().value("message").toString(), "");
}

TEST_F(SupportFeedbackReporterTest, StatusAndBodyDecideTheOutcome) {
  // The status is judged before the body: 199 and 300 lie just outside the accepted range of 200
  // to 299, and a 404 is rejected even with "ok": true. Within the range an empty body, an object
  // without "ok" and a null "ok" are successes, false is an invalid response, and anything else
  // that is no object or has an "ok" of another type is a decoding failure.
  struct Case {
    int status;
    QByteArray body;
    SupportFeedbackResult expected;  // for decoding failures only the kind counts
  };
  const auto decoding = SupportFeedbackFailure{Kind::decoding, 0, {}};
  const std::vector<Case> cases{
      {204, "", {}},
      {200, "", {}},
      {200, "{}", {}},
      {200, R"({"ok":true})", {}},
      {200, R"({"ok":null})", {}},
      {299, R"({"ok":true,"id":"x"})", {}},
      {200, R"({"ok":false})", SupportFeedbackFailure{Kind::invalidResponse, 0, {}}},
      {200, "Thanks!", decoding},
      {200, "[true]", decoding},
      {200, R"({"ok":"yes"})", decoding},
      {199, "", SupportFeedbackFailure::serverRejected(199)},
      {300, "", SupportFeedbackFailure::serverRejected(300)},
      {404, R"({"ok":true})", SupportFeedbackFailure::serverRejected(404)},
      {503, "Service Unavailable", SupportFeedbackFailure::serverRejected(503)},
  };
  auto sender = reporter(server.url());
  for (const Case& c : cases) {
    // The server's fields are changed between sends while the reporter stays the same, so the
    // cases also show that one outcome does not affect the next.
    server.status = c.status;
    server.reason = "Reason";
    server.body = c.body;
    server.contentType = c.body.startsWith('{') || c.body.startsWith('[') ? "application/json" : "text/plain";
    const SupportFeedbackResult result = send(sender, "Hello");
    const std::string label = std::to_string(c.status) + " " + c.body.toStdString();
    // The detail of a decoding failure is not fixed by the table, so a full comparison would be
    // too strict; the other outcomes are compared as a whole.
    if (c.expected && c.expected->kind == Kind::decoding) {
      ASSERT_TRUE(result) << label;
      EXPECT_EQ(result->kind, Kind::decoding) << label;
    } else {
      EXPECT_EQ(result, c.expected) << label << ": " << (result ? result->detail.toStdString() : "success");
    }
  }
  // The server's list is never cleared, so the 14 cases must leave exactly 14 requests.
  EXPECT_EQ(server.requests.size(), cases.size()) << "one request per send, no retry";
}

TEST_F(SupportFeedbackReporterTest, AnAnswerLongerThanTheCapIsAbandonedAsAnInvalidAnswer) {
  constexpr qsizetype cap = SupportFeedbackReporter::kMaxAnswerBytes;
  // A well-formed "ok" object padded to `size` bytes.
  auto padded = [](qsizetype size) {
    // The frame takes 20 bytes, 18 in front and 2 behind, so padded(cap) holds cap - 20 letters
    // and is exactly cap bytes long. A size below 20 would make the count negative.
    const QByteArray head = R"({"ok":true,"pad":")", tail = R"("})";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
  };
  struct Case {
    int status;
    QByteArray body;
    qsizetype announcedLength;
    std::optional<Kind> expected;  // none: success
  };
  // The first two cases mark the limit: an answer of exactly the cap is accepted, one byte more is
  // not. Both are valid JSON with "ok": true, so length alone decides. The case announcing 2 to
  // the power of 40 bytes sends only 11, and a reporter that waited for the rest would never
  // finish, as the clock stands still.
  const std::vector<Case> cases{
      {200, padded(cap), -1, std::nullopt},
      {200, padded(cap + 1), -1, Kind::invalidResponse},
      {200, padded(8 * 1024 * 1024), -1, Kind::invalidResponse},
      // Refused at the header: the announced length is never awaited.
      {200, R"({"ok":true})", qsizetype(1) << 40, Kind::invalidResponse},
      // A refusal keeps its status, whatever page came with it.
      {503, QByteArray(cap * 4, '<'), -1, Kind::serverRejected},
  };
  auto sender = reporter(server.url());
  for (const Case& c : cases) {
    server.status = c.status;
    server.body = c.body;
    server.announcedLength = c.announcedLength;
    const SupportFeedbackResult result = send(sender, "Hello");
    const std::string label = std::to_string(c.status) + " with " + std::to_string(c.body.size()) + " bytes";
    if (!c.expected) {
      EXPECT_EQ(result, SupportFeedbackResult()) << label << ": " << (result ? result->detail.toStdString() : "");
      continue;
    }
    ASSERT_TRUE(result) << label;
    EXPECT_EQ(result->kind, *c.expected) << label << ": " << result->detail.toStdString();
    // The refused answer is four times the cap, yet its status must win over its length.
    if (c.expected == Kind::serverRejected) {
      EXPECT_EQ(result->statusCode, 503);
    }
  }

  // An answer that never ends is abandoned soon after the cap, not read on.
  server.announcedLength = -1;
  // The clock is not advanced here either, so the cap is the only thing that can end this request.
  server.streamsForever = true;
  const SupportFeedbackResult endless = send(sender, "Hello");
  ASSERT_TRUE(endless);
  EXPECT_EQ(endless->kind, Kind::invalidResponse) << endless->detail.toStdString();
  // The bound is far above the cap because the server can already have written data that the
  // reporter never reads before the closing is noticed.
  EXPECT_LT(server.streamedBytes, 64 * 1024 * 1024) << "the connection is closed once the cap is passed";
}

TEST_F(SupportFeedbackReporterTest, ARedirectIsNotFollowed) {
  // A 307 asks the client to repeat the same method with the same body at the new place, so
  // following it would hand the user's message to another host.
  server.status = 307;
  server.body = "";
  // This second server really listens, so a followed redirect would be recorded. Its address gets
  // into the answer through the reason text, where the line break begins a new header line.
  SupportHttpServer other;
  auto sender = reporter(server.url());
  // The Location points elsewhere; the message must not travel on.
  server.reason = "Temporary Redirect\r\nLocation: " + other.url().toEncoded();
  EXPECT_EQ(send(sender, "Hello"), SupportFeedbackResult(SupportFeedbackFailure::serverRejected(307)));
  // Gives a wrongly started second request a chance to show up before the list is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(other.requests.empty());
}

TEST_F(SupportFeedbackReporterTest, TransportFailuresAndTheTimeOut) {
  // Nobody listens on a port just closed.
  QUrl closed;
  {
    // The address is taken while the server lives; leaving the block destroys it and frees the
    // port.
    SupportHttpServer gone;
    closed = gone.url();
  }
  auto refused = send(reporter(closed), "Hello");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, Kind::transport);

  // A 200 whose body is cut off on the way.
  server.status = 200;
  server.body = R"({"ok":)";
  // Only 6 bytes follow although 200 are announced. The fragment is not valid JSON either, but a
  // broken transfer must be reported as such and not as a decoding failure.
  server.announcedLength = 200;
  auto cutOff = send(reporter(server.url()), "Hello");
  ASSERT_TRUE(cutOff);
  EXPECT_EQ(cutOff->kind, Kind::transport) << cutOff->detail.toStdString();

  server.answers = false;
  auto sender = reporter(server.url());
  // Calls the reporter directly, since the send() helper would wait for an outcome that cannot
  // come until the clock is advanced.
  std::optional<SupportFeedbackResult> result;
  sender->send("Hello", std::nullopt, std::nullopt, [&](SupportFeedbackResult r) { result = r; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.empty(); }, 20000));
  clock->advance(59.9);
  QCoreApplication::processEvents();
  EXPECT_FALSE(result) << "still waiting before 60 s";
  // Brings the total to 60 s, which is when the request is given up.
  clock->advance(0.1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->kind, Kind::transport);
}

TEST_F(SupportFeedbackReporterTest, AMissingEndpointFailsBeforeAnythingElseAndCaptureModeNeverTouchesTheNetwork) {
  const QString capture = folder.filePath("capture.json");
  // Capture is fully set up before the first send, so the missing file afterwards proves that the
  // endpoint is checked before anything is captured.
  defaults->setString(PreferenceKeys::SupportFeedbackReporterCaptureFile, capture);
  captureAllowed = true;
  auto missing = send(reporter(std::nullopt), "Hello");
  EXPECT_EQ(missing, SupportFeedbackResult(SupportFeedbackFailure{Kind::missingEndpoint, 0, {}}));
  EXPECT_FALSE(QFile::exists(capture));

  auto sender = reporter(server.url());
  // The endpoint points to the running server, yet this success comes without a request to it, as
  // the count of zero further down confirms.
  EXPECT_EQ(send(sender, "Hello", QStringLiteral("a@b.c")), SupportFeedbackResult());
  QFile file(capture);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray captured = file.readAll();
  file.close();
  // The captured file must be byte for byte the body that would have been posted for the same
  // input.
  EXPECT_EQ(captured, sender->requestBody("Hello", QStringLiteral("a@b.c"), std::nullopt).toJSON());

  defaults->setNumber(PreferenceKeys::SupportFeedbackReporterMockStatusCode, 503);
  // The earlier file has to go first, or its mere existence would say nothing about this send.
  QFile::remove(capture);
  EXPECT_EQ(send(sender, "Again"), SupportFeedbackResult(SupportFeedbackFailure::serverRejected(503)));
  EXPECT_TRUE(QFile::exists(capture)) << "written before the simulated status";

  // The parent folders do not exist, so the file cannot be opened for writing. The simulated
  // status is removed as well, which leaves the file as the only cause of failure.
  defaults->setString(PreferenceKeys::SupportFeedbackReporterCaptureFile, folder.filePath("no/such/folder/capture.json"));
  defaults->removeValue(PreferenceKeys::SupportFeedbackReporterMockStatusCode);
  auto unwritable = send(sender, "Hello");
  ASSERT_TRUE(unwritable);
  EXPECT_EQ(unwritable->kind, Kind::captureFile);
  EXPECT_TRUE(server.requests.empty());

  // Without "--debug-ui-testing" the capture file is ignored.
  captureAllowed = false;
  defaults->setString(PreferenceKeys::SupportFeedbackReporterCaptureFile, capture);
  EXPECT_EQ(send(sender, "Hello"), SupportFeedbackResult());
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(SupportFeedbackReporterTest, TheEndpointOverrideIsReadOnEverySendAndMustBeSafe) {
  // No endpoint provider is set, so the reporter falls back on the stored override and then on the
  // built-in endpoint.
  SupportFeedbackReporter::Options options;
  options.userDefaults = defaults;
  options.scheduler = clock;
  options.allowsDebugCapture = [] { return false; };
  auto sender = std::make_shared<SupportFeedbackReporter>(std::move(options));
  // The build configures no endpoint.
  ASSERT_EQ(SupportFeedbackReporter::builtInEndpoint(), std::nullopt);
  EXPECT_EQ(send(sender, "Hello"), SupportFeedbackResult(SupportFeedbackFailure{Kind::missingEndpoint, 0, {}}));
  // Stored after the reporter was built and had already failed once, so the next send succeeds
  // only if the preference is looked up again.
  defaults->setString(PreferenceKeys::SupportFeedbackReporterEndpoint, server.url().toString());
  EXPECT_EQ(send(sender, "Hello"), SupportFeedbackResult()) << "no restart needed";
  EXPECT_EQ(server.requests.size(), 1u);

  struct Case {
    QString text;
    bool accepted;
  };
  // HTTPS is accepted for any host, in either letter case of the scheme, but needs a host. Plain
  // HTTP is accepted only for this machine: localhost, the IPv6 loopback and the whole IPv4
  // loopback block. A host name that merely begins like a loopback address is refused, and so is
  // an address in a private network.
  const std::vector<Case> cases{
      {"https://support.example.org/support/request", true},
      {"HTTPS://support.example.org/support/request", true},
      {"http://127.0.0.1:8080/support/request", true},
      {"http://127.1.2.3/support/request", true},
      {"http://[::1]:9000/support/request", true},
      {"http://localhost/support/request", true},
      {"http://support.example.org/support/request", false},
      {"http://127.0.0.1.example.org/support/request", false},
      {"http://10.0.0.1/support/request", false},
      {"ftp://support.example.org/x", false},
      {"file:///tmp/capture", false},
      {"https:///no-host", false},
      {"not a url", false},
      {"", false},
  };
  for (const Case& c : cases) {
    defaults->setString(PreferenceKeys::SupportFeedbackReporterEndpoint, c.text);
    // Asks for the endpoint without sending, so the outside hosts in the table are never
    // contacted.
    const auto endpoint = SupportFeedbackReporter::defaultEndpoint(*defaults);
    EXPECT_EQ(endpoint.has_value(), c.accepted) << c.text.toStdString();
  }
}

}  // namespace
