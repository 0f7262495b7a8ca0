#pragma once
// The one option grammar of every command, and the split of the process
// arguments into global options, command word and command arguments.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

enum class OutputFormat { text, json };

class Options {
 public:
  Options() = default;
  // Parses `arguments` (throws CLIError unsupportedOption / missingValue).
  Options(const QStringList& arguments, const QSet<QString>& allowedFlags,
          const QSet<QString>& allowedValues);

  // Values keyed by the option name with its dashes ("--limit").
  QMap<QString, QString> values;
  QSet<QString> flags;
  QStringList positionals;

  std::optional<QString> value(const QString& name) const;
  bool hasValue(const QString& name) const { return values.contains(name); }
  bool hasFlag(const QString& name) const { return flags.contains(name); }
  // The value; throws missingValue(name) when absent or empty.
  QString require(const QString& name) const;
  // "--format text|json" and "--json"; throws invalidValue for another format.
  OutputFormat outputFormat() const;
};

inline const QSet<QString> kGlobalFlags{"--json", "--help", "-h", "--version", "-V"};
inline const QSet<QString> kGlobalValues{"--format"};
inline const QSet<QString> kCommandGlobalFlags{"--json", "--help", "-h"};

struct Invocation {
  Options globalOptions;
  std::optional<QString> command;
  QStringList commandArguments;
};

// Throws CLIError.
Invocation parseInvocation(const QStringList& arguments);
// "bindings.list", "schema", ... or "unknown".
QString responseType(const QStringList& arguments);
// The global options again, in front of the command's own arguments.
QStringList mergedArguments(const Options& globalOptions, const QStringList& commandArguments);
// A command's options: its own sets joined with the ones every command takes.
Options parseCommandOptions(const Options& globalOptions, const QStringList& commandArguments,
                            const QSet<QString>& ownFlags, const QSet<QString>& ownValues);

}  // namespace cli
