// The real `orvane-cli mcp` process: every line on standard output is one
// compact JSON-RPC message, bad input gets its error reply without stopping
// the server, and the end of input ends it with status 0.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "CliTestSupport.h"
#include "common/JSONWriter.h"
#include "support/BuildPaths.h"
#include "support/PeakMemory.h"
#include "support/Unprivileged.h"

namespace {

// What one server run left behind. Replies are in the order the server printed them, so tests
// match them to requests by position, after first asserting the size so that no index runs past
// the end.
struct Session {
  QList<QJsonObject> replies;
  QByteArray standardError;
  // Stays -1 unless the process ended by itself, so a crash cannot pass for status 0.
  int exitCode = -1;
};

// Feeds `lines` to a fresh server, closes its input and collects every reply.
// Fails the test when standard output holds anything but compact JSON lines.
Session runServer(const QList<QByteArray>& lines,
                  const std::optional<QProcessEnvironment>& environment = std::nullopt) {
  // An environment passed in replaces the inherited one as a whole, so callers start from
  // systemEnvironment() and change single variables. Without one the server inherits that of the
  // test.
  QProcess process;
  if (environment) process.setProcessEnvironment(*environment);
  process.setProgram(testsupport::builtProgram("orvane-cli"));
  process.setArguments({QStringLiteral("mcp")});
  process.start();
  // The checks in this function are EXPECT and not ASSERT, because the ASSERT macros return
  // without a value and do not compile in a function that returns a Session.
  EXPECT_TRUE(process.waitForStarted(30000));
  // The line feed is added here, so a request must not carry its own. QProcess buffers these
  // writes.
  for (const QByteArray& line : lines) process.write(line + '\n');
  // The channel closes once the buffered lines have gone out, not at once. That is the end of
  // input the server waits for; without it the server would keep reading and the wait below would
  // run into its limit.
  process.closeWriteChannel();
  // While waiting, QProcess goes on writing the buffered input and reading both outputs, so
  // requests of many megabytes do not block on a full pipe.
  EXPECT_TRUE(process.waitForFinished(120000));

  Session session;
  session.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  session.standardError = process.readAllStandardError();
  const QByteArray out = process.readAllStandardOutput();
  // A last line without its line feed would be a message cut short. No output at all is accepted
  // here, since input of nothing but notifications or blank lines gets no reply; the tests check
  // the number themselves.
  EXPECT_TRUE(out.isEmpty() || out.endsWith('\n'));
  for (const QByteArray& line : out.split('\n')) {
    // Splitting text that ends in a line feed gives an empty last element, which is not a message.
    if (line.isEmpty()) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    EXPECT_TRUE(doc.isObject()) << "not a JSON object on standard output: " << line.left(200).constData();
    // Compact, keys sorted, "/" escaped: writing the value again gives the same bytes.
    EXPECT_EQ(common::writeCompactJSON(doc.object()), line);
    EXPECT_EQ(doc.object().value("jsonrpc").toString(), "2.0");
    session.replies.append(doc.object());
  }
  return session;
}

// Reads the JSON-RPC error of the protocol, not the error a tool reports inside its result;
// errorOf() is for that one. A missing member becomes an empty object and then 0, so 0 means the
// reply has no error code.
int errorCode(const QJsonObject& reply) { return reply.value("error").toObject().value("code").toInt(); }

TEST(MCPProcess, SurvivesBadInputAndEndsWithTheInput) {
  // Built in two steps because the padding goes inside a JSON string: the closing quote and braces
  // follow the 10 MiB of "x", which makes it a valid, merely large, ping.
  QByteArray big = R"({"jsonrpc":"2.0","id":"big","method":"ping","params":{"pad":")";
  big.append(QByteArray(10 * 1024 * 1024, 'x')).append(R"("}})");
  QByteArray bigGarbage(10 * 1024 * 1024, '{');

  // Twelve lines go in and ten replies come out: the notification and the empty line get none.
  // From there on the positions shift, so the call of "nope" is input 8 but reply 7, and the two
  // last pings, inputs 10 and 11, are replies 8 and 9.
  const Session s = runServer({
      "this is not json",                                       // parse error
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",          // batch
      R"({"jsonrpc":"2.0","id":{"n":1},"method":"ping"})",      // odd id type, echoed
      big,                                                      // 10 MB request
      bigGarbage,                                               // 10 MB of nothing readable
      "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"pi\xff\xfeng\"}",  // invalid UTF-8
      R"({"jsonrpc":"2.0","id":6,"method":"resources/list"})",  // unknown method
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"nope","arguments":{}}})",
      "",
      "{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"ping\"}\r",
      R"({"jsonrpc":"2.0","id":9,"method":"ping"})",
  });
  EXPECT_EQ(s.exitCode, 0) << s.standardError.constData();
  ASSERT_EQ(s.replies.size(), 10);

  EXPECT_EQ(errorCode(s.replies[0]), -32700);
  // The id of an unreadable line cannot be known, so the reply has null in its place.
  EXPECT_TRUE(s.replies[0].value("id").isNull());
  EXPECT_EQ(errorCode(s.replies[1]), -32600);
  // The id is an object, which is no usual id type, yet it comes back unchanged and the ping still
  // gets its empty result.
  EXPECT_EQ(s.replies[2].value("id").toObject(), QJsonObject({{"n", 1}}));
  EXPECT_EQ(s.replies[2].value("result").toObject(), QJsonObject());
  EXPECT_EQ(s.replies[3].value("id").toString(), "big");
  // Ten MiB of "{" is a parse error like any short broken line, and the replies after it show that
  // reading resumed at the next line feed.
  EXPECT_EQ(errorCode(s.replies[4]), -32700);
  EXPECT_EQ(errorCode(s.replies[5]), -32700);
  EXPECT_EQ(errorCode(s.replies[6]), -32601);
  EXPECT_EQ(s.replies[6].value("id").toInt(), 6);
  // An unknown tool is not a protocol error like the unknown method above: the reply has a result,
  // marked isError, whose type is the tool name after "mcp.".
  const QJsonObject toolResult = s.replies[7].value("result").toObject();
  EXPECT_EQ(toolResult.value("isError"), QJsonValue(true));
  EXPECT_EQ(toolResult.value("structuredContent").toObject().value("type").toString(), "mcp.nope");
  // This request ended in a carriage return before the line feed, so lines with Windows endings
  // are served too.
  EXPECT_EQ(s.replies[8].value("id").toInt(), 8);
  EXPECT_EQ(s.replies[9].value("id").toInt(), 9);
}

