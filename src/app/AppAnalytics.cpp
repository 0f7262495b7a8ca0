/*
 * Completes the client's configuration and starts it from inside the consent check, passing back
 * the client's own answer.
 */
#include "app/AppAnalytics.h"

#include "app/DiagnosticsStartupPolicy.h"

namespace AppAnalytics {

bool setup(DiagnosticsClient& client, const std::function<bool()>& isConsentEnabled,
           DiagnosticsClient::Configuration configuration) {
  // Stays false when the startup policy does not run the lambda.
  bool started = false;
  DiagnosticsStartupPolicy::startIfAllowed(isConsentEnabled, [&](DiagnosticsDeliveryCallbacks callbacks) {
    configuration.autoDetectErrors = true;
    configuration.callbacks = std::move(callbacks);
    started = client.start(std::move(configuration));
  });
  return started;
}

}  // namespace AppAnalytics
