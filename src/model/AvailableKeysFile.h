#pragma once
// The text file that lists the names of all keys the app knows in the current
// keyboard layout, written on request and opened for the user.
#include <QMap>
#include <QString>
#include <QUrl>

namespace platform {
class Opener;
}

// The file's name inside the private per-user runtime folder.
inline constexpr const char* kAvailableKeysFileName = "orvane-available-keys.txt";

// The product's page about available keys, used when the file cannot be written.
QUrl availableKeysDocumentationURL();

// The file's text: every name quoted ('A'; the single quote itself in double
// quotes), sorted, one per line, no line feed after the last.
QString availableKeysText(const QMap<int, QString>& namesByKeyCode);

// Writes the file (atomically, replacing an older one) into the private
// per-user runtime folder and returns its file URL. When it cannot be written,
// the failure goes to the crash reporter (with consent) and the documentation
// page's URL is returned instead.
QUrl generateAvailableKeysFile();
// The same, into `directory` (which must exist).
QUrl generateAvailableKeysFile(const QString& directory);

// Generates the file and opens the result (the file, or else the page) through
// `opener`. False when nothing was opened.
bool openAvailableKeysFile(platform::Opener& opener);
