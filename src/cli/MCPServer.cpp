#include "cli/MCPServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "cli/MCPArguments.h"
#include "cli/MCPCatalogue.h"
#include "cli/MCPTools.h"
#include "common/InputExcerpt.h"
#include "common/JSONCheck.h"
#include "common/JSONScan.h"
#include "common/JSONWriter.h"
#include "common/RegularFile.h"

namespace cli {
namespace {

const QString kJSONRpc = QStringLiteral("jsonrpc");
const QString kId = QStringLiteral("id");

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Blank lines (also Unicode spaces such as U+00A0 or U+2028) are skipped silently.
bool isBlank(const QByteArray& line) {
  bool sawNonAscii = false;
  for (char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) sawNonAscii = true;
    else if (!isAsciiSpace(c)) return false;
  }
  if (!sawNonAscii) return true;
  const QString text = QString::fromUtf8(line);
  for (QChar ch : text)
    if (!ch.isSpace()) return false;
  return true;
}

struct ParsedLine {
  std::optional<QJsonValue> value;
  QString failure;
};

QString parseFailure(const QJsonParseError& error) {
  return QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
      .arg(error.errorString())
      .arg(error.offset);
}

// The value of the JSON text [begin, end), which the checker has passed.
QJsonValue qtValue(const char* begin, const char* end) {
  if (*begin == '{' || *begin == '[') {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(begin, end - begin));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
  }
  QByteArray wrapped;
  wrapped.reserve(end - begin + 2);
  wrapped.append('[').append(begin, end - begin).append(']');
  return QJsonDocument::fromJson(wrapped).array().at(0);
}

struct MemberText {
  const char* value = nullptr;
  const char* valueEnd = nullptr;
  bool isString() const { return *value == '"'; }
  bool isObject() const { return *value == '{'; }
};

// Calls `visit(name, member)` for each member of the object whose text
// begins at `p` (checked JSON), in order.
template <class Visit>
void forEachMember(const char* p, const char* end, Visit visit) {
  ++p;  // the opening brace
  for (;;) {
    p = common::skipJSONSpace(p, end);
    if (p >= end || *p != '"') return;  // the closing brace
    const char* nameEnd = common::skipJSONString(p, end);
    QString name;
    if (std::find(p + 1, nameEnd - 1, '\\') == nameEnd - 1) {
      name = QString::fromUtf8(p + 1, nameEnd - 1 - (p + 1));
    } else {
      name = qtValue(p, nameEnd).toString();  // escapes are read as the parser reads them
    }
    MemberText member;
    member.value = common::skipJSONSpace(common::skipJSONSpace(nameEnd, end) + 1, end);
    member.valueEnd = common::skipJSONValue(member.value, end);
    visit(name, member);
    p = common::skipJSONSpace(member.valueEnd, end);
    if (p >= end || *p != ',') return;
    ++p;
  }
}

// The last member of each name in `names`, as the parser keeps the last of
// repeated names.
QHash<QString, MemberText> lastMembers(const MemberText& object, const char* end, const QStringList& names) {
  QHash<QString, MemberText> out;
  forEachMember(object.value, end, [&](const QString& name, const MemberText& member) {
    if (names.contains(name)) out.insert(name, member);
  });
  return out;
}

// A request object with the members the server reads, and nothing else: the
// rest of a request (padding, arguments no tool reads) is never built, so a
// line costs a small multiple of its size however its values are shaped.
// A member read only for its type is kept as a small value of that type.
QJsonObject requestOf(const char* begin, const char* end) {
  const MemberText top{common::skipJSONSpace(begin, end), end};
  const auto members = lastMembers(top, end, {kId, QStringLiteral("method"), QStringLiteral("params")});
  QJsonObject request;
  if (const auto id = members.find(kId); id != members.end()) request.insert(kId, qtValue(id->value, id->valueEnd));
  const auto stringOrNull = [](const MemberText& member) {
    return member.isString() ? qtValue(member.value, member.valueEnd) : QJsonValue(QJsonValue::Null);
  };
  if (const auto method = members.find(QStringLiteral("method")); method != members.end())
    request.insert(QStringLiteral("method"), stringOrNull(*method));
  const auto paramsText = members.find(QStringLiteral("params"));
  if (paramsText == members.end()) return request;
  if (!paramsText->isObject()) {
    request.insert(QStringLiteral("params"), QJsonValue(QJsonValue::Null));
    return request;
  }
  const QString kArguments = QStringLiteral("arguments");
  const auto paramMembers = lastMembers(*paramsText, paramsText->valueEnd,
                                        {QStringLiteral("name"), kArguments, QStringLiteral("protocolVersion")});
  QJsonObject params;
  for (auto it = paramMembers.cbegin(); it != paramMembers.cend(); ++it) {
    if (it.key() != kArguments) {
      params.insert(it.key(), stringOrNull(it.value()));
    } else if (!it->isObject()) {
      params.insert(kArguments, QJsonValue(QJsonValue::Null));
    } else {
      // Only the names some tool reads: a few dozen at most, so inserting
      // them (each in sorted place) stays cheap however many others come.
      QJsonObject arguments;
      forEachMember(it->value, it->valueEnd, [&](const QString& name, const MemberText& member) {
        if (mcpMayReadArgument(name)) arguments.insert(name, qtValue(member.value, member.valueEnd));
      });
      params.insert(kArguments, arguments);
    }
  }
  request.insert(QStringLiteral("params"), params);
  return request;
}

