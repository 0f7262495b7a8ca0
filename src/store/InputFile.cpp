/*
 * Turns a failed read into a FileError and hands back the bytes otherwise.
 */
#include "store/InputFile.h"

#include "common/Paths.h"
#include "store/ConfigurationErrorReporting.h"

QByteArray readInputFile(const QString& path, common::FileIdentity* identity) {
  common::RegularFileContents file = common::readRegularFile(path, common::kMaximumInputFileSize);
  // A refusal that comes without an errno, errorNumber being 0, is reported as EIO.
  if (!file.bytes) {
    throw FileError(QStringLiteral("posix"), file.errorNumber ? file.errorNumber : EIO,
                    QStringLiteral("%1: %2").arg(common::paths::abbreviateWithTilde(path), file.error));
  }
  if (identity) *identity = file.identity;
  return std::move(*file.bytes);
}
