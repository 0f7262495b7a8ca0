#pragma once
// The consent rule in front of the crash-reporting client. "AutomaticallySendDiagnostics"
// is read afresh at every decision: while it is off nothing is reported, no
// metadata is attached and no breadcrumb is left. Every consent-gated report
// first refreshes the crash-report metadata.
//
// installHooks() connects the soft assertions and operation errors of every
// layer (model/Assertion.h) and the store's metadata sink; engineDiagnostics()
// and actionDiagnostics() are what the engine and the executor are given.
// Callable from any thread.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "actions/ActionDiagnostics.h"
#include "app/DiagnosticsClient.h"
#include "engine/EngineNeighbours.h"
#include "model/Assertion.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationErrorReporting.h"

class DiagnosticsReporter : public std::enable_shared_from_this<DiagnosticsReporter> {
 public:
  struct Dependencies {
    std::shared_ptr<DiagnosticsClient> client;
    // Reads "AutomaticallySendDiagnostics".
    std::function<bool()> isConsentEnabled;
    // Refreshes the metadata (the app: CrashReporterAttributes on its
    // preferences and store, through the sink installHooks() installs).
    std::function<void()> refreshCrashReporterAttributes;
  };

  explicit DiagnosticsReporter(Dependencies dependencies);

  // The consent predicate over a user-defaults suite (absent reads as false).
  static std::function<bool()> consentReader(std::shared_ptr<platform::UserDefaults> userDefaults);

  bool isConsentEnabled() const;
  const std::shared_ptr<DiagnosticsClient>& client() const { return d.client; }

  void addMetadata(const QVariant& value, const QString& key, const QString& section);
  // The metadata is redacted to the allowed keys first (DiagnosticPayload).
  void leaveBreadcrumb(const QString& message, const QVariantMap& metadata);
  void reportAssertion(const AssertionException& exception);
  void reportOperationError(const DiagnosticOperationError& error);
  void reportError(const QString& domain, const QString& description);

  // Makes this reporter the receiver of every soft assertion, operation error
  // and crash-report metadata of the process.
  void installHooks();
  EngineDiagnostics engineDiagnostics();
  actions::ActionDiagnostics actionDiagnostics();
  // The configuration store's error hook.
  ConfigurationStoreRuntimeErrorHooks::NotifyError configurationErrorReporter();

 private:
  void refreshAttributes() const;

  Dependencies d;
};