// A line of many small values costs a few times its size: the server builds
// only what it reads (reading the whole value of such a line took 60 times
// it). Measured on the program, against a line of a few bytes.
TEST(MCPProcess, ALineOfManySmallValuesTakesAFewTimesItsSize) {
  // The element [[0]] takes six bytes with its comma, so 12 MiB / 6 gives 2,097,152 elements and a
  // line of about 12 MiB.
  const qsizetype size = 12 * 1024 * 1024;
  const QString program = testsupport::builtProgram("orvane-cli");
  // The baseline: the memory the program needs for a ping of a few bytes. Subtracting it below
  // leaves what the long line itself cost.
  const testsupport::MeasuredRun small =
      testsupport::runMeasured(program, {"mcp"}, "{\"id\":1,\"method\":\"ping\"}\n", testsupport::hasLine);
  ASSERT_EQ(small.exitCode, 0);
  const QByteArray padding = testsupport::repeatedValues("[", "[[0]]", size / 6, "]");
  struct Line {
    QByteArray text;
    int errorCode;  // 0 for a result
  };
  // The same padding in four places: inside the arguments of a tool, as an unknown member beside
  // the method, as the whole line, which is an array and so an invalid request, and with one
  // bracket too many, which is a parse error found only at the very end.
  const Line lines[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_docs","arguments":{"padding":)" +
           padding + "}}}",
       0},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","padding":)" + padding + "}", 0},
      {padding, -32600},
      {padding + "]", -32700},
  };
  for (const Line& line : lines) {
    // A new process per line, because peak memory is a high-water mark that does not go down
    // again: in a shared process one costly line would hide what the later ones took.
    const testsupport::MeasuredRun run =
        testsupport::runMeasured(program, {"mcp"}, line.text + "\n", testsupport::hasLine);
    EXPECT_EQ(run.exitCode, 0);
    const QJsonObject reply = QJsonDocument::fromJson(run.output).object();
    EXPECT_EQ(errorCode(reply), line.errorCode) << run.output.left(200).constData();
    // errorCode() gives 0 for a missing error as well as for a reply that could not be read, so
    // the result has to be looked for too.
    if (line.errorCode == 0) EXPECT_TRUE(reply.contains("result")) << run.output.left(200).constData();
    const long grownKiB = run.peakResidentKiB - small.peakResidentKiB;
    // Sizes are in bytes and memory in KiB, hence the division. For a line of 12 MiB the limit is
    // 6 * 12,288 = 73,728 KiB, or 72 MiB.
    EXPECT_LT(grownKiB, 6 * line.text.size() / 1024)
        << line.text.left(60).constData() << ": " << grownKiB << " KiB more for " << line.text.size() / 1024 << " KiB";
  }
}

TEST(MCPProcess, LastLineWithoutLineFeedIsServed) {
  QProcess process;
  // Started directly and not through runServer(), which would add the line feed this test leaves
  // out.
  process.start(testsupport::builtProgram("orvane-cli"), {QStringLiteral("mcp")});
  ASSERT_TRUE(process.waitForStarted(30000));
  // The request also lacks "jsonrpc", and is served all the same; the reply below has it.
  process.write(R"({"id":1,"method":"ping"})");
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.readAllStandardOutput(), QByteArray("{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"));
}

