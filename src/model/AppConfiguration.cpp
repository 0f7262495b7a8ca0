/*
 * Converts the application configuration to and from JSON. Writing stores the command trees
 * together with a flat list of the bindings; reading prefers the trees and builds them from the
 * flat list only when they are absent. Group metadata is normalized against the resulting
 * bindings, so the trees have to be settled first. encode and decode wrap the two conversions for
 * raw bytes.
 */
#include "model/AppConfiguration.h"

#include <QJsonArray>

#include "model/ModelCoding.h"

using modelcoding::fromJSONArray;
using modelcoding::toJSONArray;

namespace {

// Reading and writing share these keys, so changing one makes the member in already saved files go
// unrecognized.
const QString kSchemaVersion = QStringLiteral("schemaVersion");
const QString kCommandTrees = QStringLiteral("commandTrees");
const QString kGroupMetadata = QStringLiteral("groupMetadata");
const QString kBindings = QStringLiteral("bindings");
const QString kDisabledApplications = QStringLiteral("disabledApplications");
const QString kSuggested = QStringLiteral("suggestedDisabledApplicationPaths");

// An absent member gives an empty list. Order, duplicates and empty strings are kept.
QStringList stringList(const std::optional<common::JSONDecoder>& decoder) {
  QStringList out;
  if (!decoder) return out;
  for (const auto& element : decoder->elements()) out.append(element.decodeString());
  return out;
}

}  // namespace

// Writes kCurrentSchemaVersion rather than the schemaVersion member, so a configuration read with
// another version is saved with the current one.
QJsonObject AppConfiguration::toJSON() const {
  return QJsonObject{
      {kSchemaVersion, kCurrentSchemaVersion},
      {kCommandTrees, toJSONArray(commandTrees)},
      {kGroupMetadata, toJSONArray(groupMetadata)},
      {kBindings, toJSONArray(bindings())},
      {kDisabledApplications, QJsonArray::fromStringList(disabledApplications)},
      {kSuggested, QJsonArray::fromStringList(suggestedDisabledApplicationPaths)},
  };
}

AppConfiguration AppConfiguration::fromJSON(const common::JSONDecoder& decoder) {
  decoder.requireObject();
  AppConfiguration configuration;
  // A document without a version counts as version 1.
  configuration.schemaVersion = 1;
  if (auto member = decoder.optionalMember(kSchemaVersion)) configuration.schemaVersion = member->decodeInt();

  if (auto trees = decoder.optionalMember(kCommandTrees)) {
    // The trees win; the flat copy beside them is not looked at.
    configuration.commandTrees = fromJSONArray<CommandTree>(*trees);
  } else if (decoder.contains(kBindings)) {
    // Rows stay empty if the key is there but yields no member; the trees are then built from no
    // rows instead of raising the error below.
    std::vector<FlatKeysAndActionRow> rows;
    if (auto bindings = decoder.optionalMember(kBindings)) rows = fromJSONArray<FlatKeysAndActionRow>(*bindings);
    configuration.commandTrees = CommandTree::trees(std::move(rows));
  } else {
    // Other missing members name their key in the text; this text is fixed, so
    // the key ends the path instead and error reports still say what is missing.
    throw common::DecodingError(common::DecodingError::Kind::KeyNotFound, decoder.codingPath() + QStringList{kCommandTrees},
                                QStringLiteral("Expected commandTrees or legacy bindings."));
  }

  std::vector<KeyBindingGroupMetadata> groups;
  if (auto member = decoder.optionalMember(kGroupMetadata)) groups = fromJSONArray<KeyBindingGroupMetadata>(*member);
  // normalized() is given the bindings, so this must follow the assignment of commandTrees. With
  // no groups the member keeps its default.
  if (!groups.empty()) configuration.groupMetadata = KeyBindingGroupMetadata::normalized(groups, configuration.bindings());

  configuration.disabledApplications = stringList(decoder.optionalMember(kDisabledApplications));
  configuration.suggestedDisabledApplicationPaths = stringList(decoder.optionalMember(kSuggested));
  return configuration;
}

QByteArray AppConfiguration::encode(const common::JSONWriteOptions& options) const {
  return common::writeJSON(toJSON(), options);
}

common::Decoded<AppConfiguration> AppConfiguration::decode(const QByteArray& bytes) {
  return common::decodeJSON<AppConfiguration>(bytes, &AppConfiguration::fromJSON);
}
