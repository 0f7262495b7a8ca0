#pragma once
// The tool handlers of the MCP server. Each reads its named arguments into the
// option set of the matching command and runs that command's operation; its
// result is the command's "data" object.
#include <QJsonObject>
#include <QString>
#include <exception>

namespace cli {

// Runs the tool `name`; throws CLIError (unsupportedCommand for an unknown name).
QJsonObject mcpExecuteTool(const QString& name, const QJsonObject& arguments);

// The failure envelope of type `type` for a thrown error.
QJsonObject mcpToolErrorEnvelope(const QString& type, std::exception_ptr error);

// The "version" of the tool's version data, or "unknown".
QString mcpServerVersion();

QJsonObject mcpListKeyBindings(const QJsonObject& arguments);
QJsonObject mcpAddKeyBinding(const QJsonObject& arguments);
QJsonObject mcpUpdateKeyBinding(const QJsonObject& arguments);
QJsonObject mcpSetKeyBindingEnabled(const QJsonObject& arguments);
QJsonObject mcpDeleteKeyBinding(const QJsonObject& arguments);
QJsonObject mcpFindConflicts(const QJsonObject& arguments);
QJsonObject mcpExportKeyBindings(const QJsonObject& arguments);
QJsonObject mcpImportKeyBindings(const QJsonObject& arguments);
QJsonObject mcpCreateBackup(const QJsonObject& arguments);
QJsonObject mcpRestoreBackup(const QJsonObject& arguments);

}  // namespace cli
