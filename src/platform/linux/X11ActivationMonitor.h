#pragma once
// Follows _NET_ACTIVE_WINDOW on the root window through a connection of its
// own, read by a thread of its own as each change comes; on the main thread a
// change of the frontmost process is reported with the application
// X11Workspace names for it, and every change of the active window to
// whoever follows the window itself.
#include <QtGlobal>
#include <functional>
#include <memory>

#include "platform/ActivationMonitor.h"

namespace platform::linux_x11 {

class X11ActivationMonitor final : public ActivationMonitor {
 public:
  X11ActivationMonitor();
  ~X11ActivationMonitor() override;
  void setListener(Listener listener) override;
  // `listener` runs on the main thread after each change of the active
  // window, with the window now active (0 for none), whichever process owns
  // it. Independent of the application listener; an empty one stops it.
  void setActiveWindowListener(std::function<void(quint64 window)> listener);

 private:
  void start();
  void stop();
  void startOrStop();

  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
