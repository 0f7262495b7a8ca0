#pragma once
#include <QString>
#include <QStringList>

namespace common::paths {

// The bundle identifier of the app; also names its runtime sockets.
inline constexpr const char* kBundleIdentifier = "name.tirl.Orvane";

// $XDG_DATA_HOME/Orvane (default ~/.local/share/Orvane): the counterpart of the
// app's Application Support folder. An XDG_* variable that is not an absolute
// path is ignored, as the base-directory rules say.
QString applicationSupportDirectory();
// applicationSupportDirectory()/config.json
QString configurationFile();
// applicationSupportDirectory()/backups
QString backupsDirectory();
// applicationSupportDirectory()/usage.json
QString usageFile();
// $XDG_CONFIG_HOME/Orvane (default ~/.config/Orvane): user-defaults suites.
QString preferencesDirectory();
// Every socket made in the runtime folder has a path of at most this many
// bytes past the folder's own.
inline constexpr int kRuntimeSocketRoom = 24;
// A private per-user folder (mode 0700) for sockets and temporary files:
// $XDG_RUNTIME_DIR/orvane, else "orvane-<uid>" in the temp folder. When that
// name is taken by something not ours (another user's folder, a link, a file),
// it is refused with a line on standard error and a private mkdtemp folder
// "orvane-<uid>.XXXXXX" beside it is used, the same one for every process of
// the user. A folder whose path leaves less than kRuntimeSocketRoom bytes of
// a socket address is refused too, with a line on standard error. Created on
// first use; empty when no private folder can be made.
QString runtimeDirectory();
// The folders whose changes can remove the runtime folder `chosen` or make
// another one be chosen: itself, $XDG_RUNTIME_DIR, and the temp folder
// unless `chosen` is in $XDG_RUNTIME_DIR. Those that exist are watched.
QStringList runtimeDirectoryPlaces(const QString& chosen);
// The user's home folder: $HOME when it is an absolute path, else the one the
// password database names; empty when neither names one.
QString homeDirectory();
// Why there is no home folder, as a sentence naming HOME.
QString noHomeDirectoryReason();
// Whether the data folder has a place: $XDG_DATA_HOME is an absolute path,
// or there is a home folder.
bool hasDataDirectory();
// "/home/ann/x" -> "~/x"; other paths unchanged.
QString abbreviateWithTilde(const QString& path);
// "~/x" -> "/home/ann/x"; other paths (and every path, without a home folder) unchanged.
QString expandTilde(const QString& path);

}  // namespace common::paths
