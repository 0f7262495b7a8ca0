/*
 * Checks the text file that lists key names: how the list is quoted and sorted, how it is written
 * to a folder, and how it is opened. A write returns a result whose url() is the local file on
 * success and the documentation page on failure. The tests put old files, links and an impossible
 * folder in the way of the write, then look at what is on disk. Expected contents are built with
 * availableKeysText, the function that the first test checks by itself.
 */
#include "model/AvailableKeysFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/AtomicFile.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/sim/SimOpener.h"

namespace {

// A file that cannot be read gives an empty array, the same as an empty file, so compare the
// result with text that is not empty.
QByteArray contents(const QString& path) { return common::readFile(path).value_or(QByteArray()); }

TEST(AvailableKeysFile, ListsQuotedSortedNames) {
  const QString text = availableKeysText(stringsInDefaultLayoutByKeyCode());
  const QStringList lines = text.split(QLatin1Char('\n'));
  // One line per name and no newline at the end: a trailing newline would make split return an
  // empty extra element and the count 102.
  ASSERT_EQ(lines.size(), 101);
  EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
  // The apostrophe key is put in double quotes, as single quotes would clash with its name. The
  // list is sorted with the quotes on, and the double quote (0x22) comes before the single quote
  // (0x27), so this line is first.
  EXPECT_EQ(lines.first(), "\"'\"");
  EXPECT_TRUE(lines.contains("'A'"));
  EXPECT_TRUE(lines.contains("'Enter'"));
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  // Duplicate names stay.
  EXPECT_EQ(availableKeysText({{1, "X"}, {2, "X"}, {3, "'"}}), "\"'\"\n'X'\n'X'");
}

TEST(AvailableKeysFile, WritesIntoThePrivateRuntimeFolderAndReplaces) {
  const QString runtime = common::paths::runtimeDirectory();
  // With an empty folder name the path below would point into the root directory.
  ASSERT_FALSE(runtime.isEmpty());
  const QString path = runtime + QStringLiteral("/orvane-available-keys.txt");
  // Old content goes in first, so the final comparison shows a replacement and not just a first
  // write.
  ASSERT_TRUE(common::writeFileAtomically(path, "old"));

  const AvailableKeysFileResult written = writeAvailableKeysFile();
  EXPECT_FALSE(written.error.has_value()) << written.error.value_or(QString()).toStdString();
  const QUrl url = written.url();
  ASSERT_TRUE(url.isLocalFile());
  // Canonical paths are compared because the same file may be reached through a linked folder.
  EXPECT_EQ(QFileInfo(url.toLocalFile()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
  EXPECT_EQ(contents(path), availableKeysText(stringsByKeyCode()).toUtf8());
}

// A link planted at the file's name, to a file of the user's or to a name
// not there yet: the link is replaced by the list, and nothing it names is
// made, written or narrowed to the list's mode.
TEST(AvailableKeysFile, ALinkAtItsNameIsReplacedNotFollowed) {
  for (const bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "a link to a file" : "a link to nothing");
    QTemporaryDir runtime, elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("notes.txt"));
    if (targetExists) {
      // Mode 0644 lets others read the file; the check on ReadOther below would notice if the
      // list's narrower mode were applied through the link.
      ASSERT_TRUE(common::writeFileAtomically(victim, "the user's notes", 0644));
    }
    const QString path = runtime.filePath(QString::fromLatin1(kAvailableKeysFileName));
    // The target comes first: path becomes a link that names victim. In the second pass victim was
    // not made, so the link leads nowhere.
    ASSERT_TRUE(QFile::link(victim, path));

    const AvailableKeysFileResult written = writeAvailableKeysFile(runtime.path());
    EXPECT_FALSE(written.error.has_value()) << written.error.value_or(QString()).toStdString();
    const QFileInfo list(path);
    EXPECT_FALSE(list.isSymLink());
    EXPECT_EQ(contents(path), availableKeysText(stringsByKeyCode()).toUtf8());
    // Qt also reports bits for the current user, so the mask keeps the four that matter: the owner
    // may read and write, group and others may not read.
    EXPECT_EQ(list.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOwner | QFile::ReadOwner),
              QFile::ReadOwner | QFile::WriteOwner);
    if (targetExists) {
      EXPECT_EQ(contents(victim), "the user's notes");
      EXPECT_TRUE(QFileInfo(victim).permissions() & QFile::ReadOther) << "the linked file's mode was changed";
    } else {
      EXPECT_FALSE(QFileInfo::exists(victim)) << "the write made the file the link names";
    }
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // show up.
    EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QString::fromLatin1(kAvailableKeysFileName)})
        << "a temporary file was left";
  }
}

TEST(AvailableKeysFile, FailedWriteGivesTheReasonAndTheDocumentationPageAndReports) {
  std::vector<DiagnosticOperationError> reported;
  setDiagnosticsConsentProvider([] { return true; });
  setOperationErrorReporter([&](const DiagnosticOperationError& e) { reported.push_back(e); });

  // /dev/null is not a folder, so nothing can be created below it, whatever rights the test runs
  // with.
  const AvailableKeysFileResult written = writeAvailableKeysFile(QStringLiteral("/dev/null/not-a-folder"));

  // Cleared before the checks: a failing ASSERT leaves the test at once, and the reporter would
  // keep a reference to the local vector.
  setOperationErrorReporter(nullptr);
  setDiagnosticsConsentProvider(nullptr);
  ASSERT_TRUE(written.error.has_value());
  EXPECT_TRUE(written.error->contains(QStringLiteral("/dev/null/not-a-folder/orvane-available-keys.txt")))
      << written.error->toStdString();
  const QUrl url = written.url();
  EXPECT_EQ(url, availableKeysDocumentationURL());
  EXPECT_EQ(url.path(), "/docs/available-keys");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].area, "keyCode");
  EXPECT_EQ(reported[0].operation, "writeAvailableKeysFile");
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/null/not-a-folder/orvane-available-keys.txt")));
}

TEST(AvailableKeysFile, OpensTheFileThroughTheOpener) {
  platform::sim::SimOpener opener;
  EXPECT_TRUE(openAvailableKeysFile(opener));
  ASSERT_EQ(opener.opened().size(), 1);
  EXPECT_TRUE(opener.opened()[0].isLocalFile());
  EXPECT_TRUE(opener.opened()[0].toLocalFile().endsWith(QStringLiteral("/orvane-available-keys.txt")));
  // The opener's failure must come back as the return value, although the file itself can still be
  // written.
  opener.setFailing(true);
  EXPECT_FALSE(openAvailableKeysFile(opener));
}

}  // namespace
