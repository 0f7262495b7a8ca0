#pragma once
// Installed applications that a test sets: returned as given.
#include "platform/InstalledApplications.h"

namespace platform::sim {

class SimInstalledApplications final : public InstalledApplications {
 public:
  explicit SimInstalledApplications(std::vector<InstalledApplication> applications = {})
      : list(std::move(applications)) {}
  std::vector<InstalledApplication> applications() const override { return list; }

  std::vector<InstalledApplication> list;
};

}  // namespace platform::sim
