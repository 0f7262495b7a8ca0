/*
 * Asks the user for a path in a modal dialog suited to the kind of item wanted. choosePath() sends
 * most kinds straight to runFileDialog(), which turns the values from pathChooserSetup() into a
 * dialog request. An application goes through ApplicationChooserDialog instead, which can open the
 * same file dialog on top of itself.
 */
#include "editor/recording/PathChooser.h"

#include <QDir>

#include "editor/recording/ApplicationChooserDialog.h"
#include "store/SharedHelpers.h"
#include "ui/FileDialogs.h"

namespace editor {

// Each case fills the fields in declaration order: title, start folder, folder mode, name filter,
// message. A value outside the enum gets an empty setup.
PathChooserSetup pathChooserSetup(ChooseFileKind kind) {
  switch (kind) {
    case ChooseFileKind::file: return {QObject::tr("Choose File"), QDir::homePath(), false, {}, std::nullopt};
    case ChooseFileKind::folder: return {QObject::tr("Choose Folder"), QDir::homePath(), true, {}, std::nullopt};
    case ChooseFileKind::application:
      // The file dialog behind the application chooser's "Other Executable...".
      return {QObject::tr("Choose Executable"), QStringLiteral("/usr/bin"), false, {}, std::nullopt};
    case ChooseFileKind::appleScript: {
      const QString folder = FileHelper::getApplicationScriptsDirectoryURL();
      // The ";;" separates two filters, which runFileDialog() splits into a list. The folder is
      // used twice, as the starting point and inside the message.
      return {QObject::tr("Choose AppleScript"), folder, false,
              QObject::tr("Compiled scripts (*.scpt *.scptd *.applescript);;All files (*)"),
              QObject::tr("AppleScript files must be in %1").arg(folder)};
    }
    case ChooseFileKind::executableFile:
      return {QObject::tr("Choose Executable File"), QStringLiteral("/"), false, {}, std::nullopt};
  }
  return {};
}

namespace {

std::optional<QString> runFileDialog(ChooseFileKind kind, QWidget* parent,
                                     const std::function<void(QFileDialog&)>& prepare) {
  const PathChooserSetup setup = pathChooserSetup(kind);
  ui::FileDialogRequest request;
  request.mode = setup.choosesFolders ? ui::FileDialogRequest::Mode::openFolder : ui::FileDialogRequest::Mode::openFile;
  request.title = setup.title;
  request.startFolder = setup.startFolder;
  // Splitting an empty string would yield one empty filter, so the list is left alone when any
  // file will do.
  if (!setup.nameFilter.isEmpty()) request.nameFilters = setup.nameFilter.split(QStringLiteral(";;"));
  request.acceptLabel = QObject::tr("Choose");
  request.fileNameLabel = QObject::tr("Choose:");
  request.message = setup.message;
  request.showsHiddenFiles = true;
  request.objectName = QStringLiteral("key-binding-path-chooser");
  return ui::runFileDialog(request, parent, prepare);
}

}  // namespace

std::optional<QString> choosePath(ChooseFileKind kind, QWidget* parent,
                                  const std::function<void(QFileDialog&)>& prepare) {
  if (kind != ChooseFileKind::application) return runFileDialog(kind, parent, prepare);
  const std::shared_ptr<platform::InstalledApplications> source = platform::installedApplications();
  // The callback needs the dialog as its parent, but it is created before the dialog exists. It
  // captures this pointer by reference and reads it when called, after the address has been set
  // below.
  ApplicationChooserDialog* chooser = nullptr;
  ApplicationChooserDialog dialog(
      source ? source->applications() : std::vector<platform::InstalledApplication>{},
      [&]() { return runFileDialog(ChooseFileKind::application, chooser, prepare); }, parent);
  chooser = &dialog;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosenPath();
}

}  // namespace editor
