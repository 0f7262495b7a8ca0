#include "store/ConfigurationStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "store/ConfigurationStoreCoding.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

const QString kFileID = QStringLiteral("ConfigurationStore");


FileError fileErrorFromErrno(const QString& text) {
  return FileError(QStringLiteral("posix"), errno ? errno : EIO, text);
}

}  // namespace

QString ConfigurationStore::defaultConfigURL() { return common::paths::configurationFile(); }

ConfigurationStore::ConfigurationStore() : ConfigurationStore(Options{}) {}

ConfigurationStore::ConfigurationStore(Options options)
    : m_configURL(options.configURL.isEmpty() ? defaultConfigURL() : options.configURL),
      m_automaticBackupDirectoryURL(options.automaticBackupDirectoryURL
                                        ? *options.automaticBackupDirectoryURL
                                        : QFileInfo(m_configURL).absolutePath() + QStringLiteral("/backups")),
      m_writeQueue(options.writeQueue ? options.writeQueue
                                      : std::make_shared<common::SerialQueue>("name.tirl.Orvane.ConfigurationStore.write")),
      m_legacyConfigurationProvider(options.legacyConfigurationProvider),
      m_starterRowsProvider(options.starterRowsProvider),
      m_clock(options.clock ? options.clock : common::Clock::system()),
      m_ownNotificationCenter(options.notificationCenter ? nullptr : std::make_unique<NotificationCenter>()),
      m_notificationCenter(options.notificationCenter ? options.notificationCenter : m_ownNotificationCenter.get()) {
  if (!m_legacyConfigurationProvider) {
    m_legacyConfigurationProvider = [sources = options.legacySources, preferences = options.preferences] {
      return legacyConfiguration(sources, preferences);
    };
  }
  if (!m_starterRowsProvider) {
    m_starterRowsProvider = [starter = options.legacySources.starterFlatRows] {
      return starter ? starter() : std::vector<FlatKeysAndActionRow>{};
    };
  }
}

ConfigurationStore::~ConfigurationStore() {
  if (!m_writeQueue->isCurrent()) m_writeQueue->waitUntilIdle();
}

// ---- normal form and coding ----

AppConfiguration ConfigurationStore::normalized(AppConfiguration configuration) {
  std::vector<FlatKeysAndActionRow> rows = CommandTree::bindings(std::move(configuration.commandTrees));
  configuration.schemaVersion = AppConfiguration::kCurrentSchemaVersion;
  configuration.groupMetadata = KeyBindingGroupMetadata::normalized(configuration.groupMetadata, rows);
  configuration.commandTrees = CommandTree::trees(std::move(rows));
  return configuration;
}

AppConfiguration ConfigurationStore::legacyConfiguration(const LegacySources& sources,
                                                         const PreferencesManager* preferences) {
  const std::vector<FlatKeysAndActionRow> rows =
      sources.legacyFlatRowsForMigration ? sources.legacyFlatRowsForMigration() : std::vector<FlatKeysAndActionRow>{};
  AppConfiguration configuration;
  configuration.schemaVersion = AppConfiguration::kCurrentSchemaVersion;
  configuration.commandTrees = CommandTree::trees(rows);
  configuration.groupMetadata = KeyBindingGroupMetadata::normalized({}, rows);
  if (sources.legacyDisabledApplications) configuration.disabledApplications = sources.legacyDisabledApplications();
  if (preferences) {
    if (const auto suite = preferences->disabledApplicationsDefaults()) {
      configuration.suggestedDisabledApplicationPaths =
          suite->stringArrayValue(QStringLiteral("SuggestedDisabledApplicationPaths")).value_or(QStringList{});
    }
  }
  return configuration;
}

QByteArray ConfigurationStore::encodeVerified(const AppConfiguration& configuration) {
  QByteArray bytes = ConfigurationStoreCoding::encode(configuration);
  ConfigurationStoreCoding::decode(bytes);  // throws when the text does not read back
  return bytes;
}

AppConfiguration ConfigurationStore::readConfigurationFile(const QString& path) {
  QString error;
  errno = 0;
  const auto bytes = common::readFile(path, &error);
  if (!bytes) throw fileErrorFromErrno(error);
  return ConfigurationStoreCoding::decode(*bytes);
}

// ---- loading ----

AppConfiguration ConfigurationStore::configuration() {
  std::lock_guard lock(m_stateLock);
  loadIfNeededLocked();
  if (m_cachedConfiguration) return *m_cachedConfiguration;
  return m_legacyConfigurationProvider();
}