// Builds a tools/call request as one compact line, ready for runServer(). Since it goes through
// QJsonObject, the names come out sorted and a name can occur once only; a test that needs
// duplicates or another order has to write the text itself.
QByteArray toolCall(int id, const char* name, const QJsonObject& arguments) {
  return common::writeCompactJSON(QJsonObject{
      {"jsonrpc", "2.0"},
      {"id", id},
      {"method", "tools/call"},
      {"params", QJsonObject{{"name", QString::fromLatin1(name)}, {"arguments", arguments}}}});
}

// The tool's own answer, whether success or error. Missing levels turn into empty objects, so on a
// protocol error the lookups of the caller find empty values and its checks fail instead of
// crashing.
QJsonObject structured(const QJsonObject& reply) {
  return reply.value("result").toObject().value("structuredContent").toObject();
}

// A switch that is not a JSON bool is refused instead of being read as "off":
// "dryRun": "true" must never turn into a real write.
TEST(MCPProcess, MistypedSwitchesNeverWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  const QJsonObject add{{"configPath", config},      {"leaderKind", "hold"}, {"leaderKey", "space"},
                        {"triggerKeys", "e"},         {"openUrl", "https://example.com/a"}};

  QJsonObject addMistyped = add;
  addMistyped.insert("dryRun", "true");
  QJsonObject sleepMistyped = add;
  // The address goes, so that the mistyped "sleep" is the one action named. Read as "off", it
  // would leave the binding without an action and give some other error than the one expected
  // below.
  sleepMistyped.remove("openUrl");
  sleepMistyped.insert("sleep", "yes");

  const Session first = runServer({toolCall(1, "add_key_binding", addMistyped),
                                   toolCall(2, "add_key_binding", sleepMistyped)});
  ASSERT_EQ(first.replies.size(), 2);
  for (const QJsonObject& reply : first.replies) {
    // Compared with a QJsonValue and not through toBool(), which would give false for a missing
    // member and for a wrong type alike.
    EXPECT_EQ(reply.value("result").toObject().value("isError"), QJsonValue(true));
    EXPECT_EQ(structured(reply).value("error").toObject().value("code").toString(), "invalid_value");
  }
  EXPECT_EQ(structured(first.replies[0]).value("error").toObject().value("message").toString(),
            "Invalid value for dryRun: \"true\"");
  // The folder was empty at the start, so a file here could come only from one of the two refused
  // calls.
  EXPECT_FALSE(QFile::exists(config));

  // With a real binding in place, mistyped switches leave the file byte for byte.
  const Session added = runServer({toolCall(1, "add_key_binding", add)});
  ASSERT_EQ(added.replies.size(), 1);
  // ASSERT, because the rest needs a binding that really exists: against an empty file the calls
  // below could fail for lack of the id and prove nothing about switches.
  ASSERT_EQ(added.replies[0].value("result").toObject().value("isError"), QJsonValue(false))
      << common::writeCompactJSON(added.replies[0]).constData();
  const QString id = structured(added.replies[0]).value("keyBinding").toObject().value("id").toString();
  ASSERT_FALSE(id.isEmpty());
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  // Without the bad switch these calls would be valid: the id exists and the import reads a file
  // that is there. A "dryRun" taken as off would delete or disable the binding, and the comparison
  // at the end would show it.
  const Session mistyped = runServer({
      toolCall(1, "delete_key_binding", {{"configPath", config}, {"id", id}, {"dryRun", "true"}}),
      toolCall(2, "set_key_binding_enabled", {{"configPath", config}, {"id", id}, {"enabled", false}, {"dryRun", 1}}),
      toolCall(3, "import_key_bindings", {{"configPath", config}, {"inputPath", config}, {"replace", "yes"}}),
      toolCall(4, "set_key_binding_enabled", {{"configPath", config}, {"id", id}, {"enabled", "false"}}),
  });
  ASSERT_EQ(mistyped.replies.size(), 4);
  for (const QJsonObject& reply : mistyped.replies)
    EXPECT_EQ(reply.value("result").toObject().value("isError"), QJsonValue(true));
  // "enabled" is required, so a value of the wrong type counts as missing. The optional switches
  // above are reported as invalid instead.
  EXPECT_EQ(structured(mistyped.replies[3]).value("error").toObject().value("message").toString(),
            "Missing value for enabled");
  // Opened anew by its path, so a file that was replaced and not rewritten in place is seen as
  // well.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

// For replies that must be a tool error: it records a failure if isError is not true, then returns
// the error with its code and message. Do not call it on a reply that may be a success.
QJsonObject errorOf(const QJsonObject& reply) {
  EXPECT_EQ(reply.value("result").toObject().value("isError"), QJsonValue(true));
  return structured(reply).value("error").toObject();
}

// The marker keeps a missing file apart from an empty one, so a before and after comparison also
// notices a file that was deleted or newly created.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The tools read their arguments from among thousands that no tool reads,
// in descending order and of every type, as from a small object: a name
// given twice counts with its last value, one spelled with an escape as the
// name it spells.
TEST(MCPProcess, ToolsReadTheirArgumentsAmongManyOthers) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray config = dir.filePath("config.json").toUtf8();
  // The last value holds the name of a real argument one level down. It must not be taken for the
  // argument itself, or the first call would have an address besides its shell command.
  const QByteArray unreadValues[] = {"7", "\"x\"", "true", "null", "[1,{\"a\":2}]", "{\"openUrl\":\"y\"}"};
  // Each read member follows a run of unread ones, counting down.
  const auto call = [&](int id, const char* tool, const QList<QByteArray>& read) {
    // Put together as text, because QJsonObject would sort the names, merge the duplicates and
    // resolve the escape, which are the very things under test.
    QByteArray arguments;
    int unread = 4000;
    for (const QByteArray& member : read) {
      for (int i = 0; i < 500; ++i, --unread) {
        // Padding with zeros makes the order of the texts that of the numbers. The first name is
        // zz04000, and 4000 % 6 = 4 picks the value [1,{"a":2}].
        arguments += "\"zz" + QByteArray::number(unread).rightJustified(5, '0') +
                     "\":" + unreadValues[unread % std::size(unreadValues)] + ",";
      }
      arguments += member + ",";
    }
    // Takes off the comma after the last member, which JSON does not allow.
    arguments.chop(1);
    return "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(id) +
           ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + tool + "\",\"arguments\":{" + arguments + "}}}";
  };
  // The path is put between quotes as it is, so it must hold no quote and no backslash.
  const QByteArray configPath = "\"configPath\":\"" + config + "\"";
  const Session s = runServer({
      call(1, "add_key_binding",
           {configPath, R"("leaderKind":"hold")", R"("leaderKey":"space")", R"("triggerKeys":"q")",
            R"("trigger\u004beys":"e,f")", R"("runShellCommand":"true")", R"("description":"first")",
            R"("description":"Among many")", R"("dryRun":false)"}),
      call(2, "list_key_bindings", {configPath, R"("fields":["id","raw"])", R"("limit":5)", R"("query":"e")"}),
      call(3, "add_key_binding",
           {configPath, R"("leaderKind":"hold")", R"("leaderKey":"space")", R"("triggerKeys":"g")",
            R"("openUrl":"https://example.com/")", R"("dryRun":true)"}),
  });
  ASSERT_EQ(s.replies.size(), 3);
  for (const QJsonObject& reply : s.replies)
    ASSERT_EQ(reply.value("result").toObject().value("isError"), QJsonValue(false))
        << common::writeCompactJSON(reply).constData();
  const QJsonObject added = structured(s.replies[0]).value("keyBinding").toObject();
  EXPECT_EQ(added.value("shortcut").toString(), "hold Space then E then F");
  const QJsonArray listed = structured(s.replies[1]).value("keyBindings").toArray();
  // One row: the first call wrote its binding before the list was read, and the third is a dry
  // run.
  ASSERT_EQ(listed.size(), 1);
  const QJsonObject row = listed[0].toObject();
  EXPECT_EQ(row.keys(), QStringList({"id", "raw"}));
  EXPECT_EQ(row.value("id"), added.value("id"));
  EXPECT_EQ(row.value("raw").toObject().value("action").toObject().value("actionDescription").toString(), "Among many");
  EXPECT_EQ(structured(s.replies[2]).value("mutation").toObject().value("dryRun"), QJsonValue(true));
  EXPECT_FALSE(contents(dir.filePath("config.json")).contains("example.com")) << "a dry run wrote";
}

// A declared text argument of another JSON type is refused, naming it, and
// nothing is written: a "configPath" given as an array must not send the call
// to the default file, nor a "query" of 5 list everything. null is left out.
TEST(MCPProcess, MistypedTextsAreRefusedAndNeverWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The first set-up call below gives no configPath and so writes to the default file. A temporary
  // HOME, with the two XDG variables removed so that they cannot point elsewhere, keeps that file
  // inside the test folder and away from the user's own.
  environment.insert("HOME", dir.path());
  environment.remove("XDG_DATA_HOME");
  environment.remove("XDG_CONFIG_HOME");
  const QString other = dir.filePath("other.json");
  const QString defaultConfig = dir.filePath(".local/share/Orvane/config.json");
  const QJsonObject add{{"leaderKind", "hold"}, {"leaderKey", "space"}, {"triggerKeys", "e"},
                        {"openUrl", "https://example.com/a"}};
  QJsonObject addToOther = add;
  addToOther.insert("configPath", other);
  const Session setUp = runServer({toolCall(1, "add_key_binding", add), toolCall(2, "add_key_binding", addToOther)},
                                  environment);
  ASSERT_EQ(setUp.replies.size(), 2);
  // The id is that of the binding in the default file. If a call dropped its bad configPath and
  // fell back to that file, it would find this id and change the binding, and the comparison with
  // defaultBefore would fail.
  const QString id = structured(setUp.replies[0]).value("keyBinding").toObject().value("id").toString();
  ASSERT_FALSE(id.isEmpty()) << common::writeCompactJSON(setUp.replies[0]).constData();
  const QByteArray defaultBefore = contents(defaultConfig);
  const QByteArray otherBefore = contents(other);

  // The arguments come in by value, so the shared objects below stay as they are. A name already
  // present gets the new value, which is how a good configPath is swapped for a bad one.
  const auto with = [](QJsonObject arguments, const char* name, const QJsonValue& value) {
    arguments.insert(QString::fromLatin1(name), value);
    return arguments;
  };
  const QJsonObject onOther{{"configPath", other}, {"id", id}};
  // With leader "x" the shortcut differs from the "space" binding already in the other file, so a
  // clash between the two cannot be the reason for a refusal.
  const QJsonObject addOnOther = with(with(add, "configPath", other), "leaderKey", "x");
  const QJsonObject shortcut{{"configPath", other}, {"leaderKind", "hold"}, {"leaderKey", "space"}, {"triggerKeys", "e"}};
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString message;
  };
  // Messages are compared as beginnings, so the case with an object can stop before the value. The
  // value is repeated as compact JSON, where "/" is written "\/", hence the replace in the first
  // case. With "openUrl" as {}, the valid "sleep" is there so that the call does have an action.
  const Case cases[] = {
      {"delete_key_binding", with(onOther, "configPath", QJsonArray{other}),
       "Invalid value for configPath: [\"" + QString(other).replace("/", "\\/") + "\"]"},
      {"delete_key_binding", with(onOther, "configPath", QJsonObject{{"path", other}}), "Invalid value for configPath: "},
      {"set_key_binding_enabled", with(with(onOther, "enabled", false), "configPath", 7),
       "Invalid value for configPath: 7"},
      {"list_key_bindings", {{"configPath", other}, {"query", 5}}, "Invalid value for query: 5"},
      {"add_key_binding", with(addOnOther, "description", 5), "Invalid value for description: 5"},
      {"add_key_binding", with(addOnOther, "ifExists", true), "Invalid value for ifExists: true"},
      {"add_key_binding", with(addOnOther, "holdContinuation", 1), "Invalid value for holdContinuation: 1"},
      {"add_key_binding", with(addOnOther, "leaderModifiers", QJsonArray{"ctrl"}),
       "Invalid value for leaderModifiers: [\"ctrl\"]"},
      {"add_key_binding", with(addOnOther, "triggerKeys", 14), "Invalid value for triggerKeys: 14"},
      {"add_key_binding", with(addOnOther, "openWithApp", false), "Invalid value for openWithApp: false"},
      {"add_key_binding", with(with(addOnOther, "openUrl", QJsonObject{}), "sleep", true),
       "Invalid value for openUrl: {}"},
      {"update_key_binding", with(onOther, "description", QJsonArray{}), "Invalid value for description: []"},
      {"update_key_binding", with(onOther, "leaderKind", 2), "Invalid value for leaderKind: 2"},
      {"update_key_binding", with(onOther, "configPath", false), "Invalid value for configPath: false"},
      {"find_conflicts", with(shortcut, "leaderKey", 3.5), "Invalid value for leaderKey: 3.5"},
      {"export_key_bindings", {{"configPath", 1}, {"outputPath", dir.filePath("out.ovbindings")}},
       "Invalid value for configPath: 1"},
      {"import_key_bindings", {{"configPath", QJsonArray{}}, {"inputPath", other}}, "Invalid value for configPath: []"},
      {"create_backup", {{"configPath", true}, {"outputPath", dir.filePath("b.ovbackup")}},
       "Invalid value for configPath: true"},
      {"restore_backup", {{"configPath", 0}, {"inputPath", dir.filePath("b.ovbackup")}},
       "Invalid value for configPath: 0"},
  };
  QList<QByteArray> requests;
  // The position serves as the id, and replies come in the order of the requests, so reply i
  // belongs to case i.
  for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
    requests << toolCall(int(i), cases[i].tool, cases[i].arguments);
  const Session s = runServer(requests, environment);
  ASSERT_EQ(s.replies.size(), std::size(cases));
  for (qsizetype i = 0; i < s.replies.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].tool) + " " + cases[i].message.toStdString());
    const QJsonObject error = errorOf(s.replies[i]);
    EXPECT_EQ(error.value("code").toString(), "invalid_value");
    EXPECT_TRUE(error.value("message").toString().startsWith(cases[i].message)) << error.value("message").toString().toStdString();
  }
  EXPECT_EQ(contents(defaultConfig), defaultBefore);
  EXPECT_EQ(contents(other), otherBefore);
  // Export and backup had valid output paths, so these files would exist if the refusal had come
  // after the writing.
  EXPECT_FALSE(QFile::exists(dir.filePath("out.ovbindings")));
  EXPECT_FALSE(QFile::exists(dir.filePath("b.ovbackup")));

  // Required texts keep their own error; names a tool does not declare are ignored.
  const Session required = runServer(
      {toolCall(1, "delete_key_binding", {{"configPath", other}, {"id", 5}}),
       toolCall(2, "list_key_bindings", {{"configPath", other}, {"undeclared", 5}, {"query", QJsonValue::Null}})},
      environment);
  ASSERT_EQ(required.replies.size(), 2);
  EXPECT_EQ(errorOf(required.replies[0]).value("message").toString(), "Missing value for id");
  // The one binding is that of the set-up: null did not act as a query, and the undeclared name
  // raised no error.
  EXPECT_EQ(structured(required.replies[1]).value("count"), QJsonValue(1))
      << common::writeCompactJSON(required.replies[1]).constData();
  EXPECT_EQ(contents(other), otherBefore);
}

