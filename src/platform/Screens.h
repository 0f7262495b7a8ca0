#pragma once
// The monitors of the desktop. Every rectangle uses one global convention:
// origin at the top-left corner of the virtual desktop, y growing downward,
// so monitors that are not aligned at the top need no special case.
#include <QRect>
#include <optional>
#include <vector>

namespace platform {

struct ScreenInfo {
  QRect frame;         // the whole monitor
  QRect visibleFrame;  // without panels and docks (the work area)
  bool operator==(const ScreenInfo&) const = default;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // All monitors, in the platform's order.
  virtual std::vector<ScreenInfo> screens() const = 0;
  // The primary monitor, or nothing without any.
  virtual std::optional<ScreenInfo> mainScreen() const = 0;
};

}  // namespace platform
