#pragma once
#include <QString>

namespace cli {

// "~", "~/x" and "~user/x" to absolute home-folder paths; other text unchanged.
QString expandTildeInPath(const QString& path);
// Tilde expanded, then made absolute against the current folder and cleaned
// of "." and ".." components (symbolic links are not resolved).
QString absoluteFilePath(const QString& path);

}  // namespace cli
