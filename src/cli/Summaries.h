#pragma once
// Short texts and small objects that show key-binding rows to people and to
// assistants. Pure functions; never fail.
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

#include "cli/JSONValue.h"

namespace common::json {
struct Tree;
}

namespace cli {

inline const QStringList kKeyBindingListFields{"id", "enabled", "shortcut", "action", "raw"};

QJsonObject keyBindingSummaryObject(const QJsonValue& row, const std::optional<QSet<QString>>& fields = std::nullopt);
// The same, with the row's shortcutSummary and actionSummary already made.
QJsonObject keyBindingSummaryObject(const QJsonValue& row, const QString& shortcut, const QString& action,
                                    const std::optional<QSet<QString>>& fields = std::nullopt);
// The same from the members the summary reads, for rows not built whole.
QJsonObject keyBindingSummaryObject(const QJsonValue& id, const QJsonValue& enabled, const QString& shortcut,
                                    const QString& action);
// Appends that summary as the shared writer writes it at `depth`, without
// building the object (a list writes thousands).
void appendKeyBindingSummaryJSON(QByteArray& out, const QJsonValue& id, const QJsonValue& enabled,
                                 const QString& shortcut, const QString& action, int depth);
QString shortcutSummary(const QJsonValue& row);
QString actionSummary(const QJsonValue& row);
// The same from a non-empty row's members.
QString shortcutSummaryOf(const QJsonValue& keys, const QJsonValue& leaderKey);
QString actionSummaryOf(const QJsonValue& action);
// The same of an action in a tree of the flat reader (`action` its node).
QString actionSummaryOf(const common::json::Tree& tree, std::uint32_t action);
std::optional<QString> hotKeySummary(const QJsonValue& hotKey);
std::optional<QString> singleModifierSummary(const QJsonValue& value);
// For a row whose action cannot run on this system (Run AppleScript, kept so
// configuration files stay portable): the sentence that says so.
std::optional<QString> unsupportedActionNote(const QJsonValue& row);

}  // namespace cli
