/*
 * Turns an application scope into an editable draft and back, and supplies the labels and help
 * line shown for it. The constructor fills kind and appRows, add and removingSelected work on
 * rows, and scope() builds the resulting scope. removingSelected is static and works on copies, so
 * its caller has to store the returned rows and selection.
 */
#include "editor/ApplicationScopeDraft.h"

#include <algorithm>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"

namespace editor {

QString title(ApplicationScopeDraftKind kind) {
  switch (kind) {
    case ApplicationScopeDraftKind::all: return localized("All applications");
    case ApplicationScopeDraftKind::allBut: return localized("All applications except:");
    case ApplicationScopeDraftKind::only: return localized("Only these applications:");
  }
  return {};
}

QString shortTitle(ApplicationScopeDraftKind kind) {
  switch (kind) {
    case ApplicationScopeDraftKind::all: return localized("All");
    case ApplicationScopeDraftKind::allBut: return localized("All Except");
    case ApplicationScopeDraftKind::only: return localized("Only");
  }
  return {};
}

QString pickerTitle(ApplicationScopeDraftKind kind, ApplicationScopeDraftPickerUse use) {
  return use == ApplicationScopeDraftPickerUse::customContext ? title(kind) : shortTitle(kind);
}

ApplicationScopeDraft::ApplicationScopeDraft(const ApplicationScope& scope) {
  if (scope.isOnly()) {
    kind = ApplicationScopeDraftKind::only;
  } else {
    // Excluding nothing is the same as all applications, so an empty exception list reads back as
    // all; an empty "only" scope keeps its kind.
    kind = scope.paths.isEmpty() ? ApplicationScopeDraftKind::all : ApplicationScopeDraftKind::allBut;
  }
  for (const QString& path : scope.paths) appRows.push_back({path});
}

ApplicationScope ApplicationScopeDraft::scope() const {
  // A set drops duplicate paths and the order of the rows.
  QSet<QString> paths;
  for (const auto& row : appRows) paths.insert(row.path);
  switch (kind) {
    // The rows are left out of the scope but stay in the draft, so switching back to another kind
    // brings them into effect again.
    case ApplicationScopeDraftKind::all: return ApplicationScope::allBut();
    case ApplicationScopeDraftKind::allBut: return ApplicationScope::allBut(paths);
    case ApplicationScopeDraftKind::only: return ApplicationScope::only(paths);
  }
  return ApplicationScope::allBut();
}

QString ApplicationScopeDraft::helpText() const {
  if (kind == ApplicationScopeDraftKind::all) return scopeHelpText(ApplicationScope::allBut());
  // With no rows yet, the texts below describe the chosen kind, so an empty "all but" draft still
  // reads differently from all.
  if (!appRows.empty()) return scopeHelpText(scope());
  if (kind == ApplicationScopeDraftKind::allBut) {
    return localized("Available in all applications except selected applications.");
  }
  return localized("Available only in selected applications.");
}

void ApplicationScopeDraft::add(const QString& path) {
  // Paths are compared exactly, so two spellings of one path make two rows.
  if (std::any_of(appRows.begin(), appRows.end(), [&](const auto& row) { return row.path == path; })) return;
  appRows.push_back({path});
}

ApplicationScopeDraft::Removal ApplicationScopeDraft::removingSelected(const std::vector<ApplicationScopeAppRow>& rows,
                                                                       const std::optional<QString>& selectedPath) {
  Removal removal{rows, selectedPath};
  if (!selectedPath) return removal;
  auto found = std::find_if(removal.rows.begin(), removal.rows.end(),
                            [&](const auto& row) { return row.path == *selectedPath; });
  if (found == removal.rows.end()) return removal;
  // Taken before erase, which invalidates found.
  const auto index = static_cast<std::size_t>(found - removal.rows.begin());
  removal.rows.erase(found);
  if (removal.rows.empty()) {
    removal.selection.reset();
  } else {
    // With rows A, B, C, removing B (index 1) selects C, now at 1; removing C (index 2) is clamped
    // to 1 and selects B.
    removal.selection = removal.rows[std::min(index, removal.rows.size() - 1)].path;
  }
  return removal;
}

}  // namespace editor
