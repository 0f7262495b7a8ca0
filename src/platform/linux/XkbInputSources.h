#pragma once
// Keyboard input sources from the XKB keyboard configuration: one source per
// group (layout). The id is the layout with its variant, as setxkbmap names it
// ("us", "de(nodeadkeys)"), the name the group's name ("German"); selecting
// one locks that group.
#include "platform/InputSources.h"

namespace platform::linux_x11 {

class XkbInputSources final : public InputSources {
 public:
  std::vector<InputSourceInfo> enabledKeyboardSources() override;
  bool select(const QString& id) override;
  // The id of the locked group, or empty.
  QString currentSourceID();

  // Ids from the rule names' layout and variant lists ("us,de", ",nodeadkeys").
  static QStringList sourceIDs(const QString& layouts, const QString& variants);
};

}  // namespace platform::linux_x11
