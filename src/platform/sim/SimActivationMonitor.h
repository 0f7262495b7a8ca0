#pragma once
// Activations played by the test.
#include "platform/ActivationMonitor.h"

namespace platform::sim {

class SimActivationMonitor final : public ActivationMonitor {
 public:
  void setListener(Listener listener) override { m_listener = std::move(listener); }
  // As if the application had come to the front.
  void activate(const ApplicationInfo& application, std::optional<double> changedAt = std::nullopt) {
    if (m_listener) m_listener(application, changedAt);
  }

 private:
  Listener m_listener;
};

}  // namespace platform::sim
