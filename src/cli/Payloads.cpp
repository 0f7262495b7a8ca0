#include "cli/Payloads.h"

#include <QDateTime>

#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"

namespace cli {

namespace {

std::optional<AppConfiguration> readConfiguration(const QJsonValue& value) {
  try {
    return AppConfiguration::fromJSON(value);
  } catch (const CLIError&) {
    return std::nullopt;
  }
}

QJsonArray rawImportRows(const QByteArray& bytes) {
  auto value = parseJSON(bytes);
  if (!value) throw CLIError::usage(QStringLiteral("Unsupported import file."));
  if (auto package = KeyBindingPackage::fromJSON(*value); package && package->format == kKeyBindingPackageFormat) {
    return package->keyBindings;
  }
  if (auto backup = BackupPackage::fromJSON(*value); backup && backup->format == kBackupPackageFormat) {
    return flattenCommandTrees(backup->configuration.commandTrees);
  }
  if (value->isArray()) return value->toArray();
  if (auto configuration = readConfiguration(*value)) return flattenCommandTrees(configuration->commandTrees);
  throw CLIError::usage(QStringLiteral("Unsupported import file."));
}

}  // namespace

std::optional<QString> importRowProblem(const QJsonValue& row) {
  if (!row.isObject()) return QStringLiteral("it is not a key binding object");
  const QJsonObject object = row.toObject();
  const QJsonValue keys = object.value(QStringLiteral("keys"));
  if (!keys.isArray()) return QStringLiteral("it has no trigger keys");
  for (const QJsonValue& key : keys.toArray()) {
    auto code = wholeNumber(key);
    if (!code || double(*code) != key.toDouble() || *code < 0 || *code > 0xFFFF) {
      return QStringLiteral("its trigger keys are not key codes");
    }
  }
  if (!effectiveLeaderKey(row)) return QStringLiteral("it has no readable leader key");
  if (!isReadableAction(object.value(QStringLiteral("action")))) return QStringLiteral("it has no readable action");
  return std::nullopt;
}

QJsonArray decodeImportPayload(const QByteArray& bytes) {
  const QJsonArray rows = rawImportRows(bytes);
  // Rows the app could not read would make it reject the whole configuration,
  // so the import refuses them before anything is written.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (auto problem = importRowProblem(rows.at(i))) {
      throw CLIError::usage(QStringLiteral("Key binding %1 of the import file cannot be imported: %2.")
                                .arg(i + 1)
                                .arg(*problem));
    }
  }
  return rows;
}

BackupPackage decodeBackupPayload(const QByteArray& bytes) {
  auto value = parseJSON(bytes);
  if (!value) throw CLIError::usage(QStringLiteral("Unsupported backup file."));
  if (auto backup = BackupPackage::fromJSON(*value); backup && backup->format == kBackupPackageFormat) {
    return *backup;
  }
  if (auto package = KeyBindingPackage::fromJSON(*value); package && package->format == kKeyBindingPackageFormat) {
    throw CLIError::usage(QStringLiteral("The selected file is a key bindings package, not a full Orvane backup."));
  }
  if (auto configuration = readConfiguration(*value)) {
    BackupPackage package;
    package.exportedAt = QDateTime::currentDateTimeUtc();
    package.configuration = *configuration;
    return package;
  }
  throw CLIError::usage(QStringLiteral("Unsupported backup file."));
}

QJsonObject configurationSummaryObject(const AppConfiguration& configuration) {
  return QJsonObject{
      {QStringLiteral("keyBindingCount"), double(flattenCommandTrees(configuration.commandTrees).size())},
      {QStringLiteral("disabledApplicationCount"), double(configuration.disabledApplications.size())},
      {QStringLiteral("suggestedDisabledApplicationPathCount"),
       double(configuration.suggestedDisabledApplicationPaths.size())}};
}

}  // namespace cli
