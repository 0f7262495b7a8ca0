// orvane-cli: command-line tool and MCP server for Orvane's key bindings.
#include <QStringList>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  QStringList arguments;
  arguments.reserve(argc > 1 ? argc - 1 : 0);
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return cli::runCommandLine(arguments);
}
