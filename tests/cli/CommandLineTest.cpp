// The invocation grammar, the output envelope and the self-description, run
// through the real binary.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "CliTestSupport.h"
#include "support/BuildPaths.h"
#include "cli/Operations.h"
#include "common/Version.h"

using namespace clitest;

namespace {

// Runs the built command line binary through runCli and compares its exit status, standard output
// and standard error with fixed texts, parsed JSON or the text functions linked into the test.
// Each test starts with a new temporary folder and a configuration path inside it where no file
// exists yet, so a file found there later was written by the tool. The tests move from rejected
// arguments to version, help and option order, then to home folder lookup, failed output and the
// schema and docs commands. The home folder tests also replace the child's environment, and one of
// them checks the tool's MCP server against the same file.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    config = dir.filePath("config.json");
  }
  QTemporaryDir dir;
  // A path, not a file: SetUp creates nothing there, so "bindings list" on it reports an empty
  // list and a test can tell a rejected command by the file still being absent.
  QString config;
};

struct FailureCase {
  QStringList arguments;
  QString code;
  QString message;
  // Chosen by the row, not worked out from the arguments, because the position and spelling of the
  // format option decide it.
  bool json;     // reported as an envelope on standard error
  QString type;  // envelope type when json
};

// Every row must fail with exit status 1, and the table fixes which complaint comes first when
// several would fit. For "--format --json" the second word is not taken as the value: the format
// is reported as missing, yet the error still comes as an envelope.
TEST_F(CommandLineTest, FailuresReportCodeMessageStreamAndExitCode) {
  const QString c = QStringLiteral("--config=") + config;
  // The three "--limit x" rows differ in how JSON is requested. "--format json" after the command
  // leaves the error as plain text, while the same pair before the command, or "--format=json"
  // after it, gives an envelope. In "config --json" the option is read as the subcommand and still
  // switches the envelope on.
  const FailureCase cases[] = {
      {{"frob"}, "unsupported_command", "Unsupported command: frob", false, ""},
      {{"--json", "frob"}, "unsupported_command", "Unsupported command: frob", true, "frob"},
      {{"--", "bindings"}, "unsupported_command", "Unsupported command: --", false, ""},
      {{"bindings"}, "usage", "Missing bindings subcommand.", false, ""},
      {{"config", "--json"}, "unsupported_command", "Unsupported command: config --json", true, "config.--json"},
      {{"--json", "bindings", "frob"}, "unsupported_command", "Unsupported command: bindings frob", true, "bindings.frob"},
      {{"--format", "xml", "bindings", "list"}, "invalid_value", "Invalid value for --format: xml", false, ""},
      {{"--json", "--format"}, "missing_value", "Missing value for --format", true, "unknown"},
      {{"--format", "--json"}, "missing_value", "Missing value for --format", true, "unknown"},
      {{"bindings", "list", "--format", "json", "--limit", "x", c}, "invalid_value", "Invalid value for --limit: x",
       false, ""},
      {{"--format", "json", "bindings", "list", "--limit", "x", c}, "invalid_value", "Invalid value for --limit: x",
       true, "bindings.list"},
      {{"bindings", "list", "--format=json", "--limit", "x", c}, "invalid_value", "Invalid value for --limit: x", true,
       "bindings.list"},
      {{"bindings", "list", "--query", "-x", c}, "missing_value", "Missing value for --query", false, ""},
      {{"bindings", "list", "--dry-run", c}, "unsupported_option", "Unsupported option: --dry-run", false, ""},
      {{"bindings", "delete", "--dry-run=yes", c}, "unsupported_option", "Unsupported option: --dry-run", false, ""},
      {{"bindings", "list", "-", c}, "unsupported_option", "Unsupported option: -", false, ""},
      {{"bindings", "list", "--format", "xml", "--help", c}, "invalid_value", "Invalid value for --format: xml", false,
       ""},
      {{"schema", "--config", "x"}, "unsupported_option", "Unsupported option: --config", false, ""},
      {{"bindings", "update", c}, "missing_value", "Missing value for id", false, ""},
      {{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e", c, "--json"},
       "invalid_action", QString::fromUtf8(cli::kInvalidActionMessage), true, "bindings.add"},
  };
  for (const FailureCase& test : cases) {
    SCOPED_TRACE(test.arguments.join(' ').toStdString());
    const CliRun run = runCli(test.arguments);
    EXPECT_EQ(run.exitCode, 1);
    // A failed command leaves standard output empty, so a script reading results from it gets no
    // partial or error text there.
    EXPECT_TRUE(run.out.isEmpty());
    if (test.json) {
      const QJsonObject envelope = run.errJSON();
      EXPECT_EQ(envelope.value("ok"), QJsonValue(false));
      EXPECT_EQ(envelope.value("schemaVersion"), QJsonValue(1));
      // The type is the command and subcommand joined by a dot, as in "bindings.frob", even when
      // the command is not supported. It is "unknown" when the arguments end before a command is
      // found.
      EXPECT_EQ(envelope.value("type").toString(), test.type);
      // The four members are ok, schemaVersion, type and error, so an extra member in the failure
      // envelope fails here.
      EXPECT_EQ(envelope.size(), 4);
      const QJsonObject error = envelope.value("error").toObject();
      EXPECT_EQ(error.value("code").toString(), test.code);
      EXPECT_EQ(error.value("message").toString(), test.message);
      EXPECT_EQ(error.value("retryable"), QJsonValue(false));
    } else {
      // Compared whole: the message and one line break, with no prefix and no usage text after it.
      EXPECT_EQ(QString::fromUtf8(run.err), test.message + "\n");
    }
  }
  // Holds after the whole table has run, including the "bindings add" row, which names this file
  // but is refused for its missing action before anything is written.
  EXPECT_FALSE(QFile::exists(config));
}

TEST_F(CommandLineTest, VersionHelpAndNoArguments) {
  const QByteArray versionLine = "orvane-cli " ORVANE_VERSION " (" ORVANE_BUILD ")\n";
  // The version wins over help and over a command that follows it. "version --json" still prints
  // the plain line, whereas "--json version" below gives the envelope, so the option has to come
  // before this command to count.
  for (const QStringList& arguments : {QStringList{"--version"}, QStringList{"-V"}, QStringList{"--help", "--version"},
                                       QStringList{"--version", "bindings", "list"}, QStringList{"version", "--json"}}) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, versionLine) << arguments.join(' ').toStdString();
  }
  const CliRun json = runCli({"--json", "version"});
  EXPECT_EQ(json.outJSON().value("type").toString(), "version");
  EXPECT_EQ(json.outJSON().value("data").toObject().value("version").toString(), ORVANE_VERSION);
  EXPECT_EQ(json.outJSON().value("data").toObject().value("build").toString(), ORVANE_BUILD);

  // The expected text comes from the same function the tool is built with, so equality shows that
  // the binary prints it unchanged. The literal checks further down are what pin the wording
  // itself.
  const QByteArray usage = cli::usageText().toUtf8();
  // Help is printed with exit status 0 and no arguments count as a request for it. "config backup
  // --format xml --help" gives help, although "bindings list --format xml --help" is an invalid
  // value in the failure table, so the precedence differs between commands.
  for (const QStringList& arguments : {QStringList{}, QStringList{"--help"}, QStringList{"help", "whatever"},
                                       QStringList{"bindings", "list", "-h", "--config=" + config},
                                       QStringList{"config", "backup", "--format", "xml", "--help"}}) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, usage) << arguments.join(' ').toStdString();
  }
  EXPECT_TRUE(usage.startsWith("Orvane CLI\n\nUsage:\n  orvane-cli [--json] [--format text|json] --version\n"));
  EXPECT_TRUE(usage.contains("\n  orvane-cli bindings list [--json] [--query text] [--limit n] "
                             "[--fields id,shortcut,action,enabled,raw] [--config path]\n"));
  EXPECT_TRUE(usage.contains("\n  Use mcp as a stdio MCP server for AI apps that support local MCP configuration.\n"));
  // The modifier words a Linux user types, and what the stored names mean.
  EXPECT_TRUE(usage.endsWith("\n  Modifiers (--leader-modifiers, --keystroke-modifiers, comma-separated): ctrl, control, "
                             "ctl, cmd or command for Ctrl; alt, option or opt for Alt; shift for Shift; super, meta or "
                             "win for Super.\n"));
  // Counts the line breaks of the whole usage text, so adding or dropping a command line means
  // changing this number too.
  EXPECT_EQ(usage.count('\n'), 27);
}

