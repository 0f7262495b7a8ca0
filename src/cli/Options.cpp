/*
 * Turns argument lists into option values, flags and positionals, and splits a process command
 * line into global options, command word and the rest. parseInvocation gathers the leading global
 * options and leaves their checking to the Options constructor. parseCommandOptions later puts
 * those options back in front of the command's own arguments and runs the joined list through the
 * same constructor with the command's sets. Bad input is thrown as CLIError, except in
 * responseType, which answers "unknown" instead.
 */
#include "cli/Options.h"

#include "cli/CLIError.h"

namespace cli {

// Reads from left to right, so an option given twice keeps its last value. After "--" each
// remaining argument is a positional, even one that begins with "-".
Options::Options(const QStringList& arguments, const QSet<QString>& allowedFlags,
                 const QSet<QString>& allowedValues) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (argument == QLatin1String("--")) {
      for (qsizetype j = i + 1; j < arguments.size(); ++j) positionals.append(arguments.at(j));
      return;
    }
    if (!argument.startsWith(QLatin1Char('-'))) {
      positionals.append(argument);
      continue;
    }
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Only the first "=" splits: "--query=a=b" stores "a=b" under "--query". Flags are not looked
    // up here, so "--json=1" throws unsupportedOption.
    if (equals >= 0) {
      const QString name = argument.left(equals);
      if (!allowedValues.contains(name)) throw CLIError::unsupportedOption(name);
      values.insert(name, argument.mid(equals + 1));
    } else if (allowedFlags.contains(argument)) {
      flags.insert(argument);
    } else if (allowedValues.contains(argument)) {
      // "--limit -5" therefore throws missingValue; "--limit=-5" is the way to give such a value.
      if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
        throw CLIError::missingValue(argument);
      }
      values.insert(argument, arguments.at(i + 1));
      ++i;
    } else {
      throw CLIError::unsupportedOption(argument);
    }
  }
}

std::optional<QString> Options::value(const QString& name) const {
  auto it = values.constFind(name);
  if (it == values.constEnd()) return std::nullopt;
  return it.value();
}

QString Options::require(const QString& name) const {
  auto it = values.constFind(name);
  if (it == values.constEnd() || it.value().isEmpty()) throw CLIError::missingValue(name);
  return it.value();
}

// A "--format" value outranks the flag: "--format text --json" gives text.
OutputFormat Options::outputFormat() const {
  auto it = values.constFind(QStringLiteral("--format"));
  if (it != values.constEnd()) {
    if (it.value() == QLatin1String("json")) return OutputFormat::json;
    if (it.value() != QLatin1String("text")) throw CLIError::invalidValue(QStringLiteral("--format"), it.value());
  }
  return flags.contains(QStringLiteral("--json")) ? OutputFormat::json : OutputFormat::text;
}

Invocation parseInvocation(const QStringList& arguments) {
  QStringList collected;
  Invocation invocation;
  qsizetype i = 0;
  for (; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (kGlobalFlags.contains(argument)) {
      collected.append(argument);
      continue;
    }
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (equals >= 0 && kGlobalValues.contains(argument.left(equals))) {
      collected.append(argument);
      continue;
    }
    if (kGlobalValues.contains(argument)) {
      // Tests only that a next word exists. "--format --json" passes here and is refused by the
      // constructor below.
      if (i + 1 >= arguments.size()) throw CLIError::missingValue(argument);
      collected.append(argument);
      collected.append(arguments.at(i + 1));
      ++i;
      continue;
    }
    // The first word that is no global option ends the scan, even one beginning with "-". Global
    // options after it stay in commandArguments.
    invocation.command = argument;
    invocation.commandArguments = arguments.mid(i + 1);
    break;
  }
  invocation.globalOptions = Options(collected, kGlobalFlags, kGlobalValues);
  return invocation;
}

QString responseType(const QStringList& arguments) {
  try {
    const Invocation invocation = parseInvocation(arguments);
    if (!invocation.command) return QStringLiteral("unknown");
    const QString& word = *invocation.command;
    if ((word == QLatin1String("bindings") || word == QLatin1String("config")) &&
        !invocation.commandArguments.isEmpty()) {
      return word + QLatin1Char('.') + invocation.commandArguments.first();
    }
    return word;
  } catch (const CLIError&) {
    return QStringLiteral("unknown");
  }
}

// The command's arguments come last, so a "--format" among them replaces the global one.
QStringList mergedArguments(const Options& globalOptions, const QStringList& commandArguments) {
  QStringList merged;
  // Flags in a fixed order so that parsing stays deterministic.
  QStringList flagList(globalOptions.flags.begin(), globalOptions.flags.end());
  flagList.sort();
  merged += flagList;
  for (auto it = globalOptions.values.constBegin(); it != globalOptions.values.constEnd(); ++it) {
    // The "name=value" form keeps a value that begins with "-" intact.
    merged.append(it.key() + QLatin1Char('=') + it.value());
  }
  merged += commandArguments;
  return merged;
}

Options parseCommandOptions(const Options& globalOptions, const QStringList& commandArguments,
                            const QSet<QString>& ownFlags, const QSet<QString>& ownValues) {
  return Options(mergedArguments(globalOptions, commandArguments), ownFlags | kCommandGlobalFlags,
                 ownValues | kGlobalValues);
}

}  // namespace cli
