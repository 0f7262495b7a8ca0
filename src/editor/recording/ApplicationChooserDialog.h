#pragma once
// The application chooser: the installed applications by the names and icons
// of their desktop entries, narrowed by a search field as one types, and a
// button for any other executable. The chosen application is its desktop
// entry's path (or the executable's), which is what a binding stores.
#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "platform/InstalledApplications.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace editor {

// Whether an application matches a search: every word of `query` appears,
// ignoring case, in its name, generic name, keywords, program or desktop-file
// name. An empty query matches everything.
bool applicationMatchesSearch(const platform::InstalledApplication& application, const QString& query);

class ApplicationChooserDialog : public QDialog {
  Q_OBJECT
 public:
  // `chooseExecutable` asks for any executable file (none: cancelled).
  ApplicationChooserDialog(std::vector<platform::InstalledApplication> applications,
                           std::function<std::optional<QString>()> chooseExecutable, QWidget* parent = nullptr);

  // The desktop entry or executable chosen, once the dialog was accepted.
  const std::optional<QString>& chosenPath() const { return m_chosen; }

  QLineEdit* searchField() const { return m_search; }
  QListWidget* list() const { return m_list; }
  QPushButton* chooseButton() const { return m_choose; }
  QPushButton* otherExecutableButton() const { return m_other; }
  // The names listed now, in order.
  QStringList shownNames() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void filter(const QString& query);
  void chooseCurrent();
  void chooseOtherExecutable();

  std::vector<platform::InstalledApplication> m_applications;
  std::function<std::optional<QString>()> m_chooseExecutable;
  std::optional<QString> m_chosen;
  QLineEdit* m_search;
  QListWidget* m_list;
  QLabel* m_empty;
  QPushButton* m_other;
  QPushButton* m_choose;
};

}  // namespace editor
