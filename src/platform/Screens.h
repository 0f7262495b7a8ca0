#pragma once
// The monitors of the desktop. Every rectangle uses one global convention:
// origin at the top-left corner of the virtual desktop, y growing downward,
// so monitors that are not aligned at the top need no special case.
#include <QList>
#include <QRect>
#include <optional>
#include <vector>

class QScreen;

namespace platform {

// The window with the keyboard focus: its frame in its root window's device
// pixels, and the monitors it can be on (empty: any of them; with several X
// screens, the monitors of its own).
struct FocusedWindowPlace {
  QRect frame;
  QList<QScreen*> screens;
};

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
