// orvane-cli: command-line tool and MCP server for Orvane's key bindings.
#include <cstdio>
#include <cstring>

#include "common/Version.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("orvane-cli %s (%s)\n", ORVANE_VERSION, ORVANE_BUILD);
    return 0;
  }
  std::printf("orvane-cli %s\n", ORVANE_VERSION);
  return 0;
}
