/*
 * Runs one invocation of the tool, from the argument list to the exit status. runCommandLine calls
 * run, which parses the global options, picks the command word and hands "bindings" and "config"
 * to functions of their own. These choose the accepted options, parse the remaining arguments and
 * pass the result of the operation to report. Results go to standard output as text or JSON,
 * warnings and errors to standard error. Failures travel up as exceptions to runCommandLine, which
 * prints them and returns 1.
 */
#include "cli/Cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <optional>
#include <unistd.h>

#include "cli/CLIError.h"
#include "cli/ConfigStore.h"
#include "cli/KeyBindingModel.h"
#include "cli/MCPServer.h"
#include "cli/Operations.h"
#include "cli/ShortcutParsing.h"
#include "common/RegularFile.h"

namespace cli {

namespace {

// A result that cannot be written is a failure, never a success: it is thrown
// and reported on standard error. (Nothing more can be done when standard
// error itself cannot be written.)
void writeOut(const QByteArray& bytes, bool toStandardError) {
  // The bytes go straight to the descriptor, past the stdio buffer. Text still waiting in that
  // buffer would otherwise come out after them.
  std::fflush(toStandardError ? stderr : stdout);
  const auto failure = common::writeAll(toStandardError ? STDERR_FILENO : STDOUT_FILENO, bytes);
  if (failure && !toStandardError) {
    throw CLIError::platform(QStringLiteral("The output could not be written: ") +
                             QString::fromLocal8Bit(std::strerror(*failure)));
  }
}

void printJSON(const QJsonValue& value, bool toStandardError) {
  QByteArray bytes = value.isObject() ? encodeJSONObjectInParallel(value.toObject()) : encodeJSON(value);
  // An empty encoding is replaced by an empty object, so that the reader still gets a JSON
  // document.
  if (bytes.isEmpty()) bytes = "{}";
  bytes.append('\n');
  writeOut(bytes, toStandardError);
}

// The lines are gathered into one buffer and written together, each ended by a line feed; an empty
// list writes nothing but is still flushed through writeOut.
void printLines(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += line.toUtf8();
    bytes += '\n';
  }
  writeOut(bytes, false);
}

void printHelp() { writeOut(usageText().toUtf8(), false); }

void reportVersion(OutputFormat format) {
  if (format == OutputFormat::json) {
    printJSON(response(QStringLiteral("version"), versionData()), false);
    return;
  }
  const QJsonObject data = versionData().toObject();
  printLines({QStringLiteral("orvane-cli %1 (%2)")
                  .arg(data.value(QStringLiteral("version")).toString(), data.value(QStringLiteral("build")).toString())});
}

// Declared ahead because report, defined first, wraps it.
void printResult(const QString& type, OutputFormat format, const OperationResult& result);

// A change made is said to be made even when its report cannot be printed: a
// retry would otherwise find it done ("already exists") and puzzle.
void report(const QString& type, OutputFormat format, const OperationResult& result) {
  // Warnings go to standard error, which keeps standard output parseable as JSON. A failure to
  // write them is not thrown, so it cannot hold back the result.
  if (!result.warnings.isEmpty()) {
    QByteArray bytes;
    for (const QString& warning : result.warnings) bytes += "Warning: " + warning.toUtf8() + '\n';
    writeOut(bytes, true);
  }
  try {
    printResult(type, format, result);
  } catch (const CLIError& failure) {
    const QJsonObject mutation = result.data.toObject().value(QStringLiteral("mutation")).toObject();
    // A result without a "mutation" reads as an empty object with "applied" false, so the failure
    // of a command that changed nothing is passed on as it was. Otherwise a new error names the
    // saved file, and the exit status is still 1.
    if (!mutation.value(QStringLiteral("applied")).toBool()) throw;
    throw CLIError::platform(QStringLiteral("The change was saved to %1. %2")
                                 .arg(mutation.value(QStringLiteral("configPath")).toString(), failure.errorDescription()));
  }
}

// There are three ways out: text lines, JSON from data that is complete, and JSON with members
// that are produced only during the encoding.
void printResult(const QString& type, OutputFormat format, const OperationResult& result) {
  if (format != OutputFormat::json) {
    printLines(result.lines());
  } else if (result.lazyData.empty()) {
    printJSON(response(type, result.data), false);
  } else {
    // The lazy members belong inside "data", one level below the envelope, so "data" itself is
    // passed as a lazy member whose function encodes result.data together with them. The function
    // holds `result` by reference and is used only by the call below, while `result` is alive.
    const LazyMember data{QStringLiteral("data"), [&result](int depth) {
                            return JSONPieces{
                                encodeJSONObjectInParallel(result.data.toObject(), result.lazyData, depth)};
                          }};
    QByteArray bytes = encodeJSONObjectInParallel(response(type, result.data).toObject(), {data});
    bytes.append('\n');
    writeOut(bytes, false);
  }
}

QSet<QString> setOf(std::initializer_list<QStringList> lists) {
  QSet<QString> set;
  for (const QStringList& list : lists) {
    for (const QString& item : list) set.insert(item);
  }
  return set;
}

const QStringList kConfigOption{"--config"};
const QStringList kDryRun{"--dry-run"};

QSet<QString> actionFlags() { return setOf({kPrimaryActionFlagOptions, kSecondaryActionFlagOptions}); }
QSet<QString> actionValues() { return setOf({kPrimaryActionValueOptions, kSecondaryActionValueOptions}); }

// The subcommand word is tested twice, first to choose the accepted options and then to run the
// operation. A new subcommand needs a branch in both places, because the last else of the second
// chain runs the import for whatever is left.
void runBindings(const Options& global, const QStringList& arguments) {
  if (arguments.isEmpty()) throw CLIError::usage(QStringLiteral("Missing bindings subcommand."));
  const QString sub = arguments.first();
  const QStringList rest = arguments.mid(1);
  QSet<QString> flags;
  // Each subcommand accepts --config; the branches below only add to this set.
  QSet<QString> values = setOf({kConfigOption});
  if (sub == QLatin1String("list")) {
    values |= setOf({{"--query", "--limit", "--fields"}});
  } else if (sub == QLatin1String("add") || sub == QLatin1String("update")) {
    flags = setOf({kDryRun}) | actionFlags();
    values |= actionValues() | setOf({kShortcutValueOptions, {"--description", "--hold-continuation"}});
    if (sub == QLatin1String("add")) values.insert(QStringLiteral("--if-exists"));
  } else if (sub == QLatin1String("enable") || sub == QLatin1String("disable") || sub == QLatin1String("delete")) {
    flags = setOf({kDryRun});
  } else if (sub == QLatin1String("conflicts")) {
    values |= setOf({kShortcutValueOptions});
  } else if (sub == QLatin1String("export")) {
    values.insert(QStringLiteral("--output"));
  } else if (sub == QLatin1String("import")) {
    flags = setOf({kDryRun, {"--replace"}});
  } else {
    // An unknown word is refused before its options are parsed, so "bindings foo --help" gives
    // this error and not the help text.
    throw CLIError::unsupportedCommand(QStringLiteral("bindings ") + sub);
  }
  // Help is looked for only after this, so an error thrown while parsing the options wins over
  // --help.
  const Options options = parseCommandOptions(global, rest, flags, values);
  const OutputFormat format = options.outputFormat();
  if (options.hasFlag(QStringLiteral("--help")) || options.hasFlag(QStringLiteral("-h"))) {
    printHelp();
    return;
  }
  // The type names the command in the JSON envelope, for example "bindings.add".
  const QString type = QStringLiteral("bindings.") + sub;
  if (sub == QLatin1String("list")) report(type, format, listKeyBindings(options));
  else if (sub == QLatin1String("add")) report(type, format, addKeyBinding(options));
  else if (sub == QLatin1String("update")) report(type, format, updateKeyBinding(options));
  else if (sub == QLatin1String("enable")) report(type, format, setKeyBindingEnabled(options, true));
  else if (sub == QLatin1String("disable")) report(type, format, setKeyBindingEnabled(options, false));
  else if (sub == QLatin1String("delete")) report(type, format, deleteKeyBinding(options));
  else if (sub == QLatin1String("conflicts")) report(type, format, findConflicts(options));
  else if (sub == QLatin1String("export")) report(type, format, exportKeyBindings(options));
  else report(type, format, importKeyBindings(options));
}

// Works like runBindings for two subcommands. Any word but backup and restore is refused in the
// first chain, so the plain else at the end can only mean restore.
void runConfig(const Options& global, const QStringList& arguments) {
  if (arguments.isEmpty()) throw CLIError::usage(QStringLiteral("Missing config subcommand."));
  const QString sub = arguments.first();
  QSet<QString> flags;
  QSet<QString> values = setOf({kConfigOption});
  if (sub == QLatin1String("backup")) values.insert(QStringLiteral("--output"));
  else if (sub == QLatin1String("restore")) flags = setOf({kDryRun});
  else throw CLIError::unsupportedCommand(QStringLiteral("config ") + sub);
  const Options options = parseCommandOptions(global, arguments.mid(1), flags, values);
  if (options.hasFlag(QStringLiteral("--help")) || options.hasFlag(QStringLiteral("-h"))) {
    printHelp();
    return;
  }
  const OutputFormat format = options.outputFormat();
  const QString type = QStringLiteral("config.") + sub;
  if (sub == QLatin1String("backup")) report(type, format, createBackup(options));
  else report(type, format, restoreBackup(options));
}

// A command reads a configuration of up to many megabytes, makes a few
// hundred thousand small values from it, writes once and exits. The
// allocator is told to take everything from heaps, to grow them in large
// steps and to keep what it has: the configuration store then makes the main
// heap ready for the file in one step (each page faulted in one by one costs
// more than reading it). The threads that read and write the document each
// allocate from a heap of their own: sharing one, they spent more time
// waiting for its lock than faulting in pages of their own.
void prepareForOneCommand() {
  ::mallopt(M_MMAP_MAX, 0);
  ::mallopt(M_ARENA_MAX, 8);
  ::mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  ::mallopt(M_TOP_PAD, 64 * 1024 * 1024);
  keepDocumentsUntilExit();
}

// Decides the form of an error report, at a point where the arguments themselves may be what could
// not be parsed. A failed parse is therefore ignored and the raw arguments are searched. The
// search also finds a --json that follows the command word, as in "bindings list --json", where
// the global options alone may not show it.
bool wantsJSONFailure(const QStringList& arguments) {
  try {
    if (parseInvocation(arguments).globalOptions.outputFormat() == OutputFormat::json) return true;
  } catch (const CLIError&) {
  }
  return arguments.contains(QStringLiteral("--json")) || arguments.contains(QStringLiteral("--format=json"));
}

}  // namespace

