#pragma once
// The windows on screen, front to back, as the window server reports them.
#include <QRectF>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace platform {

struct WindowInfo {
  std::optional<qint64> ownerPID;  // none when the window names no process
  int layer = 0;                   // above 0 floats over normal windows
  bool isOnscreen = false;
  std::optional<QRectF> bounds;    // in the screen's coordinates
  // For people reading a window list (the hint window's debug info); the
  // decisions made from the list never use them.
  std::optional<QString> name;      // the title
  std::optional<qint64> windowID;   // the window server's number
  std::optional<double> alpha;      // 0 (clear) to 1 (opaque)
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
