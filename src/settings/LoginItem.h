#pragma once
// Opening Orvane at login: an XDG autostart entry, "orvane.desktop" in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart without it), whose Exec
// starts the given program. The entry is written and removed atomically.
#include <QByteArray>
#include <QString>
#include <optional>

namespace settings {

class LoginItem {
 public:
  // `executablePath`: the absolute path of the program the entry starts.
  explicit LoginItem(QString executablePath, QString autostartDirectory = defaultAutostartDirectory());

  static QString defaultAutostartDirectory();
  static inline const QString FileName = QStringLiteral("orvane.desktop");
  // The entry's mode whatever the umask: readable by all, as desktop entries
  // are, written by the user alone.
  static constexpr int kEntryMode = 0644;

  // One argument of an Exec line, quoted and escaped as desktop entries ask
  // (and with "%" doubled); nothing for a text a desktop entry cannot carry
  // (a line break or another control character).
  static std::optional<QString> execArgument(const QString& argument);
  // The Exec value that starts `executablePath`; nothing when the path
  // cannot be written in it.
  static std::optional<QString> execLine(const QString& executablePath);
  // The whole entry; nothing when the path cannot be written in it.
  static std::optional<QByteArray> desktopEntry(const QString& executablePath);

  QString entryPath() const;
  // Writes (on) or removes (off) the entry. Nothing when that was done;
  // otherwise why it failed (a sentence naming the file or folder), and the
  // entry is as it was.
  std::optional<QString> update(bool enabled) const;
  bool setEnabled(bool enabled) const { return !update(enabled); }

 private:
  QString m_executablePath;
  QString m_directory;
};

}  // namespace settings
