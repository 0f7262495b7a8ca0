#include "editor/recording/PathChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "editor/recording/ApplicationChooserDialog.h"
#include "model/Assertion.h"
#include "store/SharedHelpers.h"

namespace editor {

PathChooserSpec pathChooserSpec(ChooseFileKind kind) {
  switch (kind) {
    case ChooseFileKind::file: return {QObject::tr("Choose File"), QDir::homePath(), false, {}, std::nullopt};
    case ChooseFileKind::folder: return {QObject::tr("Choose Folder"), QDir::homePath(), true, {}, std::nullopt};
    case ChooseFileKind::application:
      // The file dialog behind the application chooser's "Other Executable...".
      return {QObject::tr("Choose Executable"), QStringLiteral("/usr/bin"), false, {}, std::nullopt};
    case ChooseFileKind::appleScript: {
      const QString folder = FileHelper::getApplicationScriptsDirectoryURL();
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
  const PathChooserSpec spec = pathChooserSpec(kind);
  QFileDialog dialog(parent, spec.title, spec.startFolder);
  dialog.setObjectName(QStringLiteral("key-binding-path-chooser"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(spec.choosesFolders ? QFileDialog::Directory : QFileDialog::ExistingFile);
  if (spec.choosesFolders) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!spec.nameFilter.isEmpty()) dialog.setNameFilter(spec.nameFilter);
  dialog.setFilter(dialog.filter() | QDir::Hidden);
  dialog.setLabelText(QFileDialog::Accept, QObject::tr("Choose"));
  dialog.setLabelText(QFileDialog::FileName, QObject::tr("Choose:"));
  if (spec.message) {
    // The message stands over the panel's contents.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      auto* message = new QLabel(*spec.message, &dialog);
      message->setObjectName(QStringLiteral("key-binding-path-chooser-message"));
      message->setWordWrap(true);
      grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  if (prepare) prepare(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) {
    reportSoftAssertion(QStringLiteral("failed to get the url chosen by users"), QStringLiteral(__FILE__), __LINE__);
    return std::nullopt;
  }
  return QFileInfo(files.first()).absoluteFilePath();
}

}  // namespace

std::optional<QString> choosePath(ChooseFileKind kind, QWidget* parent,
                                  const std::function<void(QFileDialog&)>& prepare) {
  if (kind != ChooseFileKind::application) return runFileDialog(kind, parent, prepare);
  const std::shared_ptr<platform::InstalledApplications> source = platform::installedApplications();
  ApplicationChooserDialog* chooser = nullptr;
  ApplicationChooserDialog dialog(
      source ? source->applications() : std::vector<platform::InstalledApplication>{},
      [&]() { return runFileDialog(ChooseFileKind::application, chooser, prepare); }, parent);
  chooser = &dialog;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosenPath();
}

}  // namespace editor