std::optional<std::uint64_t> ConfigurationStore::configurationRevision() const {
  std::lock_guard lock(m_stateLock);
  if (!m_cachedConfiguration) return std::nullopt;
  return m_configurationRevision;
}

bool ConfigurationStore::hasPreexistingConfiguration() const {
  return QFileInfo::exists(m_configURL) ||
         !ConfigurationBackups::readAutomaticBackupItems(m_automaticBackupDirectoryURL).empty();
}

std::optional<ConfigurationStore::LoadOutcome> ConfigurationStore::loadConfigurationWithFallback(
    std::vector<ConfigurationLoadFailure>& loadFailures) {
  if (QFileInfo::exists(m_configURL)) {
    try {
      AppConfiguration loaded = normalized(readConfigurationFile(m_configURL));
      std::lock_guard damage(m_damageMutex);
      m_mainFileDamaged = false;
      return LoadOutcome{std::move(loaded), false};
    } catch (const std::exception& error) {
      loadFailures.push_back(ConfigurationLoadFailure::make(QStringLiteral("mainConfig"), error));
      std::lock_guard damage(m_damageMutex);
      m_mainFileDamaged = true;
    }
  }
  auto items = ConfigurationBackups::readAutomaticBackupItems(m_automaticBackupDirectoryURL);
  ConfigurationBackups::sortNewestFirst(items);
  for (const auto& item : items) {
    if (!QFileInfo::exists(item.url)) continue;  // removed since the listing
    try {
      return LoadOutcome{normalized(readConfigurationFile(item.url)), true};
    } catch (const FileError& error) {
      if (error.code() == ENOENT) continue;
      loadFailures.push_back(ConfigurationLoadFailure::make(QStringLiteral("automaticBackup"), error));
    } catch (const std::exception& error) {
      loadFailures.push_back(ConfigurationLoadFailure::make(QStringLiteral("automaticBackup"), error));
    }
  }
  return std::nullopt;
}

void ConfigurationStore::loadIfNeededLocked() {
  if (m_cachedConfiguration) return;

  if (m_debugKeyBindingsFile) {
    try {
      m_cachedConfiguration = DebugKeyBindings::load(*m_debugKeyBindingsFile);
      ++m_configurationRevision;
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::reloadFailed({ConfigurationLoadFailure::make(QStringLiteral("debugConfig"), error)});
    }
    return;
  }

  const bool mainFileExisted = QFileInfo::exists(m_configURL);
  // Taken before reading: a change after this moment still counts as new.
  rememberFileStamp(currentFileStamp());
  const size_t backupCount = ConfigurationBackups::readAutomaticBackupItems(m_automaticBackupDirectoryURL).size();
  std::vector<ConfigurationLoadFailure> loadFailures;
  auto outcome = loadConfigurationWithFallback(loadFailures);

  if (outcome) {
    m_cachedConfiguration = std::move(outcome->configuration);
    ++m_configurationRevision;
    if (outcome->recoveredFromBackup) {
      std::optional<DamagedMainFile> damagedFile;
      {
        std::lock_guard damage(m_damageMutex);
        m_lastDamagedFile.reset();
      }
      try {
        // No automatic backup: the file being replaced is the one that failed.
        writeSynchronously(*m_cachedConfiguration, false);
        std::lock_guard damage(m_damageMutex);
        damagedFile = m_lastDamagedFile;
      } catch (const std::exception& error) {
        ConfigurationErrorPresenter::writeFailed(error, QStringLiteral("writeRecoveredBackupToMainConfig"));
      }
      if (mainFileExisted) ConfigurationErrorPresenter::recoveredFromBackup(loadFailures, damagedFile);
    }
    return;
  }

  m_cachedConfiguration = m_legacyConfigurationProvider();
  ++m_configurationRevision;
  const bool reportReset = mainFileExisted || backupCount > 0;
  {
    std::lock_guard damage(m_damageMutex);
    m_lastDamagedFile.reset();
  }
  save(*m_cachedConfiguration, WriteMode::synchronous);
  if (reportReset) {
    std::optional<DamagedMainFile> damagedFile;
    {
      std::lock_guard damage(m_damageMutex);
      damagedFile = m_lastDamagedFile;
    }
    ConfigurationErrorPresenter::recoveredFromLegacy(loadFailures, damagedFile);
  }
}

// ---- saving ----

ConfigurationStore::WriteContext ConfigurationStore::writeContextLocked() const {
  return WriteContext{m_configURL, m_automaticBackupDirectoryURL, m_debugKeyBindingsFile};
}

void ConfigurationStore::postRowsUpdated() {
  m_notificationCenter->post(NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows);
}

