#pragma once
// What the executor needs of the crash reporter. The shell plugs in the real
// one; without it nothing is reported.
#include <QString>
#include <functional>

namespace actions {

struct ActionDiagnostics {
  // Whether the user allows diagnostics ("AutomaticallySendDiagnostics"),
  // read afresh at each call.
  std::function<bool()> isConsentEnabled;
  // Refreshes the metadata attached to later reports.
  std::function<void()> refreshCrashReporterAttributes;
  // Hands a handled error (its domain and description) to the crash reporter.
  std::function<void(const QString& domain, const QString& description)> notifyHandledError;
};

}  // namespace actions
