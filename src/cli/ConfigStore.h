#pragma once
// The tool's view of the configuration document and packages, and its access
// to the configuration file with automatic backups and the change signal.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <future>
#include <memory>

#include "cli/JSONValue.h"
#include "cli/Options.h"

namespace common {
class Clock;
class ConfigurationLock;
struct FileIdentity;
}

namespace cli {

class FlatRows;
class CommandForest;

struct AppConfiguration {
  qint64 schemaVersion = 3;
  QJsonArray commandTrees;
  QJsonArray groupMetadata;
  QStringList disabledApplications;
  QStringList suggestedDisabledApplicationPaths;
  QMap<QString, QJsonValue> unknownTopLevelValues;
  // The rows of `commandTrees` when the caller already has them (set together
  // with the trees); otherwise they are flattened from the trees on writing.
  std::shared_ptr<const FlatRows> derivedRows;
  // Likewise the trees, when built from rows: they stand in for `commandTrees`.
  std::shared_ptr<const CommandForest> derivedTrees;

  // Throws CLIError::platform with a description of the first bad member.
  static AppConfiguration fromJSON(const QJsonValue& value);
  // "bindings" flattened from the trees, schemaVersion 3. Without
  // `withDerived` the members held as derived trees or rows are left out.
  QJsonObject toJSON(bool withDerived = true) const;
};

inline const QStringList kKnownTopLevelKeys{"schemaVersion", "commandTrees", "groupMetadata", "bindings",
                                            "disabledApplications", "suggestedDisabledApplicationPaths"};

inline const QString kKeyBindingPackageFormat = QStringLiteral("name.tirl.Orvane.key-bindings");
inline const QString kBackupPackageFormat = QStringLiteral("name.tirl.Orvane.backup");

struct KeyBindingPackage {
  QString format = kKeyBindingPackageFormat;
  qint64 version = 1;
  QDateTime exportedAt;
  QString appVersion = QStringLiteral("orvane-cli");
  QJsonArray keyBindings;

  static std::optional<KeyBindingPackage> fromJSON(const QJsonValue& value);
  QJsonObject toJSON() const;
};

struct BackupPackage {
  QString format = kBackupPackageFormat;
  qint64 version = 1;
  QDateTime exportedAt;
  QString appVersion = QStringLiteral("orvane-cli");
  AppConfiguration configuration;

  static std::optional<BackupPackage> fromJSON(const QJsonValue& value);
  QJsonObject toJSON() const;
};

// "2025-01-31T09:30:00Z"; nullopt for text that is not an ISO-8601 date-time.
QString iso8601String(const QDateTime& date);
std::optional<QDateTime> parseISO8601(const QString& text);

class ConfigStore {
 public:
  explicit ConfigStore(QString path) : m_path(std::move(path)) {}
  // "--config" (tilde expanded) or the app's default file.
  static ConfigStore fromOptions(const Options& options);
  static QString defaultPath();

  const QString& path() const { return m_path; }
  QString backupsDirectory() const;

  // The empty document when there is no file. Throws CLIError.
  AppConfiguration load() const;
  // Called before load() by a command that will change the file: the hash for
  // the automatic backup is then computed while the command works.
  void prepareForChange() { m_prepareBackup = true; }
  // Backs up the current file, then writes the document atomically.
  void save(const AppConfiguration& configuration) const;
  void save(const AppConfiguration& configuration, const common::Clock& clock) const;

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
  void createAutomaticBackupIfNeeded(const common::Clock& clock) const;
  bool linkAsBackup(const QString& backupPath, const common::FileIdentity& identity) const;
  bool backupLikelyNeeded() const;
  QString m_path;
  bool m_prepareBackup = false;
  struct LoadedFile;
  mutable std::shared_ptr<LoadedFile> m_loaded;
};

// For a process that runs one command and exits: the documents it reads and
// builds are not freed but left to the exit, and nothing is kept for a later
// read of the same file.
void keepDocumentsUntilExit();
bool documentsKeptUntilExit();

// Held by a change from load to save, so that two tool processes changing the
// same file do not lose each other's change. Throws CLIError when another
// process keeps the lock for too long.
class ConfigChangeLock {
 public:
  explicit ConfigChangeLock(const ConfigStore& store);
  ~ConfigChangeLock();

 private:
  std::unique_ptr<common::ConfigurationLock> m_lock;
};

// The change report of every changing command; posts the change signal to the
// running app when the rules say so.
JSONValue mutationMetadata(bool dryRun, bool applied, const QString& configPath);
QString mutatingStatus(const QString& word, bool dryRun);
// The runtime note line of the text output, or nothing.
std::optional<QString> mutationRuntimeNote(const QJsonValue& mutation);
bool isDefaultConfigPath(const QString& path);
bool isOrvaneRunning();
bool postExternalConfigChangeNotification();

inline const QString kConfigDidChangeExternally = QStringLiteral("name.tirl.Orvane.configDidChangeExternally");

}  // namespace cli