// Arguments of 40,000 characters are refused with a reply of a few lines:
// the message names the argument, and the value is repeated as its start only.
TEST(MCPProcess, OverlongArgumentsAreRepeatedAsTheirStartOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  const QString huge(40000, QLatin1Char('q'));
  const QJsonObject add{{"configPath", config}, {"leaderKind", "hold"}, {"leaderKey", "space"},
                        {"triggerKeys", "e"}, {"sleep", true}};
  // Starts from a complete, valid call and makes one argument huge, so that this argument is the
  // one refused.
  const auto with = [&](const char* name, const QString& value) {
    QJsonObject arguments = add;
    arguments.insert(QString::fromLatin1(name), value);
    return arguments;
  };
  // The tools name shortcut arguments by their command-line option, such as --leader-key, but
  // "limit" by its JSON name. The expected beginnings follow that difference.
  struct Case {
    QByteArray request;
    QString named;  // the message up to the repeated value
  };
  const Case cases[] = {
      {toolCall(1, "add_key_binding", with("leaderKey", huge)), "Invalid value for --leader-key: "},
      {toolCall(2, "add_key_binding", with("triggerKeys", huge)), "Invalid value for --trigger-keys: "},
      {toolCall(3, "add_key_binding", with("leaderKind", huge)), "Invalid value for --leader-kind: "},
      {toolCall(4, "list_key_bindings", {{"configPath", config}, {"limit", huge}}), "Invalid value for limit: "},
      {toolCall(5, "list_key_bindings", {{"configPath", config}, {"limit", QJsonArray{huge}}}),
       "Invalid value for limit: [\""},
      {common::writeCompactJSON(QJsonObject{{"jsonrpc", "2.0"},
                                            {"id", 6},
                                            {"method", "tools/call"},
                                            {"params", QJsonObject{{"name", huge}, {"arguments", QJsonObject{}}}}}),
       "Unsupported command: "},
      {common::writeCompactJSON(QJsonObject{{"jsonrpc", "2.0"}, {"id", 7}, {"method", huge}}),
       "Unsupported MCP method: "},
  };
  QList<QByteArray> requests;
  for (const Case& test : cases) requests << test.request;
  const Session s = runServer(requests);
  ASSERT_EQ(s.replies.size(), std::size(cases));
  for (qsizetype i = 0; i < s.replies.size(); ++i) {
    const Case& test = cases[i];
    SCOPED_TRACE(test.named.toStdString());
    const QByteArray line = common::writeCompactJSON(s.replies[i]);
    // Bounds the whole reply and not just the message, so the long value cannot come back in some
    // other member either.
    EXPECT_LT(line.size(), 1500) << line.left(300).constData();
    // The unknown method is answered with a protocol error, the other cases with a tool result
    // marked isError. An empty error object tells the two apart and sends the latter to errorOf().
    const QJsonObject error = s.replies[i].value("error").toObject();
    const QString message = error.isEmpty() ? errorOf(s.replies[i]).value("message").toString()
                                            : error.value("message").toString();
    // At least 40 characters of the value must be repeated, and the text must end in an ellipsis
    // (U+2026). For --trigger-keys that is 34 + 40 + 1 = 75 characters at the least, well under
    // the limit of 150.
    EXPECT_TRUE(message.startsWith(test.named + QString(40, QLatin1Char('q')))) << message.left(300).toStdString();
    EXPECT_TRUE(message.endsWith(QChar(0x2026))) << message.right(100).toStdString();
    EXPECT_LT(message.size(), 150);
  }
  EXPECT_FALSE(QFile::exists(config));
}

