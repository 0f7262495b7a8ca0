#pragma once
// The consent gate of the crash reporter. Consent ("AutomaticallySendDiagnostics")
// is asked once at launch, before the client exists: without it the client
// is not started in that run at all. Once started, the client asks the three
// delivery callbacks before each error event, breadcrumb and session, and each
// reads consent afresh, so withdrawing it stops all delivery at once.
#include <functional>

struct DiagnosticsDeliveryCallbacks {
  std::function<bool()> allowsErrorDelivery;
  std::function<bool()> allowsBreadcrumbDelivery;
  std::function<bool()> allowsSessionDelivery;
};

namespace DiagnosticsStartupPolicy {

// Asks `isConsentEnabled` once; when it answers true, passes `start` callbacks
// that each ask it again whenever they are called.
void startIfAllowed(const std::function<bool()>& isConsentEnabled,
                    const std::function<void(DiagnosticsDeliveryCallbacks)>& start);

}  // namespace DiagnosticsStartupPolicy
