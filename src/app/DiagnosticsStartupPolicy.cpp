/*
 * Starts the crash reporter only when consent is given, with one predicate serving as all three
 * delivery callbacks; a missing predicate counts as no consent.
 */
#include "app/DiagnosticsStartupPolicy.h"

namespace DiagnosticsStartupPolicy {

void startIfAllowed(const std::function<bool()>& isConsentEnabled,
                    const std::function<void(DiagnosticsDeliveryCallbacks)>& start) {
  if (!isConsentEnabled || !isConsentEnabled()) return;
  DiagnosticsDeliveryCallbacks callbacks{isConsentEnabled, isConsentEnabled, isConsentEnabled};
  if (start) start(std::move(callbacks));
}

}  // namespace DiagnosticsStartupPolicy
