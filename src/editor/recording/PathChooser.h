#pragma once
// The path choosers of the editors: which panel each kind of path asks with,
// and the modal question itself.
#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace editor {

enum class ChooseFileKind { file, folder, application, appleScript, executableFile };

struct PathChooserSetup {
  QString title;
  QString startFolder;
  bool choosesFolders = false;
  QString nameFilter;  // empty: any file
  std::optional<QString> message;
};

// The panel's title, starting folder, mode, filter and message per kind.
PathChooserSetup pathChooserSetup(ChooseFileKind kind);

// Asks for one item modally; the absolute path, or none when cancelled. An
// application is chosen from the installed ones (ApplicationChooserDialog),
// or any executable through its "Other Executable..." file dialog.
// `prepare` lets tests reach the file dialog before it runs.
std::optional<QString> choosePath(ChooseFileKind kind, QWidget* parent = nullptr,
                                  const std::function<void(QFileDialog&)>& prepare = {});

}  // namespace editor