void ConfigurationStore::save(const AppConfiguration& configuration, WriteMode writeMode) {
  {
    std::lock_guard lock(m_stateLock);
    if (m_debugKeyBindingsFile && !m_debugKeyBindingsFile->isWritable) {
      reportSoftAssertion(QStringLiteral("Debug key bindings config is read-only: ") + m_debugKeyBindingsFile->url,
                          kFileID, __LINE__);
      return;
    }
  }
  AppConfiguration normal = normalized(configuration);
  if (writeMode == WriteMode::synchronous) {
    writeAndPublish(std::move(normal));
    return;
  }

  std::uint64_t generation = 0;
  WriteContext context;
  {
    std::lock_guard lock(m_stateLock);
    m_cachedConfiguration = normal;
    ++m_configurationRevision;
    generation = ++m_writeGeneration;
    ++m_saveGeneration;
    context = writeContextLocked();
  }
  postRowsUpdated();
  m_writeQueue->async([this, generation, context, normal] {
    {
      std::lock_guard lock(m_stateLock);
      // A later save or reload supersedes this write.
      if (m_writeGeneration != generation) return;
    }
    try {
      write(normal, true, context);
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::writeFailed(error, QStringLiteral("asyncSave"));
    }
  });
}

void ConfigurationStore::writeAndPublish(AppConfiguration configuration) {
  std::uint64_t save = 0;
  {
    std::lock_guard lock(m_stateLock);
    ++m_writeGeneration;  // drops every asynchronous write still queued
    save = ++m_saveGeneration;
  }
  try {
    writeSynchronously(configuration, true);
  } catch (const std::exception& error) {
    ConfigurationErrorPresenter::writeFailed(error, QStringLiteral("synchronousSave"));
    return;
  }
  {
    std::lock_guard lock(m_stateLock);
    // A save that came in while the file was written is newer: it has
    // published its configuration and writes it after this one.
    if (m_saveGeneration != save) return;
    m_cachedConfiguration = std::move(configuration);
    ++m_configurationRevision;
  }
  postRowsUpdated();
}

