#pragma once
// Putting the computer to sleep (on Linux: logind's Suspend over the system bus).
#include <QString>
#include <functional>

namespace platform {

class SystemPower {
 public:
  enum class Outcome { requested, serviceUnavailable, refused };
  virtual ~SystemPower() = default;
  // Asks for sleep and returns at once, without waiting for the answer;
  // `done` gets the outcome later, on the calling thread's event loop.
  virtual void suspend(std::function<void(Outcome)> done) = 0;
};

}  // namespace platform
