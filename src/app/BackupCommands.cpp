/*
 * Runs the create, restore and roll-back commands against the configuration store, reaching the
 * user through hooks. The two window commands get a path from a file dialog and pass it to the
 * method that does the work, so that work can also start from a known path. Both restores ask
 * first, and close the key bindings window before the store changes. A hook that is not set is
 * skipped, except that a missing alert hook counts as a refusal. Standard exceptions from
 * encoding, decoding or rolling back end as an alert.
 */
#include "app/BackupCommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include "app/AppTranslation.h"
#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "model/Assertion.h"
#include "store/ConfigurationStore.h"
#include "store/KeyBindingPackage.h"

namespace {

// The two known error types carry their own description, so they are tried before the what() text
// that any other exception falls back to.
QString errorText(const std::exception& error) {
  if (const auto* package = dynamic_cast<const KeyBindingPackageError*>(&error)) return package->description();
  if (const auto* file = dynamic_cast<const FileError*>(&error)) return file->description();
  return QString::fromUtf8(error.what());
}
}  // namespace

// The store is held by reference and must outlive this object. A null clock is replaced by the
// system clock, because the backup methods dereference m_clock without a check.
BackupCommands::BackupCommands(ConfigurationStore& store, std::shared_ptr<common::Clock> clock, Hooks hooks)
    : m_store(store), m_clock(clock ? std::move(clock) : common::Clock::system()), m_hooks(std::move(hooks)) {}

QString BackupCommands::downloadsFolder() {
  const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
  return folders.isEmpty() ? QString() : folders.first();
}

bool BackupCommands::confirm(const QString& message, const QString& detail) {
  // With nobody to ask, the answer is no, so a restore never goes ahead unconfirmed.
  if (!m_hooks.runCriticalAlert) return false;
  // Index 0 is Restore because it comes first in the list; reordering the buttons would turn
  // Cancel into consent.
  return m_hooks.runCriticalAlert(message, detail, {AppTranslation::tr("Restore"), AppTranslation::tr("Cancel")}) == 0;
}

void BackupCommands::failed(const QString& title, const QString& detail) {
  if (m_hooks.runCriticalAlert) m_hooks.runCriticalAlert(title, detail, {AppTranslation::tr("OK")});
}

// The hook's answer wins when it is set. Otherwise only a debug file that is not writable counts;
// no debug file means writes are allowed.
bool BackupCommands::isReadOnly() const {
  if (m_hooks.isConfigurationReadOnly) return m_hooks.isConfigurationReadOnly();
  const auto status = m_store.debugKeyBindingsFileStatus();
  return status && !status->isWritable;
}

