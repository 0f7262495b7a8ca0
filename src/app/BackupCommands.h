#pragma once
// The tray menu's backup commands: save the whole configuration as a backup
// file, restore it from a backup file (or a bare config.json), and roll back to
// one of the store's automatic backups. Dialogs and alerts are hooks, so the
// same code runs in tests; every restore asks first.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"
#include "store/ConfigurationBackups.h"

class ConfigurationStore;
namespace common {
class Clock;
}

class BackupCommands {
 public:
  struct Hooks {
    // File dialogs: a chosen path, or none when cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& folder,
                                         const QString& fileName)>
        chooseSaveFile;
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& folder)>
        chooseOpenFile;
    // A critical alert; returns the index of the chosen button.
    std::function<int(const QString& message, const QString& detail, const QStringList& buttons)> runCriticalAlert;
    std::function<void()> closeKeyBindingsWindow;
    // Notification permission for the restored rows (imported bindings).
    std::function<void(const std::vector<FlatKeysAndActionRow>&)> ensureNotificationAuthorization;
    // Whether the store may not write (a read-only debug key-bindings file);
    // default: the store's debug-file status.
    std::function<bool()> isConfigurationReadOnly;
  };

  BackupCommands(ConfigurationStore& store, std::shared_ptr<common::Clock> clock, Hooks hooks);

  void showCreateBackupWindow();
  void showRestoreBackupWindow();
  // The paths the dialogs lead to; tests call these directly.
  void createBackup(const QString& path);
  void restoreBackupFile(const QString& path);

  struct AutomaticBackupItem {
    QString title;  // the snapshot's local date and time, or "No Automatic Backups"
    std::optional<QString> path;
    bool enabled = true;
  };
  // The submenu's items: the newest 30 snapshots, newest first.
  std::vector<AutomaticBackupItem> automaticBackupItems() const;
  void restoreAutomaticBackup(const AutomaticBackupItem& item);

  static QString downloadsFolder();
  static constexpr int kMaximumAutomaticBackupItems = 30;

 private:
  bool confirm(const QString& message, const QString& detail);
  void failed(const QString& title, const QString& detail);
  // The store refuses writes while a read-only debug key-bindings file is in use.
  bool isReadOnly() const;

  ConfigurationStore& m_store;
  std::shared_ptr<common::Clock> m_clock;
  Hooks m_hooks;
};