TEST_F(CommandLineTest, GlobalOptionsOnEitherSideOfTheCommand) {
  const QString c = QStringLiteral("--config=") + config;
  // When the format is given twice the later one wins: the last row asks for text before the
  // command and json after it, and must come out as JSON.
  for (const QStringList& arguments :
       {QStringList{"bindings", "list", "--json", c}, QStringList{"--json", "bindings", "list", c},
        QStringList{"bindings", "list", "--format=json", c},
        QStringList{"--format", "text", "bindings", "list", "--format", "json", c}}) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.outJSON().value("type").toString(), "bindings.list") << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.out.endsWith("}\n"));
  }
  const CliRun text = runCli({"bindings", "list", c});
  EXPECT_EQ(text.out, "No key bindings.\n");
  // After the command, "--" ends the options, so "--odd" is taken as the id to delete and reported
  // as not found, not as an unsupported option. Before a command, "--" is itself an unsupported
  // command, as the failure table shows.
  const CliRun dashes = runCli({"bindings", "delete", c, "--", "--odd"});
  EXPECT_EQ(QString::fromUtf8(dashes.err), "Key binding not found: --odd\n");
}

// HOME unset, empty or relative: the tool and its MCP server take the home
// folder the password database names, as the app does, so that they all
// share one file (here a folder of the test's, named through a preloaded
// stand-in for the database, so the real user's files stay untouched).
TEST_F(CommandLineTest, WithoutAUsableHomeTheToolTakesTheAccountsHomeFolder) {
  const QString account = dir.filePath("account");
  const QString shared = account + "/.local/share/Orvane/config.json";
  QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
  // Taken out because a usable data folder in the tester's own environment would decide the path
  // before the home folder is looked at.
  base.remove("XDG_DATA_HOME");
  base.insert("LD_PRELOAD", testsupport::builtProgram("libaccount-home.so"));
  base.insert("ORVANE_ACCOUNT_HOME", account);
  struct Case {
    const char* name;
    std::optional<QString> home;  // nothing: unset
    QString dataHome;             // empty: unset
  };
  const Case cases[] = {
      {"unset", std::nullopt, {}},
      {"empty", QString(), {}},
      {"relative", QStringLiteral("relative/home"), {}},
      {"relative, with a relative XDG_DATA_HOME", QStringLiteral("."), QStringLiteral("data")},
  };
  // Serves as the trigger key and as the expected size. The passes share one file, so the third
  // pass adds key 'c' ('a' + 2), raises the count to 3 and must then find three bindings; a pass
  // that wrote elsewhere would break the sum.
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so that a HOME or XDG_DATA_HOME set by one case does not carry
    // over into the next.
    QProcessEnvironment env = base;
    if (c.home) env.insert("HOME", *c.home);
    else env.remove("HOME");
    if (!c.dataHome.isEmpty()) env.insert("XDG_DATA_HOME", c.dataHome);
    // The child runs inside the test's folder. A relative HOME or data folder, if it were used,
    // would be resolved there and leave one of the folders looked for below.
    const CliRun added = runCli({"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys",
                                 QString(QChar('a' + count)), "--sleep"},
                                dir.path(), env);
    ASSERT_EQ(added.exitCode, 0) << added.err.constData();
    ++count;
    EXPECT_TRUE(QFile::exists(shared));
    EXPECT_FALSE(QFile::exists(dir.filePath("relative")));
    EXPECT_FALSE(QFile::exists(dir.filePath("data")));
    // This is where the file would land if an empty HOME or "." were joined to the default path
    // and taken from the working directory.
    EXPECT_FALSE(QFile::exists(dir.filePath(".local")));

    // The MCP server lists the same bindings.
    QProcess server;
    server.setProcessEnvironment(env);
    server.setWorkingDirectory(dir.path());
    server.start(kCli, {"mcp"});
    ASSERT_TRUE(server.waitForStarted(30000));
    // One request on one line; the line break ends the message.
    server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_key_bindings","arguments":{}}})"
                 "\n");
    // End of input is what lets the server finish; without it waitForFinished would wait until its
    // time limit.
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(120000));
    // The whole output is parsed as one document, so a stray line beside the reply would leave an
    // empty object and a list size of 0.
    const QJsonObject reply = QJsonDocument::fromJson(server.readAllStandardOutput().trimmed()).object();
    const QJsonObject listed = reply.value("result").toObject().value("structuredContent").toObject();
    EXPECT_EQ(listed.value("keyBindings").toArray().size(), count) << QJsonDocument(reply).toJson().constData();
  }

  // "~" means that folder too.
  QProcessEnvironment noHome = base;
  noHome.remove("HOME");
  // Success here means that "~" could be resolved without HOME; the next test shows the same kind
  // of path being refused when there is no home folder.
  EXPECT_EQ(runCli({"bindings", "list", "--config", "~/.local/share/Orvane/config.json"}, dir.path(), noHome).exitCode,
            0);
}

