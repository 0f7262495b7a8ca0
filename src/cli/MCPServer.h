#pragma once
// The MCP server of orvane-cli: JSON-RPC 2.0 over standard input and output,
// one compact JSON message per line.
//
// Entry: the command word "mcp" (`orvane-cli mcp`) calls runMCPServer() and
// prints nothing else; later arguments are ignored.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <exception>
#include <optional>

namespace cli {

// The protocol version answered when the client names none.
inline constexpr const char* kMCPDefaultProtocolVersion = "2025-06-18";

// Serves requests read line by line from `inputFd` until it ends, writing each
// reply to `outputFd` in one write. When `outputFd` is standard output, that
// descriptor is reserved for replies: anything else the process prints to
// standard output goes to standard error while the server runs. Returns the
// exit code: 0 at the end of input, 1 when replies can no longer be written.
// A line longer than `maxLineBytes` is not kept: it gets the parse error and
// the server goes on with the next line.
inline constexpr qsizetype kMCPMaxLineBytes = 16 * 1024 * 1024;
int runMCPServer(int inputFd = 0, int outputFd = 1, qsizetype maxLineBytes = kMCPMaxLineBytes);

// One input line (without its line feed) to the reply text (compact JSON with
// its line feed), or nothing when the line gets no reply.
std::optional<QByteArray> mcpHandleLine(const QByteArray& line);

// One decoded message to its reply, or nothing when it gets none.
std::optional<QJsonObject> mcpHandle(const QJsonValue& message);

QJsonObject mcpResponse(const QJsonValue& id, const QJsonValue& result);
QJsonObject mcpErrorResponse(const std::optional<QJsonValue>& id, int code, const QString& message,
                             const std::optional<QJsonValue>& data = std::nullopt);
QJsonObject mcpToolResult(const QJsonValue& value, bool isError);

// Compact JSON with sorted keys and "/" written as "\/"; "{}" when the value
// cannot be written.
QString mcpCompactJSONString(const QJsonValue& value);
QByteArray mcpCompactJSONBytes(const QJsonValue& value);

}  // namespace cli
