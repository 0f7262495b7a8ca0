// The MCP server's message handling, tool catalogue and argument readers, in
// process. The real binary is exercised in MCPProcessTest.cpp.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

#include "cli/CLIError.h"
#include "cli/MCPArguments.h"
#include "cli/MCPCatalogue.h"
#include "cli/MCPServer.h"

namespace {

QByteArray reply(const QByteArray& line) {
  const auto out = cli::mcpHandleLine(line);
  return out ? *out : QByteArrayLiteral("<none>");
}

QJsonObject replyObject(const QByteArray& line) {
  const QByteArray out = reply(line);
  EXPECT_TRUE(out.endsWith('\n')) << out.constData();
  return QJsonDocument::fromJson(out).object();
}

// Text that is malformed or not an object becomes an empty object, just like "{}". A typo in a
// test's literal therefore looks like a call without arguments.
QJsonObject args(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Runs `fn` and returns the thrown CLIError's code and message.
template <class Fn>
std::pair<QString, QString> failure(Fn fn) {
  // Catches CLIError alone. Any other exception travels on to the test framework and fails the
  // test there.
  try {
    fn();
  } catch (const cli::CLIError& e) {
    return {e.code(), e.errorDescription()};
  }
  // Reached when `fn` returned normally. The placeholder code matches no code the tests expect, so
  // a missing throw shows up as a plain mismatch.
  return {QStringLiteral("<no error>"), {}};
}

// Compares whole replies byte by byte, which also pins the sorted keys, the escaping of "/" as
// "\/" and the closing line feed.
TEST(MCPProtocol, RepliesToMessagesExactly) {
  struct Case {
    const char* line;
    const char* expected;  // "<none>" when no reply
  };
  // Silence depends on more than a missing id: a ping without an id is answered with id null,
  // while "notifications/initialized" stays silent even with id 1. A method that is missing or no
  // string is silent without an id ({} and {"method":5}) but gets -32600 with one ({"id":7}).
  // Being named "notifications/..." is not enough for silence either, as "notifications/progress"
  // gets -32601.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {R"({"method":"ping"})", "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {R"({"id":"a/b","method":"ping"})", "{\"id\":\"a\\/b\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {R"({"id":{"odd":[1]},"method":"ping"})", "{\"id\":{\"odd\":[1]},\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {"   \t ", "<none>"},
      {"", "<none>"},
      {"{}", "<none>"},
      {R"({"method":5})", "<none>"},
      {R"({"id":7})",
       "{\"error\":{\"code\":-32600,\"message\":\"Missing JSON-RPC method.\"},\"id\":7,\"jsonrpc\":\"2.0\"}\n"},
      {"[1,2]",
       "{\"error\":{\"code\":-32600,\"message\":\"Invalid JSON-RPC message.\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"},
      {R"([{"id":1,"method":"ping"}])",
       "{\"error\":{\"code\":-32600,\"message\":\"Invalid JSON-RPC message.\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"},
      {"5", "{\"error\":{\"code\":-32600,\"message\":\"Invalid JSON-RPC message.\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"},
      {" \"text\" ",
       "{\"error\":{\"code\":-32600,\"message\":\"Invalid JSON-RPC message.\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"},
      {R"({"id":1,"method":"notifications/initialized"})", "<none>"},
      {R"({"method":"notifications/cancelled","params":{"requestId":3}})", "<none>"},
      {R"({"method":"notifications/progress"})",
       "{\"error\":{\"code\":-32601,\"message\":\"Unsupported MCP method: notifications\\/progress\"},\"id\":null,"
       "\"jsonrpc\":\"2.0\"}\n"},
      {R"({"id":2,"method":"Ping"})",
       "{\"error\":{\"code\":-32601,\"message\":\"Unsupported MCP method: Ping\"},\"id\":2,\"jsonrpc\":\"2.0\"}\n"},
      {R"({"id":3,"method":"tools/call","params":{"name":5}})",
       "{\"error\":{\"code\":-32602,\"message\":\"Missing tool name.\"},\"id\":3,\"jsonrpc\":\"2.0\"}\n"},
      {R"({"id":null,"method":"tools/call","params":"x"})",
       "{\"error\":{\"code\":-32602,\"message\":\"Missing tool name.\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(reply(c.line), QByteArray(c.expected)) << c.line;
}

TEST(MCPProtocol, UnreadableLinesAreParseErrors) {
  // "1,2" and "1]" matter because a bare value can be parsed by putting brackets round it: "[1,2]"
  // is then valid JSON, though the line is not. The \xff byte and the pair \xc3\x28 are not valid
  // UTF-8.
  for (const QByteArray& line : {QByteArrayLiteral("{"), QByteArrayLiteral("not json"),
                                 QByteArrayLiteral("{\"a\":1} x"), QByteArrayLiteral("1,2"),
                                 QByteArrayLiteral("{\"id\":1,\"method\":\"p\xff\"}"),
                                 QByteArrayLiteral("\xc3\x28"), QByteArrayLiteral("1]")}) {
    const QJsonObject r = replyObject(line);
    // An absent key reads as Undefined, which differs from Null, so this proves that the reply
    // carries an id member and that it is null.
    EXPECT_EQ(r.value("id"), QJsonValue(QJsonValue::Null)) << line.constData();
    const QJsonObject error = r.value("error").toObject();
    EXPECT_EQ(error.value("code").toInt(), -32700) << line.constData();
    EXPECT_TRUE(error.value("message").toString().startsWith("Parse error: ")) << line.constData();
    EXPECT_FALSE(error.contains("data"));
  }
}

TEST(MCPProtocol, InitializeEchoesTheOfferedVersion) {
  struct Case {
    const char* params;
    const char* version;
  };
  // Each `params` text starts with its own comma and is spliced in before the closing brace, so
  // the empty one gives a request without params. Any string is echoed, even the made-up 2099
  // version; a missing version or a number falls back to "2025-06-18".
  const Case cases[] = {
      {"", "2025-06-18"},
      {R"(,"params":{"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"(,"params":{"protocolVersion":"2099-01-01"})", "2099-01-01"},
      {R"(,"params":{"protocolVersion":20250618})", "2025-06-18"},
  };
  for (const Case& c : cases) {
    const QJsonObject result =
        replyObject(QByteArray(R"({"id":1,"method":"initialize")") + c.params + "}").value("result").toObject();
    EXPECT_EQ(result.value("protocolVersion").toString(), QString::fromLatin1(c.version)) << c.params;
    // Compares the whole object, so announcing a further capability, or putting a setting inside
    // "tools", fails here.
    EXPECT_EQ(result.value("capabilities").toObject(), QJsonObject({{"tools", QJsonObject{}}}));
    EXPECT_EQ(result.value("serverInfo").toObject().value("name").toString(), "orvane");
    EXPECT_TRUE(result.value("serverInfo").toObject().value("version").isString());
  }
}

// An unknown tool is reported inside a normal result with isError set, unlike a missing tool name,
// which is a JSON-RPC error with code -32602.
TEST(MCPProtocol, UnknownToolIsAnErrorResultWithTheEnvelope) {
  const QByteArray line = R"({"id":9,"method":"tools/call","params":{"name":"frob/x","arguments":"ignored"}})";
  const QByteArray out = reply(line);
  // One line; the text content is the same envelope, compact with sorted keys.
  EXPECT_EQ(out.count('\n'), 1);
  const QByteArray envelope =
      R"({"error":{"code":"unsupported_command","message":"Unsupported command: frob\/x","retryable":false},)"
      R"("ok":false,"schemaVersion":1,"type":"mcp.frob\/x"})";
  // This finds the copy in structuredContent. The copy in the text content sits inside a JSON
  // string, where its quotes are escaped, so it cannot match these bytes; it is checked below
  // after parsing.
  EXPECT_TRUE(out.contains(envelope)) << out.constData();
  const QJsonObject result = QJsonDocument::fromJson(out).object().value("result").toObject();
  EXPECT_EQ(result.value("isError"), QJsonValue(true));
  EXPECT_EQ(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8(), envelope);
  EXPECT_EQ(result.value("structuredContent").toObject(), QJsonDocument::fromJson(envelope).object());
}

// Tool replies are written by a direct path; it must give the bytes that the
// generic reply builder gives, also for names full of characters to escape.
TEST(MCPProtocol, ToolReplyBytesMatchTheGenericReply) {
  // The three calls cover a string id with a name that needs escaping (quote, backslash, slash,
  // tab and characters beyond ASCII), a call with neither id nor arguments, and a fractional id
  // with a limit that is no whole number.
  const QJsonObject calls[] = {
      {{"jsonrpc", "2.0"}, {"id", "x/1"}, {"method", "tools/call"},
       {"params", QJsonObject{{"name", "a\"b\\c/d \u00e9\u2028\t"}, {"arguments", QJsonObject{}}}}},
      {{"method", "tools/call"}, {"params", QJsonObject{{"name", "get_docs"}}}},
      {{"id", 3.5}, {"method", "tools/call"},
       {"params", QJsonObject{{"name", "list_key_bindings"}, {"arguments", QJsonObject{{"limit", "x/y"}}}}}},
  };
  for (const QJsonObject& call : calls) {
    const auto generic = cli::mcpHandle(call);
    // Fatal, because the optional is dereferenced on the next line.
    ASSERT_TRUE(generic.has_value());
    // mcpHandle returns a bare value, while mcpHandleLine returns a finished line, so the line
    // feed has to be added before comparing.
    EXPECT_EQ(reply(cli::mcpCompactJSONBytes(call)), cli::mcpCompactJSONBytes(*generic) + '\n');
  }
}

TEST(MCPProtocol, ToolListIsTheCatalogue) {
  const QJsonObject result = replyObject(R"({"id":1,"method":"tools/list"})").value("result").toObject();
  EXPECT_EQ(result.value("tools").toArray(), cli::mcpTools());
}

// A host may give the server a non-blocking input pipe: a moment without data
// is no end of input.
TEST(MCPProtocol, NonBlockingInputIsWaitedFor) {
  // In each pair, index 0 is the reading end and index 1 the writing end. The test writes to
  // input[1] and reads from output[0]; the server thread uses the other two.
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  // Keeps the flags already set and adds O_NONBLOCK to the server's reading end. The output pipe
  // stays blocking, so readLine below can simply wait for a reply.
  ASSERT_EQ(::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK), 0);
  // Written by the server thread and read after join(), which orders the two accesses, so no lock
  // is needed.
  int exitCode = -1;
  std::thread server([&] {
    exitCode = cli::runMCPServer(input[0], output[1]);
    ::close(output[1]);  // the reader sees the end instead of waiting forever
  });

  // Reads one byte at a time so that nothing of a following reply is swallowed. It returns at the
  // line feed, which it drops, or at the end of the output.
  auto readLine = [&] {
    QByteArray line;
    char c = 0;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line.append(c);
    return line;
  };
  // The line feed is a separate ordinary literal, because \n inside a raw string would be two
  // characters, a backslash and an n.
  const QByteArray ping1 = R"({"id":1,"method":"ping"})" "\n";
  const QByteArray ping2 = R"({"id":2,"method":"ping"})" "\n";
  ASSERT_EQ(::write(input[1], ping1.constData(), ping1.size()), ping1.size());
  EXPECT_EQ(readLine(), QByteArray(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
  // The server is back at reading an empty pipe by now.
  EXPECT_EQ(::write(input[1], ping2.constData(), ping2.size()), ping2.size());
  // The reply to the second ping shows that the server did not take the empty pipe for the end of
  // input after the first one.
  EXPECT_EQ(readLine(), QByteArray(R"({"id":2,"jsonrpc":"2.0","result":{}})"));
  ::close(input[1]);
  // Closing the last writing end is what gives the server a real end of input. Without it
  // runMCPServer would go on waiting and this join would never return.
  server.join();
  EXPECT_EQ(exitCode, 0);
  // The other two ends are already closed: input[1] just above and output[1] by the server thread.
  for (int fd : {input[0], output[0]}) ::close(fd);
}

// One line cannot grow without bound: a line beyond the cap gets the parse
// error, whether it ends within one read, spans many or ends the input, and
// the server goes on with the next line.
TEST(MCPProtocol, OverlongLinesAreRefusedAndServingGoesOn) {
  // Files rather than pipes let the whole input be written before the server runs on this same
  // thread. A pipe could fill up with the 300 KiB line and block the write, with no one reading
  // yet.
  QTemporaryFile input;
  QTemporaryFile output;
  ASSERT_TRUE(input.open() && output.open());
  // Valid requests, so only the cap can refuse them.
  const auto paddedPing = [](qsizetype pad) {
    return R"({"id":9,"method":"ping","params":{"pad":")" + QByteArray(pad, 'x') + R"("}})";
  };
  const QByteArray longInOneRead = paddedPing(200);
  const QByteArray longOverManyReads = paddedPing(300 * 1024);
  // Short pings alternate with long lines, so each refusal but the last is followed by a line that
  // must still be answered. The last long line has no line feed and ends with the input.
  input.write(R"({"id":1,"method":"ping"})" "\n" + longInOneRead + "\n" R"({"id":2,"method":"ping"})" "\n" +
              longOverManyReads + "\n" R"({"id":3,"method":"ping"})" "\n" + longInOneRead);
  // The server reads the raw descriptor and knows nothing of QFile's buffer, so the bytes must be
  // handed to the system first.
  input.flush();
  // Writing left the descriptor's offset at the end of the file. Without going back, the server
  // would see an empty input.
  ASSERT_EQ(::lseek(input.handle(), 0, SEEK_SET), 0);
  // The third argument is the cap in bytes. Refused lines do not affect the exit code, which stays
  // 0 at the end of input.
  EXPECT_EQ(cli::runMCPServer(input.handle(), output.handle(), 64), 0);

  output.seek(0);
  const QList<QByteArray> lines = output.readAll().split('\n');
  // Fatal, because the checks below index into the list.
  ASSERT_EQ(lines.size(), 7);  // six replies and the empty text after the last line feed
  // The id is null although the refused requests carry id 9: an overlong line is answered without
  // taking anything from its content.
  const QByteArray tooLong =
      R"({"error":{"code":-32700,"message":"Parse error: The message is longer than 64 bytes."},"id":null,"jsonrpc":"2.0"})";
  EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(lines[1], tooLong);
  EXPECT_EQ(lines[2], R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(lines[3], tooLong);
  EXPECT_EQ(lines[4], R"({"id":3,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(lines[5], tooLong);
}

TEST(MCPCatalogue, ListsTheElevenToolsInOrder) {
  const QJsonArray tools = cli::mcpTools();
  QStringList names;
  for (const QJsonValue tool : tools) names.append(tool.toObject().value("name").toString());
  // The order matters beyond this test: the schema test below picks its tools by position, 1 to 3
  // for list, add and update.
  EXPECT_EQ(names, QStringList({"get_docs", "list_key_bindings", "add_key_binding", "update_key_binding",
                                "set_key_binding_enabled", "delete_key_binding", "find_conflicts",
                                "export_key_bindings", "import_key_bindings", "create_backup", "restore_backup"}));
  // A tool without arguments still spells out empty "properties" and "required" members instead of
  // leaving them out.
  EXPECT_EQ(cli::mcpCompactJSONBytes(tools.at(0).toObject().value("inputSchema")),
            QByteArray(R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})"));

  for (const QJsonValue tool : tools) {
    const QJsonObject schema = tool.toObject().value("inputSchema").toObject();
    const QString name = tool.toObject().value("name").toString();
    EXPECT_EQ(schema.value("type").toString(), "object") << name.toStdString();
    EXPECT_EQ(schema.value("additionalProperties"), QJsonValue(false)) << name.toStdString();
    EXPECT_TRUE(schema.value("required").isArray()) << name.toStdString();
    // The catalogue does not offer windowLayout, yet mcpActionOptions accepts it when a client
    // sends it, as the action option test shows.
    EXPECT_FALSE(schema.value("properties").toObject().contains("windowLayout")) << name.toStdString();
    EXPECT_FALSE(tool.toObject().value("description").toString().isEmpty());
  }
}

TEST(MCPCatalogue, KeyBindingSchemasCarryTheActionRules) {
  const QJsonArray tools = cli::mcpTools();
  const QJsonObject list = tools.at(1).toObject().value("inputSchema").toObject();
  const QJsonObject add = tools.at(2).toObject().value("inputSchema").toObject();
  const QJsonObject update = tools.at(3).toObject().value("inputSchema").toObject();

  const QJsonObject listProps = list.value("properties").toObject();
  // Both types are listed because mcpLimit reads a number as well as a text such as "10".
  EXPECT_EQ(listProps.value("limit").toObject().value("type").toArray(), QJsonArray({"integer", "string"}));
  // No "type" member may appear here, since mcpFields takes either a string or an array of
  // strings.
  EXPECT_FALSE(listProps.value("fields").toObject().contains("type"));

  const QJsonObject addProps = add.value("properties").toObject();
  EXPECT_EQ(addProps.size(), 30);
  EXPECT_EQ(update.value("properties").toObject().size(), 30);
  // Without these two rules an update needs nothing but its id, so it may leave the action out. An
  // add must name exactly one.
  EXPECT_FALSE(update.contains("oneOf"));
  EXPECT_FALSE(update.contains("not"));
  EXPECT_EQ(add.value("required").toArray(), QJsonArray({"leaderKind", "leaderKey", "triggerKeys"}));
  EXPECT_EQ(update.value("required").toArray(), QJsonArray({"id"}));
  EXPECT_EQ(addProps.value("ifExists").toObject(),
            QJsonObject({{"type", "string"}, {"enum", QJsonArray({"error", "skip", "replace"})}}));
  // The anchors make the whole text count: "stay" and "level:12" match, while "level:" and
  // "level:-1" do not.
  EXPECT_EQ(addProps.value("holdContinuation").toObject().value("pattern").toString(),
            "^(root|stay|parent|level:[0-9]+)$");
  EXPECT_EQ(addProps.value("openFinder").toObject().value("type").toString(), "boolean");
  // The tool's own description wins over the action property of that name.
  EXPECT_EQ(addProps.value("description").toObject().value("description").toString(), "Optional action description.");

  const QJsonArray oneOf = add.value("oneOf").toArray();
  // One branch for each action, each requiring just that action's property. As oneOf needs exactly
  // one branch to hold, a call with no action fails the schema.
  ASSERT_EQ(oneOf.size(), 14);
  EXPECT_EQ(oneOf.at(0).toObject(), QJsonObject({{"required", QJsonArray({"openApp"})}}));
  EXPECT_EQ(oneOf.at(13).toObject(), QJsonObject({{"required", QJsonArray({"switchInputMethod"})}}));
  const QJsonArray pairs = add.value("not").toObject().value("anyOf").toArray();
  // Every unordered pair of the 14 actions: 14 * 13 / 2 = 91. The pairs run in the order of oneOf,
  // so the first action is paired with the second, then with the third, and entry 90 joins the
  // last two. A new action changes both this count and the one above.
  ASSERT_EQ(pairs.size(), 91);
  EXPECT_EQ(pairs.at(0).toObject(), QJsonObject({{"required", QJsonArray({"openApp", "openUrl"})}}));
  EXPECT_EQ(pairs.at(1).toObject(), QJsonObject({{"required", QJsonArray({"openApp", "notification"})}}));
  EXPECT_EQ(pairs.at(90).toObject(), QJsonObject({{"required", QJsonArray({"sleep", "switchInputMethod"})}}));

  const QString addDescription = tools.at(2).toObject().value("description").toString();
  EXPECT_TRUE(addDescription.startsWith("Add an Orvane key binding. AI key binding writes currently support"));
  EXPECT_TRUE(addDescription.endsWith("hidden in the app UI. Check find_conflicts first unless the user explicitly "
                                      "accepts conflicts."));
}

// The reply to a line whose whole value is read by Qt's parser first, the way
// the server read every line before it built only what it reads.
QByteArray replyOfAWholeRead(const QByteArray& line) {
  // strchr also finds the terminating zero of its set, so a zero byte in the line would count as
  // white space without the last test. The set includes \v and \f, which JSON does not allow as
  // white space: "\v{}" is classed as a container here and then refused by the parser.
  qsizetype first = 0;
  while (first < line.size() && std::strchr(" \t\n\r\v\f", line[first]) && line[first]) ++first;
  const bool container = first < line.size() && (line[first] == '{' || line[first] == '[');
  QJsonParseError error{};
  std::optional<QJsonValue> value;
  if (container) {
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error == QJsonParseError::NoError) value = doc.isObject() ? QJsonValue(doc.object()) : doc.array();
  } else {
    // A bare value is wrapped in brackets so that it parses as an array: "5" becomes "[5]" and its
    // one element is the value.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + line + "]", &error);
    // The size check catches lines that are valid only because of the added brackets: "1,2"
    // becomes an array of two and is reported below as garbage at offset 0.
    if (error.error == QJsonParseError::NoError && doc.array().size() == 1) {
      value = doc.array().at(0);
    } else if (error.error == QJsonParseError::NoError) {
      error.error = QJsonParseError::GarbageAtEnd;
      error.offset = 0;
    } else {
      // Takes off the opening bracket added above, so an error at offset 4 of the wrapped text is
      // reported at 3, its place in the line. The floor keeps the offset from going negative.
      error.offset = std::max(0, error.offset - 1);
    }
  }
  if (!value) {
    return cli::mcpCompactJSONBytes(cli::mcpErrorResponse(
               std::nullopt, -32700,
               QStringLiteral("Parse error: The given data was not valid JSON (%1 at offset %2).")
                   .arg(error.errorString())
                   .arg(error.offset))) +
           '\n';
  }
  // A line that parsed goes through the generic handler as a complete value, which makes its reply
  // the reference for the server's partial read.
  const auto out = cli::mcpHandle(*value);
  return out ? cli::mcpCompactJSONBytes(*out) + '\n' : QByteArrayLiteral("<none>");
}

// The server builds only the parts of a line it reads (or nothing, for a line
// that is not JSON or no object); every reply is the one a whole read gives.
TEST(MCPProtocol, RepliesAreThoseOfAWholeRead) {
  // A member without braces round it, to be spliced into an object. Its nested arrays and objects
  // make the server skip over more than flat values.
  const QByteArray pad = R"("pad":[[0],{"a":[1,2,{"b":null}]},"x",true])";
  const QByteArray call = R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":)";
  // No expected replies are listed, as the whole read supplies them; for broken lines even the
  // error text and its offset must agree. Each line is handled twice, once by each path, so a case
  // added here must be a call that gives the same reply when repeated.
  const char* const lines[] = {
      // Not JSON, at every kind of fault.
      "{", "[", "{\"id\":1,", "{\"id\" 1}", "{\"id\":}", "{\"id\":1,}", "[1,]", "[1 2]", "{\"a\":tru}",
      "{\"a\":\"\\x\"} x", "{\"a\":\"\xff\"}", "{\"a\":1e400}", "{\"a\":\"b}", "nul", "1 2", "\"a", "-",
      "1,2", "tru", "\"\\u12\"", "\v{}", "{}\v",
      // No object: no request at all.
      "[]", "[{\"id\":1,\"method\":\"ping\"}]", "5", "\"ping\"", "null", "[[0],[0],[0]]",
      // Requests, with members read from their last occurrence and their escapes resolved.
      R"({"id":1,"method":"ping","id":2})", R"({"\u0069d":1,"method":"ping","id":3})",
      R"({"id":[1,{"b":"c\/d"}],"method":"ping"})", R"({"id":-0.0,"method":"ping"})", R"({"id":1e5,"method":"ping"})",
      R"({"id":"\ud800","method":"ping"})", R"({"method":["ping"],"id":1})", R"({"method":{"a":1}})",
      R"({"method":"ping","method":"nope","id":1})", R"({"id":1,"method":"initialize","params":{"protocolVersion":7}})",
      R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","pad":[[0]]}})",
      R"({"id":1,"method":"initialize","params":[{"protocolVersion":"x"}]})",
      R"({"id":1,"method":"tools/call","params":"get_docs"})", R"({"id":1,"method":"tools/call","params":{"name":[1]}})",
      R"({"id":1,"method":"tools/call","params":{"name":"nope","arguments":{"pad":[[0]]}}})",
      R"({"id":1,"method":"tools/call","params":{"name":"get_docs","arguments":[1]}})",
      R"({"id":1,"method":"tools/call","params":{"name":"get_docs","name":"nope"}})",
      R"({"id":1,"method":"tools/call","params":{"arguments":{},"name":"get_docs","pad":[[0]]}})",
      R"({"id":1,"method":"tools/call","params":{"name":"list_key_bindings","arguments":{"query":{"a":[1]}}}})",
      R"({"id":1,"method":"tools/call","params":{"name":"list_key_bindings","arguments":{"fields":["id",[2]]}}})",
      R"({"id":1,"method":"tools/call","params":{"name":"list_key_bindings","arguments":{"configPath":[],"limit":-1}}})",
      R"({"id":1,"method":"tools/call","params":{"name":"add_key_binding","arguments":{"windowLayout":[1],"openUrl":"x"}}})",
      R"({"id":1,"method":"tools/call","params":{"name":"delete_key_binding","arguments":{"id":[1]}}})",
      R"({"id":1,"method":"tools/call","params":{"name":"delete_key_binding","arguments":{"i\u0064":7}}})",
      R"({"id":1,"method":"tools/call","params":{"name":"delete_key_binding","arguments":{"id":"x","dryRun":{}}}})",
  };
  for (const char* text : lines) {
    const QByteArray line(text);
    EXPECT_EQ(reply(line), replyOfAWholeRead(line)) << text;
  }
  // Padding no one reads, around and inside a call.
  for (const QByteArray& line :
       {QByteArray(R"({"id":1,"method":"ping",)") + pad + "}",
        call + R"("get_docs","arguments":{)" + pad + "}," + pad + "}}",
        call + R"("list_key_bindings","arguments":{"configPath":"/nonexistent/c.json","limit":"x",)" + pad + "}}}"}) {
    EXPECT_EQ(reply(line), replyOfAWholeRead(line)) << line.constData();
  }
}

TEST(MCPArguments, LimitAcceptsNonNegativeWholeNumbers) {
  struct Case {
    const char* arguments;
    const char* stored;  // nullptr: absent; otherwise the stored text or the error message
    bool fails;
  };
  // Numbers are cut toward zero before the sign is checked: 2.9 becomes 2 and -0.5 becomes 0,
  // which passes, while -3.5 becomes -3 and is refused under that value. Texts are checked but
  // stored unchanged, so "007" and "+5" stay as written. A leading blank, an empty text and a
  // 20-digit number too large for 64 bits are refused.
  const Case cases[] = {
      {"{}", nullptr, false},
      {R"({"limit":null})", nullptr, false},  // clients send null for an argument left out
      {R"({"limit":10})", "10", false},
      {R"({"limit":"10"})", "10", false},
      {R"({"limit":0})", "0", false},
      {R"({"limit":2.9})", "2", false},
      {R"({"limit":-0.5})", "0", false},
      {R"({"limit":"007"})", "007", false},
      {R"({"limit":"+5"})", "+5", false},
      {R"({"limit":"-0"})", "-0", false},
      {R"({"limit":-1})", "Invalid value for limit: -1", true},
      {R"({"limit":-3.5})", "Invalid value for limit: -3", true},
      {R"({"limit":"-1"})", "Invalid value for limit: -1", true},
      {R"({"limit":"ten"})", "Invalid value for limit: ten", true},
      {R"({"limit":" 5"})", "Invalid value for limit:  5", true},
      {R"({"limit":""})", "Invalid value for limit: ", true},
      {R"({"limit":"99999999999999999999"})", "Invalid value for limit: 99999999999999999999", true},
      {R"({"limit":1e300})", "Invalid value for limit: 1e+300", true},
      {R"({"limit":true})", "Invalid value for limit: true", true},
      {R"({"limit":[1]})", "Invalid value for limit: [1]", true},
  };
  for (const Case& c : cases) {
    const QJsonObject a = args(c.arguments);
    if (c.fails) {
      EXPECT_EQ(failure([&] { cli::mcpLimit(a); }),
                std::make_pair(QStringLiteral("invalid_value"), QString::fromUtf8(c.stored)))
          << c.arguments;
    } else {
      const auto limit = cli::mcpLimit(a);
      EXPECT_EQ(limit.has_value(), c.stored != nullptr) << c.arguments;
      // Compares the text only when both sides have one. If one is missing, the check above has
      // already failed, and the empty optional or null pointer must not be read.
      if (limit && c.stored) {
        EXPECT_EQ(*limit, QString::fromUtf8(c.stored)) << c.arguments;
      }
    }
  }
}

TEST(MCPArguments, FieldsTakeAStringOrAnArrayOfStrings) {
  EXPECT_FALSE(cli::mcpFields(args("{}")).has_value());
  EXPECT_FALSE(cli::mcpFields(args(R"({"fields":null})")).has_value());
  // An array is joined with bare commas, while a string passes through untouched, including its
  // blank.
  EXPECT_EQ(cli::mcpFields(args(R"({"fields":["id","action"]})")), QStringLiteral("id,action"));
  EXPECT_EQ(cli::mcpFields(args(R"({"fields":"id, action"})")), QStringLiteral("id, action"));
  // An empty array gives an empty text, not an absent value, so "no fields named" stays distinct
  // from "fields left out".
  EXPECT_EQ(cli::mcpFields(args(R"({"fields":[]})")), QString());
  // For an array the message shows the first bad element, here 3, rather than the whole array. A
  // null element is refused too, although null for the whole argument counts as left out.
  EXPECT_EQ(failure([] { cli::mcpFields(args(R"({"fields":["id",3]})")); }).second, "Invalid value for fields: 3");
  EXPECT_EQ(failure([] { cli::mcpFields(args(R"({"fields":{}})")); }).second, "Invalid value for fields: {}");
  EXPECT_EQ(failure([] { cli::mcpFields(args(R"({"fields":["a/b",null]})")); }).second,
            "Invalid value for fields: null");
}

TEST(MCPArguments, ActionArgumentsBecomeActionOptions) {
  // Argument names turn into option names: openApp becomes --open-app. Texts go into `values` and
  // true switches into `flags`, while false and null leave no trace. "sleep":false therefore does
  // not count as a second action beside openApp.
  const auto options = cli::mcpActionOptions(
      args(R"({"openApp":"/opt/a.desktop","hideAppIfRunning":true,"switchToPreviousApp":false,"sleep":false,)"
           R"("openUrl":null,"keystrokeModifiers":"command","windowLayout":null})"));
  EXPECT_EQ(options.values, (QMap<QString, QString>{{"--open-app", "/opt/a.desktop"},
                                                    {"--keystroke-modifiers", "command"}}));
  EXPECT_EQ(options.flags, QSet<QString>({"--hide-app-if-running"}));

  EXPECT_EQ(cli::mcpActionOptions(args(R"({"windowLayout":"leftHalf"})")).values.value("--window-layout"), "leftHalf");
  // Naming no action at all is accepted here, so this reader does not enforce that an action is
  // present.
  EXPECT_TRUE(cli::mcpActionOptions(args("{}")).values.isEmpty());

  // An action text of another JSON type is refused, never taken as left out.
  EXPECT_EQ(failure([] { cli::mcpActionOptions(args(R"({"openUrl":5,"sleep":true})")); }),
            std::make_pair(QStringLiteral("invalid_value"), QStringLiteral("Invalid value for openUrl: 5")));

  // Two actions conflict whatever their kinds: a text with a switch, or two texts. The empty
  // openUrl still counts as given, unlike a null.
  for (const char* two : {R"({"openApp":"/x","sleep":true})", R"({"openUrl":"","notification":"hi"})",
                          R"({"windowLayout":"center","openFinder":true})"}) {
    EXPECT_EQ(failure([&] { cli::mcpActionOptions(args(two)); }).first, "invalid_action") << two;
  }
}

// A switch given as another JSON type must never silently count as "off" and
// let a write through: it is refused. null is how clients leave one out.
TEST(MCPArguments, SwitchesOnlyTakeBooleans) {
  EXPECT_FALSE(cli::mcpSwitch(args("{}"), "dryRun"));
  EXPECT_FALSE(cli::mcpSwitch(args(R"({"dryRun":null})"), "dryRun"));
  EXPECT_TRUE(cli::mcpSwitch(args(R"({"dryRun":true})"), "dryRun"));
  EXPECT_FALSE(cli::mcpSwitch(args(R"({"dryRun":false})"), "dryRun"));
  // Nothing is coerced, neither the text "true" nor the number 1. The message shows the value as
  // JSON, so a text keeps its quotes here, whereas the limit message prints it bare.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"dryRun":"true"})", "Invalid value for dryRun: \"true\""},
      {R"({"dryRun":1})", "Invalid value for dryRun: 1"},
      {R"({"dryRun":{}})", "Invalid value for dryRun: {}"},
  };
  // The init capture copies `json` into a variable of its own, because before C++20 a lambda
  // cannot capture a structured binding directly.
  for (const auto& [json, message] : bad)
    EXPECT_EQ(failure([json = json] { cli::mcpSwitch(args(json), "dryRun"); }),
              std::make_pair(QStringLiteral("invalid_value"), QString::fromUtf8(message)))
        << json;
  EXPECT_EQ(failure([] { cli::mcpActionOptions(args(R"({"sleep":"yes"})")); }).second,
            "Invalid value for sleep: \"yes\"");
  const cli::MCPActionOptions nulls =
      cli::mcpActionOptions(args(R"({"sleep":null,"openFinder":null,"hideAppIfRunning":null,"openApp":null})"));
  EXPECT_TRUE(nulls.flags.isEmpty());
  EXPECT_TRUE(nulls.values.isEmpty());
}

TEST(MCPArguments, RequiredTextsMustBeStrings) {
  // An empty text counts as present and is returned as it is; refusing it would be up to the
  // caller.
  EXPECT_EQ(cli::mcpRequiredText(args(R"({"id":""})"), "id"), QString());
  // A value of the wrong type is reported as missing_value, the same as an absent one, whereas
  // switches and action texts report invalid_value.
  EXPECT_EQ(failure([] { cli::mcpRequiredText(args(R"({"id":42})"), "id"); }),
            std::make_pair(QStringLiteral("missing_value"), QStringLiteral("Missing value for id")));
  EXPECT_EQ(failure([] { cli::mcpRequiredText(args("{}"), "outputPath"); }).second,
            "Missing value for outputPath");
}

}  // namespace
