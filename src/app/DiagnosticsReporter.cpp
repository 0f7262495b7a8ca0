/*
 * Puts a consent check before each call that hands data to the client, and packages those calls as
 * callbacks for other layers. The callbacks hold only a weak pointer to the reporter, so one that
 * outlives it does nothing, or answers false when asked for consent. The reporter must therefore
 * be owned by a shared_ptr before the hooks are made: otherwise weak_from_this() gives an empty
 * pointer and they stay silent.
 */
#include "app/DiagnosticsReporter.h"

#include "app/DiagnosticPayload.h"
#include "model/PreferenceKeys.h"
#include "store/CrashReporterAttributes.h"

DiagnosticsReporter::DiagnosticsReporter(Dependencies dependencies) : d(std::move(dependencies)) {}

std::function<bool()> DiagnosticsReporter::consentReader(std::shared_ptr<platform::UserDefaults> userDefaults) {
  // The predicate shares ownership of the suite, so the suite lives as long as the predicate does.
  // A null suite reads as no consent.
  return [userDefaults = std::move(userDefaults)] {
    return userDefaults && userDefaults->boolValue(PreferenceKeys::AutomaticallySendDiagnostics);
  };
}

// A missing predicate counts as no consent.
bool DiagnosticsReporter::isConsentEnabled() const { return d.isConsentEnabled && d.isConsentEnabled(); }

// Does not ask for consent itself. Values that come back through the metadata sink pass the check
// in addMetadata().
void DiagnosticsReporter::refreshAttributes() const {
  if (d.refreshCrashReporterAttributes) d.refreshCrashReporterAttributes();
}

void DiagnosticsReporter::addMetadata(const QVariant& value, const QString& key, const QString& section) {
  if (!isConsentEnabled() || !d.client) return;
  d.client->addMetadata(value, key, section);
}

void DiagnosticsReporter::leaveBreadcrumb(const QString& message, const QVariantMap& metadata) {
  if (!isConsentEnabled() || !d.client) return;
  d.client->leaveBreadcrumb(message, DiagnosticPayload::redactedMetadata(metadata), QStringLiteral("manual"));
}

void DiagnosticsReporter::reportAssertion(const AssertionException& exception) {
  if (!isConsentEnabled() || !d.client) return;
  // Must come before the notify call: the client copies its metadata into the report at that
  // moment, so values refreshed later would miss this report.
  refreshAttributes();
  d.client->notifyException(exception.name, exception.reason);
}

void DiagnosticsReporter::reportOperationError(const DiagnosticOperationError& error) {
  // Consent and refresh are left to reportError().
  reportError(QStringLiteral("DiagnosticOperationError"), error.description());
}

void DiagnosticsReporter::reportError(const QString& domain, const QString& description) {
  if (!isConsentEnabled() || !d.client) return;
  refreshAttributes();
  d.client->notifyError(domain, description);
}

void DiagnosticsReporter::installHooks() {
  const std::weak_ptr<DiagnosticsReporter> weak = weak_from_this();
  // Like the other hooks here, this locks the weak pointer on each call, which keeps the reporter
  // alive until that call ends.
  setDiagnosticsConsentProvider([weak] {
    const auto self = weak.lock();
    return self && self->isConsentEnabled();
  });
  setAssertionReporter([weak](const AssertionException& exception) {
    if (const auto self = weak.lock()) self->reportAssertion(exception);
  });
  setOperationErrorReporter([weak](const DiagnosticOperationError& error) {
    if (const auto self = weak.lock()) self->reportOperationError(error);
  });
  CrashReporterAttributes::installMetadataSink([weak](const QVariant& value, const QString& key, const QString& section) {
    if (const auto self = weak.lock()) self->addMetadata(value, key, section);
  });
}

EngineDiagnostics DiagnosticsReporter::engineDiagnostics() {
  const std::weak_ptr<DiagnosticsReporter> weak = weak_from_this();
  EngineDiagnostics diagnostics;
  diagnostics.leaveBreadcrumb = [weak](const QString& name, const QVariantMap& metadata) {
    if (const auto self = weak.lock()) self->leaveBreadcrumb(name, metadata);
  };
  // The engine refreshes the metadata itself just before it sends.
  diagnostics.sendHandledError = [weak](const QString& description) {
    const auto self = weak.lock();
    if (!self || !self->isConsentEnabled() || !self->d.client) return;
    // Goes straight to the client, because reportError() would refresh the metadata a second time.
    self->d.client->notifyError(QStringLiteral("TapDisabledRuntimeError"), description);
  };
  diagnostics.refreshCrashReporterAttributes = [weak] {
    if (const auto self = weak.lock()) self->refreshAttributes();
  };
  return diagnostics;
}

actions::ActionDiagnostics DiagnosticsReporter::actionDiagnostics() {
  const std::weak_ptr<DiagnosticsReporter> weak = weak_from_this();
  actions::ActionDiagnostics diagnostics;
  diagnostics.isConsentEnabled = [weak] {
    const auto self = weak.lock();
    return self && self->isConsentEnabled();
  };
  diagnostics.refreshCrashReporterAttributes = [weak] {
    if (const auto self = weak.lock()) self->refreshAttributes();
  };
  diagnostics.notifyHandledError = [weak](const QString& domain, const QString& description) {
    const auto self = weak.lock();
    if (!self || !self->isConsentEnabled() || !self->d.client) return;
    // No refresh happens here. The struct offers it as a separate callback, so calling that one
    // first is up to the holder.
    self->d.client->notifyError(domain, description);
  };
  return diagnostics;
}

ConfigurationStoreRuntimeErrorHooks::NotifyError DiagnosticsReporter::configurationErrorReporter() {
  const std::weak_ptr<DiagnosticsReporter> weak = weak_from_this();
  // This hook comes without a separate refresh callback, so it uses reportError(), which refreshes
  // before it notifies.
  return [weak](const ConfigurationRuntimeError& error) {
    if (const auto self = weak.lock()) self->reportError(QStringLiteral("ConfigurationRuntimeError"), error.description());
  };
}