// Without HOME and with no home folder in the password database there is no
// home folder: "~" and the default file are refused, naming HOME, instead of
// landing at the file-system root.
TEST_F(CommandLineTest, NoHomeFolderAtAllIsAnInvalidConfigNotTheRoot) {
  QProcessEnvironment noHome = QProcessEnvironment::systemEnvironment();
  noHome.remove("HOME");
  noHome.remove("XDG_DATA_HOME");
  noHome.insert("LD_PRELOAD", testsupport::builtProgram("libaccount-home.so"));
  noHome.insert("ORVANE_ACCOUNT_HOME", "");
  const QString noFolder = "Invalid Orvane config: ~/.local/share. There is no home folder: HOME is not set to an "
                           "absolute path, and the password database names none for this user.";
  struct Case {
    QStringList arguments;
    QString code;
    QString message;
  };
  // The first two rows need the default file, the third names the configuration with "~", and the
  // last two have a usable configuration but a "~" in another option. The error names the setting
  // that could not be resolved.
  const Case cases[] = {
      {{"bindings", "list"}, "invalid_config", noFolder},
      {{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e", "--sleep"},
       "invalid_config",
       noFolder},
      {{"bindings", "list", "--config", "~/x.json"}, "invalid_config", "Invalid Orvane config: ~/x.json"},
      {{"config", "backup", "--config", config, "--output", "~/b.ovbackup"},
       "invalid_value",
       "Invalid value for --output: ~/b.ovbackup"},
      {{"bindings", "add", "--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e", "--open-file",
        "~/notes.txt", "--config", config},
       "invalid_value",
       "Invalid value for --open-file: ~/notes.txt"},
  };
  for (const Case& c : cases) {
    const CliRun run = runCli(c.arguments + QStringList{"--json"}, dir.path(), noHome);
    EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
    const QJsonObject error = run.errJSON().value("error").toObject();
    EXPECT_EQ(error.value("code").toString(), c.code) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(error.value("message").toString(), c.message);
  }
  // With "~" replaced by an empty string, "~/x.json" would turn into "/x.json"; these paths are
  // where such a mistake would write.
  EXPECT_FALSE(QFile::exists("/x.json"));
  EXPECT_FALSE(QFile::exists("/b.ovbackup"));
  EXPECT_FALSE(QFile::exists("/.local/share/Orvane/config.json"));
  EXPECT_FALSE(QFile::exists(config));

  // A data folder of its own needs no home folder; nor does an absolute path.
  QProcessEnvironment dataHome = noHome;
  dataHome.insert("XDG_DATA_HOME", dir.filePath("data"));
  EXPECT_EQ(runCli({"bindings", "list"}, dir.path(), dataHome).out, "No key bindings.\n");
  EXPECT_EQ(runCli({"bindings", "list", "--config", config}, dir.path(), noHome).exitCode, 0);
}

// A result that cannot be written is a failure (exit status 1, a message on
// standard error), never a silent success.
TEST_F(CommandLineTest, UnwritableStandardOutputFails) {
  for (const QStringList& arguments :
       {QStringList{"--version"}, QStringList{"help"}, QStringList{"bindings", "list", "--config", config},
        QStringList{"bindings", "list", "--json", "--config", config}, QStringList{"schema"}}) {
    // Writes to /dev/full fail on Linux with "no space left", so the command itself succeeds and
    // just its output fails. That must turn the exit status into 1 for text and JSON results
    // alike.
    const CliRun run = runCli(arguments, QString(), std::nullopt, "/dev/full");
    EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains("The output could not be written: No space left on device"))
        << run.err.constData();
  }
}

