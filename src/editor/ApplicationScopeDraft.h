#pragma once
// A binding's application scope while it is edited: one of three kinds and an
// ordered list of applications that stays in the draft whatever the kind, so
// switching kinds loses nothing. Icons are looked up by the views that draw rows.
#include <QString>
#include <optional>
#include <vector>

#include "model/ApplicationScope.h"

namespace editor {

enum class ApplicationScopeDraftKind { all, allBut, only };
// Which screen hosts a kind picker: the compose and inspector pickers show the
// short titles, the custom-context sheet the long ones.
enum class ApplicationScopeDraftPickerUse { compose, inspector, customContext };

QString title(ApplicationScopeDraftKind kind);       // "All applications", ...
QString shortTitle(ApplicationScopeDraftKind kind);  // "All", "All Except", "Only"
QString pickerTitle(ApplicationScopeDraftKind kind, ApplicationScopeDraftPickerUse use);

struct ApplicationScopeAppRow {
  QString path;
  bool operator==(const ApplicationScopeAppRow&) const = default;
};

struct ApplicationScopeDraft {
  ApplicationScopeDraftKind kind = ApplicationScopeDraftKind::all;
  std::vector<ApplicationScopeAppRow> appRows;

  ApplicationScopeDraft() = default;
  explicit ApplicationScopeDraft(const ApplicationScope& scope);

  ApplicationScope scope() const;
  // The line under a scope picker.
  QString helpText() const;
  // Appends a row unless one with that path is listed.
  void add(const QString& path);

  // The selection after removing the selected row: the row now at its place,
  // else the new last row, else none. Returns the rows unchanged (and the
  // selection) when nothing matches.
  struct Removal {
    std::vector<ApplicationScopeAppRow> rows;
    std::optional<QString> selection;
  };
  static Removal removingSelected(const std::vector<ApplicationScopeAppRow>& rows,
                                  const std::optional<QString>& selectedPath);

  bool operator==(const ApplicationScopeDraft&) const = default;
};

}  // namespace editor
