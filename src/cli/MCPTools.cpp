/*
 * Turns a tool call, given as a name and a JSON object of arguments, into a run of the matching
 * command operation. mcpExecuteTool finds the name in a constant table and calls its handler. The
 * handler stores the arguments in an Options object under the names the command line uses, so the
 * operation reads both kinds of call in the same way, and returns only the data object of the
 * result. Failures leave the handlers as exceptions, and mcpToolErrorEnvelope turns a captured one
 * into a response.
 */
#include "cli/MCPTools.h"

#include <new>

#include "cli/CLIError.h"
#include "cli/MCPArguments.h"
#include "cli/Operations.h"
#include "cli/PathUtilities.h"

namespace cli {
namespace {

const QString kConfigPath = QStringLiteral("configPath");
const QString kConfigOption = QStringLiteral("--config");
const QString kDryRun = QStringLiteral("dryRun");
const QString kDryRunFlag = QStringLiteral("--dry-run");

// Asks for the whole data because a listing without selected fields keeps "keyBindings" out of its
// ready-made data and supplies it through makeWholeData.
QJsonObject dataOf(const OperationResult& result) { return result.wholeData().toObject(); }

// The shortcut arguments, as single texts in the command-line syntax.
void copyShortcut(Options& options, const QJsonObject& arguments) {
  // Add, update and conflict search share these four, so an argument added here reaches all three.
  mcpCopyText(options, arguments, QStringLiteral("leaderKind"), QStringLiteral("--leader-kind"));
  mcpCopyText(options, arguments, QStringLiteral("leaderKey"), QStringLiteral("--leader-key"));
  mcpCopyText(options, arguments, QStringLiteral("leaderModifiers"), QStringLiteral("--leader-modifiers"));
  mcpCopyText(options, arguments, QStringLiteral("triggerKeys"), QStringLiteral("--trigger-keys"));
}

void copyDryRun(Options& options, const QJsonObject& arguments) {
  // Operations test only whether the flag is present, so nothing may be inserted when the switch
  // is off.
  if (mcpSwitch(arguments, kDryRun)) options.flags.insert(kDryRunFlag);
}

// Starts a fresh option set, so it has to come before the copy helpers, which add to it.
// Positionals stay empty; an update fills in the id afterwards.
Options withActions(const MCPActionOptions& actions) {
  Options options;
  options.values = actions.values;
  options.flags = actions.flags;
  return options;
}

void copyConfigPath(Options& options, const QJsonObject& arguments) {
  if (const auto path = mcpText(arguments, kConfigPath)) {
    // Checked before it is stored: C file functions end a path at the first NUL, so such a text
    // could name another file than the one it shows.
    requireNoNul(*path, kConfigPath);
    options.values.insert(kConfigOption, *path);
  }
}

// Only "configPath" chooses the file; the other arguments are read by the tool.
Options configOptions(const QJsonObject& arguments) {
  Options options;
  copyConfigPath(options, arguments);
  return options;
}

using Handler = QJsonObject (*)(const QJsonObject&);

QJsonObject getDocs(const QJsonObject&) { return docs().toObject(); }

// Holds plain pointers so that the table below can be a compile-time constant.
struct Tool {
  const char* name;
  Handler handler;
};

// The handlers are declared in the header, which lets the table stand before their definitions. A
// handler without an entry here cannot be reached by name.
constexpr Tool kTools[] = {
    {"get_docs", &getDocs},
    {"list_key_bindings", &mcpListKeyBindings},
    {"add_key_binding", &mcpAddKeyBinding},
    {"update_key_binding", &mcpUpdateKeyBinding},
    {"set_key_binding_enabled", &mcpSetKeyBindingEnabled},
    {"delete_key_binding", &mcpDeleteKeyBinding},
    {"find_conflicts", &mcpFindConflicts},
    {"export_key_bindings", &mcpExportKeyBindings},
    {"import_key_bindings", &mcpImportKeyBindings},
    {"create_backup", &mcpCreateBackup},
    {"restore_backup", &mcpRestoreBackup},
};

}  // namespace

QJsonObject mcpListKeyBindings(const QJsonObject& arguments) {
  Options options = configOptions(arguments);
  mcpCopyText(options, arguments, QStringLiteral("query"), QStringLiteral("--query"));
  // Both go in as text: parseLimit expects decimal digits and parseFields a comma-separated list.
  if (const auto limit = mcpLimit(arguments)) options.values.insert(QStringLiteral("--limit"), *limit);
  if (const auto fields = mcpFields(arguments)) options.values.insert(QStringLiteral("--fields"), *fields);
  return dataOf(listKeyBindings(options));
}

QJsonObject mcpAddKeyBinding(const QJsonObject& arguments) {
  Options options = withActions(mcpActionOptions(arguments));
  copyShortcut(options, arguments);
  mcpCopyText(options, arguments, QStringLiteral("description"), QStringLiteral("--description"));
  mcpCopyText(options, arguments, QStringLiteral("ifExists"), QStringLiteral("--if-exists"));
  mcpCopyText(options, arguments, QStringLiteral("holdContinuation"), QStringLiteral("--hold-continuation"));
  copyConfigPath(options, arguments);
  copyDryRun(options, arguments);
  // The name passed along is the one used in the error for a bad policy, so the caller reads
  // "ifExists", the argument it sent, and not "--if-exists".
  return dataOf(addKeyBinding(options, QStringLiteral("ifExists")));
}

QJsonObject mcpUpdateKeyBinding(const QJsonObject& arguments) {
  const QString id = mcpRequiredText(arguments, QStringLiteral("id"));
  Options options = withActions(mcpActionOptions(arguments));
  copyShortcut(options, arguments);
  mcpCopyText(options, arguments, QStringLiteral("description"), QStringLiteral("--description"));
  mcpCopyText(options, arguments, QStringLiteral("holdContinuation"), QStringLiteral("--hold-continuation"));
  copyConfigPath(options, arguments);
  copyDryRun(options, arguments);
  options.positionals = QStringList{id};
  return dataOf(updateKeyBinding(options));
}

QJsonObject mcpSetKeyBindingEnabled(const QJsonObject& arguments) {
  const QString id = mcpRequiredText(arguments, QStringLiteral("id"));
  const QJsonValue enabled = arguments.value(QStringLiteral("enabled"));
  // A missing key, the text "true" and the number 1 are all refused here. toBool() would quietly
  // give false for them and so disable the binding.
  if (!enabled.isBool()) throw CLIError::missingValue(QStringLiteral("enabled"));
  Options options = configOptions(arguments);
  copyDryRun(options, arguments);
  options.positionals = QStringList{id};
  return dataOf(setKeyBindingEnabled(options, enabled.toBool()));
}

QJsonObject mcpDeleteKeyBinding(const QJsonObject& arguments) {
  const QString id = mcpRequiredText(arguments, QStringLiteral("id"));
  Options options = configOptions(arguments);
  copyDryRun(options, arguments);
  options.positionals = QStringList{id};
  return dataOf(deleteKeyBinding(options));
}

QJsonObject mcpFindConflicts(const QJsonObject& arguments) {
  Options options = configOptions(arguments);
  // With shortcut options the operation tests that candidate against the stored bindings; with
  // none it compares the stored bindings with each other.
  copyShortcut(options, arguments);
  return dataOf(findConflicts(options));
}

QJsonObject mcpExportKeyBindings(const QJsonObject& arguments) {
  const QString output = mcpRequiredPath(arguments, QStringLiteral("outputPath"));
  return dataOf(exportKeyBindingsTo(configOptions(arguments), output));
}

QJsonObject mcpImportKeyBindings(const QJsonObject& arguments) {
  const QString input = mcpRequiredPath(arguments, QStringLiteral("inputPath"));
  Options options = configOptions(arguments);
  copyDryRun(options, arguments);
  // Without this flag the import merges into the existing bindings.
  if (mcpSwitch(arguments, QStringLiteral("replace"))) options.flags.insert(QStringLiteral("--replace"));
  options.positionals = QStringList{input};
  return dataOf(importKeyBindings(options));
}

QJsonObject mcpCreateBackup(const QJsonObject& arguments) {
  const QString output = mcpRequiredPath(arguments, QStringLiteral("outputPath"));
  return dataOf(createBackupTo(configOptions(arguments), output));
}

QJsonObject mcpRestoreBackup(const QJsonObject& arguments) {
  const QString input = mcpRequiredPath(arguments, QStringLiteral("inputPath"));
  Options options = configOptions(arguments);
  copyDryRun(options, arguments);
  options.positionals = QStringList{input};
  return dataOf(restoreBackup(options));
}

QJsonObject mcpExecuteTool(const QString& name, const QJsonObject& arguments) {
  for (const Tool& tool : kTools)
    if (name == QLatin1String(tool.name)) return tool.handler(arguments);
  throw CLIError::unsupportedCommand(name);
}

// `error` must hold an exception, since rethrowing a null pointer is undefined. The order of the
// handlers matters: std::bad_alloc derives from std::exception and would get the general what()
// text if it came later.
QJsonObject mcpToolErrorEnvelope(const QString& type, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CLIError& e) {
    return errorResponse(type, e).toObject();
  } catch (const std::bad_alloc&) {
    return errorResponse(type, CLIError::platform(QStringLiteral("Not enough memory to complete the request.")))
        .toObject();
  } catch (const std::exception& e) {
    return errorResponse(type, CLIError::platform(QString::fromLocal8Bit(e.what()))).toObject();
  } catch (...) {
    return errorResponse(type, CLIError::platform(QStringLiteral("The operation could not be completed."))).toObject();
  }
}

QString mcpServerVersion() {
  // A missing key gives an undefined value, which is no string and so ends as "unknown".
  const QJsonValue version = versionData().toObject().value(QStringLiteral("version"));
  return version.isString() ? version.toString() : QStringLiteral("unknown");
}

}  // namespace cli
