#pragma once
// Every file dialog of the app: one request, one dialog. The app always shows
// Qt's own dialog (never a desktop portal's), so the dialog a person meets is
// the one the tests type into and the screenshots show, and a message line
// and hidden files work the same everywhere.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace ui {

struct FileDialogRequest {
  enum class Mode { openFile, openFolder, save };
  Mode mode = Mode::openFile;
  QString title;
  QString startFolder;
  QString proposedName;       // save: the name the dialog starts with
  QStringList nameFilters;    // "Label (*.ext)"; empty: any file
  QString acceptLabel;        // empty: the dialog's own ("Open", "Save")
  QString fileNameLabel;      // empty: the dialog's own
  QString defaultSuffix;      // save: added to a name typed without one
  std::optional<QString> message;  // a line under the file list
  bool showsHiddenFiles = false;
  QString objectName;
};

// Runs the dialog modally over `parent`'s window; the absolute path chosen, or
// none when cancelled. `prepare` reaches the dialog before it runs (tests and
// screenshots drive or grab it).
std::optional<QString> runFileDialog(const FileDialogRequest& request, QWidget* parent = nullptr,
                                     const std::function<void(QFileDialog&)>& prepare = {});

}  // namespace ui
