/*
 * Formats failure records and passes them to replaceable hooks that all threads share behind one
 * mutex. Both report functions take the same path: ask the consent provider, copy the matching
 * reporter, then call the copy with the lock released. A missing hook or an exception from one
 * ends the report quietly, so callers carry on either way.
 */
#include "model/Assertion.h"

#include <mutex>

namespace {

struct Hooks {
  std::mutex mutex;
  AssertionReporter assertionReporter;
  OperationErrorReporter operationErrorReporter;
  DiagnosticsConsentProvider consentProvider;
};

Hooks& hooks() {
  // Built on first use, which C++ makes thread-safe, so a hook can be set even during static
  // initialization.
  static Hooks instance;
  return instance;
}

// Copies the hooks under the lock so they run without it (a reporter may take
// other locks or replace a hook).
template <class F>
F copyHook(F Hooks::*member) {
  std::lock_guard lock(hooks().mutex);
  return hooks().*member;
}

// Counts as refusal when there is no provider or when it throws; only an explicit true lets a
// report out.
bool diagnosticsAllowed() {
  const auto provider = copyHook(&Hooks::consentProvider);
  if (!provider) return false;
  try {
    return provider();
  } catch (...) {
    return false;
  }
}

}  // namespace

AssertionException wrapAssertion(const QString& assertionMessage, const QString& file, int line) {
  return AssertionException{QStringLiteral("Assertion Exception"),
                            assertionMessage + QStringLiteral(": file ") + file + QStringLiteral(", line ") +
                                QString::number(line)};
}

// Domain and code are appended independently, each only when set; a failure without a code simply
// ends earlier.
QString DiagnosticOperationError::description() const {
  QString text = QStringLiteral("Diagnostic operation failure: area=") + area + QStringLiteral(", operation=") +
                 operation + QStringLiteral(", file=") + fileID + QStringLiteral(", line=") + QString::number(line);
  if (underlyingDomain) text += QStringLiteral(", domain=") + *underlyingDomain;
  if (underlyingCode) text += QStringLiteral(", code=") + QString::number(*underlyingCode);
  return text;
}

void setAssertionReporter(AssertionReporter reporter) {
  std::lock_guard lock(hooks().mutex);
  hooks().assertionReporter = std::move(reporter);
}

void setOperationErrorReporter(OperationErrorReporter reporter) {
  std::lock_guard lock(hooks().mutex);
  hooks().operationErrorReporter = std::move(reporter);
}

void setDiagnosticsConsentProvider(DiagnosticsConsentProvider provider) {
  std::lock_guard lock(hooks().mutex);
  hooks().consentProvider = std::move(provider);
}

void reportSoftAssertion(const QString& assertionMessage, const QString& file, int line) {
  const AssertionException exception = wrapAssertion(assertionMessage, file, line);
  if (!diagnosticsAllowed()) return;
  // Fetched after the consent answer, so a reporter replaced while the provider was running is the
  // one called.
  const auto reporter = copyHook(&Hooks::assertionReporter);
  if (!reporter) return;
  try {
    reporter(exception);
  } catch (...) {
    // A soft assertion never stops the program, not even when reporting fails.
  }
}

// Asks for consent afresh on each call, so a changed answer takes effect with the next report.
void reportOperationError(const DiagnosticOperationError& error) {
  if (!diagnosticsAllowed()) return;
  const auto reporter = copyHook(&Hooks::operationErrorReporter);
  if (!reporter) return;
  try {
    reporter(error);
  } catch (...) {
  }
}
