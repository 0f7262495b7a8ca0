// Test helper: writes the MCP bundle as the AI-integration pane's "Export
// Connector..." does, naming the given tool as the server to start (the
// exported one names the installed tool, which a test run does not have).
// Arguments: the destination, then the tool's path. Prints the failure and
// exits 1 when the bundle could not be written.
#include <QCoreApplication>
#include <cstdio>

#include "common/Version.h"
#include "settings/AIIntegrationSupport.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  const std::optional<QString> error = AIIntegrationSupport::createMCPBArchive(
      QString::fromLocal8Bit(argv[1]), QStringLiteral(ORVANE_VERSION), QString::fromLocal8Bit(argv[2]));
  if (error) {
    std::fprintf(stderr, "%s\n", qPrintable(*error));
    return 1;
  }
  return 0;
}
