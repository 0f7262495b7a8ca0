#pragma once
// Another application's user-interface elements as an accessibility service
// exposes them, as far as menu commands need them. Role names follow one
// vocabulary on every platform: "AXApplication", "AXMenuBar", "AXMenuBarItem",
// "AXMenu", "AXMenuItem" (others pass through unchanged). A menu bar item's or
// submenu item's first child is its menu, whose children are the items.
// Every call into the other process is bounded by a time-out.
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class AccessibleElement {
 public:
  // Codes of a press (and of other requests), in the accessibility API's own
  // numbering: 0 success, negative values for the failures.
  enum Code : int {
    kSuccess = 0,
    kFailure = -25200,
    kInvalidElement = -25202,
    kCannotComplete = -25204,
    kActionUnsupported = -25206,
    kApiDisabled = -25211,
  };

  virtual ~AccessibleElement() = default;
  virtual std::optional<QString> role() const = 0;
  // Nothing when the element has no readable text title.
  virtual std::optional<QString> title() const = 0;
  // An application's menu bar, or null.
  virtual std::shared_ptr<AccessibleElement> menuBar() const = 0;
  // Nothing when the children cannot be read.
  virtual std::optional<std::vector<std::shared_ptr<AccessibleElement>>> children() const = 0;
  // Performs the element's press action.
  virtual int press() = 0;
};

class MenuAccessibility {
 public:
  virtual ~MenuAccessibility() = default;
  // The accessible application of a process, or null when it exposes none.
  virtual std::shared_ptr<AccessibleElement> applicationElement(qint64 processId) = 0;
};

}  // namespace platform
