#pragma once
// Soft assertions: a failed internal expectation is wrapped as an exception
// record and handed to the crash reporter, but only while the user allows
// diagnostics. Execution always goes on and nothing is shown to the user.
#include <QString>
#include <functional>
#include <optional>

// The record a soft assertion produces. `name` is always "Assertion Exception".
struct AssertionException {
  QString name;
  QString reason;
  bool operator==(const AssertionException&) const = default;
};

// Builds the exception for a message raised at file:line. Reports nothing.
// The reason reads "<message>: file <file>, line <line>".
AssertionException wrapAssertion(const QString& assertionMessage, const QString& file, int line);

// A failed operation, reported like a soft assertion.
struct DiagnosticOperationError {
  QString area;
  QString operation;
  std::optional<QString> underlyingDomain;
  std::optional<qint64> underlyingCode;
  QString fileID;
  quint32 line = 0;

  QString description() const;
  bool operator==(const DiagnosticOperationError&) const = default;
};

// The hooks the application shell plugs in. The reporter receives the records
// (it refreshes the crash-report metadata before sending); the consent provider
// answers whether "AutomaticallySendDiagnostics" is on. Without a provider no
// report is sent. Both may be replaced at any time from any thread.
using AssertionReporter = std::function<void(const AssertionException&)>;
using OperationErrorReporter = std::function<void(const DiagnosticOperationError&)>;
using DiagnosticsConsentProvider = std::function<bool()>;

void setAssertionReporter(AssertionReporter reporter);
void setOperationErrorReporter(OperationErrorReporter reporter);
void setDiagnosticsConsentProvider(DiagnosticsConsentProvider provider);

// Wraps the message and passes it to the reporter when diagnostics are allowed;
// otherwise drops it. Never throws.
void reportSoftAssertion(const QString& assertionMessage, const QString& file, int line);
void reportOperationError(const DiagnosticOperationError& error);