void ConfigurationStore::writeSynchronously(const AppConfiguration& configuration, bool updateBackup) {
  auto work = [&] {
    WriteContext context;
    {
      std::lock_guard lock(m_stateLock);
      context = writeContextLocked();
    }
    write(configuration, updateBackup, context);
  };
  if (m_writeQueue->isCurrent()) {
    work();
    return;
  }
  std::exception_ptr failure;
  bool ran = false;
  m_writeQueue->sync([&] {
    ran = true;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  if (!ran) reportSoftAssertion(QStringLiteral("configuration write queue completed without a result"), kFileID, __LINE__);
}

void ConfigurationStore::onWriteQueue(const std::function<void()>& work) {
  if (m_writeQueue->isCurrent()) {
    work();
  } else {
    m_writeQueue->sync(work);
  }
}

void ConfigurationStore::write(const AppConfiguration& configuration, bool updateBackup, const WriteContext& context) {
  if (context.debugKeyBindingsFile) {
    if (context.debugKeyBindingsFile->isWritable) {
      DebugKeyBindings::writeDebugKeyBindingsConfiguration(configuration, *context.debugKeyBindingsFile);
      return;
    }
    reportSoftAssertion(QStringLiteral("Debug key bindings config is read-only: ") + context.debugKeyBindingsFile->url,
                        kFileID, __LINE__);
    throw ConfigurationStoreError(ConfigurationStoreError::Kind::debugKeyBindingsFileIsReadOnly);
  }

  const QString folder = QFileInfo(context.configURL).absolutePath();
  QString error;
  errno = 0;
  if (!common::ensurePrivateDirectory(folder, &error)) throw fileErrorFromErrno(error);

  if (updateBackup && QFileInfo::exists(context.configURL)) {
    try {
      ConfigurationBackups::createAutomaticBackup(context.configURL, context.automaticBackupDirectoryURL, *m_clock,
                                                  false);
    } catch (const std::exception& failure) {
      ConfigurationErrorPresenter::maintenanceFailed(failure, QStringLiteral("createAutomaticBackup"));
    }
  }

  const QByteArray bytes = encodeVerified(configuration);

  bool keepDamaged = false;
  {
    std::lock_guard damage(m_damageMutex);
    keepDamaged = m_mainFileDamaged;
  }
  if (keepDamaged && QFileInfo::exists(context.configURL)) {
    const DamagedMainFile damaged = replaceDamagedMainFile(context.configURL, bytes);
    std::lock_guard damage(m_damageMutex);
    m_mainFileDamaged = false;
    m_lastDamagedFile = damaged;
    return;
  }

  errno = 0;
  const auto written = common::writeFileAtomically(context.configURL, bytes, common::kPrivateFileMode);
  if (written && context.configURL == m_configURL) rememberFileStamp(currentFileStamp());
  if (!written) throw fileErrorFromErrno(written.error);
}

DamagedMainFile ConfigurationStore::replaceDamagedMainFile(const QString& configURL, const QByteArray& bytes) {
  const QString base =
      configURL + QStringLiteral(".damaged-") + ConfigurationBackups::dateStamp(
                                                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_clock->now() * 1000)));
  QString target;
  for (int attempt = 1; attempt < 1000 && target.isEmpty(); ++attempt) {
    const QString name = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
    if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) target = name;
  }
  const QByteArray source = QFile::encodeName(configURL);
  const QByteArray copy = QFile::encodeName(target);

  // Keeping the damaged file is our own safeguard: it never stops the save.
  std::optional<QString> keptAs;
  std::optional<FileError> keepFailure;
  if (target.isEmpty()) {
    keepFailure = FileError(QStringLiteral("posix"), EEXIST, QStringLiteral("No free name to keep ") + configURL);
  } else {
    // The new file is written under the copy's name and exchanged with the
    // damaged one in one step: readers see the old or the new file, and the
    // old one stays even when this user may neither read nor link it (a file
    // left by another user in the user's folder).
    errno = 0;
    const auto written = common::writeFileAtomically(target, bytes, common::kPrivateFileMode);
    if (!written) throw fileErrorFromErrno(written.error);
    if (::renameat2(AT_FDCWD, copy.constData(), AT_FDCWD, source.constData(), RENAME_EXCHANGE) == 0) {
      return DamagedMainFile{target};
    }
    ::unlink(copy.constData());
    // Without an exchange (a file system that has none): a hard link, then a copy.
    if (::link(source.constData(), copy.constData()) == 0) {
      keptAs = target;
    } else {
      QString error;
      errno = 0;
      const auto old = common::readFile(configURL, &error);
      if (!old) {
        keepFailure = fileErrorFromErrno(error);
      } else {
        errno = 0;
        const auto kept = common::writeFileAtomically(target, *old, common::kPrivateFileMode);
        if (kept) {
          keptAs = target;
        } else {
          keepFailure = fileErrorFromErrno(kept.error);
        }
      }
    }
  }
  if (keepFailure) ConfigurationErrorPresenter::maintenanceFailed(*keepFailure, QStringLiteral("keepDamagedMainFile"));

  errno = 0;
  const auto written = common::writeFileAtomically(configURL, bytes, common::kPrivateFileMode);
  if (!written) throw fileErrorFromErrno(written.error);
  return DamagedMainFile{keptAs};
}

void ConfigurationStore::flushPendingWrites() {
  if (m_writeQueue->isCurrent()) return;  // waiting would wait for itself
  m_writeQueue->sync([] {});
}

void ConfigurationStore::reloadExternalChanges() {
  std::uint64_t generation = 0;
  std::optional<DebugKeyBindingsFile> debugFile;
  {
    std::lock_guard lock(m_stateLock);
    generation = ++m_writeGeneration;  // queued writes must not overwrite what the other process wrote
    debugFile = m_debugKeyBindingsFile;
  }
  std::optional<AppConfiguration> loaded;
  bool recoveredFromBackup = false;
  std::vector<ConfigurationLoadFailure> loadFailures;
  // Taken before reading: a change after this moment still counts as new.
  rememberFileStamp(currentFileStamp());
  if (debugFile) {
    try {
      loaded = DebugKeyBindings::load(*debugFile);
    } catch (const std::exception& error) {
      loadFailures.push_back(ConfigurationLoadFailure::make(QStringLiteral("debugConfig"), error));
    }
  } else if (auto outcome = loadConfigurationWithFallback(loadFailures)) {
    loaded = std::move(outcome->configuration);
    recoveredFromBackup = outcome->recoveredFromBackup;
  }
  if (!loaded) {
    ConfigurationErrorPresenter::reloadFailed(loadFailures);
    return;
  }
  {
    std::lock_guard lock(m_stateLock);
    // A save that came in meanwhile is newer than what was read: it publishes itself.
    if (m_writeGeneration != generation) return;
    m_cachedConfiguration = std::move(loaded);
    ++m_configurationRevision;
  }
  if (recoveredFromBackup) ConfigurationErrorPresenter::recoveredFromBackup(loadFailures);
  postRowsUpdated();
}

