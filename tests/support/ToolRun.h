#pragma once
// Runs the built orvane-cli with `arguments` and no input, as a person at a
// terminal does, and waits for it with a bound generous enough for a busy
// machine.
#include <QProcess>
#include <QStringList>

#include "support/BuildPaths.h"

namespace testsupport {

struct ToolRun {
  int exitCode = -1;  // -1 when it crashed or did not finish
  QByteArray out;
  QByteArray err;
};

inline ToolRun runTool(const QStringList& arguments) {
  QProcess tool;
  tool.start(builtProgram("orvane-cli"), arguments);
  tool.closeWriteChannel();
  if (!tool.waitForFinished(300000)) return {};
  return ToolRun{tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
                 tool.readAllStandardError()};
}

}  // namespace testsupport