void BackupCommands::showCreateBackupWindow() {
  if (!m_hooks.chooseSaveFile) return;
  const auto path = m_hooks.chooseSaveFile(AppTranslation::tr("Create Backup"), AppTranslation::tr("Export"),
                                           downloadsFolder(), QStringLiteral("Orvane Backup.ovbackup"));
  if (!path) return;
  // No value means the dialog was cancelled, which is normal; a value holding an empty path is
  // unexpected and is reported.
  if (path->isEmpty()) {
    reportSoftAssertion(QStringLiteral("backup export panel returned OK without a selected URL"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  createBackup(*path);
}

void BackupCommands::createBackup(const QString& path) {
  try {
    const BackupPackage package = BackupPackage::make(m_store.configuration(), m_clock->nowDateTime());
    const QByteArray bytes = KeyBindingPackageCodec::encode(package);
    const auto written = common::writeFileAtomically(path, bytes);
    // A failed write comes back as a result, not through the catch below, so it needs its own
    // alert.
    if (!written) failed(AppTranslation::tr("Backup Failed"), written.error);
  } catch (const std::exception& error) {
    failed(AppTranslation::tr("Backup Failed"), errorText(error));
  }
}

void BackupCommands::showRestoreBackupWindow() {
  if (!m_hooks.chooseOpenFile) return;
  const auto path =
      m_hooks.chooseOpenFile(AppTranslation::tr("Restore Backup"), AppTranslation::tr("Restore"), downloadsFolder());
  if (!path) return;
  if (path->isEmpty()) {
    reportSoftAssertion(QStringLiteral("import panel returned OK without a selected URL"), QStringLiteral(__FILE__),
                        __LINE__);
    return;
  }
  restoreBackupFile(*path);
}

void BackupCommands::restoreBackupFile(const QString& path) {
  std::optional<BackupPackage> backup;
  try {
    // Decoding comes before the question, so an unreadable file or the wrong kind of package
    // changes nothing and leaves the window open.
    const KeyBindingImportPayload payload = KeyBindingPackageCodec::decodePayloadFromFile(path, *m_clock);
    if (payload.isKeyBindings()) {
      failed(AppTranslation::tr("Restore Failed"),
             AppTranslation::tr("The selected file is a key bindings package, not a full Orvane backup."));
      return;
    }
    // Copied out because the payload ends with the try block, while the backup is needed until the
    // save.
    backup = *payload.backup();
  } catch (const std::exception& error) {
    failed(AppTranslation::tr("Restore Failed"), errorText(error));
    return;
  }

  // The +0000 is fixed text, so the conversion to UTC must stay: an export at 14:30 in a +02:00
  // zone shows as 12:30:00 +0000.
  const QString date = backup->exportedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
  if (!confirm(AppTranslation::tr("Restore Orvane backup?"),
               AppTranslation::tr(
                   "This replaces all key bindings, disabled applications, and suggested disabled applications with "
                   "the backup from %1.")
                   .arg(date))) {
    return;
  }
  if (m_hooks.closeKeyBindingsWindow) m_hooks.closeKeyBindingsWindow();
  if (isReadOnly()) {
    // The store would drop the write silently; say that nothing was restored.
    failed(
        AppTranslation::tr("Restore Failed"),
        AppTranslation::tr("The backup was not restored because Orvane is using a read-only debug key bindings file."));
    return;
  }
  m_store.save(backup->configuration, ConfigurationStore::WriteMode::synchronous);
  // Reached only after the save, so a cancelled or refused restore never asks for notification
  // permission.
  if (m_hooks.ensureNotificationAuthorization) m_hooks.ensureNotificationAuthorization(backup->configuration.bindings());
}

std::vector<BackupCommands::AutomaticBackupItem> BackupCommands::automaticBackupItems() const {
  std::vector<AutomaticBackupItem> items;
  const auto snapshots = m_store.automaticBackupSnapshots();
  if (snapshots.empty()) {
    // This placeholder keeps the submenu from being empty; it has no path and is disabled.
    items.push_back({AppTranslation::tr("No Automatic Backups"), std::nullopt, false});
    return items;
  }
  const QLocale locale;
  // Any debug file disables the items, even a writable one, which is stricter than isReadOnly().
  // They are still listed.
  const bool enabled = !m_store.debugKeyBindingsFileStatus().has_value();
  // Takes the snapshots in the store's order and stops at the limit: with 45 snapshots, indexes 0
  // to 29 become items.
  for (size_t i = 0; i < snapshots.size() && i < static_cast<size_t>(kMaximumAutomaticBackupItems); ++i) {
    const QDateTime local = snapshots[i].date.toLocalTime();
    const QString title = locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
                          locale.toString(local.time(), QLocale::ShortFormat);
    items.push_back({title, snapshots[i].url, enabled});
  }
  return items;
}

void BackupCommands::restoreAutomaticBackup(const AutomaticBackupItem& item) {
  // The placeholder item would also end here, since it carries no path.
  if (!item.path || item.path->isEmpty()) {
    reportSoftAssertion(QStringLiteral("automatic backup menu item is missing its snapshot URL"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  if (!confirm(AppTranslation::tr("Restore automatic backup?"),
               AppTranslation::tr(
                   "This replaces all key bindings, disabled applications, and suggested disabled applications with "
                   "the automatic backup from %1. The current configuration is saved as a new automatic backup first.")
                   .arg(item.title))) {
    return;
  }
  if (m_hooks.closeKeyBindingsWindow) m_hooks.closeKeyBindingsWindow();
  try {
    m_store.restoreAutomaticBackup(*item.path);
  } catch (const std::exception& error) {
    failed(AppTranslation::tr("Restore Failed"), errorText(error));
  }
}
