/*
 * Turns one support message into a single POST and whatever comes back into one result. send()
 * asks for the endpoint, builds the record and offers it to capture mode; only when that declines
 * is the request posted. From then on the reply's signal handlers share one InFlight record, which
 * the time-out reaches through a weak pointer. Time-out and oversized answers both abort the
 * reply, so they end in finish() like a normal answer. finish() stops the timer, classifies the
 * result and hands it over on a later event-loop turn.
 */
#include "feedback/SupportFeedbackReporter.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include "common/AtomicFile.h"
#include "common/Version.h"
#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"
#include "store/CrashReporterAttributes.h"

namespace feedback {

#ifndef ORVANE_SUPPORT_ENDPOINT
#define ORVANE_SUPPORT_ENDPOINT ""
#endif

namespace {

// Folds absent, empty and whitespace-only text into one case, so a blank field is left out of the
// JSON rather than sent as an empty string: "  hi " gives "hi", "   " gives none.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Calls `work` on the calling thread's next event-loop turn.
void later(std::function<void()> work) { QTimer::singleShot(0, [work = std::move(work)] { work(); }); }

// The answer to a finished reply whose body (at most kMaxAnswerBytes) is `body`.
SupportFeedbackResult outcome(QNetworkReply& reply, const QByteArray& body, bool timedOut, bool tooLarge) {
  using Kind = SupportFeedbackFailure::Kind;
  // Must come first: the timer ends the request with abort(), which would otherwise show up as a
  // cancelled transfer, or as a 2xx answer if the headers had already arrived.
  if (timedOut) return SupportFeedbackFailure{Kind::transport, 0, QStringLiteral("The request timed out.")};
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A refusal stays a refusal, whatever page came with it.
  if (tooLarge && (!status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299)))
    return SupportFeedbackFailure{Kind::invalidResponse, 0, QStringLiteral("The answer is too long.")};
  // No status means that no HTTP answer was received. Qt's own error text then explains it, if
  // there is an error.
  if (!status.isValid()) {
    if (reply.error() != QNetworkReply::NoError) return SupportFeedbackFailure{Kind::transport, 0, reply.errorString()};
    return SupportFeedbackFailure{Kind::invalidResponse, 0, {}};
  }
  const int code = status.toInt();
  // Redirects are not followed, so a 302 also lands here and is reported as serverRejected(302).
  if (code < 200 || code > 299) return SupportFeedbackFailure::serverRejected(code);
  // Network errors are the codes below 100: an answer cut off on the way.
  if (reply.error() != QNetworkReply::NoError && reply.error() < 100)
    return SupportFeedbackFailure{Kind::transport, 0, reply.errorString()};
  // A 2xx answer without a body is a success. This has to precede the parser, which reports an
  // error for empty input.
  if (body.isEmpty()) return std::nullopt;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    return SupportFeedbackFailure{Kind::decoding, 0, parseError.errorString()};
  if (!document.isObject())
    return SupportFeedbackFailure{Kind::decoding, 0, QStringLiteral("The answer is not a JSON object.")};
  const QJsonValue ok = document.object().value(QStringLiteral("ok"));
  // "ok" is optional. {} and {"ok":null} succeed, {"ok":false} is an invalidResponse and
  // {"ok":"yes"} a decoding failure.
  if (ok.isUndefined() || ok.isNull()) return std::nullopt;
  if (!ok.isBool()) return SupportFeedbackFailure{Kind::decoding, 0, QStringLiteral("\"ok\" is not a Boolean.")};
  if (!ok.toBool()) return SupportFeedbackFailure{Kind::invalidResponse, 0, {}};
  return std::nullopt;
}

}  // namespace

QByteArray SupportFeedbackRequest::toJSON() const {
  QJsonObject object{
      {QStringLiteral("message"), message},       {QStringLiteral("installId"), installId},
      {QStringLiteral("appVersion"), appVersion}, {QStringLiteral("buildVersion"), buildVersion},
      {QStringLiteral("osVersion"), osVersion},   {QStringLiteral("source"), source},
  };
  // An absent field gets no key at all, not a JSON null.
  if (email) object.insert(QStringLiteral("email"), *email);
  if (diagnosticsText) object.insert(QStringLiteral("diagnosticsText"), *diagnosticsText);
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The state of one posted request. The connections on the reply own it, so it lasts until the
// reply is deleted; it refers back to the reply without owning it, which avoids an ownership
// cycle.
struct SupportFeedbackReporter::InFlight {
  std::shared_ptr<SupportFeedbackReporter> reporter;  // keeps the network alive until the answer
  QPointer<QNetworkReply> reply;
  common::Scheduler::TimerId timer = 0;
  QByteArray body;  // what has arrived of the answer, at most kMaxAnswerBytes
  // timedOut and tooLarge say why the reply was aborted. They are set before abort(), because
  // abort() can run finish() before it returns.
  bool timedOut = false;
  bool tooLarge = false;
  bool finished = false;
  std::function<void(SupportFeedbackResult)> completion;
};

// Fills each empty option with its default, so the other methods call the providers and the
// scheduler without testing for them.
SupportFeedbackReporter::SupportFeedbackReporter(Options options) : m_options(std::move(options)) {
  if (!m_options.endpointProvider) {
    auto defaults = m_options.userDefaults;
    m_options.endpointProvider = [defaults]() -> std::optional<QUrl> {
      return defaults ? defaultEndpoint(*defaults) : builtInEndpoint();
    };
  }
  if (!m_options.allowsDebugCapture) {
    m_options.allowsDebugCapture = [] {
      return QCoreApplication::arguments().contains(QStringLiteral("--debug-ui-testing"));
    };
  }
  if (!m_options.scheduler) m_options.scheduler = std::make_shared<common::QtScheduler>();
  // Deleted on the event loop: the last owner may be a reply's own handler.
  m_network = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager,
                                                     [](QNetworkAccessManager* network) { network->deleteLater(); });
}

