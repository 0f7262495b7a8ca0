#pragma once
// Panel windowing without a window system: a compositor runs when told so, and
// every request to keep a window on all workspaces or apart is recorded.
#include <cstdint>
#include <vector>

#include "platform/PanelWindowing.h"

namespace platform::sim {

class SimPanelWindowing final : public PanelWindowing {
 public:
  struct Request {
    std::uintptr_t window = 0;
    bool mapped = false;
    bool operator==(const Request&) const = default;
  };

  explicit SimPanelWindowing(bool compositor = false) : m_compositor(compositor) {}
  bool compositorRuns() const override { return m_compositor; }
  void keepOnAllWorkspaces(std::uintptr_t window, bool mapped) override { m_requests.push_back({window, mapped}); }
  void standApart(std::uintptr_t window) override { m_apart.push_back(window); }

  void setCompositorRuns(bool runs) { m_compositor = runs; }
  const std::vector<Request>& requests() const { return m_requests; }
  const std::vector<std::uintptr_t>& keptApart() const { return m_apart; }

 private:
  bool m_compositor;
  std::vector<Request> m_requests;
  std::vector<std::uintptr_t> m_apart;
};

}  // namespace platform::sim