// The JSON reader only takes objects and arrays at the top level; any other
// value is read as the one element of an array around it, which accepts
// exactly the texts that are one JSON value. The line is checked first, so a
// line that is no request (not JSON, or no object) is never built at all.
ParsedLine parseLine(const QByteArray& line) {
  qsizetype first = 0;
  while (first < line.size() && isAsciiSpace(line[first])) ++first;
  const bool container = first < line.size() && (line[first] == '{' || line[first] == '[');
  if (container) {
    const common::JSONCheck check = common::checkJSONDocument(line.constData(), line.constData() + line.size());
    if (!check.ok()) return {std::nullopt, parseFailure(check.parseError())};
    // Any array is an invalid request, whatever it holds.
    if (!check.topLevelIsObject) return {QJsonValue(QJsonArray()), {}};
    return {QJsonValue(requestOf(line.constData(), line.constData() + line.size())), {}};
  }
  QByteArray wrapped;
  wrapped.reserve(line.size() + 2);
  wrapped.append('[').append(line).append(']');
  const common::JSONCheck check = common::checkJSONDocument(wrapped.constData(), wrapped.constData() + wrapped.size());
  QJsonParseError error = check.parseError();
  if (check.ok()) {
    // One scalar: cheap to read.
    if (check.topLevelCount == 1) return {QJsonDocument::fromJson(wrapped).array().at(0), {}};
    error.error = QJsonParseError::GarbageAtEnd;
    error.offset = 0;
  } else {
    error.offset = std::max(0, error.offset - 1);
  }
  return {std::nullopt, parseFailure(error)};
}

QJsonObject initializeResult(const QJsonObject& params) {
  const QJsonValue requested = params.value(QStringLiteral("protocolVersion"));
  // The client's version is echoed as offered, so a client that speaks a newer
  // revision still completes the handshake.
  const QString version =
      requested.isString() ? requested.toString() : QString::fromLatin1(kMCPDefaultProtocolVersion);
  return QJsonObject{
      {QStringLiteral("protocolVersion"), version},
      {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject{}}}},
      {QStringLiteral("serverInfo"),
       QJsonObject{{QStringLiteral("name"), QStringLiteral("orvane")}, {QStringLiteral("version"), mcpServerVersion()}}},
  };
}

struct ToolOutcome {
  QJsonObject value;
  bool isError = false;
};

// A failing tool is a normal outcome: its error envelope with "isError" set.
ToolOutcome runTool(const QString& name, const QJsonObject& arguments) {
  try {
    return {mcpExecuteTool(name, arguments), false};
  } catch (...) {
    // An unknown tool's name is the caller's text: its envelope repeats its start only.
    return {mcpToolErrorEnvelope(QStringLiteral("mcp.") + common::inputExcerpt(name), std::current_exception()), true};
  }
}

QJsonObject toolArguments(const QJsonObject& params) {
  const QJsonValue argumentsValue = params.value(QStringLiteral("arguments"));
  return argumentsValue.isObject() ? argumentsValue.toObject() : QJsonObject{};
}

QJsonObject callTool(const QJsonValue& id, const QJsonObject& params) {
  const QJsonValue nameValue = params.value(QStringLiteral("name"));
  if (!nameValue.isString()) return mcpErrorResponse(id, -32602, QStringLiteral("Missing tool name."));
  const ToolOutcome outcome = runTool(nameValue.toString(), toolArguments(params));
  return mcpResponse(id, mcpToolResult(outcome.value, outcome.isError));
}

