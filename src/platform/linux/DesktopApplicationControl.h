#pragma once
// Opening and launching through GIO (desktop entries with their Exec field
// codes, Terminal= and D-Bus activation, and the desktop's default handlers),
// and steering the windows of running applications through EWMH requests to
// the window manager.
#include "platform/ApplicationControl.h"

namespace platform::linux_x11 {

class DesktopApplicationControl final : public ApplicationControl {
 public:
  bool open(const QUrl& url) override;
  bool open(const QUrl& url, const QString& applicationPath) override;
  bool launch(const QString& applicationPath, const QStringList& arguments) override;
  bool activate(const ApplicationInfo& application) override;
  bool hide(const ApplicationInfo& application) override;
  std::vector<quint64> windows(const ApplicationInfo& application) override;
  bool activateWindow(quint64 window) override;
  bool presentOwnWindow(quint64 window, const QString& startupId) override;
  bool openFileManager() override;
};

}  // namespace platform::linux_x11
