#pragma once
// The whole key-binding configuration (the document stored in config.json):
// one command tree per leader key, group names, disabled applications and the
// suggested applications to disable.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "common/JSONDecoder.h"
#include "common/JSONWriter.h"
#include "model/CommandTree.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"

struct AppConfiguration {
  // The version every written document carries.
  static constexpr int kCurrentSchemaVersion = 3;

  // The version read from the document (1 when it has none). Writing always
  // writes kCurrentSchemaVersion.
  int schemaVersion = kCurrentSchemaVersion;
  std::vector<CommandTree> commandTrees;
  std::vector<KeyBindingGroupMetadata> groupMetadata;
  QStringList disabledApplications;
  // At most five, newest first.
  QStringList suggestedDisabledApplicationPaths;

  // The flat rows of the trees, in stored order.
  std::vector<FlatKeysAndActionRow> bindings() const { return CommandTree::bindings(commandTrees); }
  // Replaces the trees by those built from `rows`.
  void setBindings(const std::vector<FlatKeysAndActionRow>& rows) { commandTrees = CommandTree::trees(rows); }

  // The document: "schemaVersion" (3), "commandTrees", "groupMetadata",
  // "bindings" (the flat rows of the trees), "disabledApplications",
  // "suggestedDisabledApplicationPaths". Group names are written as held.
  QJsonObject toJSON() const;
  // Reads "commandTrees", or else the legacy flat "bindings"; neither fails
  // with "Expected commandTrees or legacy bindings.". Group names are cleaned
  // against the rows of the trees.
  static AppConfiguration fromJSON(const common::JSONDecoder& decoder);

  // The document as text (pretty by default, keys sorted).
  QByteArray encode(const common::JSONWriteOptions& options = {}) const;
  // Parses and decodes a document; the error carries the coding path.
  static common::Decoded<AppConfiguration> decode(const QByteArray& bytes);

  bool operator==(const AppConfiguration&) const = default;
};