void run(const QStringList& arguments) {
  const Invocation invocation = parseInvocation(arguments);
  const Options& global = invocation.globalOptions;
  const OutputFormat format = global.outputFormat();
  // The version is tested before help, and both before the command word, so "--version bindings
  // list" prints the version and runs nothing.
  if (global.hasFlag(QStringLiteral("--version")) || global.hasFlag(QStringLiteral("-V"))) {
    reportVersion(format);
    return;
  }
  // No command at all is a request for help, not an error, and ends with status 0.
  if (global.hasFlag(QStringLiteral("--help")) || global.hasFlag(QStringLiteral("-h")) || !invocation.command) {
    printHelp();
    return;
  }
  const QString& word = *invocation.command;
  if (word == QLatin1String("help")) {
    printHelp();
  } else if (word == QLatin1String("version")) {
    reportVersion(format);
  } else if (word == QLatin1String("schema") || word == QLatin1String("docs")) {
    // Neither command has options of its own, hence the two empty sets. The format is read again
    // from this second parse, which covers the arguments after the command word.
    const Options options = parseCommandOptions(global, invocation.commandArguments, {}, {});
    const OutputFormat commandFormat = options.outputFormat();
    const bool isSchema = word == QLatin1String("schema");
    if (commandFormat == OutputFormat::json) printJSON(response(word, isSchema ? schema() : docs()), false);
    else if (isSchema) printJSON(schema(), false);
    else writeOut(docsText().toUtf8() + '\n', false);
  } else if (word == QLatin1String("mcp")) {
    // The arguments are the descriptors of standard input and standard output. A nonzero result
    // becomes an exception, so that it is reported like other failures and gives status 1.
    const int code = runMCPServer(0, 1);
    if (code != 0) throw CLIError::platform(QStringLiteral("The MCP server could not write its replies."));
  } else if (word == QLatin1String("config")) {
    // The allocator settings last for the whole process, which suits a command that ends after one
    // operation. The MCP branch, which serves requests, does not make them.
    prepareForOneCommand();
    runConfig(global, invocation.commandArguments);
  } else if (word == QLatin1String("bindings")) {
    prepareForOneCommand();
    runBindings(global, invocation.commandArguments);
  } else {
    throw CLIError::unsupportedCommand(word);
  }
}

// The status is 0 when run returns and 1 after a caught exception. Writing to standard error does
// not throw in writeOut, so a closed error stream does not change the status.
int runCommandLine(const QStringList& arguments) {
  // Worked out before the try block, because both handlers need it for the error envelope.
  const QString commandType = responseType(arguments);
  try {
    run(arguments);
    return 0;
  } catch (const CLIError& error) {
    if (wantsJSONFailure(arguments)) {
      // The type may be empty when no command could be made out; the envelope then says "unknown".
      printJSON(errorResponse(commandType.isEmpty() ? QStringLiteral("unknown") : commandType, error), true);
    } else {
      writeOut(error.errorDescription().toUtf8() + '\n', true);
    }
  } catch (const std::exception& error) {
    // Other standard exceptions, such as a failed allocation, are wrapped as the platform kind.
    // They get the code "unknown_error" and are printed in the same two forms as a CLIError.
    const CLIError wrapped = CLIError::platform(QString::fromLocal8Bit(error.what()));
    if (wantsJSONFailure(arguments)) printJSON(errorResponse(commandType, wrapped), true);
    else writeOut(wrapped.errorDescription().toUtf8() + '\n', true);
  }
  return 1;
}

}  // namespace cli