// A NUL character (possible in JSON as "\u0000") would cut a path short: such
// paths are refused before any file operation, and the server writes nothing
// to standard error. An empty output path is handed to the write, which fails.
TEST(MCPProcess, PathsAreCheckedBeforeAnyFileIsTouched) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  // The NUL is added as a QChar because a plain literal would end at it. Cut short there, the path
  // would name a file "out" in the test folder, and the one below a file "cfg".
  const QString withNul = dir.filePath("out") + QChar(u'\0') + "tail.ovbindings";
  const QString configWithNul = dir.filePath("cfg") + QChar(u'\0') + "x.json";
  const Session s = runServer({
      toolCall(1, "export_key_bindings", {{"configPath", config}, {"outputPath", withNul}}),
      toolCall(2, "add_key_binding",
               {{"configPath", configWithNul}, {"leaderKind", "hold"}, {"leaderKey", "z"}, {"triggerKeys", "e"},
                {"sleep", true}}),
      toolCall(3, "restore_backup", {{"configPath", config}, {"inputPath", withNul}}),
      toolCall(4, "export_key_bindings", {{"configPath", config}, {"outputPath", ""}}),
      toolCall(5, "create_backup", {{"configPath", config}, {"outputPath", ""}}),
  });
  ASSERT_EQ(s.replies.size(), 5);
  EXPECT_EQ(errorOf(s.replies[0]).value("message").toString(), "Invalid value for outputPath: " + withNul);
  EXPECT_EQ(errorOf(s.replies[1]).value("message").toString(), "Invalid value for configPath: " + configWithNul);
  EXPECT_EQ(errorOf(s.replies[2]).value("message").toString(), "Invalid value for inputPath: " + withNul);
  for (int i : {0, 1, 2}) EXPECT_EQ(errorOf(s.replies[i]).value("code").toString(), "invalid_value");
  // The empty path passes the check for NUL, so the message is the system's reason for the failed
  // write and the code is not invalid_value.
  for (int i : {3, 4}) {
    EXPECT_EQ(errorOf(s.replies[i]).value("code").toString(), "unknown_error");
    EXPECT_EQ(errorOf(s.replies[i]).value("message").toString(),
              "The file \"\" could not be written: No such file or directory");
  }
  // The listing includes hidden entries, so a leftover temporary file with a leading dot would
  // show up as well as "out", "cfg" or a new config.json.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  EXPECT_EQ(s.standardError, QByteArray());
}

