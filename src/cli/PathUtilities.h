#pragma once
#include <QString>
#include <optional>

namespace cli {

// The folder "~" stands for: $HOME when it is set to an absolute path, else
// the one the password database names (as the app takes it). Without either
// there is no home folder; the file-system root never stands in for it.
std::optional<QString> homeDirectory();
// "~", "~/x" and "~user/x" to absolute home-folder paths; other text unchanged.
// nullopt when the path needs the current user's home folder and there is none.
std::optional<QString> expandTildeInPath(const QString& path);
// A file path given to the tool: tilde expanded, then made absolute against the
// current folder and cleaned of "." and ".." components (symbolic links are
// not resolved). The empty text stays empty. A path holding a NUL character,
// needing a home folder that is unknown, or longer than any file operation
// takes (PATH_MAX), throws invalidValue for `option` before any file is touched.
QString toolFilePath(const QString& path, const QString& option);
// Throws invalidValue for `option` when the text holds a NUL character, which
// no file name can.
void requireNoNul(const QString& path, const QString& option);

}  // namespace cli
