#pragma once
// Follows _NET_ACTIVE_WINDOW on the root window through a connection of its
// own, watched by the main thread's event loop; a change of the frontmost
// process is reported with the application X11Workspace names for it.
#include <QSocketNotifier>
#include <memory>

#include "platform/ActivationMonitor.h"

namespace platform::linux_x11 {

class X11ActivationMonitor final : public ActivationMonitor {
 public:
  X11ActivationMonitor();
  ~X11ActivationMonitor() override;
  void setListener(Listener listener) override;

 private:
  void start();
  void stop();
  void readEvents();

  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
