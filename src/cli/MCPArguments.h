#pragma once
// Reading the named arguments of an MCP tool call into the option set that the
// command line produces, so every tool runs the same operation as its command.
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

#include "cli/Options.h"

namespace cli {

// A text argument: absent or null is not given; a JSON string is its value.
// Any other JSON type fails with invalidValue for the argument, so a mistyped
// path or text never lets the call go on without it.
std::optional<QString> mcpText(const QJsonObject& arguments, const QString& name);

// A switch argument: absent or null is off; a JSON bool is its value. Any
// other JSON type (the string "true", a number) fails with invalidValue for
// the argument, so a mistyped switch never turns into a real write.
bool mcpSwitch(const QJsonObject& arguments, const QString& name);

// A required string ("id", "outputPath", "inputPath"): missingValue(name) when
// absent or not a string. An empty string passes.
QString mcpRequiredText(const QJsonObject& arguments, const QString& name);

// A required file path ("outputPath", "inputPath"): as mcpRequiredText, then
// tilde expanded and made absolute; a NUL character, or a "~" without a home
// folder, fails with invalidValue(name). An empty string stays empty.
QString mcpRequiredPath(const QJsonObject& arguments, const QString& name);

// The text for "--limit", or nothing when "limit" is absent or null.
std::optional<QString> mcpLimit(const QJsonObject& arguments);
// The text for "--fields", or nothing when "fields" is absent or null.
std::optional<QString> mcpFields(const QJsonObject& arguments);

struct MCPActionOptions {
  QMap<QString, QString> values;
  QSet<QString> flags;
};

// The action arguments as action options; invalidAction when two or more
// primary actions are given.
MCPActionOptions mcpActionOptions(const QJsonObject& arguments);

// Copies `argument` under `option` when it is given (as mcpText).
void mcpCopyText(Options& options, const QJsonObject& arguments, const QString& argument, const QString& option);

// Whether some tool reads the argument `name` (the catalogue's arguments and
// the action arguments): the value of any other name is never looked at.
bool mcpMayReadArgument(const QString& name);

// Compact JSON of a rejected argument value, as error messages show it.
QString mcpArgumentText(const QJsonValue& value);

}  // namespace cli
