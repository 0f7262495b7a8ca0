#include "settings/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/Paths.h"
#include "settings/SettingsTranslation.h"

namespace settings {

LoginItem::LoginItem(QString executablePath, QString autostartDirectory)
    : m_executablePath(std::move(executablePath)), m_directory(std::move(autostartDirectory)) {}

QString LoginItem::defaultAutostartDirectory() {
  // Beside the preferences folder: $XDG_CONFIG_HOME (a relative value is
  // ignored, as the base-directory rules say), else ~/.config.
  return QFileInfo(common::paths::preferencesDirectory()).path() + QStringLiteral("/autostart");
}

std::optional<QString> LoginItem::execArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
  bool needsQuotes = argument.isEmpty();
  for (QChar c : argument) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    if (reserved.contains(c)) needsQuotes = true;
  }
  QString quoted;
  for (QChar c : argument) {
    // Inside quotes these four take a backslash; "%" is a field code unless doubled.
    if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (needsQuotes) quoted = '"' + quoted + '"';
  // The value is a string of the entry: its own backslashes are escaped once more.
  quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return quoted;
}

std::optional<QString> LoginItem::execLine(const QString& executablePath) {
  const auto program = execArgument(executablePath);
  if (!program) return std::nullopt;
  if (!executablePath.contains(QLatin1Char('%'))) return program;
  // Readers such as GIO look the program up before they turn "%%" back into
  // "%", and refuse the entry when no such file exists: a path with "%"
  // is handed to the shell as an argument instead, where "%%" is expanded.
  return QStringLiteral("/bin/sh -c ") + *execArgument(QStringLiteral("exec \"$0\"")) + QLatin1Char(' ') + *program;
}

std::optional<QByteArray> LoginItem::desktopEntry(const QString& executablePath) {
  const auto exec = execLine(executablePath);
  if (!exec) return std::nullopt;
  QByteArray entry;
  entry += "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=Orvane\n";
  entry += "Comment=Keyboard launcher\n";
  entry += "Exec=" + exec->toUtf8() + "\n";
  entry += "Icon=name.tirl.Orvane\n";
  entry += "Terminal=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

QString LoginItem::entryPath() const { return m_directory + '/' + FileName; }

std::optional<QString> LoginItem::update(bool enabled) const {
  const auto failed = [](const QString& what, int error) {
    return tr("%1: %2.").arg(what, QString::fromLocal8Bit(std::strerror(error)));
  };
  if (!enabled) {
    // Unlinking is atomic: the entry is there whole or gone.
    const QByteArray path = QFile::encodeName(entryPath());
    if (::unlink(path.constData()) == 0 || errno == ENOENT) return std::nullopt;
    const int error = errno;
    return failed(tr("Could not remove %1").arg(entryPath()), error);
  }
  if (m_executablePath.isEmpty() || !QFileInfo(m_executablePath).isAbsolute()) {
    return tr("The program's path \"%1\" is not absolute.").arg(m_executablePath);
  }
  const auto entry = desktopEntry(m_executablePath);
  if (!entry) return tr("The program's path cannot be written in an autostart entry.");
  errno = 0;
  // The entry runs as the user at login: no other user may change it, so
  // folders made for it are the user's alone and the file is written by the
  // user alone, whatever the umask.
  if (!common::ensurePrivateDirectory(m_directory)) {
    // Something other than a folder in its place reads as "exists" to mkdir.
    int error = errno ? errno : EIO;
    if (QFileInfo::exists(m_directory) && !QFileInfo(m_directory).isDir()) error = ENOTDIR;
    return failed(tr("Could not create the folder %1").arg(m_directory), error);
  }
  // An autostart folder others may write to (made under a loose umask) lets
  // them replace the entry: it keeps what they may read, not what they may write.
  const QByteArray folder = QFile::encodeName(m_directory);
  struct stat st {};
  if (::stat(folder.constData(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 022)) {
    ::chmod(folder.constData(), st.st_mode & 07755);
  }
  const auto written = common::writeFileAtomically(entryPath(), *entry, kEntryMode);
  if (!written) return written.error;
  return std::nullopt;
}

}  // namespace settings
