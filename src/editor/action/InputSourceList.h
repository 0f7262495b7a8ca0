#pragma once
// The keyboard input sources the input-method picker offers. The picker asks
// for a reload each time it comes on screen, so layouts added in the system
// since the last look appear; the app wires the executor's input-source list.
#include <QIcon>
#include <QString>
#include <vector>

namespace editor {

struct InputSourceItem {
  QString id;
  QString name;
  QIcon icon;  // may be null
};

class InputSourceList {
 public:
  virtual ~InputSourceList() = default;
  // Rebuilds the list from the desktop.
  virtual void reload() = 0;
  // The current list, in the desktop's order.
  virtual std::vector<InputSourceItem> sources() const = 0;
};

}  // namespace editor