// Compact JSON text as the content of a JSON string. The text comes from the
// writer, so it holds no raw control characters; only quotes, backslashes and
// slashes need escaping.
void appendAsString(QByteArray& out, const QByteArray& json) {
  const char* begin = json.constData();
  const char* end = begin + json.size();
  const char* run = begin;
  for (const char* p = begin; p != end; ++p) {
    const char c = *p;
    if (c != '"' && c != '\\' && c != '/') continue;
    out.append(run, p - run);
    out.append('\\').append(c);
    run = p + 1;
  }
  out.append(run, end - run);
}

// The reply to a tool call, written directly: the tool's value is encoded once
// and used both as the text content and as the structured content. The bytes
// are those that writing mcpResponse(id, mcpToolResult(value, isError)) gives.
QByteArray toolReplyBytes(const QJsonValue& id, const ToolOutcome& outcome) {
  const QByteArray data = mcpCompactJSONBytes(outcome.value);
  QByteArray out;
  out.reserve(data.size() * 2 + 192);
  out.append("{\"id\":");
  out.append(mcpCompactJSONBytes(id.isUndefined() ? QJsonValue(QJsonValue::Null) : id));
  out.append(",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"");
  appendAsString(out, data);
  out.append("\",\"type\":\"text\"}],\"isError\":");
  out.append(outcome.isError ? "true" : "false");
  out.append(",\"structuredContent\":");
  out.append(data);
  out.append("}}\n");
  return out;
}

// Tool calls that reach a tool take the direct path; everything else is
// answered through mcpHandle.
std::optional<QByteArray> replyBytes(const QJsonValue& message) {
  if (message.isObject()) {
    const QJsonObject request = message.toObject();
    const QJsonValue params = request.value(QStringLiteral("params"));
    const QJsonValue name = params.toObject().value(QStringLiteral("name"));
    if (request.value(QStringLiteral("method")) == QJsonValue(QStringLiteral("tools/call")) && params.isObject() &&
        name.isString()) {
      const QJsonValue id = request.contains(kId) ? request.value(kId) : QJsonValue(QJsonValue::Null);
      return toolReplyBytes(id, runTool(name.toString(), toolArguments(params.toObject())));
    }
  }
  const std::optional<QJsonObject> reply = mcpHandle(message);
  if (!reply) return std::nullopt;
  // Line feeds inside strings are escaped by the writer, so this is the only one.
  return mcpCompactJSONBytes(*reply) + '\n';
}

// A peer may hand over non-blocking descriptors; wait instead of failing.
void waitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

QByteArray mcpCompactJSONBytes(const QJsonValue& value) {
  QByteArray out = common::writeCompactJSON(value, true);
  if (out.isEmpty()) out = QByteArrayLiteral("{}");
  return out;
}

QString mcpCompactJSONString(const QJsonValue& value) { return QString::fromUtf8(mcpCompactJSONBytes(value)); }

QJsonObject mcpResponse(const QJsonValue& id, const QJsonValue& result) {
  return QJsonObject{{kJSONRpc, QStringLiteral("2.0")},
                     {kId, id.isUndefined() ? QJsonValue(QJsonValue::Null) : id},
                     {QStringLiteral("result"), result}};
}

QJsonObject mcpErrorResponse(const std::optional<QJsonValue>& id, int code, const QString& message,
                             const std::optional<QJsonValue>& data) {
  QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
  if (data) error.insert(QStringLiteral("data"), *data);
  QJsonValue idValue = id ? *id : QJsonValue(QJsonValue::Null);
  if (idValue.isUndefined()) idValue = QJsonValue(QJsonValue::Null);
  return QJsonObject{{kJSONRpc, QStringLiteral("2.0")}, {kId, idValue}, {QStringLiteral("error"), error}};
}

QJsonObject mcpToolResult(const QJsonValue& value, bool isError) {
  return QJsonObject{
      {QStringLiteral("content"),
       QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                              {QStringLiteral("text"), mcpCompactJSONString(value)}}}},
      {QStringLiteral("structuredContent"), value},
      {QStringLiteral("isError"), isError},
  };
}

