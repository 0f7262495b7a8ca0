// The one file dialog of the app: what each request shows, and what it answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/FileDialogs.h"

using namespace ui;
using Mode = FileDialogRequest::Mode;

// Each mode runs a real dialog that nobody answers: the callback inspects it, then a queued reject
// ends it, so the cancelled path is covered in the same pass.
TEST(FileDialogs, EveryRequestShowsQtsOwnDialogSetUpAsAsked) {
  QTemporaryDir dir;
  struct Case {
    Mode mode;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode files;
  };
  // The two open modes differ only in the file mode, while saving takes AnyFile because the chosen
  // name need not exist yet.
  for (const Case& c : {Case{Mode::openFile, QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
                        Case{Mode::openFolder, QFileDialog::AcceptOpen, QFileDialog::Directory},
                        Case{Mode::save, QFileDialog::AcceptSave, QFileDialog::AnyFile}}) {
    FileDialogRequest request;
    request.mode = c.mode;
    request.title = QStringLiteral("Pick");
    request.startFolder = dir.path();
    request.nameFilters = {QStringLiteral("Backups (*.ovbackup)"), QStringLiteral("JSON (*.json)")};
    request.acceptLabel = QStringLiteral("Restore");
    request.message = QStringLiteral("Backups live in Downloads");
    request.showsHiddenFiles = true;
    // The checks sit inside the callback, so if it were not called they would be skipped silently;
    // this flag turns that into a failure.
    bool ran = false;
    const auto answer = runFileDialog(request, nullptr, [&](QFileDialog& dialog) {
      ran = true;
      // A portal's dialog would bypass everything below and differ from what tests see.
      EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
      EXPECT_EQ(dialog.windowTitle(), "Pick");
      EXPECT_EQ(dialog.acceptMode(), c.accept);
      EXPECT_EQ(dialog.fileMode(), c.files);
      EXPECT_EQ(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
      EXPECT_EQ(dialog.nameFilters(), request.nameFilters);
      EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "Restore");
      EXPECT_TRUE(dialog.filter() & QDir::Hidden);
      const auto* message = dialog.findChild<QLabel*>(QStringLiteral("file-dialog-message"));
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(message->text(), "Backups live in Downloads");
      // The zero timer fires once the dialog's event loop runs, after this callback has returned.
      // With the dialog as its context it is dropped if the dialog goes first.
      QTimer::singleShot(0, &dialog, &QDialog::reject);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(answer, std::nullopt) << "a cancelled dialog answers nothing";
  }
}

TEST(FileDialogs, SaveStartsAtTheProposedNameAndAddsTheSuffixToATypedName) {
  QTemporaryDir dir;
  FileDialogRequest request;
  request.mode = Mode::save;
  request.startFolder = dir.path();
  request.proposedName = QStringLiteral("Orvane Backup.ovbackup");
  request.defaultSuffix = QStringLiteral("ovbackup");
  const auto chosen = runFileDialog(request, nullptr, [&](QFileDialog& dialog) {
    // value(0) gives an empty string when nothing is selected, so a missing proposal fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(dialog.selectedFiles().value(0), QDir(dir.path()).filePath("Orvane Backup.ovbackup"));
    // This replaces the proposed name with one that has no suffix, so "mine" has to come back as
    // "mine.ovbackup" in the start folder.
    dialog.selectFile(QStringLiteral("mine"));
    QTimer::singleShot(0, &dialog, &QDialog::accept);
  });
  EXPECT_EQ(chosen, QDir(dir.path()).filePath("mine.ovbackup"));
}
