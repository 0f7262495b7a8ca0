/*
 * Keeps a configuration together with its header. The defaults describe a package made by this
 * tool, and fromJSON replaces them with what it read.
 */
#pragma once
// An exported backup of the whole configuration.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "cli/AppConfiguration.h"

namespace cli {

inline const QString kBackupPackageFormat = QStringLiteral("name.tirl.Orvane.backup");

struct BackupPackage {
  QString format = kBackupPackageFormat;
  qint64 version = 1;
  // Starts as a null date, so code that creates a package has to set it.
  QDateTime exportedAt;
  QString appVersion = QStringLiteral("orvane-cli");
  AppConfiguration configuration;

  static std::optional<BackupPackage> fromJSON(const QJsonValue& value);
  QJsonObject toJSON() const;
};

}  // namespace cli