std::optional<QJsonObject> mcpHandle(const QJsonValue& message) {
  if (!message.isObject())
    return mcpErrorResponse(std::nullopt, -32600, QStringLiteral("Invalid JSON-RPC message."));
  const QJsonObject request = message.toObject();
  const bool hasId = request.contains(kId);
  const QJsonValue id = hasId ? request.value(kId) : QJsonValue(QJsonValue::Null);
  const QJsonValue methodValue = request.value(QStringLiteral("method"));
  if (!methodValue.isString()) {
    if (!hasId) return std::nullopt;
    return mcpErrorResponse(id, -32600, QStringLiteral("Missing JSON-RPC method."));
  }
  const QString method = methodValue.toString();
  const QJsonValue paramsValue = request.value(QStringLiteral("params"));
  const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject{};

  if (method == QLatin1String("initialize")) return mcpResponse(id, initializeResult(params));
  if (method == QLatin1String("notifications/initialized") || method == QLatin1String("notifications/cancelled"))
    return std::nullopt;
  if (method == QLatin1String("ping")) return mcpResponse(id, QJsonObject{});
  if (method == QLatin1String("tools/list"))
    return mcpResponse(id, QJsonObject{{QStringLiteral("tools"), mcpTools()}});
  if (method == QLatin1String("tools/call")) return callTool(id, params);
  return mcpErrorResponse(id, -32601, QStringLiteral("Unsupported MCP method: ") + common::inputExcerpt(method));
}

std::optional<QByteArray> mcpHandleLine(const QByteArray& line) {
  if (isBlank(line)) return std::nullopt;
  const ParsedLine parsed = parseLine(line);
  if (!parsed.value)
    return mcpCompactJSONBytes(mcpErrorResponse(std::nullopt, -32700, QStringLiteral("Parse error: ") + parsed.failure)) +
           '\n';
  return replyBytes(*parsed.value);
}

int runMCPServer(int inputFd, int outputFd, qsizetype maxLineBytes) {
  // A peer that closes its end must not kill the process mid-write.
  std::signal(SIGPIPE, SIG_IGN);

  int replyFd = outputFd;
  if (outputFd == STDOUT_FILENO) {
    // Keep standard output for replies only: a private duplicate carries them,
    // and descriptor 1 is pointed at standard error for any stray print.
    std::fflush(stdout);
    const int duplicate = ::dup(STDOUT_FILENO);
    if (duplicate >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) replyFd = duplicate;
  }

  const QByteArray tooLong =
      mcpCompactJSONBytes(mcpErrorResponse(std::nullopt, -32700,
                                           QStringLiteral("Parse error: The message is longer than %1 bytes.")
                                               .arg(maxLineBytes))) +
      '\n';
  QByteArray buffer;
  qsizetype scanFrom = 0;
  char chunk[65536];
  bool inputEnded = false;
  // Within a line beyond the cap: its bytes are dropped up to its line feed.
  bool discarding = false;
  int exitCode = 0;
  while (true) {
    const qsizetype newline = buffer.indexOf('\n', scanFrom);
    std::optional<QByteArray> reply;
    if (newline >= 0) {
      if (discarding || newline > maxLineBytes) {
        reply = tooLong;
      } else {
        QByteArray line = buffer.left(newline);
        if (line.endsWith('\r')) line.chop(1);
        reply = mcpHandleLine(line);
      }
      discarding = false;
      buffer.remove(0, newline + 1);
      scanFrom = 0;
    } else if (buffer.size() > maxLineBytes) {
      discarding = true;
      buffer.clear();
      scanFrom = 0;
      continue;
    } else if (inputEnded) {
      if (buffer.isEmpty() && !discarding) break;
      // The last line may lack its line feed.
      if (discarding) {
        reply = tooLong;
      } else {
        if (buffer.endsWith('\r')) buffer.chop(1);
        reply = mcpHandleLine(buffer);
      }
      discarding = false;
      buffer.clear();
    } else {
      scanFrom = buffer.size();
      const ssize_t n = ::read(inputFd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitFor(inputFd, POLLIN);
        continue;
      }
      if (n <= 0) {
        if (n < 0) std::fprintf(stderr, "orvane-cli mcp: cannot read standard input: %s\n", std::strerror(errno));
        inputEnded = true;
      } else {
        buffer.append(chunk, n);
      }
      continue;
    }
    const auto failure = reply ? common::writeAll(replyFd, *reply) : std::nullopt;
    if (failure) {
      std::fprintf(stderr, "orvane-cli mcp: cannot write a reply: %s\n", std::strerror(*failure));
      exitCode = 1;
      break;
    }
  }
  if (replyFd != outputFd) {
    ::dup2(replyFd, outputFd);
    ::close(replyFd);
  }
  return exitCode;
}

}  // namespace cli
