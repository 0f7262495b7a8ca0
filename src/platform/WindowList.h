#pragma once
// The windows on screen, front to back, as the window server reports them.
#include <QRectF>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace platform {

struct WindowInfo {
  std::optional<qint64> ownerPID;  // none when the window names no process
  int layer = 0;                   // above 0 floats over normal windows
  bool isOnscreen = false;
  std::optional<QRectF> bounds;
  bool operator==(const WindowInfo&) const = default;
};

class WindowList {
 public:
  virtual ~WindowList() = default;
  // On-screen windows, desktop elements excluded, front to back; nullopt when
  // the window server gives no list.
  virtual std::optional<std::vector<WindowInfo>> onScreenWindowsFrontToBack() const = 0;
};

}  // namespace platform
