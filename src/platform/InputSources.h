#pragma once
// The keyboard input sources the user enabled (on X11: the groups of the XKB
// keyboard configuration, one per layout) and selecting one.
#include <QString>
#include <vector>

namespace platform {

struct InputSourceInfo {
  QString id;        // "us", "de(nodeadkeys)"
  QString name;      // "English (US)"
  QString iconPath;  // empty when the icon theme has none
  bool operator==(const InputSourceInfo&) const = default;
};

class InputSources {
 public:
  virtual ~InputSources() = default;
  // The selectable keyboard sources, in the desktop's order.
  virtual std::vector<InputSourceInfo> enabledKeyboardSources() = 0;
  // Makes the source with exactly this id the current one; false when there
  // is none or the desktop refused.
  virtual bool select(const QString& id) = 0;
};

}  // namespace platform
