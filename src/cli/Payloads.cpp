/*
 * Works out what kind of file the bytes hold by trying each known shape in turn, and yields either
 * binding rows or a backup package. Both decoders check the content with the app's loading rules
 * before they return, so a caller gets nothing to write from a file that fails. Every refusal made
 * here is a usage error with a message for the user.
 */
#include "cli/Payloads.h"

#include <QDateTime>

#include "cli/BackupPackage.h"
#include "cli/CLIError.h"
#include "cli/DocumentCheck.h"
#include "cli/KeyBindingModel.h"
#include "cli/KeyBindingPackage.h"

namespace cli {

namespace {

// Turns the CLIError of a failed read into nullopt, so that a document of another shape is one
// more failed attempt and the caller picks the message.
std::optional<AppConfiguration> readConfiguration(const QJsonValue& value) {
  try {
    return AppConfiguration::fromJSON(value);
  } catch (const CLIError&) {
    return std::nullopt;
  }
}

// Gives the rows unchecked; decodeImportPayload tests them. The two packages must also carry their
// own format text, otherwise the value falls through to the next attempt.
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

// A restored configuration replaces the file whole: the app must load all of
// it, as the backup holds it and (for flat rows) as the trees written.
void requireLoadableConfiguration(const AppConfiguration& configuration) {
  auto problem = unloadableDocumentProblem(loaderDocument(configuration));
  // Runs only when the first check found nothing, so the earlier problem is the one reported.
  if (!problem && configuration.legacyRows) {
    problem = unloadableDocumentProblem(loaderDocument(configuration, configuration.commandTrees));
  }
  if (problem) throw CLIError::usage(QStringLiteral("The backup cannot be restored: %1.").arg(*problem));
}

}  // namespace

std::optional<QString> importRowProblem(const QJsonValue& row) { return unloadableBindingProblem(row); }

QJsonArray decodeImportPayload(const QByteArray& bytes) {
  const QJsonArray rows = rawImportRows(bytes);
  // Rows the app could not read would make it reject the whole configuration,
  // so the import refuses them before anything is written.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // Stops at the first bad row. Rows are numbered from 1 in the message, so rows.at(0) is key
    // binding 1.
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
    requireLoadableConfiguration(backup->configuration);
    return *backup;
  }
  // Tried ahead of the bare configuration, so a bindings package gets this message whatever
  // readConfiguration would make of it.
  if (auto package = KeyBindingPackage::fromJSON(*value); package && package->format == kKeyBindingPackageFormat) {
    throw CLIError::usage(QStringLiteral("The selected file is a key bindings package, not a full Orvane backup."));
  }
  if (auto configuration = readConfiguration(*value)) {
    requireLoadableConfiguration(*configuration);
    // A bare configuration has no export date, so the present time is used; members not set here
    // keep the defaults of BackupPackage.
    BackupPackage package;
    package.exportedAt = QDateTime::currentDateTimeUtc();
    package.configuration = *configuration;
    return package;
  }
  throw CLIError::usage(QStringLiteral("Unsupported backup file."));
}

// The binding count is taken from the flattened trees, the same rows an import of this
// configuration would give.
QJsonObject configurationSummaryObject(const AppConfiguration& configuration) {
  return QJsonObject{
      {QStringLiteral("keyBindingCount"), double(flattenCommandTrees(configuration.commandTrees).size())},
      {QStringLiteral("disabledApplicationCount"), double(configuration.disabledApplications.size())},
      {QStringLiteral("suggestedDisabledApplicationPathCount"),
       double(configuration.suggestedDisabledApplicationPaths.size())}};
}

}  // namespace cli
