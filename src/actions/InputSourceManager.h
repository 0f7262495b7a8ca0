#pragma once
// The keyboard input sources the user enabled, kept as a list that is built
// once and rebuilt on request or when selection finds the list out of date
// (a layout added or removed since), and selection by exact (case-sensitive)
// identifier. The list is read and replaced under a plain lock that is never
// held while the desktop is asked.
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/InputSources.h"

namespace actions {

class InputSourceManager {
 public:
  explicit InputSourceManager(std::shared_ptr<platform::InputSources> inputSources);

  // Rebuilds the list from the desktop.
  void initialize();
  // A copy of the list (empty until the first initialize()).
  std::vector<platform::InputSourceInfo> sources() const;
  // Selects the first source with exactly this id, rebuilding the list first
  // when it has none. False when none matches or the desktop refused.
  bool select(const QString& id);

 private:
  std::shared_ptr<platform::InputSources> m_inputSources;
  mutable std::mutex m_lock;
  std::vector<platform::InputSourceInfo> m_storage;
};

}  // namespace actions
