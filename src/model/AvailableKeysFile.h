#pragma once
// The text file that lists the names of all keys the app knows in the current
// keyboard layout, written on request and opened for the user.
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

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

// What writing the file came to.
struct AvailableKeysFileResult {
  QString path;                  // the file's path; empty without a private runtime folder
  std::optional<QString> error;  // why it could not be written; nothing when it was
  // The file's URL when it was written, else the documentation page's.
  QUrl url() const;
};

// Writes the file (atomically, replacing an older one) into the private
// per-user runtime folder. When it cannot be written, the failure goes to the
// crash reporter (with consent) as well.
AvailableKeysFileResult writeAvailableKeysFile();
// The same, into `directory` (which must exist).
AvailableKeysFileResult writeAvailableKeysFile(const QString& directory);

// Generates the file and opens the result (the file, or else the page) through
// `opener`. False when nothing was opened.
bool openAvailableKeysFile(platform::Opener& opener);
