#pragma once
// The operations of orvane-cli, shared by the command line and the MCP server.
//
// How to call an operation:
//   1. Build an `Options` (Options.h) directly: `values` keyed by the command-line
//      option name with its dashes ("--config", "--leader-kind", "--limit"),
//      `flags` holding flag names ("--dry-run", "--sleep", "--replace"), and
//      `positionals` holding the id or the input path where the command takes one.
//      "--config" chooses the configuration file (tilde expanded); without it the
//      app's default file is used.
//   2. Call the operation. It either returns an OperationResult or throws
//      `cli::CLIError` (CLIError.h); file-system and JSON-reader failures are
//      thrown as CLIError::platform (code "unknown_error"), a lack of room on
//      disk as CLIError::diskFull (code "disk_full", retryable).
//   3. `result.wholeData()` is the "data" member of the command's JSON envelope
//      (the MCP tool result); `result.lines()` is the command's text output, runtime note
//      included. Wrap data with `response(type, data)`, errors with
//      `errorResponse(type, error)`.
// Changing operations take the lock beside the configuration file, back up the
// old file, write the new one atomically and post the change signal to the
// running app; with "--dry-run" they write nothing. A backup that could not be
// made is in `warnings` (and the data's "warnings"); the change stays made.
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "cli/CLIError.h"
#include "cli/JSONValue.h"
#include "cli/Options.h"

namespace cli {

struct OperationResult {
  OperationResult(JSONValue data, QStringList textLines) : data(std::move(data)), textLines(std::move(textLines)) {}
  // Where the text is costly and only the text output needs it (the JSON
  // output and the MCP server never do), it is made on demand.
  OperationResult(JSONValue data, std::function<QStringList()> makeTextLines)
      : data(std::move(data)), makeTextLines(std::move(makeTextLines)) {}

  QStringList lines() const { return makeTextLines ? makeTextLines() : textLines; }
  // The whole "data" member: `data` itself unless some of its members are
  // written straight as JSON text.
  JSONValue wholeData() const { return makeWholeData ? makeWholeData() : data; }

  JSONValue data;
  QStringList textLines;
  // Said on standard error whatever the output format (the data holds them
  // as "warnings"): what went wrong beside a change that was made.
  QStringList warnings;
  std::function<QStringList()> makeTextLines;
  // Large members of "data" that the JSON output writes straight as text
  // (`data` then lacks them; `makeWholeData` builds the data with them).
  std::vector<LazyMember> lazyData;
  std::function<JSONValue()> makeWholeData;
};

// "bindings list": "--query", "--limit", "--fields".
OperationResult listKeyBindings(const Options& options);
// "bindings add": shortcut options, action options, "--description",
// "--hold-continuation", "--if-exists", "--dry-run". An invalid policy is
// reported under `ifExistsOptionName` ("ifExists" for the MCP tool).
OperationResult addKeyBinding(const Options& options,
                              const QString& ifExistsOptionName = QStringLiteral("--if-exists"));
// "bindings update <id>": id = first positional.
OperationResult updateKeyBinding(const Options& options);
// "bindings enable|disable <id>": id = first positional.
OperationResult setKeyBindingEnabled(const Options& options, bool enabled);
// "bindings delete <id>": id = first positional.
OperationResult deleteKeyBinding(const Options& options);
// "bindings conflicts": a candidate when any shortcut option is present,
// otherwise every pair of existing bindings.
OperationResult findConflicts(const Options& options);
// "bindings export --output path" (an absent or empty "--output" is refused).
OperationResult exportKeyBindings(const Options& options);
// The same with the output path given; an empty one fails at the write.
OperationResult exportKeyBindingsTo(const Options& options, const QString& outputPath);
// "bindings import <path>": first positional; flags "--replace", "--dry-run".
OperationResult importKeyBindings(const Options& options);
// "config backup --output path" (an absent or empty "--output" is refused).
OperationResult createBackup(const Options& options);
OperationResult createBackupTo(const Options& options, const QString& outputPath);
// "config restore <path>": first positional; flag "--dry-run".
OperationResult restoreBackup(const Options& options);

// Self-description (fixed content).
JSONValue schema();
JSONValue docs();
QString docsText();
QString usageText();
JSONValue versionData();

// Envelopes: {"ok", "type", "schemaVersion": 1, "data" | "error"}.
JSONValue response(const QString& type, const JSONValue& data);
JSONValue errorResponse(const QString& type, const CLIError& error);

}  // namespace cli
