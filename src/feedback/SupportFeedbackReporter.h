#pragma once
// Sends one support request: the user's message, an optional reply address and
// an optional diagnostics text, as one HTTP POST of a JSON object to the
// support endpoint. One send makes at most one request; nothing is retried,
// queued, stored or logged. The answer arrives on the thread that called
// send(), through its completion.
//
// The endpoint is the address in the user default
// "SupportFeedbackReporterEndpoint" when that is a safe one (https, or http
// to this machine only), else the address the build was configured with
// (ORVANE_SUPPORT_ENDPOINT, empty by default: then there is none).
//
// Under "--debug-ui-testing" the request can be captured to a file instead
// (interface tests): "SupportFeedbackReporterCaptureFile" names the file and
// "SupportFeedbackReporterMockStatusCode" the status the send then reports.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "common/Clock.h"

class QNetworkAccessManager;
namespace platform {
class UserDefaults;
}

namespace feedback {

// The request record; its JSON is the request body.
struct SupportFeedbackRequest {
  QString message;                         // trimmed
  std::optional<QString> email;            // trimmed; none when empty
  std::optional<QString> diagnosticsText;  // trimmed; none when empty
  QString installId;
  QString appVersion;
  QString buildVersion;
  QString osVersion;
  QString source = QStringLiteral("settings");

  // One compact JSON object: six keys, plus "email" and "diagnosticsText"
  // when present.
  QByteArray toJSON() const;
  bool operator==(const SupportFeedbackRequest&) const = default;
};

// Why a send failed.
struct SupportFeedbackFailure {
  enum class Kind {
    missingEndpoint,  // no endpoint is configured
    serverRejected,   // an HTTP status outside 200...299 (statusCode)
    invalidResponse,  // not an HTTP answer, its body said "ok": false, or a body over kMaxAnswerBytes
    transport,        // no connection, time-out or cancellation (detail)
    decoding,         // a 2xx body that is not a JSON object with a Boolean "ok" (detail)
    captureFile,      // capture mode could not write its file (detail)
  };
  Kind kind = Kind::transport;
  int statusCode = 0;
  QString detail;

  static SupportFeedbackFailure serverRejected(int statusCode) { return {Kind::serverRejected, statusCode, {}}; }
  bool operator==(const SupportFeedbackFailure&) const = default;
};

// Empty on success.
using SupportFeedbackResult = std::optional<SupportFeedbackFailure>;

class SupportFeedbackReporter : public std::enable_shared_from_this<SupportFeedbackReporter> {
 public:
  static constexpr double kTimeoutSeconds = 60;
  // The answer is a small JSON object: a longer body is not read on, and the
  // request is abandoned as an invalid answer.
  static constexpr qsizetype kMaxAnswerBytes = 64 * 1024;

  struct Options {
    // The endpoint, asked anew on every send. Empty: defaultEndpoint() over
    // `userDefaults`.
    std::function<std::optional<QUrl>()> endpointProvider;
    // The store the installation identifier and the capture settings are read from (required).
    std::shared_ptr<platform::UserDefaults> userDefaults;
    // The app's version and build number; empty text when unknown.
    QString appVersion = defaultAppVersion();
    QString buildVersion = defaultBuildVersion();
    QString osVersion = defaultOSVersion();
    // Whether capture mode may run. Empty: "--debug-ui-testing" is among the
    // process's arguments.
    std::function<bool()> allowsDebugCapture;
    // Runs the time-out. Empty: a Qt timer on the calling thread.
    std::shared_ptr<common::Scheduler> scheduler;
  };

  explicit SupportFeedbackReporter(Options options);
  ~SupportFeedbackReporter();
  SupportFeedbackReporter(const SupportFeedbackReporter&) = delete;
  SupportFeedbackReporter& operator=(const SupportFeedbackReporter&) = delete;

  // Sends one request and calls `completion` once with the outcome, never
  // before send() returns. The request runs to its end even when the caller
  // drops the reporter; call from a thread with a Qt event loop.
  void send(const QString& message, const std::optional<QString>& email,
            const std::optional<QString>& diagnosticsText, std::function<void(SupportFeedbackResult)> completion);

  // Whether a request has somewhere to go now (the endpoint send() would use).
  bool hasEndpoint() const;

  // The record send() would post for these inputs.
  SupportFeedbackRequest requestBody(const QString& message, const std::optional<QString>& email,
                                     const std::optional<QString>& diagnosticsText) const;

  // The override in `standardDefaults` when it is a URL the request may go
  // to, else the built-in endpoint; none when neither is set.
  static std::optional<QUrl> defaultEndpoint(const platform::UserDefaults& standardDefaults);
  // Whether a request may be sent to `url`: https with a host, or http to a
  // loopback address (127.0.0.0/8, ::1, localhost).
  static bool isAllowedEndpoint(const QUrl& url);
  // The endpoint configured at build time; none when the build set none.
  static std::optional<QUrl> builtInEndpoint();

  static QString defaultAppVersion();
  static QString defaultBuildVersion();
  static QString defaultOSVersion();

 private:
  struct InFlight;
  // Handles the request in capture mode; none when capture mode is off.
  std::optional<SupportFeedbackResult> handleDebugCaptureIfNeeded(const SupportFeedbackRequest& request) const;
  void finish(const std::shared_ptr<InFlight>& flight);
  // Reads what has arrived of the answer; past kMaxAnswerBytes, abandons it.
  static void takeAnswer(InFlight& flight);
  static void abandonLongAnswer(InFlight& flight);

  Options m_options;
  std::shared_ptr<QNetworkAccessManager> m_network;
};

}  // namespace feedback
