#pragma once
// Putting the computer to sleep (on Linux: logind's Suspend over the system bus).
#include <QString>

namespace platform {

class SystemPower {
 public:
  enum class Outcome { requested, serviceUnavailable, refused };
  virtual ~SystemPower() = default;
  // Asks for sleep without waiting for it.
  virtual Outcome suspend() = 0;
};

}  // namespace platform
