#include "actions/InputSourceManager.h"

InputSourceManager::InputSourceManager(std::shared_ptr<platform::InputSources> inputSources)
    : m_inputSources(std::move(inputSources)) {}

void InputSourceManager::initialize() {
  std::vector<platform::InputSourceInfo> fresh;
  if (m_inputSources) {
    for (platform::InputSourceInfo& source : m_inputSources->enabledKeyboardSources()) {
      // A source without an identifier cannot be selected by one.
      if (!source.id.isEmpty()) fresh.push_back(std::move(source));
    }
  }
  std::lock_guard lock(m_lock);
  m_storage = std::move(fresh);
}

std::vector<platform::InputSourceInfo> InputSourceManager::sources() const {
  std::lock_guard lock(m_lock);
  return m_storage;
}

bool InputSourceManager::select(const QString& id) {
  std::vector<platform::InputSourceInfo> list = sources();
  if (list.empty()) {
    initialize();
    list = sources();
  }
  for (const platform::InputSourceInfo& source : list) {
    if (source.id == id) return m_inputSources && m_inputSources->select(source.id);
  }
  return false;
}