// ---- group names ----

std::vector<KeyBindingGroupMetadata> ConfigurationStore::groupMetadata() { return configuration().groupMetadata; }

void ConfigurationStore::setGroupMetadata(const std::vector<KeyBindingGroupMetadata>& groupMetadata) {
  AppConfiguration current = configuration();
  current.groupMetadata = KeyBindingGroupMetadata::normalized(groupMetadata, current.bindings());
  save(current, WriteMode::synchronous);
}

void ConfigurationStore::setGroupName(const std::optional<QString>& name, const LeaderKey& leaderKey,
                                      const std::vector<int>& keys) {
  AppConfiguration current = configuration();
  const QString id = KeyBindingGroupMetadata::id(leaderKey, keys);
  const QString trimmed = name.value_or(QString()).trimmed();
  std::vector<KeyBindingGroupMetadata> entries;
  for (const auto& entry : current.groupMetadata) {
    if (entry.id() != id) entries.push_back(entry);
  }
  if (!trimmed.isEmpty()) entries.push_back(KeyBindingGroupMetadata{leaderKey, keys, trimmed});
  current.groupMetadata = KeyBindingGroupMetadata::normalized(entries, current.bindings());
  save(current, WriteMode::synchronous);
}

// ---- backups ----

std::vector<AutomaticBackupSnapshot> ConfigurationStore::automaticBackupSnapshots() const {
  return ConfigurationBackups::snapshots(m_automaticBackupDirectoryURL);
}

void ConfigurationStore::restoreAutomaticBackup(const QString& backupPath) {
  {
    std::lock_guard lock(m_stateLock);
    if (m_debugKeyBindingsFile) {
      throw ConfigurationStoreError(ConfigurationStoreError::Kind::automaticBackupRestoreUnavailableInDebugMode);
    }
  }
  const AppConfiguration restored = normalized(readConfigurationFile(backupPath));
  snapshotCurrentConfigurationIgnoringMinimumInterval();
  save(restored, WriteMode::synchronous);
}

void ConfigurationStore::snapshotCurrentConfigurationIgnoringMinimumInterval() {
  QString configURL;
  QString folder;
  {
    std::lock_guard lock(m_stateLock);
    configURL = m_configURL;
    folder = m_automaticBackupDirectoryURL;
  }
  if (!QFileInfo::exists(configURL)) return;
  // Held on the write queue so that it never races a queued write of the file.
  auto work = [&] {
    try {
      ConfigurationBackups::createAutomaticBackup(configURL, folder, *m_clock, true);
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::maintenanceFailed(error, QStringLiteral("snapshotBeforeAutomaticBackupRestore"));
    }
  };
  onWriteQueue(work);
}

// ---- debug key-bindings file ----

void ConfigurationStore::configureDebugKeyBindingsFile(const QString& path) {
  std::lock_guard lock(m_stateLock);
  if (m_cachedConfiguration) {
    reportSoftAssertion(QStringLiteral("Debug key bindings config must be configured before loading configuration."),
                        kFileID, __LINE__);
    return;
  }
  m_debugKeyBindingsFile = DebugKeyBindings::validatedDebugKeyBindingsFile(path, m_starterRowsProvider);
}

std::optional<DebugKeyBindingsFileStatus> ConfigurationStore::debugKeyBindingsFileStatus() const {
  std::lock_guard lock(m_stateLock);
  if (!m_debugKeyBindingsFile) return std::nullopt;
  return DebugKeyBindingsFileStatus{m_debugKeyBindingsFile->url, m_debugKeyBindingsFile->isWritable};
}

std::optional<ConfigurationStore::FileStamp> ConfigurationStore::currentFileStamp() const {
  struct stat info {};
  const QByteArray path = QFile::encodeName(m_configURL);
  if (::stat(path.constData(), &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return stamp;
}

void ConfigurationStore::rememberFileStamp(std::optional<FileStamp> stamp) {
  std::lock_guard lock(m_fileStampLock);
  m_knownFileStamp = std::move(stamp);
}

bool ConfigurationStore::reloadExternalChangesIfFileChanged() {
  {
    std::lock_guard lock(m_stateLock);
    if (m_debugKeyBindingsFile || !m_cachedConfiguration) return false;
  }
  // Writes of our own that are still queued would change the file anyway.
  flushPendingWrites();
  const auto stamp = currentFileStamp();
  {
    std::lock_guard lock(m_fileStampLock);
    if (stamp == m_knownFileStamp) return false;
  }
  reloadExternalChanges();
  return true;
}
