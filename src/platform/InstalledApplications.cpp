/*
 * Holds one process-wide shared pointer, which the setter replaces and the getter hands out by
 * copy.
 */
#include "platform/InstalledApplications.h"

namespace platform {

namespace {
std::shared_ptr<InstalledApplications>& current() {
  static std::shared_ptr<InstalledApplications> applications;
  return applications;
}
}  // namespace

std::shared_ptr<InstalledApplications> installedApplications() { return current(); }

void setInstalledApplications(std::shared_ptr<InstalledApplications> applications) {
  // Copies handed out earlier keep the previous object alive.
  current() = std::move(applications);
}

}  // namespace platform
