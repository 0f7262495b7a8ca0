#pragma once
// The command line of orvane-cli: dispatch, output and exit code.
#include <QStringList>

namespace cli {

// Runs one invocation (arguments without the program path); returns the exit code.
int runCommandLine(const QStringList& arguments);

// The dispatcher; throws CLIError. Prints results to standard output.
void run(const QStringList& arguments);

}  // namespace cli
