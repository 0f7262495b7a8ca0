// Capped reading of outside files, and outputs that are pipes or devices.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/RegularFile.h"

namespace {

// A failed ASSERT here returns only from this helper: the test is marked as failed, but the caller
// goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(RegularFile, ReadsOnlyRegularFilesWithinTheCap) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString atCap = dir.filePath("at-cap");
  const QString overCap = dir.filePath("over-cap");
  const QString empty = dir.filePath("empty");
  const QString fifo = dir.filePath("fifo");
  writeBytes(atCap, QByteArray(100, 'a'));
  writeBytes(overCap, QByteArray(101, 'b'));
  writeBytes(empty, {});
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The link target is relative and is resolved from the link's own folder.
  ASSERT_EQ(::symlink("at-cap", QFile::encodeName(dir.filePath("link")).constData()), 0);

  const auto read = [](const QString& path) { return common::readRegularFile(path, 100); };
  EXPECT_EQ(read(atCap).bytes, QByteArray(100, 'a'));
  EXPECT_EQ(read(dir.filePath("link")).bytes, QByteArray(100, 'a'));
  // An empty file gives bytes that are set but empty, unlike a refused file, which has none.
  EXPECT_EQ(read(empty).bytes, QByteArray());

  // The path with a NUL inside would be cut to that of the readable at-cap file if passed on as a
  // C string, so it must be refused instead of reading a file other than the one named.
  struct Case {
    QString path;
    common::ReadFailure failure;
  };
  // /dev/zero never ends and a FIFO without a writer would wait forever: both
  // are refused without being read.
  const Case refused[] = {
      {overCap, common::ReadFailure::tooLarge},
      {"/dev/zero", common::ReadFailure::notRegularFile},
      {fifo, common::ReadFailure::notRegularFile},
      {dir.path(), common::ReadFailure::notRegularFile},
      {dir.filePath("missing"), common::ReadFailure::unreadable},
      {QString(), common::ReadFailure::unreadable},
      {atCap + QChar(u'\0') + "tail", common::ReadFailure::unreadable},
  };
  for (const Case& c : refused) {
    const common::RegularFileContents contents = read(c.path);
    EXPECT_FALSE(contents.bytes) << c.path.toStdString();
    EXPECT_EQ(contents.failure, c.failure) << c.path.toStdString();
    EXPECT_FALSE(contents.error.isEmpty());
  }
}

// Large files are read in slices on several threads: every byte lands in its
// place whatever the slice boundaries, and the cap still holds.
TEST(RegularFile, LargeFilesReadWholeAndInOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  constexpr qint64 kMB = 1024 * 1024;
  // The sizes lie just below and exactly at 8 MB, then at odd lengths that cannot be divided into
  // equal slices of whole megabytes.
  for (const qint64 size : {8 * kMB - 1, 8 * kMB, 13 * kMB + 7, 33 * kMB + 1}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, Qt::Uninitialized);
    // The pattern repeats only after 251 * 4093 = 1027343 bytes, which is not a whole megabyte. A
    // slice that lands some megabytes off therefore gives different bytes.
    for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 4093) % 251);
    // Each round uses the same path, and writeBytes() truncates the file first.
    const QString path = dir.filePath("large");
    writeBytes(path, bytes);
    const common::RegularFileContents contents = common::readRegularFile(path, size);
    ASSERT_TRUE(contents.bytes);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(*contents.bytes == bytes);
    EXPECT_EQ(contents.identity.size, size);
    // A cap equal to the size is accepted above, and one byte less is refused.
    EXPECT_EQ(common::readRegularFile(path, size - 1).failure, common::ReadFailure::tooLarge);
  }
}

TEST(RegularFile, OutputsIntoPipesAndDevicesAreWrittenInPlace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath("fifo");
  const QString file = dir.filePath("file");
  writeBytes(file, "x");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  EXPECT_EQ(common::outputTarget(file), common::OutputTarget::file);
  // A path where nothing exists counts as a file, since a new one can be made there.
  EXPECT_EQ(common::outputTarget(dir.filePath("new")), common::OutputTarget::file);
  EXPECT_EQ(common::outputTarget(fifo), common::OutputTarget::stream);
  EXPECT_EQ(common::outputTarget("/dev/null"), common::OutputTarget::stream);
  EXPECT_EQ(common::outputTarget(dir.path()), common::OutputTarget::unsupported);

  // A reader is waiting: the bytes go through the FIFO, which stays a FIFO.
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK lets the reading end open with no writer present. It must be open before the write,
  // because opening a FIFO for writing normally waits for a reader.
  ASSERT_GE(reader, 0);
  // No value means success. The text is short enough for the pipe's buffer, so the write can
  // finish before this same thread reads it.
  EXPECT_EQ(common::writeIntoStream(fifo, "through the pipe"), std::nullopt);
  char buffer[64] = {};
  // "through the pipe" has 16 bytes, and the zeroed buffer ends the string for the comparison
  // below.
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
  EXPECT_STREQ(buffer, "through the pipe");
  ::close(reader);
  struct stat st {};
  // Looks the path up again, because replacing the FIFO with a regular file would leave the open
  // reader unaware of it.
  ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // On Linux each write to /dev/full fails for lack of space, which tests that the system's error
  // text is returned.
  EXPECT_EQ(common::writeIntoStream("/dev/full", "x"), QStringLiteral("No space left on device"));
  // Nothing is created where nothing was.
  EXPECT_TRUE(common::writeIntoStream(dir.filePath("new"), "x").has_value());
  EXPECT_FALSE(QFile::exists(dir.filePath("new")));
}

}  // namespace
