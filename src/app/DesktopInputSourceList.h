#pragma once
// The input sources the Switch Input Method picker offers: the desktop's
// configured keyboard layouts as the action executor lists them, so a picked
// id is one the executor can switch to. Reloading asks the desktop again.
#include <memory>

#include "editor/action/InputSourceList.h"

namespace actions {
class InputSourceManager;
}

class DesktopInputSourceList final : public editor::InputSourceList {
 public:
  explicit DesktopInputSourceList(std::shared_ptr<actions::InputSourceManager> manager) : m_manager(std::move(manager)) {}
  void reload() override;
  std::vector<editor::InputSourceItem> sources() const override;

 private:
  std::shared_ptr<actions::InputSourceManager> m_manager;
};
