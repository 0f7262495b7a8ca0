#pragma once
// The tool's view of the configuration document: the command trees and the
// other top-level members, read from and written to JSON.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace cli {

class FlatRows;
class CommandForest;

struct AppConfiguration {
  qint64 schemaVersion = 3;
  QJsonArray commandTrees;
  QJsonArray groupMetadata;
  QStringList disabledApplications;
  QStringList suggestedDisabledApplicationPaths;
  QMap<QString, QJsonValue> unknownTopLevelValues;
  // For a document of the older form (flat rows, no trees): the rows as read,
  // which `commandTrees` was built from. The app's loader reads these.
  std::optional<QJsonArray> legacyRows;
  // The rows of `commandTrees` when the caller already has them (set together
  // with the trees); otherwise they are flattened from the trees on writing.
  std::shared_ptr<const FlatRows> derivedRows;
  // Likewise the trees, when built from rows: they stand in for `commandTrees`.
  std::shared_ptr<const CommandForest> derivedTrees;

  // Throws CLIError::platform with a description of the first bad member.
  static AppConfiguration fromJSON(const QJsonValue& value);
  // "bindings" flattened from the trees, schemaVersion 3. Without
  // `withDerived` the members held as derived trees or rows are left out.
  QJsonObject toJSON(bool withDerived = true) const;
};

inline const QStringList kKnownTopLevelKeys{"schemaVersion", "commandTrees", "groupMetadata", "bindings",
                                            "disabledApplications", "suggestedDisabledApplicationPaths"};

}  // namespace cli
