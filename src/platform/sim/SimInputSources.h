#pragma once
// Scripted keyboard input sources; counts the list reads and records selections.
#include <QStringList>
#include <mutex>

#include "platform/InputSources.h"

namespace platform::sim {

class SimInputSources final : public InputSources {
 public:
  std::vector<InputSourceInfo> enabledKeyboardSources() override;
  bool select(const QString& id) override;

  void setSources(std::vector<InputSourceInfo> sources);
  QString current() const;
  int listCount() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<InputSourceInfo> m_sources;
  QString m_current;
  int m_listCount = 0;
};

}  // namespace platform::sim
