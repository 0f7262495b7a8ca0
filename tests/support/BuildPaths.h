#pragma once
// Where this build's programs and its source tree are, for tests and
// benchmarks that start the built programs or read shipped files. The paths
// live in one small object of their own rather than in every program's
// compile flags, so a checkout in another folder reuses every other cached object.
#include <QString>

namespace testsupport {

// The folder of the built programs (orvane, orvane-cli, the test helpers).
QString binaryDir();
// The checkout the build was configured from.
QString sourceDir();

// A built program by name, such as "orvane-cli".
inline QString builtProgram(const QString& name) { return binaryDir() + QLatin1Char('/') + name; }
// A file of the checkout by its path inside it, such as "resources/x.desktop".
inline QString sourcePath(const QString& relative) { return sourceDir() + QLatin1Char('/') + relative; }

}  // namespace testsupport
