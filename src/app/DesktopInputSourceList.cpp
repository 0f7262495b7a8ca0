/*
 * Turns the manager's input sources into picker items, in the manager's order. Without a manager,
 * reloading does nothing and the list is empty.
 */
#include "app/DesktopInputSourceList.h"

#include <QFileInfo>

#include "actions/InputSourceManager.h"

void DesktopInputSourceList::reload() {
  if (m_manager) m_manager->initialize();
}

std::vector<editor::InputSourceItem> DesktopInputSourceList::sources() const {
  std::vector<editor::InputSourceItem> items;
  if (!m_manager) return items;
  for (const platform::InputSourceInfo& source : m_manager->sources()) {
    editor::InputSourceItem item;
    item.id = source.id;
    item.name = source.name.isEmpty() ? source.id : source.name;
    // An item whose icon path is empty or names no existing file keeps a null icon.
    if (!source.iconPath.isEmpty() && QFileInfo::exists(source.iconPath)) item.icon = QIcon(source.iconPath);
    items.push_back(std::move(item));
  }
  return items;
}