// Clients often send null for an argument they leave out: it counts as absent.
TEST(MCPProcess, NullArgumentsCountAsLeftOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  // A real JSON null is needed: inserting an Undefined value into a QJsonObject removes the name,
  // and nothing would be sent.
  const QJsonValue null(QJsonValue::Null);
  // The order matters: the list and the import need the binding the first call writes. That call
  // must therefore read "dryRun": null as a real write.
  const Session s = runServer({
      toolCall(1, "add_key_binding",
               {{"configPath", config}, {"leaderKind", "hold"}, {"leaderKey", "z"}, {"triggerKeys", "e"},
                {"openUrl", "https://example.com"}, {"dryRun", null}, {"description", null}, {"ifExists", null},
                {"holdContinuation", null}, {"sleep", null}, {"openFinder", null}, {"openWithApp", null}}),
      toolCall(2, "list_key_bindings", {{"configPath", config}, {"limit", null}, {"fields", null}, {"query", null}}),
      toolCall(3, "import_key_bindings", {{"configPath", config}, {"inputPath", config}, {"replace", null}}),
  });
  ASSERT_EQ(s.replies.size(), 3);
  for (const QJsonObject& reply : s.replies)
    EXPECT_EQ(reply.value("result").toObject().value("isError"), QJsonValue(false))
        << common::writeCompactJSON(reply).constData();
  EXPECT_EQ(structured(s.replies[0]).value("status").toString(), "added");
  EXPECT_EQ(structured(s.replies[1]).value("count"), QJsonValue(1));
  // The file is imported into itself, and the count stays 1 because its binding is not added a
  // second time.
  EXPECT_EQ(structured(s.replies[2]).value("currentCount"), QJsonValue(1));  // merged, not dry
  EXPECT_EQ(structured(s.replies[2]).value("mutation").toObject().value("applied"), QJsonValue(true));
}