SupportFeedbackReporter::~SupportFeedbackReporter() = default;

QString SupportFeedbackReporter::defaultAppVersion() { return QStringLiteral(ORVANE_VERSION); }
QString SupportFeedbackReporter::defaultBuildVersion() { return QStringLiteral(ORVANE_BUILD); }
QString SupportFeedbackReporter::defaultOSVersion() { return QSysInfo::prettyProductName(); }

// The configured text passes the same check as the user default, so a build cannot bring in plain
// http to another machine. Text that fails counts as no endpoint.
std::optional<QUrl> SupportFeedbackReporter::builtInEndpoint() {
  const QUrl url(QString::fromUtf8(ORVANE_SUPPORT_ENDPOINT), QUrl::StrictMode);
  if (url.isEmpty() || !url.isValid() || !isAllowedEndpoint(url)) return std::nullopt;
  return url;
}

bool SupportFeedbackReporter::isAllowedEndpoint(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("https")) return true;
  if (scheme != QStringLiteral("http")) return false;
  const QString host = url.host().toLower();
  if (host == QStringLiteral("localhost")) return true;
  // Parses address literals only and looks up no names. Any host name other than localhost
  // therefore gives a null address and is refused over http, even if it would resolve to this
  // machine.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// An override that is empty, malformed or not allowed is passed over without an error, and the
// built-in endpoint is used.
std::optional<QUrl> SupportFeedbackReporter::defaultEndpoint(const platform::UserDefaults& standardDefaults) {
  if (const auto text = standardDefaults.stringValue(PreferenceKeys::SupportFeedbackReporterEndpoint)) {
    const QUrl url(*text, QUrl::StrictMode);
    // The message, the address and the diagnostics go wherever this points:
    // only an encrypted connection, or one that stays on this machine.
    if (!text->isEmpty() && url.isValid() && isAllowedEndpoint(url)) return url;
  }
  return builtInEndpoint();
}

SupportFeedbackRequest SupportFeedbackReporter::requestBody(const QString& message, const std::optional<QString>& email,
                                                            const std::optional<QString>& diagnosticsText) const {
  SupportFeedbackRequest request;
  request.message = message.trimmed();
  request.email = trimmedOrNone(email);
  request.diagnosticsText = trimmedOrNone(diagnosticsText);
  // Dereferences the store, so userDefaults must be set before a record can be built.
  request.installId = InstallationIdentity::installID(*m_options.userDefaults);
  request.appVersion = m_options.appVersion;
  request.buildVersion = m_options.buildVersion;
  request.osVersion = m_options.osVersion;
  return request;
}

// The result has two levels. An empty outer optional means "not captured, go on to the network"; a
// filled one holds the send's result, which is itself empty on success.
std::optional<SupportFeedbackResult> SupportFeedbackReporter::handleDebugCaptureIfNeeded(
    const SupportFeedbackRequest& request) const {
  if (!m_options.allowsDebugCapture()) return std::nullopt;
  const platform::UserDefaults& defaults = *m_options.userDefaults;
  const QString path = defaults.stringValue(PreferenceKeys::SupportFeedbackReporterCaptureFile).value_or(QString());
  if (path.isEmpty()) return std::nullopt;
  // Writes the same bytes that would be posted. A failed write ends the send with captureFile and
  // does not fall back to the network.
  if (const common::WriteResult written = common::writeFileAtomically(path, request.toJSON()); !written) {
    return SupportFeedbackResult(SupportFeedbackFailure{SupportFeedbackFailure::Kind::captureFile, 0, written.error});
  }
  // A missing or zero status counts as 200; 503 makes the send report serverRejected(503).
  int status = static_cast<int>(defaults.numberValue(PreferenceKeys::SupportFeedbackReporterMockStatusCode).value_or(0));
  if (status == 0) status = 200;
  if (status < 200 || status > 299) return SupportFeedbackResult(SupportFeedbackFailure::serverRejected(status));
  // A captured success. Returning std::nullopt here would empty the outer optional instead, and
  // send() would post the request after all.
  return SupportFeedbackResult();
}

