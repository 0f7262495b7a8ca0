#pragma once
#include "platform/Workspace.h"

namespace platform::linux_x11 {

// Applications from desktop entries and EWMH window properties.
class X11Workspace final : public Workspace {
 public:
  std::optional<ApplicationInfo> frontmostApplication() const override;
  std::vector<ApplicationInfo> runningApplications() const override;
  bool applicationExists(const QString& path) const override;
  std::optional<QString> pathForBundleIdentifier(const QString& bundleIdentifier) const override;
  // Also the same when `path` is the executable the process runs, or a
  // desktop entry whose command starts that executable.
  bool isSame(const ApplicationInfo& application, const QString& path) const override;
  // Its desktop entry is in the category TerminalEmulator, or its window
  // class is one of a known terminal's (for one started without an entry).
  bool isTerminalEmulator(const ApplicationInfo& application) const override;
  // By its executable or its window class.
  bool pastesPrimarySelection(const ApplicationInfo& application) const override;

  // The application for a process: its desktop entry when one names the same
  // executable, else the executable itself.
  static ApplicationInfo applicationForProcess(qint64 pid, const QString& windowClass);
};

}  // namespace platform::linux_x11
