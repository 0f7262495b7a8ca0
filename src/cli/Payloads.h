#pragma once
// What a file handed to import or restore holds: a key-bindings package, a
// backup package, a configuration document or a bare array of rows.
#include <QByteArray>

#include "cli/BackupPackage.h"
#include "cli/ConfigStore.h"

namespace cli {

// Throws CLIError::usage("Unsupported import file.") or, for rows the app
// could not read, a usage error naming the first bad row.
QJsonArray decodeImportPayload(const QByteArray& bytes);
// Throws CLIError::usage for a key-bindings package or an unsupported file.
BackupPackage decodeBackupPayload(const QByteArray& bytes);
QJsonObject configurationSummaryObject(const AppConfiguration& configuration);
// Why `row` is no binding the app can read, or nullopt when it is one.
std::optional<QString> importRowProblem(const QJsonValue& row);

}  // namespace cli
