#pragma once
// The tool catalogue that the MCP server answers "tools/list" with. Assistants
// read these names, descriptions and schemas to decide what to call, so the
// texts are part of the interface.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace cli {

// The eleven tools in catalogue order. Built anew on every call.
QJsonArray mcpTools();

// {"name", "description", "inputSchema"}.
QJsonObject mcpTool(const QString& name, const QString& description, const QJsonObject& inputSchema);

// {"type": "object", "properties", "required", "additionalProperties": false}
// with every member of `extra` inserted over it.
QJsonObject mcpJSONSchema(const QJsonObject& properties, const QStringList& required,
                          const QJsonObject& extra = {});

// The fourteen action arguments of which "add_key_binding" takes exactly one.
const QStringList& mcpPrimaryActionNames();

}  // namespace cli
