/*
 * Turns two macros, fixed at compile time, into the folder paths returned.
 */
#include "support/BuildPaths.h"

namespace testsupport {

QString binaryDir() { return QStringLiteral(ORVANE_BINARY_DIR); }
QString sourceDir() { return QStringLiteral(ORVANE_SOURCE_DIR); }

}  // namespace testsupport
