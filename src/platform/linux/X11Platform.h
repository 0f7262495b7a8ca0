#pragma once
// The X11 session's implementations of the platform services.
#include <memory>

#include "platform/KeyEventPoster.h"
#include "platform/KeyboardLayout.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/linux/XTestKeyEventPoster.h"

namespace platform::linux_x11 {

// Key names of the current XKB layout and group, through xkbcommon. Without an
// X display it has no layout data (the default names apply).
class X11KeyboardLayout final : public KeyboardLayout {
 public:
  X11KeyboardLayout();
  ~X11KeyboardLayout() override;
  bool hasLayoutData() const override;
  KeyTranslation translate(int macKeyCode) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Applications from desktop entries and EWMH window properties.
class X11Workspace final : public Workspace {
 public:
  X11Workspace();
  ~X11Workspace() override;
  std::optional<ApplicationInfo> frontmostApplication() const override;
  std::vector<ApplicationInfo> runningApplications() const override;
  bool applicationExists(const QString& path) const override;
  std::optional<QString> pathForBundleIdentifier(const QString& bundleIdentifier) const override;

  // The application for a process: its desktop entry when one names the same
  // executable, else the executable itself.
  static ApplicationInfo applicationForProcess(qint64 pid, const QString& windowClass);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Top-level client windows from _NET_CLIENT_LIST_STACKING, front to back. A
// window kept above others (or a dock, notification or utility window) has
// layer 3, a window kept below -1, others 0.
class X11WindowList final : public WindowList {
 public:
  std::optional<QList<QVariantMap>> onScreenWindowsFrontToBack() const override;
};

// Installs the X11 services in the service slots.
void installX11Platform();

}  // namespace platform::linux_x11
