#pragma once
// Opens URLs through the desktop's handlers (xdg-open and friends).
#include "platform/Opener.h"

namespace platform::linux_x11 {

class DesktopOpener final : public Opener {
 public:
  bool openURL(const QUrl& url) override;
  // Through xdg-open, whose exit status says whether a handler was found.
  void openURL(const QUrl& url, std::function<void()> failed) override;
  // Through org.freedesktop.FileManager1 when a file manager offers it.
  bool revealFile(const QString& path) override;
};

}  // namespace platform::linux_x11
