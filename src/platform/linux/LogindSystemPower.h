#pragma once
// Sleep through logind: org.freedesktop.login1.Manager.Suspend on the system
// bus, or on the bus at `busAddress` when one is given (tests stand up their
// own logind there). The call is asynchronous: logind may take seconds to
// answer (it asks for authorisation first), and nobody waits for it.
#include <QObject>
#include <QString>

#include "platform/SystemPower.h"

namespace platform::linux_x11 {

class LogindSystemPower final : public SystemPower {
 public:
  explicit LogindSystemPower(QString busAddress = {});
  // `done` runs on the thread that made this object; never after it is gone.
  void suspend(std::function<void(Outcome)> done) override;

 private:
  QString m_busAddress;
  QObject m_context;  // ends pending answers with this object
};

}  // namespace platform::linux_x11
