#include "actions/InputSourceManager.h"

#include <optional>

namespace actions {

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
  const auto find = [&]() -> std::optional<platform::InputSourceInfo> {
    for (const platform::InputSourceInfo& source : sources()) {
      if (source.id == id) return source;
    }
    return std::nullopt;
  };
  auto found = find();
  // The desktop's layouts change while the app runs (a layout added in the
  // settings, setxkbmap): an identifier the list does not know is looked up
  // again in a fresh list, which also drops layouts that went away.
  if (!found) {
    initialize();
    found = find();
  }
  if (!found) return false;
  if (m_inputSources && m_inputSources->select(found->id)) return true;
  // Selecting a layout that was removed meanwhile fails: the list follows.
  initialize();
  return false;
}

}  // namespace actions
