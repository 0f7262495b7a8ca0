#pragma once
// The installed applications through GIO, which the app also launches them
// with: GIO reads the desktop entries of $XDG_DATA_HOME and $XDG_DATA_DIRS,
// lets the user's entry hide a system one of the same id, and decides which
// entries menus show (NoDisplay, Hidden, OnlyShowIn, NotShowIn).
#include "platform/InstalledApplications.h"

namespace platform::linux_x11 {

class GioInstalledApplications final : public InstalledApplications {
 public:
  std::vector<InstalledApplication> applications() const override;
};

}  // namespace platform::linux_x11
