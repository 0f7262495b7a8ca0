/*
 * Turns a request into a modal Qt file dialog and returns the chosen absolute path, or nullopt
 * when the dialog is cancelled or yields no file. Optional texts and filters left empty keep Qt's
 * defaults.
 */
#include "ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace ui {

std::optional<QString> runFileDialog(const FileDialogRequest& request, QWidget* parent,
                                     const std::function<void(QFileDialog&)>& prepare) {
  using Mode = FileDialogRequest::Mode;
  // Folder "/home/u" with name "a.json" starts at "/home/u/a.json"; when one of them is empty, the
  // other is used alone.
  const QString start = request.proposedName.isEmpty()   ? request.startFolder
                        : request.startFolder.isEmpty() ? request.proposedName
                                                        : QDir(request.startFolder).filePath(request.proposedName);
  QFileDialog dialog(parent ? parent->window() : nullptr, request.title, start);
  if (!request.objectName.isEmpty()) dialog.setObjectName(request.objectName);
  // The message below is added to the dialog's widget layout, which a native dialog would not
  // show.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  switch (request.mode) {
    case Mode::openFile:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case Mode::openFolder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
    case Mode::save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
  }
  if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
  // Added to the present filter, so the entries shown by default stay visible.
  if (request.showsHiddenFiles) dialog.setFilter(dialog.filter() | QDir::Hidden);
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.acceptLabel.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
  if (!request.fileNameLabel.isEmpty()) dialog.setLabelText(QFileDialog::FileName, request.fileNameLabel);
  if (request.message) {
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      auto* message = new QLabel(*request.message, &dialog);
      message->setObjectName(QStringLiteral("file-dialog-message"));
      message->setWordWrap(true);
      // rowCount() is the first row after the existing ones, so the message spans the full width
      // below them. If the layout is not a grid, the message is left out.
      grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  // Runs after the request is applied, so it can override those settings. The dialog lives on this
  // stack frame, so the reference must not be kept.
  if (prepare) prepare(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  return QFileInfo(files.first()).absoluteFilePath();
}

}  // namespace ui
