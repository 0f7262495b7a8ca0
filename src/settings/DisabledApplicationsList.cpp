/*
 * Holds the editable state behind the disabled-applications list: the listed rows, the suggested
 * rows and the selected path. Adding, removing and selecting change only this state; the store is
 * written by save, which takes the paths that pathsToSave collects. Rows are matched by path, and
 * adding an application takes it out of the suggestions.
 */
#include "settings/DisabledApplicationsList.h"

#include <algorithm>

#include "editor/action/ApplicationScopeDraftEditor.h"
#include "model/Assertion.h"
#include "store/ConfigurationStore.h"

namespace settings {

// The first listed path starts out selected, and nothing is selected in an empty list. Suggestions
// that are already listed are dropped, while repeats within the listed paths stay as rows until
// pathsToSave.
DisabledApplicationsList::DisabledApplicationsList(const QStringList& paths, const QStringList& suggestedPaths,
                                                   IconProvider icon)
    : m_icon(icon ? std::move(icon) : IconProvider(editor::applicationIconForPath)) {
  for (const QString& path : paths) m_applicationRows.push_back(rowFor(path));
  if (!paths.isEmpty()) m_selectedPath = paths.first();
  for (const QString& path : suggestedPaths) {
    if (!paths.contains(path)) m_suggestedRows.push_back(rowFor(path));
  }
}

DisabledApplicationRow DisabledApplicationsList::rowFor(const QString& path) const { return {m_icon(path), path}; }

// A path that is not listed leaves the selection as it was.
void DisabledApplicationsList::select(const QString& path) {
  const bool listed = std::any_of(m_applicationRows.begin(), m_applicationRows.end(),
                                  [&](const DisabledApplicationRow& row) { return row.path == path; });
  if (listed) m_selectedPath = path;
}

// A path that is already listed is only selected, which also avoids looking up its icon again.
void DisabledApplicationsList::addChosenPath(const QString& path) {
  for (const auto& row : m_applicationRows) {
    if (row.path == path) {
      m_selectedPath = path;
      return;
    }
  }
  addApplicationRow(rowFor(path));
}

void DisabledApplicationsList::addApplicationRow(const DisabledApplicationRow& row) {
  // The path is copied because the row may be a reference into the suggested rows, which are
  // changed by the erase below while the path is still needed.
  const QString path = row.path;
  const bool listed = std::any_of(m_applicationRows.begin(), m_applicationRows.end(),
                                  [&](const DisabledApplicationRow& r) { return r.path == path; });
  if (!listed) {
    m_applicationRows.push_back(row);
    std::erase_if(m_suggestedRows, [&](const DisabledApplicationRow& r) { return r.path == path; });
  }
  m_selectedPath = path;
}

// The selection moves to the row that takes the removed one's place, or to the last row when the
// end was removed. With A, B, C, removing B selects C; removing C then selects A.
void DisabledApplicationsList::removeApplicationRow(const QString& path) {
  const auto found = std::find_if(m_applicationRows.begin(), m_applicationRows.end(),
                                  [&](const DisabledApplicationRow& row) { return row.path == path; });
  // The path may refer to the selected path itself, as in removeSelectedApplicationRow, so it must
  // not be read once the selection is reassigned below.
  if (found == m_applicationRows.end()) return;
  // The position is taken before the erase, which invalidates the iterator.
  const auto index = static_cast<size_t>(found - m_applicationRows.begin());
  m_applicationRows.erase(found);
  if (index < m_applicationRows.size()) {
    m_selectedPath = m_applicationRows[index].path;
  } else if (!m_applicationRows.empty()) {
    m_selectedPath = m_applicationRows.back().path;
  } else {
    m_selectedPath.reset();
  }
}

void DisabledApplicationsList::removeSelectedApplicationRow() {
  // The test for a selection comes first, so the path is dereferenced only when there is one.
  const bool listed = m_selectedPath && std::any_of(m_applicationRows.begin(), m_applicationRows.end(),
                                                    [&](const DisabledApplicationRow& row) {
                                                      return row.path == *m_selectedPath;
                                                    });
  if (!listed) {
    reportSoftAssertion(QStringLiteral("remove disabled application requested without a selected row"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  removeApplicationRow(*m_selectedPath);
}

// Keeps the first of any repeated paths and the order of the rows: A, B, A becomes A, B.
QStringList DisabledApplicationsList::pathsToSave() const {
  QStringList paths;
  for (const auto& row : m_applicationRows) {
    if (!paths.contains(row.path)) paths << row.path;
  }
  return paths;
}

void DisabledApplicationsList::save(ConfigurationStore& store, const QStringList& paths) {
  // Read and changed under the store's lock: a configuration read first and
  // saved afterwards would put back what changed in between.
  store.updateAsynchronously([&paths](const AppConfiguration& current) -> std::optional<AppConfiguration> {
    // Suggestions that are now disabled are removed; the others keep their order.
    QStringList suggestions;
    for (const QString& suggested : current.suggestedDisabledApplicationPaths) {
      if (!paths.contains(suggested)) suggestions << suggested;
    }
    // Returning no configuration when both lists already match tells the store that there is
    // nothing to change.
    if (current.disabledApplications == paths && current.suggestedDisabledApplicationPaths == suggestions) {
      return std::nullopt;
    }
    // Starting from the current configuration keeps every field other than the two lists.
    AppConfiguration next = current;
    next.disabledApplications = paths;
    next.suggestedDisabledApplicationPaths = std::move(suggestions);
    return next;
  });
  store.flushPendingWrites();
}

}  // namespace settings