// The write tools refuse a key sequence past the shared limit, and a change
// to a file the app would set aside, with the reason.
TEST(MCPProcess, WriteToolsRefuseWhatTheAppCannotLoad) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  QStringList keys;
  // 101 keys, one more than the limit of 100 named in the message.
  for (int i = 0; i < 101; ++i) keys.append("k");
  const QJsonObject add{{"configPath", config}, {"leaderKind", "hold"}, {"leaderKey", "space"}, {"sleep", true}};
  QJsonObject tooLong = add;
  tooLong.insert("triggerKeys", keys.join(','));
  // The same leader and action with a single key goes through, so the length alone is what the
  // first call was refused for. It also creates the file that is damaged below.
  QJsonObject plain = add;
  plain.insert("triggerKeys", "b");
  const Session s = runServer({toolCall(1, "add_key_binding", tooLong), toolCall(2, "add_key_binding", plain)});
  ASSERT_EQ(s.replies.size(), 2);
  const QJsonObject refused = structured(s.replies[0]).value("error").toObject();
  EXPECT_EQ(refused.value("code").toString(), "invalid_shortcut");
  EXPECT_TRUE(refused.value("message").toString().contains("at most 100 keys")) << refused.value("message").toString().toStdString();
  const QString id = structured(s.replies[1]).value("keyBinding").toObject().value("id").toString();
  ASSERT_FALSE(id.isEmpty());

  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  file.close();
  // Changes the id in the raw text, which stays valid JSON. This relies on the file spelling the
  // id just as the reply does.
  text.replace(id.toUtf8(), "not-a-uuid");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  // Closing flushes the buffer; the server started next must find the whole text.
  file.close();
  // Asks for the damaged id itself, so the binding can be found and the refusal is about the state
  // of the file and not about an unknown id.
  const Session changed = runServer(
      {toolCall(1, "set_key_binding_enabled", {{"configPath", config}, {"id", "not-a-uuid"}, {"enabled", false}})});
  ASSERT_EQ(changed.replies.size(), 1);
  const QJsonObject error = structured(changed.replies[0]).value("error").toObject();
  EXPECT_EQ(error.value("code").toString(), "invalid_config");
  EXPECT_TRUE(error.value("message").toString().contains("is not a UUID")) << error.value("message").toString().toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), text);
}

