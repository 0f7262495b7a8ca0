#pragma once
// One change of the key bindings as the rows and group names it touches, each
// as it was and as it became. An editor hands it to the store, which applies
// it to the configuration as it stands then (with what other writers added
// meanwhile); its inverse undoes exactly that change and nothing else.
#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/AppConfiguration.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"

class ConfigurationEdit {
 public:
  using Rows = std::vector<FlatKeysAndActionRow>;

  // One touched row: nullopt before means added, nullopt after means deleted.
  // A row that comes (back) goes after its anchor, the row before it in the
  // list it belongs to (nullopt: first), or last when the anchor is gone.
  struct Row {
    QUuid id;
    std::optional<FlatKeysAndActionRow> before;
    std::optional<FlatKeysAndActionRow> after;
    std::optional<QUuid> anchorBefore;
    std::optional<QUuid> anchorAfter;
  };
  // One touched group name: nullopt is no name.
  struct GroupName {
    LeaderKey leaderKey;
    std::vector<int> keys;
    std::optional<QString> before;
    std::optional<QString> after;
    QString id() const { return KeyBindingGroupMetadata::id(leaderKey, keys); }
  };

  // The change that turns `before` into `after`, rows matched by id (the
  // first row with an id, as everywhere rows are looked up by id).
  static ConfigurationEdit betweenRows(const Rows& before, const Rows& after);
  // One row replaced by another with the same id.
  static ConfigurationEdit changingRow(const FlatKeysAndActionRow& before, const FlatKeysAndActionRow& after);
  static ConfigurationEdit namingGroup(const LeaderKey& leaderKey, const std::vector<int>& keys,
                                       std::optional<QString> before, std::optional<QString> after);

  bool isEmpty() const { return m_rows.empty() && m_groupNames.empty(); }
  const std::vector<Row>& rows() const { return m_rows; }
  const std::vector<GroupName>& groupNames() const { return m_groupNames; }

  ConfigurationEdit inverse() const;
  // This change and then `next`, as one change.
  ConfigurationEdit followedBy(const ConfigurationEdit& next) const;

  // This change with the group names that went from `before` to `after`
  // without being touched by it (dropped with their groups' last rows).
  ConfigurationEdit droppingGroupNames(const std::vector<KeyBindingGroupMetadata>& before,
                                       const std::vector<KeyBindingGroupMetadata>& after) const;

  // `rows` with this change applied: touched rows replaced where they are,
  // deleted ones taken out, added ones put after their anchors. Linear.
  Rows applied(const Rows& rows) const;
  // The configuration with this change applied, group names normalized
  // against the new rows.
  AppConfiguration applied(const AppConfiguration& configuration) const;

  // Whether `rows` and `groupNames` hold every touched row and name as this
  // change left them (so that its inverse undoes only this change).
  bool isCurrentIn(const QHash<QUuid, const FlatKeysAndActionRow*>& rows,
                   const QHash<QString, QString>& groupNames) const;

  // Rows by id (the first of each id) and names by group id, as isCurrentIn reads them.
  static QHash<QUuid, const FlatKeysAndActionRow*> rowLookup(const Rows& rows);
  static QHash<QString, QString> nameLookup(const std::vector<KeyBindingGroupMetadata>& metadata);

 private:
  std::vector<Row> m_rows;
  std::vector<GroupName> m_groupNames;
};
