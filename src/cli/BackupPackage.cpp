/*
 * Reads and writes a backup, which is one whole configuration wrapped in a header of format,
 * version, export time and app version.
 */
#include "cli/BackupPackage.h"

#include "cli/CLIError.h"
#include "cli/PackageHeader.h"

namespace cli {

// A value that is no object, an unreadable header, a missing "configuration" and one that
// AppConfiguration refuses all give nullopt. The CLIError is dropped, so the caller cannot tell
// which it was.
std::optional<BackupPackage> BackupPackage::fromJSON(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  auto header = readHeader(object);
  if (!header || !object.contains(QStringLiteral("configuration"))) return std::nullopt;
  try {
    return BackupPackage{header->format, header->version, header->exportedAt, header->appVersion,
                         AppConfiguration::fromJSON(object.value(QStringLiteral("configuration")))};
  } catch (const CLIError&) {
    return std::nullopt;
  }
}

QJsonObject BackupPackage::toJSON() const {
  return QJsonObject{{QStringLiteral("format"), format},
                     {QStringLiteral("version"), double(version)},
                     {QStringLiteral("exportedAt"), iso8601String(exportedAt)},
                     {QStringLiteral("appVersion"), appVersion},
                     {QStringLiteral("configuration"), configuration.toJSON()}};
}

}  // namespace cli
