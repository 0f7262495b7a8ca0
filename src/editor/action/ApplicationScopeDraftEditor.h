#pragma once
// The reusable editor of an application scope draft: a kind picker, a help
// line, and for "all except" and "only" the list of applications with add and
// remove buttons. It edits the host's kind, rows and selected row and reports
// every change; the host decides what the draft becomes.
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "editor/ApplicationScopeDraft.h"

namespace editor {

struct ApplicationScopeDraftEditorOptions {
  std::vector<ApplicationScopeDraftKind> availableKinds{ApplicationScopeDraftKind::all,
                                                        ApplicationScopeDraftKind::allBut,
                                                        ApplicationScopeDraftKind::only};
  std::function<QString(ApplicationScopeDraftKind)> kindTitle;  // default: the short title
  QString pickerTitle;
  QString pickerAccessibilityIdentifier;
  bool showsHelpText = true;
  // With a width the title stands in a label column of that width.
  std::optional<int> pickerLabelWidth;
  std::optional<int> listMinHeight;
  std::optional<int> listIdealHeight;
  std::optional<int> listMaxHeight;
  QString listAccessibilityIdentifier;
  QString emptyText;
  QString addAccessibilityLabel;
  QString removeAccessibilityLabel;
  // Lets the user pick an application; none when cancelled. Default: the desktop's chooser.
  std::function<std::optional<QString>()> chooseApplication;
  // The icon of an application. Default: its desktop entry's icon, else the file's.
  std::function<QIcon(const QString&)> applicationIcon;
};

// The icon of an application path: a desktop entry's Icon, else the file's icon.
QIcon applicationIconForPath(const QString& path);

class ApplicationScopeDraftEditor : public QWidget {
 public:
  explicit ApplicationScopeDraftEditor(ApplicationScopeDraftEditorOptions options, QWidget* parent = nullptr);

  // The three values the host binds; setting them reports nothing.
  void setKind(ApplicationScopeDraftKind kind);
  ApplicationScopeDraftKind kind() const { return m_kind; }
  void setAppRows(const std::vector<ApplicationScopeAppRow>& rows);
  const std::vector<ApplicationScopeAppRow>& appRows() const { return m_rows; }
  void setSelectedApplicationRowPath(const std::optional<QString>& path);
  const std::optional<QString>& selectedApplicationRowPath() const { return m_selection; }
  // The draft the editor shows.
  ApplicationScopeDraft draft() const;

  // Called after the user changed the kind, the rows or the selection.
  std::function<void()> onChange;

  // Asks for an application and lists it (selected) unless it is listed: then it is selected.
  void addApplication();
  // Removes the selected row; the row that takes its place (or the new last row) is selected.
  void removeSelectedApplication();

  QComboBox* picker() const { return m_picker; }
  QLabel* helpLabel() const { return m_help; }
  QListWidget* list() const { return m_list; }
  QLabel* emptyLabel() const { return m_empty; }
  QToolButton* addButton() const { return m_add; }
  QToolButton* removeButton() const { return m_remove; }
  QWidget* applicationArea() const { return m_area; }

 private:
  void refresh();
  void changed();

  ApplicationScopeDraftEditorOptions m_options;
  ApplicationScopeDraftKind m_kind = ApplicationScopeDraftKind::all;
  std::vector<ApplicationScopeAppRow> m_rows;
  std::optional<QString> m_selection;
  bool m_refreshing = false;

  QComboBox* m_picker;
  QLabel* m_help;
  QWidget* m_area;
  QListWidget* m_list;
  QLabel* m_empty;
  QToolButton* m_add;
  QToolButton* m_remove;
};

}  // namespace editor