TEST_F(CommandLineTest, SchemaAndDocs) {
  const CliRun bare = runCli({"schema"});
  ASSERT_EQ(bare.exitCode, 0);
  const QJsonObject schema = bare.outJSON();
  EXPECT_EQ(schema.value("name").toString(), "orvane-cli");
  EXPECT_EQ(schema.value("schemaVersion"), QJsonValue(1));
  const QJsonArray commands = schema.value("commands").toArray();
  // Asserted first because later checks pick commands by position; a command inserted earlier in
  // the list shifts the entries at 6 and 7.
  ASSERT_EQ(commands.size(), 15);
  QStringList mutating;
  for (const QJsonValue& command : commands) {
    if (command.toObject().value("mutating").toBool()) mutating.append(command.toObject().value("name").toString());
  }
  // Names are collected in the schema's order, so this checks the order as well as which commands
  // are marked as changing the configuration.
  EXPECT_EQ(mutating, (QStringList{"config restore", "bindings add", "bindings update", "bindings enable",
                                   "bindings disable", "bindings delete", "bindings import"}));
  EXPECT_EQ(commands.at(6).toObject().value("args").toArray().last().toString(),
            "--fields id,enabled,shortcut,action,raw");
  EXPECT_EQ(commands.at(7).toObject().value("args").toArray().size(), 17);
  EXPECT_EQ(schema.value("errors").toArray().size(), 11);

  const CliRun envelope = runCli({"schema", "--json"});
  // Plain "schema" prints the bare object, and "--json" wraps that same object as the envelope's
  // data.
  EXPECT_EQ(envelope.outJSON().value("data").toObject(), schema);
  EXPECT_EQ(envelope.outJSON().value("type").toString(), "schema");

  const CliRun docsText = runCli({"docs"});
  EXPECT_EQ(docsText.out, cli::docsText().toUtf8() + "\n");
  // The line break added after the docs text is counted too, so the text itself holds 15.
  EXPECT_EQ(docsText.out.count('\n'), 16);
  EXPECT_TRUE(docsText.out.contains("super, meta or win for Super"));
  EXPECT_EQ(schema.value("modifierTokens").toObject().value("Ctrl").toArray(),
            QJsonArray({"ctrl", "control", "ctl", "cmd", "command"}));
  EXPECT_EQ(schema.value("modifierTokens").toObject().value("Super").toArray(), QJsonArray({"super", "meta", "win"}));
  const CliRun docsJSON = runCli({"docs", "--format", "json"});
  const QJsonObject docs = docsJSON.outJSON().value("data").toObject();
  EXPECT_EQ(docsJSON.outJSON().value("type").toString(), "docs");
  EXPECT_EQ(docs.size(), 10);
  EXPECT_EQ(docs.value("commands").toArray(), commands);
  EXPECT_EQ(docs.value("examples").toArray().size(), 9);
  for (const QJsonValue& example : docs.value("examples").toArray()) {
    EXPECT_TRUE(example.toObject().value("command").toString().startsWith("orvane-cli --json "));
  }
  // The MCP example names the installed tool.
  EXPECT_EQ(docs.value("cliPath").toString(), QFileInfo(kCli).canonicalFilePath());
}

}  // namespace
