// Test helper: writes the MCP bundle exactly as the AI-integration pane's
// "Export Connector..." does in a program run from this folder: the bundle
// names the orvane-cli beside it. Argument: the destination. Prints the
// failure and exits 1 when the bundle could not be written.
#include <QCoreApplication>
#include <cstdio>

#include "settings/AIIntegrationSupport.h"

using namespace settings;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  const std::optional<QString> error = AIIntegrationSupport::createMCPBArchive(QString::fromLocal8Bit(argv[1]));
  if (error) {
    std::fprintf(stderr, "%s\n", qPrintable(*error));
    return 1;
  }
  return 0;
}
