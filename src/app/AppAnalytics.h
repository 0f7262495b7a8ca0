#pragma once
// Starts the crash-reporting client once, when launching has finished, and
// only when the user allowed diagnostics at that moment. Consent given later
// in the run takes effect at the next launch.
#include <functional>

#include "app/DiagnosticsClient.h"

namespace AppAnalytics {

// `configuration` is completed with the delivery callbacks of
// DiagnosticsStartupPolicy. True when the client was started.
bool setup(DiagnosticsClient& client, const std::function<bool()>& isConsentEnabled,
           DiagnosticsClient::Configuration configuration = {});

}  // namespace AppAnalytics
