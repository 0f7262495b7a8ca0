#pragma once
// The disabled-applications editor's working copy: the applications in which
// the key engine stands still, the recently used ones offered for adding, and
// the selected row. Nothing is written until save(): the list without
// repeats and the suggestions that are not disabled, in one change of the
// configuration as the store holds it.
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class ConfigurationStore;

namespace settings {

struct DisabledApplicationRow {
  QIcon icon;    // taken when the row is made; null when the path has none
  QString path;  // absolute path of the desktop entry or executable
};

class DisabledApplicationsList {
 public:
  using IconProvider = std::function<QIcon(const QString&)>;

  // `paths` may hold a path twice (other writers append without checking):
  // such rows stay until save(). The first row starts selected. Suggestions
  // already in `paths` are left out. Without `icon`, the desktop's icons.
  DisabledApplicationsList(const QStringList& paths, const QStringList& suggestedPaths, IconProvider icon = {});

  const std::vector<DisabledApplicationRow>& applicationRows() const { return m_applicationRows; }
  const std::vector<DisabledApplicationRow>& suggestedDisabledApplicationRows() const { return m_suggestedRows; }
  const std::optional<QString>& selectedApplicationRowPath() const { return m_selectedPath; }

  // A tap on a line of the disabled list.
  void select(const QString& path);
  // The path an open panel returned: selects it when listed, else adds it.
  void addChosenPath(const QString& path);
  // Appends the row (unless its path is listed: then it is selected), drops
  // it from the suggestions and selects it.
  void addApplicationRow(const DisabledApplicationRow& row);
  // Removes the first row with the path; the row after it, else the new last
  // row, becomes selected. It does not go back among the suggestions.
  void removeApplicationRow(const QString& path);
  // Removes the selected row; a soft assertion when nothing is selected.
  void removeSelectedApplicationRow();

  // The paths in order without repeats (the first of each stays).
  QStringList pathsToSave() const;
  // Writes `paths` as the disabled applications and drops the suggestions
  // among them, in one step on the store's configuration (what another
  // writer changed meanwhile stays); written when it returns.
  static void save(ConfigurationStore& store, const QStringList& paths);

 private:
  DisabledApplicationRow rowFor(const QString& path) const;

  IconProvider m_icon;
  std::vector<DisabledApplicationRow> m_applicationRows;
  std::optional<QString> m_selectedPath;
  std::vector<DisabledApplicationRow> m_suggestedRows;
};

}  // namespace settings
