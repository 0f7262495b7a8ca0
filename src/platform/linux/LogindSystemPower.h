#pragma once
// Sleep through logind: org.freedesktop.login1.Manager.Suspend on the system
// bus, or on the bus at `busAddress` when one is given (tests stand up their
// own logind there).
#include <QString>

#include "platform/SystemPower.h"

namespace platform::linux_x11 {

class LogindSystemPower final : public SystemPower {
 public:
  explicit LogindSystemPower(QString busAddress = {});
  Outcome suspend() override;

 private:
  QString m_busAddress;
};

}  // namespace platform::linux_x11