// A file the app refuses (here a sequence one key past the limit): every
// write tool refuses it with the binding and the reason and leaves it as it
// was; the read tools serve it.
TEST(MCPProcess, WriteToolsRefuseAFileTheAppRefusesAndReadToolsServeIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  const QByteArray text = QJsonDocument(clitest::configurationDocument(101)).toJson();
  clitest::writeAll(config, text);
  const QString good = clitest::uuid("good");
  // The writes name the good binding or add a new one. They are refused all the same, because
  // saving would write the whole file, the bad binding included.
  const Session s = runServer({
      toolCall(1, "add_key_binding",
               {{"configPath", config}, {"leaderKind", "hold"}, {"leaderKey", "space"}, {"triggerKeys", "h"}, {"sleep", true}}),
      toolCall(2, "set_key_binding_enabled", {{"configPath", config}, {"id", good}, {"enabled", false}}),
      toolCall(3, "delete_key_binding", {{"configPath", config}, {"id", good}}),
      toolCall(4, "list_key_bindings", {{"configPath", config}}),
  });
  ASSERT_EQ(s.replies.size(), 4);
  for (int i = 0; i < 3; ++i) {
    const QJsonObject error = structured(s.replies[i]).value("error").toObject();
    EXPECT_EQ(error.value("code").toString(), "invalid_config") << i;
    const QString message = error.value("message").toString();
    EXPECT_TRUE(message.contains("at most 100 keys") && message.contains(clitest::uuid("bad"))) << message.toStdString();
  }
  // Both bindings are listed, the one past the limit too, so a user can still find it.
  EXPECT_EQ(structured(s.replies[3]).value("count"), QJsonValue(2));
  EXPECT_EQ(clitest::readAll(config), text);
}

// A write that fails on disk gives its reason, and a change made without the
// automatic backup that was due says so in its result.
TEST(MCPProcess, WriteFailuresAndAMissedBackupAreTold) {
  if (::geteuid() == 0) {
    EXPECT_TRUE(testsupport::passesAsNobody());  // a read-only folder stops no root
    return;
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config.json");
  const QJsonObject add{{"configPath", config}, {"leaderKind", "hold"}, {"leaderKey", "space"}, {"sleep", true}};
  QJsonObject j = add;
  j.insert("triggerKeys", "j");
  QJsonObject k = add;
  k.insert("triggerKeys", "k");
  // The file has to exist first, so that the next change is one to an existing configuration, for
  // which a backup is due.
  ASSERT_EQ(runServer({toolCall(1, "add_key_binding", j)}).replies.size(), 1);
  ASSERT_TRUE(QDir().mkpath(dir.filePath("backups")));
  // Mode 0500 lets the server list the folder but not create a file in it, which makes the backup
  // fail while config.json beside it can still be written.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("backups")).constData(), 0500), 0);

  QProcessEnvironment failing = QProcessEnvironment::systemEnvironment();
  failing.insert("LD_PRELOAD", testsupport::builtProgram("libwrite-fault.so"));
  // The fault is set for fsync, and the message expected below has the text of EIO, so the error
  // of that step must reach the reply.
  failing.insert("ORVANE_WRITE_FAULT_AT", "fsync");
  failing.insert("ORVANE_WRITE_FAULT_IN", dir.path() + "/");
  const Session failed = runServer({toolCall(1, "add_key_binding", k)}, failing);
  ASSERT_EQ(failed.replies.size(), 1);
  const QString message = structured(failed.replies[0]).value("error").toObject().value("message").toString();
  EXPECT_TRUE(message.contains("could not be written: Input/output error")) << message.toStdString();

  // The same request without the fault. Now the write succeeds and the missed backup is a warning
  // beside the status "added", not an error.
  const Session added = runServer({toolCall(1, "add_key_binding", k)});
  ASSERT_EQ(added.replies.size(), 1);
  const QJsonObject result = structured(added.replies[0]);
  EXPECT_EQ(result.value("status").toString(), "added");
  // With no warnings, at(0) gives an undefined value and then an empty text, so the check fails
  // without reading past the end.
  EXPECT_TRUE(result.value("warnings").toArray().at(0).toString().contains("no automatic backup was made"))
      << QJsonDocument(result).toJson().constData();
}

}  // namespace
