#pragma once
// The sheet in which the user edits the applications Orvane stands still in:
// the disabled list (selectable, each line with a remove button), the recent
// applications offered for adding, "+"/"−" under them and "Done". It edits
// its own copy; Done saves it (DisabledApplicationsList::save) and closes.
// Closed any other way, it writes nothing.
//
// To open it from a window:
//   auto* sheet = new DisabledApplicationsEditorDialog(store, window);
//   sheet->setAttribute(Qt::WA_DeleteOnClose);
//   sheet->open();
// or pass the window's own copies of the two lists to the longer constructor.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

#include "settings/DisabledApplicationsList.h"

class ConfigurationStore;
struct AppConfiguration;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace settings {

class DisabledApplicationsView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // Asks for an application; none when cancelled. Default: the desktop's chooser.
    std::function<std::optional<QString>()> chooseApplication;
    // The icon of a path. Default: its desktop entry's icon, else the file's.
    DisabledApplicationsList::IconProvider icon;
  };

  DisabledApplicationsView(const QStringList& paths, const QStringList& suggestedPaths, Options options = {},
                           QWidget* parent = nullptr);

  // Called by "Done" with the paths to save, in order, without repeats.
  std::function<void(const QStringList&)> done;

  // The padding the sheet that shows the view puts around it on every side.
  static constexpr int sheetPadding = 20;
  // With the sheet's padding at least 460 by 420, never less than the lists need.
  QSize minimumSizeHint() const override;

  const DisabledApplicationsList& list() const { return m_list; }
  QWidget* disabledListBox() const { return m_disabledBox; }
  QWidget* suggestionsSection() const { return m_suggestionsSection; }
  QWidget* suggestionsListBox() const { return m_suggestionsBox; }
  QToolButton* addButton() const { return m_add; }
  QToolButton* removeButton() const { return m_remove; }
  QPushButton* doneButton() const { return m_done; }

  // A tap on a line of the disabled list.
  void selectApplication(const QString& path);
  // The "+" button: an application from the open panel.
  void addFromOpenPanel();
  // The "−" button.
  void removeSelected();

 private:
  void refresh();
  void fillBox(QWidget* box, const std::vector<DisabledApplicationRow>& rows, const QString& emptyText,
               const QString& actionSymbol, const QString& actionPrefix, bool selectsRows,
               const std::function<void(const DisabledApplicationRow&)>& action);

  Options m_options;
  DisabledApplicationsList m_list;
  QWidget* m_disabledBox;
  QWidget* m_suggestionsSection;
  QWidget* m_suggestionsBox;
  QToolButton* m_add;
  QToolButton* m_remove;
  QPushButton* m_done;
};

class DisabledApplicationsEditorDialog : public QDialog {
  Q_OBJECT
 public:
  // Edits the store's current disabled applications and suggestions.
  explicit DisabledApplicationsEditorDialog(ConfigurationStore& store, QWidget* parent = nullptr,
                                            DisabledApplicationsView::Options options = {});
  // Edits the given copies (a window's own); Done saves to `store`.
  DisabledApplicationsEditorDialog(ConfigurationStore& store, const QStringList& paths,
                                   const QStringList& suggestedPaths, QWidget* parent = nullptr,
                                   DisabledApplicationsView::Options options = {});

  DisabledApplicationsView* view() const { return m_view; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Both lists from one read of the configuration.
  DisabledApplicationsEditorDialog(ConfigurationStore& store, const AppConfiguration& configuration, QWidget* parent,
                                   DisabledApplicationsView::Options options);
  DisabledApplicationsView* m_view;
};

}  // namespace settings