bool SupportFeedbackReporter::hasEndpoint() const { return m_options.endpointProvider().has_value(); }

void SupportFeedbackReporter::send(const QString& message, const std::optional<QString>& email,
                                   const std::optional<QString>& diagnosticsText,
                                   std::function<void(SupportFeedbackResult)> completion) {
  // Asked before capture mode is tried, so a captured send needs an endpoint too.
  const std::optional<QUrl> endpoint = m_options.endpointProvider();
  if (!endpoint) {
    // Deferred, as in the capture branch below, so that the completion never runs inside send().
    later([completion] { completion(SupportFeedbackFailure{SupportFeedbackFailure::Kind::missingEndpoint, 0, {}}); });
    return;
  }
  const SupportFeedbackRequest request = requestBody(message, email, diagnosticsText);
  if (std::optional<SupportFeedbackResult> captured = handleDebugCaptureIfNeeded(request)) {
    later([completion, result = *captured] { completion(result); });
    return;
  }

  QNetworkRequest httpRequest(*endpoint);
  httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // A redirect answers the request: it is not followed with the user's text.
  httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  httpRequest.setTransferTimeout(0);  // the time-out below counts from the start

  auto flight = std::make_shared<InFlight>();
  // Requires that a shared_ptr owns the reporter; otherwise shared_from_this() throws
  // std::bad_weak_ptr.
  flight->reporter = shared_from_this();
  flight->completion = std::move(completion);
  flight->reply = m_network->post(httpRequest, request.toJSON());
  // Qt buffers no more than this between reads, so a long answer is never
  // held whole: what arrives is taken as it comes and the request ends once
  // the answer is longer than a small JSON object can be.
  flight->reply->setReadBufferSize(kMaxAnswerBytes + 1);
  // Ends the request early when the announced length is over the limit. A length that is missing
  // or too low is caught by takeAnswer(), which counts the bytes themselves.
  QObject::connect(flight->reply, &QNetworkReply::metaDataChanged, flight->reply, [flight] {
    bool known = false;
    const qlonglong announced = flight->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > kMaxAnswerBytes) abandonLongAnswer(*flight);
  });
  QObject::connect(flight->reply, &QNetworkReply::readyRead, flight->reply, [flight] { takeAnswer(*flight); });
  // The raw `this` stays valid because flight->reporter holds the reporter until the turn after
  // finish().
  QObject::connect(flight->reply, &QNetworkReply::finished, flight->reply, [this, flight] { finish(flight); });
  // Weak, so a pending timer does not prolong the life of the record or, through it, the reporter.
  std::weak_ptr<InFlight> weak = flight;
  flight->timer = m_options.scheduler->schedule(kTimeoutSeconds, [weak] {
    const auto current = weak.lock();
    if (!current || current->finished || !current->reply) return;
    current->timedOut = true;
    current->reply->abort();  // finishes the reply
  });
}

// Reached from the announced length and from the counted bytes; the guard lets only the first one
// act. The flag is set before abort() so that finish(), run by it, reads no more and reports the
// answer as too long.
void SupportFeedbackReporter::abandonLongAnswer(InFlight& flight) {
  if (flight.tooLarge || flight.finished) return;
  flight.tooLarge = true;
  flight.body.clear();
  flight.reply->abort();  // finishes the reply
}

void SupportFeedbackReporter::takeAnswer(InFlight& flight) {
  if (flight.tooLarge || !flight.reply) return;
  // Reads up to one byte past the limit, which tells an answer of exactly 65536 bytes (accepted)
  // from a longer one. With 65000 bytes held, at most 537 more are read.
  flight.body += flight.reply->read(kMaxAnswerBytes + 1 - flight.body.size());
  if (flight.body.size() > kMaxAnswerBytes) abandonLongAnswer(flight);
}

void SupportFeedbackReporter::finish(const std::shared_ptr<InFlight>& flight) {
  if (flight->finished) return;
  // Picks up bytes that are still unread when the reply finishes. It runs before `finished` is set
  // because abandonLongAnswer() does nothing afterwards.
  takeAnswer(*flight);
  flight->finished = true;
  m_options.scheduler->cancel(flight->timer);
  QNetworkReply* reply = flight->reply;
  const SupportFeedbackResult result = outcome(*reply, flight->body, flight->timedOut, flight->tooLarge);
  reply->deleteLater();
  // Hand over and let go of the reporter after this turn: the handler that
  // runs this belongs to the reply.
  later([flight, result] {
    // Moved out so that whatever the completion captured is released with this turn, not with the
    // record. reset() may destroy the reporter, and nothing after it here uses one.
    auto completion = std::move(flight->completion);
    flight->reporter.reset();
    completion(result);
  });
}

}  // namespace feedback
