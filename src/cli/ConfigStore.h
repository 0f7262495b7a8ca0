#pragma once
// The tool's access to the configuration file, with automatic backups.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "cli/AppConfiguration.h"
#include "cli/JSONValue.h"
#include "cli/Options.h"
#include "common/RegularFile.h"

namespace common {
class BackupFolderUse;
class Clock;
struct FileIdentity;
}

namespace cli {

class ConfigStore {
 public:
  explicit ConfigStore(QString path);
  // "--config" (tilde expanded) or the app's default file.
  static ConfigStore fromOptions(const Options& options);
  static QString defaultPath();

  const QString& path() const { return m_path; }
  // The largest file it reads, and writes: a document that would be larger is
  // not saved (common::kMaximumInputFileSize, which the app shares; tests
  // give a smaller one).
  void setMaximumFileSize(qint64 bytes) { m_maximumFileSize = bytes; }
  QString backupsDirectory() const;

  // The empty document when there is no file. Throws CLIError.
  AppConfiguration load() const;
  // Only the rows, for a command that reads and changes nothing: the same
  // checks and messages as load(), with the trees read by the flat reader.
  FlatRows loadRows() const;
  // For a command that replaces the whole document (a restore, an import
  // with --replace): load(), or nullopt when the file's text is no
  // configuration (not JSON, say). save() then keeps that file beside the new
  // one as "<name>.damaged-<date>" (see unreadable()). A file that cannot be
  // opened still throws.
  std::optional<AppConfiguration> loadForReplacing() const;
  // Called before load() by a command that will change the file: the hash for
  // the automatic backup is then computed while the command works.
  void prepareForChange() { m_prepareBackup = true; }
  // Backs up the current file, then writes the document atomically. A file
  // that this user may not write, or that belongs to another user, is refused
  // before anything is written. A backup that fails does not stop the save:
  // backupFailure() then says why. `beforeReplacing` runs once the new file
  // is complete, before it replaces the old one; what it throws ends the
  // save with nothing replaced.
  void save(const AppConfiguration& configuration, const std::function<void()>& beforeReplacing = {}) const;
  void save(const AppConfiguration& configuration, const common::Clock& clock,
            const std::function<void()>& beforeReplacing = {}) const;

  // After loadForReplacing() met a file it could not read: why, and the
  // name save() keeps it under (once saved; before, the name it would have).
  struct UnreadableFile {
    QString reason;
    QString keptAs;
  };
  const std::optional<UnreadableFile>& unreadable() const { return m_unreadable; }
  // Why the last save made no automatic backup when one was due.
  const std::optional<QString>& backupFailure() const { return m_backupFailure; }

  struct AutomaticBackupItem {
    QDateTime date;
    QString hash;
    QString path;
  };
  static QList<AutomaticBackupItem> readAutomaticBackupItems(const QString& folder);
  // Throws CLIError::platform on the first deletion that fails.
  static void cleanUpAutomaticBackups(QList<AutomaticBackupItem> items, const QDateTime& now);

 private:
  AppConfiguration readDocument(const QByteArray& bytes) const;
  // The backups to thin once the save they were made for has replaced the file.
  struct BackupThinning {
    QList<AutomaticBackupItem> items;
    QDateTime now;
    // A backup made as a second name of the file: that name, a temporary one
    // until the save settles it (see settleLinkedBackup), and the bytes it
    // holds. Empty when the backup is a copy, or none was made.
    QString linkedAs;
    QByteArray linkedBytes;
    // The backup this save made (empty: none), and the backups folder marked
    // as in use until the backup has its name.
    QString made;
    std::shared_ptr<common::BackupFolderUse> folderUse;
  };
  // `mayWrite` is asked just before the backup is written (false: none is).
  std::optional<BackupThinning> createAutomaticBackupIfNeeded(const common::Clock& clock,
                                                              const std::function<bool()>& mayWrite) const;
  std::optional<QString> linkAsBackup(const QString& backupPath, const common::FileIdentity& identity) const;
  // A backup made as a link, once the save has replaced the file or failed to.
  static void settleLinkedBackup(const BackupThinning& backup, bool fileReplaced);
  // Why the backup `backup` made is not there once the save is done, if it is not.
  static std::optional<QString> lostBackup(const BackupThinning& backup);
  bool backupLikelyNeeded() const;
  QString damagedFileName() const;
  QString keepUnreadableFile() const;
  QString m_path;
  qint64 m_maximumFileSize;
  bool m_prepareBackup = false;
  mutable std::optional<UnreadableFile> m_unreadable;
  mutable QByteArray m_unreadableBytes;
  mutable std::optional<QString> m_backupFailure;
  struct LoadedFile;
  mutable std::shared_ptr<LoadedFile> m_loaded;
};

// The rows of a configuration text as loadRows() reads them: the trees by the
// flat reader, the rest checked as load() checks it. nullopt where the text is
// left to load() (a fault, a document without trees, a value only Qt's parser
// reads exactly).
std::optional<FlatRows> readRowsFlat(const QByteArray& bytes);

// For a process that runs one command and exits: the documents it reads and
// builds are not freed but left to the exit, and nothing is kept for a later
// read of the same file.
void keepDocumentsUntilExit();
bool documentsKeptUntilExit();

}  // namespace cli
