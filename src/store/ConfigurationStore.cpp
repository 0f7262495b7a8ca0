#include "store/ConfigurationStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/BackupFolder.h"
#include "common/ConfigurationLock.h"
#include "common/RegularFile.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "store/ConfigurationMerge.h"
#include "store/ConfigurationStoreCoding.h"
#include "store/InputFile.h"
#include "store/LoadFailureDescription.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

const QString kFileID = QStringLiteral("ConfigurationStore");
// The least time between two notices of failed automatic backups.
constexpr double kBackupFailureNoticeInterval = 60 * 60;


FileError fileErrorFromErrno(const QString& text) {
  return FileError(QStringLiteral("posix"), errno ? errno : EIO, text);
}

// Why the lock of the configuration file `path` could not be taken.
FileError lockFailure(const common::ConfigurationLock& lock, const QString& path) {
  const bool busy = lock.failure() == common::ConfigurationLock::Failure::busy;
  return FileError(QStringLiteral("posix"), busy ? EBUSY : EACCES,
                   busy ? QStringLiteral("Another process kept the configuration file %1 locked.")
                              .arg(common::paths::abbreviateWithTilde(path))
                        : QStringLiteral("The configuration file %1 could not be locked.")
                              .arg(common::paths::abbreviateWithTilde(path)));
}

// An automatic backup that failed, not told yet: only recorded, as a
// maintenance failure, when the save it was made for fails as well.
struct UntoldBackupFailure {
  std::exception_ptr failure;
  bool quiet = false;  // the file did not load: what the user hears of is its keeping aside
  UntoldBackupFailure() = default;
  UntoldBackupFailure(const UntoldBackupFailure&) = delete;
  UntoldBackupFailure& operator=(const UntoldBackupFailure&) = delete;
  ~UntoldBackupFailure() {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::maintenanceFailed(error, QStringLiteral("createAutomaticBackup"));
    } catch (...) {
    }
  }
};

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
      m_maximumFileSize(options.maximumFileSize),
      m_synchronousSaveWillWaitForQueue(std::move(options.synchronousSaveWillWaitForQueue)),
      m_reloadDidReadFile(std::move(options.reloadDidReadFile)),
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
          suite->stringArrayValue(PreferenceKeys::SuggestedDisabledApplicationPaths).value_or(QStringList{});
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
  return ConfigurationStoreCoding::decode(readInputFile(path));
}

std::optional<AppConfiguration> ConfigurationStore::readMainFile(common::FileIdentity* identity,
                                                                 std::vector<ConfigurationLoadFailure>& failures) {
  QByteArray bytes;
  try {
    bytes = readInputFile(m_configURL, identity);
    return normalized(ConfigurationStoreCoding::decode(bytes));
  } catch (const std::exception& error) {
    ConfigurationLoadFailure failure = ConfigurationLoadFailure::make(QStringLiteral("mainConfig"), error);
    failure.file = m_configURL;
    failure.detail = describeLoadFailure(bytes, error);
    failures.push_back(std::move(failure));
    return std::nullopt;
  }
}

// ---- loading ----

AppConfiguration ConfigurationStore::configuration() {
  std::lock_guard lock(m_stateLock);
  loadIfNeededLocked();
  if (m_cachedConfiguration) return *m_cachedConfiguration;
  return m_legacyConfigurationProvider();
}

void ConfigurationStore::load() {
  std::lock_guard lock(m_stateLock);
  loadIfNeededLocked();
}

std::vector<FlatKeysAndActionRow> ConfigurationStore::bindings() {
  std::lock_guard lock(m_stateLock);
  loadIfNeededLocked();
  if (m_cachedConfiguration) return m_cachedConfiguration->bindings();
  return m_legacyConfigurationProvider().bindings();
}

QStringList ConfigurationStore::disabledApplications() {
  std::lock_guard lock(m_stateLock);
  loadIfNeededLocked();
  if (m_cachedConfiguration) return m_cachedConfiguration->disabledApplications;
  return m_legacyConfigurationProvider().disabledApplications;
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
  // A link to a file not there yet (dotfiles) is a missing file too.
  if (!common::isMissingFile(m_configURL)) {
    common::FileIdentity identity;
    if (auto loaded = readMainFile(&identity, loadFailures)) {
      std::lock_guard damage(m_damageMutex);
      m_mainFileDamaged = false;
      return LoadOutcome{std::move(*loaded), false, identity};
    }
    std::lock_guard damage(m_damageMutex);
    m_mainFileDamaged = true;
  }
  auto items = ConfigurationBackups::readAutomaticBackupItems(m_automaticBackupDirectoryURL);
  ConfigurationBackups::sortNewestFirst(items);
  for (const auto& item : items) {
    if (!QFileInfo::exists(item.url)) continue;  // removed since the listing
    try {
      return LoadOutcome{normalized(readConfigurationFile(item.url)), true, std::nullopt};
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
      common::FileIdentity identity;
      m_cachedConfiguration = DebugKeyBindings::load(*m_debugKeyBindingsFile, &identity);
      ++m_configurationRevision;
      // What the file holds: a save folds in what others change in it meanwhile.
      m_fileBase = FileBase{m_cachedConfiguration, identity, true};
      m_cacheMatchesFile = true;
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::reloadFailed({ConfigurationLoadFailure::make(QStringLiteral("debugConfig"), error)});
    }
    return;
  }

  const bool mainFileExisted = !common::isMissingFile(m_configURL);
  const size_t backupCount = ConfigurationBackups::readAutomaticBackupItems(m_automaticBackupDirectoryURL).size();
  std::vector<ConfigurationLoadFailure> loadFailures;
  auto outcome = loadConfigurationWithFallback(loadFailures);

  if (outcome) {
    m_cachedConfiguration = std::move(outcome->configuration);
    ++m_configurationRevision;
    if (!outcome->recoveredFromBackup) {
      m_fileBase = FileBase{m_cachedConfiguration, outcome->identity, true};
      m_cacheMatchesFile = true;
    }
    if (outcome->recoveredFromBackup) {
      std::optional<DamagedMainFile> damagedFile;
      {
        std::lock_guard damage(m_damageMutex);
        m_lastDamagedFile.reset();
      }
      try {
        // No automatic backup: the file being replaced is the one that failed.
        WriteOutcome written = writeSynchronously(*m_cachedConfiguration, false);
        m_cachedConfiguration = written.written;
        ++m_configurationRevision;
        m_fileBase = FileBase{std::move(written.written), written.identity, true};
        m_cacheMatchesFile = true;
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
  // With no file, what another writer creates meanwhile is all theirs.
  if (!mainFileExisted) m_fileBase = FileBase{AppConfiguration{}, std::nullopt, true};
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
  saveNormal(normalized(configuration), writeMode);
}

void ConfigurationStore::saveNormal(AppConfiguration normal, WriteMode writeMode) {
  std::uint64_t generation = 0;
  WriteContext context;
  {
    std::lock_guard lock(m_stateLock);
    if (m_debugKeyBindingsFile && !m_debugKeyBindingsFile->isWritable) {
      reportSoftAssertion(QStringLiteral("Debug key bindings config is read-only: ") + m_debugKeyBindingsFile->url,
                          kFileID, __LINE__);
      return;
    }
    // The file already holds exactly this: nothing to write or publish.
    if (!m_debugKeyBindingsFile && m_cacheMatchesFile && m_cachedConfiguration && m_fileBase.identity &&
        common::fileIdentity(m_configURL) == m_fileBase.identity &&
        ConfigurationMerge::sameContent(normal, *m_cachedConfiguration)) {
      return;
    }
    if (writeMode == WriteMode::asynchronous) {
      // The queued write takes the cache as it finds it: no copy is made here.
      m_cachedConfiguration = std::move(normal);
      ++m_configurationRevision;
      m_cacheMatchesFile = false;
      generation = ++m_writeGeneration;
      ++m_saveGeneration;
      context = writeContextLocked();
    }
  }
  if (writeMode == WriteMode::synchronous) {
    writeAndPublish(std::move(normal));
    return;
  }
  postRowsUpdated();
  queueWrite(generation, std::move(context));
}

std::optional<ConfigurationStore::Update> ConfigurationStore::updateAsynchronously(
    const std::function<std::optional<AppConfiguration>(const AppConfiguration&)>& change) {
  PendingUpdate pending;
  {
    std::lock_guard lock(m_stateLock);
    loadIfNeededLocked();
    if (!m_cachedConfiguration) return std::nullopt;
    if (m_debugKeyBindingsFile && !m_debugKeyBindingsFile->isWritable) return std::nullopt;
    std::optional<AppConfiguration> next = change(*m_cachedConfiguration);
    if (!next) return std::nullopt;
    pending = adoptLocked(normalized(std::move(*next)));
  }
  return publish(std::move(pending));
}

std::optional<ConfigurationStore::Snapshot> ConfigurationStore::snapshot() {
  std::lock_guard lock(m_stateLock);
  loadIfNeededLocked();
  if (!m_cachedConfiguration) return std::nullopt;
  return Snapshot{m_configurationRevision, *m_cachedConfiguration};
}

std::optional<ConfigurationStore::Update> ConfigurationStore::replaceIfUnchanged(std::uint64_t baseRevision,
                                                                                 AppConfiguration next) {
  PendingUpdate pending;
  {
    std::lock_guard lock(m_stateLock);
    if (!m_cachedConfiguration || m_configurationRevision != baseRevision) return std::nullopt;
    if (m_debugKeyBindingsFile && !m_debugKeyBindingsFile->isWritable) return std::nullopt;
    pending = adoptLocked(std::move(next));
  }
  return publish(std::move(pending));
}

ConfigurationStore::PendingUpdate ConfigurationStore::adoptLocked(AppConfiguration next) {
  PendingUpdate pending;
  pending.update.baseRevision = m_configurationRevision;
  m_cachedConfiguration = std::move(next);
  pending.update.revision = ++m_configurationRevision;
  m_cacheMatchesFile = false;
  pending.generation = ++m_writeGeneration;
  ++m_saveGeneration;
  pending.context = writeContextLocked();
  return pending;
}

ConfigurationStore::Update ConfigurationStore::publish(PendingUpdate pending) {
  postRowsUpdated();
  queueWrite(pending.generation, std::move(pending.context));
  return pending.update;
}

void ConfigurationStore::queueWrite(std::uint64_t generation, WriteContext context) {
  m_writeQueue->async([this, generation, context = std::move(context)] {
    {
      std::lock_guard lock(m_stateLock);
      // A later save or reload supersedes this write.
      if (m_writeGeneration != generation) return;
    }
    WriteOutcome outcome;
    try {
      // The save's configuration with what earlier writes of ours folded in
      // since (the cache), taken under the file lock.
      outcome = write(AppConfiguration(), true, context, generation);
    } catch (const Superseded&) {
      return;
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::writeFailed(error, QStringLiteral("asyncSave"), notSavedFile(context));
      // The save was published before it was written: unless a later save
      // or reload took over, go back to what the file holds, so that no
      // window keeps showing a change the file never got.
      bool reverted = false;
      {
        std::lock_guard lock(m_stateLock);
        if (m_writeGeneration == generation && m_fileBase.known && m_fileBase.identity) {
          m_cachedConfiguration = m_fileBase.configuration;
          ++m_configurationRevision;
          m_cacheMatchesFile = true;
          reverted = true;
        }
      }
      if (reverted) postRowsUpdated();
      return;
    }
    bool publish = false;
    {
      std::lock_guard lock(m_stateLock);
      publish = adoptWrittenLocked(*outcome.saved, outcome, m_writeGeneration == generation);
    }
    // The other writer's changes are now part of the configuration.
    if (publish) postRowsUpdated();
  });
}

void ConfigurationStore::writeAndPublish(AppConfiguration configuration) {
  std::uint64_t save = 0;
  {
    std::lock_guard lock(m_stateLock);
    ++m_writeGeneration;  // drops every asynchronous write still queued
    save = ++m_saveGeneration;
  }
  if (m_synchronousSaveWillWaitForQueue) m_synchronousSaveWillWaitForQueue();
  bool publish = false;
  std::exception_ptr failure;
  auto work = [&] {
    {
      std::lock_guard lock(m_stateLock);
      // A later save reached the queue first and has written (or will write)
      // the newer configuration: writing this one now would put the older
      // one back on top of it.
      if (m_saveGeneration != save) return;
    }
    std::optional<WriteOutcome> outcome;
    try {
      outcome = write(configuration, true, writeContextUnderLock());
    } catch (...) {
      failure = std::current_exception();
      return;
    }
    // Still holding the queue: the next write must find the file base as
    // this one left it.
    std::lock_guard lock(m_stateLock);
    // A save that came in while the file was written is newer: it has
    // published its configuration and writes it after this one.
    const bool current = m_saveGeneration == save;
    publish = adoptWrittenLocked(configuration, *outcome, current) || current;
  };
  onWriteQueue(work);
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::writeFailed(error, QStringLiteral("synchronousSave"),
                                               notSavedFile(writeContextUnderLock()));
    }
    return;
  }
  if (publish) postRowsUpdated();
}

bool ConfigurationStore::adoptWrittenLocked(const AppConfiguration& ours, const WriteOutcome& outcome, bool current) {
  bool changed = false;
  if (current) {
    // The cache is what was saved: it becomes what was written.
    m_cachedConfiguration = outcome.written;
    ++m_configurationRevision;
    changed = outcome.merged;
  } else if (outcome.merged && m_cachedConfiguration) {
    // A newer save of ours came in meanwhile, made without the other
    // writer's changes that this write folded in: they join it, so that its
    // own write does not take them out again.
    m_cachedConfiguration = normalized(ConfigurationMerge::merged(ours, *m_cachedConfiguration, *outcome.written));
    ++m_configurationRevision;
    changed = true;
  }
  // The file holds what was written, whatever came in meanwhile.
  m_fileBase = FileBase{outcome.written, outcome.identity, true};
  m_cacheMatchesFile = current;
  return changed;
}

std::optional<QString> ConfigurationStore::notSavedFile(const WriteContext& context) {
  if (context.debugKeyBindingsFile) return context.debugKeyBindingsFile->url;
  // Through a link (dotfiles) the notice names the file the link names.
  if (QFileInfo(context.configURL).isSymLink()) return context.configURL;
  return std::nullopt;
}

ConfigurationStore::WriteContext ConfigurationStore::writeContextUnderLock() const {
  std::lock_guard lock(m_stateLock);
  return writeContextLocked();
}

ConfigurationStore::WriteOutcome ConfigurationStore::writeSynchronously(const AppConfiguration& configuration,
                                                                        bool updateBackup) {
  std::optional<WriteOutcome> outcome;
  std::exception_ptr failure;
  onWriteQueue([&] {
    try {
      outcome = write(configuration, updateBackup, writeContextUnderLock());
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  if (!outcome) {
    reportSoftAssertion(QStringLiteral("configuration write queue completed without a result"), kFileID, __LINE__);
    return WriteOutcome{configuration, false, std::nullopt, configuration};
  }
  return std::move(*outcome);
}

void ConfigurationStore::onWriteQueue(const std::function<void()>& work) {
  if (m_writeQueue->isCurrent()) {
    work();
  } else {
    m_writeQueue->sync(work);
  }
}

ConfigurationStore::FileBase ConfigurationStore::takeWriteBase(SharedConfiguration& configuration,
                                                               std::optional<std::uint64_t> queuedGeneration) {
  std::lock_guard lock(m_stateLock);
  // What is written and what it is measured against are taken together: a
  // reload in between would otherwise make the other writer's changes look
  // like deletions of ours.
  if (queuedGeneration) {
    // A queued write writes the cache (the configuration it was handed is a
    // placeholder); with none held there is nothing of ours to write.
    if (m_writeGeneration != *queuedGeneration || !m_cachedConfiguration) throw Superseded{};
    configuration = m_cachedConfiguration;
  }
  return m_fileBase;
}

ConfigurationStore::WriteOutcome ConfigurationStore::write(const AppConfiguration& saved, bool updateBackup,
                                                           const WriteContext& context,
                                                           std::optional<std::uint64_t> queuedGeneration) {
  SharedConfiguration configuration = saved;
  if (context.debugKeyBindingsFile) {
    if (context.debugKeyBindingsFile->isWritable) {
      return writeDebugFile(std::move(configuration), *context.debugKeyBindingsFile, queuedGeneration);
    }
    reportSoftAssertion(QStringLiteral("Debug key bindings config is read-only: ") + context.debugKeyBindingsFile->url,
                        kFileID, __LINE__);
    throw ConfigurationStoreError(ConfigurationStoreError::Kind::debugKeyBindingsFileIsReadOnly);
  }

  const QString folder = QFileInfo(context.configURL).absolutePath();
  QString error;
  errno = 0;
  if (!common::ensurePrivateDirectory(folder, &error)) throw fileErrorFromErrno(error);

  // The command-line tool changes the file under the same lock, from reading
  // it to replacing it: under the lock the file is what it is, and this write
  // goes on top of it.
  common::ConfigurationLock fileLock(context.configURL);
  if (!fileLock.lock()) {
    const bool busy = fileLock.failure() == common::ConfigurationLock::Failure::busy;
    throw FileError(QStringLiteral("posix"), busy ? EBUSY : EACCES,
                    busy ? QStringLiteral("Another process kept the configuration file %1 locked.")
                               .arg(common::paths::abbreviateWithTilde(context.configURL))
                         : QStringLiteral("The configuration file %1 could not be locked.")
                               .arg(common::paths::abbreviateWithTilde(context.configURL)));
  }

  // Under the lock no other writer is at work: what a writer killed before
  // its rename left behind goes, as the tool does.
  common::removeStaleTemporaryFiles(context.configURL);
  if (updateBackup) common::removeStaleBackupTemporaryFiles(context.automaticBackupDirectoryURL, context.configURL);

  const FileBase base = takeWriteBase(configuration, queuedGeneration);
  bool alreadyDamaged = false;
  WriteOutcome outcome{configuration, false, std::nullopt, {}};
  {
    std::lock_guard damage(m_damageMutex);
    alreadyDamaged = m_mainFileDamaged;
  }
  const bool present = !common::isMissingFile(context.configURL);
  std::vector<ConfigurationLoadFailure> unreadable;
  if (base.known && !alreadyDamaged && QFileInfo(context.configURL).isFile() && context.configURL == m_configURL &&
      common::fileIdentity(context.configURL) != base.identity) {
    // Another writer changed the file since it was read: fold this save's
    // changes into what it holds now.
    common::FileIdentity identity;
    if (auto theirs = readMainFile(&identity, unreadable)) {
      outcome.written = normalized(ConfigurationMerge::merged(*base.configuration, *configuration, *theirs));
      outcome.merged = true;
    } else {
      std::lock_guard damage(m_damageMutex);
      m_mainFileDamaged = true;
    }
  }

  // The text is made before anything is written: a document larger than the
  // app and the tool read, or a file that no rename may replace, leaves every
  // file as it was, with no backup made.
  const QByteArray bytes = encodeVerified(*outcome.written);
  if (bytes.size() > m_maximumFileSize) {
    throw FileError(QStringLiteral("posix"), EFBIG,
                    QStringLiteral("%1 would be larger than %2, the largest configuration file the app and "
                                   "orvane-cli read.")
                        .arg(common::paths::abbreviateWithTilde(context.configURL),
                             common::fileSizeLimitText(m_maximumFileSize)));
  }
  bool damagedBeforeBackup = false;
  {
    std::lock_guard damage(m_damageMutex);
    damagedBeforeBackup = m_mainFileDamaged;
  }
  if (!damagedBeforeBackup && QFileInfo(context.configURL).isFile()) {
    if (const common::WriteResult refused = common::replaceability(context.configURL); !refused) {
      throw FileError::fromFailedWrite(refused);
    }
  }

  // Old backups are thinned only once the file is replaced: a save that
  // fails leaves them as they were.
  std::optional<ConfigurationBackups::AutomaticBackupThinning> thinning;
  UntoldBackupFailure backupFailure;
  if (updateBackup && present) {
    try {
      thinning = ConfigurationBackups::createAutomaticBackup(context.configURL, context.automaticBackupDirectoryURL,
                                                             *m_clock, false);
    } catch (const std::exception&) {
      // The save goes on without it. The user hears of it once the change is
      // saved (below), but not of every save, nor of a file that does not
      // load (it is kept aside below); a save that fails too is told as not
      // saved, and only so.
      backupFailure.failure = std::current_exception();
      std::lock_guard damage(m_damageMutex);
      backupFailure.quiet = m_mainFileDamaged;
    }
  }

  bool keepDamaged = false;
  {
    std::lock_guard damage(m_damageMutex);
    keepDamaged = m_mainFileDamaged;
  }
  if (keepDamaged && present) {
    const DamagedMainFile damaged = replaceDamagedMainFile(context.configURL, bytes);
    {
      std::lock_guard damage(m_damageMutex);
      m_mainFileDamaged = false;
      m_lastDamagedFile = damaged;
      if (unreadable.empty()) unreadable = std::exchange(m_unloadableFileFailures, {});
      m_unloadableFileFailures.clear();
      m_unloadableFileIdentity.reset();
    }
    if (!unreadable.empty()) ConfigurationErrorPresenter::replacedUnloadableFile(unreadable, damaged);
  } else {
    const auto written = common::writeFileAtomically(context.configURL, bytes, common::kPrivateFileMode);
    if (!written) throw FileError::fromFailedWrite(written);
  }
  if (thinning) {
    const std::optional<QString> made = thinning->made;
    ConfigurationBackups::cleanUpAutomaticBackups(std::move(thinning->items), thinning->now);
    // A backup made and then lost (removed by another program) is told as
    // one that could not be made: the replaced configuration is nowhere.
    struct stat st {};
    if (made && !backupFailure.failure && ::lstat(QFile::encodeName(*made).constData(), &st) != 0 && errno == ENOENT) {
      backupFailure.failure = std::make_exception_ptr(
          FileError(QStringLiteral("posix"), ENOENT,
                    QStringLiteral("The automatic backup %1 was removed by another program while the change was saved.")
                        .arg(common::paths::abbreviateWithTilde(*made))));
    }
  }
  if (backupFailure.failure) {
    tellAutomaticBackupFailed(std::exchange(backupFailure.failure, nullptr), backupFailure.quiet);
  }
  outcome.identity = common::fileIdentity(context.configURL);
  outcome.saved = std::move(configuration);
  return outcome;
}

ConfigurationStore::WriteOutcome ConfigurationStore::writeDebugFile(SharedConfiguration configuration,
                                                                    const DebugKeyBindingsFile& file,
                                                                    std::optional<std::uint64_t> queuedGeneration) {
  // The command-line tool changes this file (its --config) under the same
  // lock as config.json: under it the file is what it is.
  common::ConfigurationLock fileLock(file.url);
  if (!fileLock.lock()) throw lockFailure(fileLock, file.url);

  const FileBase base = takeWriteBase(configuration, queuedGeneration);
  WriteOutcome outcome{configuration, false, std::nullopt, {}};
  std::optional<ConfigurationLoadFailure> unloadable;
  if (base.known && base.identity && QFileInfo(file.url).isFile() && common::fileIdentity(file.url) != base.identity) {
    // Another writer (the tool, an editor) changed the file since it was
    // read: fold this save's changes into what it holds now.
    QByteArray bytes;
    try {
      bytes = readInputFile(file.url);
      const AppConfiguration theirs =
          wholeDebugFileConfiguration(file, DebugKeyBindings::decode(file, bytes), *base.configuration);
      outcome.written = normalized(ConfigurationMerge::merged(*base.configuration, *configuration, theirs));
      outcome.merged = true;
    } catch (const std::exception& error) {
      ConfigurationLoadFailure failure = ConfigurationLoadFailure::make(QStringLiteral("debugConfig"), error);
      failure.file = file.url;
      failure.detail = describeLoadFailure(bytes, error);
      unloadable = std::move(failure);
    }
  }
  // A change that does not load is kept beside the file before it is
  // replaced, and the user is told where, as for config.json.
  std::optional<DamagedMainFile> kept;
  if (unloadable) kept = keepUnloadableFile(file.url);
  try {
    DebugKeyBindings::writeDebugKeyBindingsConfiguration(*outcome.written, file);
  } catch (...) {
    // Nothing was replaced: a file kept aside would be a second name of it.
    if (kept && kept->keptAs) ::unlink(QFile::encodeName(*kept->keptAs).constData());
    throw;
  }
  if (unloadable) ConfigurationErrorPresenter::replacedUnloadableFile({*unloadable}, *kept);
  outcome.identity = common::fileIdentity(file.url);
  outcome.saved = std::move(configuration);
  return outcome;
}

AppConfiguration ConfigurationStore::wholeDebugFileConfiguration(const DebugKeyBindingsFile& file,
                                                                 AppConfiguration read, const AppConfiguration& base) {
  if (file.format != DebugKeyBindingsFileFormat::bindingsArray) return read;
  // A file of rows holds no group names or application lists: those stay
  // as they were.
  AppConfiguration whole = base;
  whole.setBindings(read.bindings());
  return normalized(std::move(whole));
}

DamagedMainFile ConfigurationStore::keepUnloadableFile(const QString& path) const {
  const QString target =
      common::freeDamagedFileName(path, QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_clock->now() * 1000)));
  std::optional<FileError> failure;
  if (target.isEmpty()) {
    failure = FileError(QStringLiteral("posix"), EEXIST, QStringLiteral("No free name to keep ") + path);
  } else if (common::addFileName(path, target)) {
    return DamagedMainFile{target};
  } else {
    try {
      const auto kept = common::writeFileAtomically(target, readInputFile(path));
      if (kept) return DamagedMainFile{target};
      failure = FileError::fromFailedWrite(kept);
    } catch (const FileError& error) {
      failure = error;
    }
  }
  ConfigurationErrorPresenter::maintenanceFailed(*failure, QStringLiteral("keepDamagedMainFile"));
  return DamagedMainFile{std::nullopt};
}

void ConfigurationStore::tellAutomaticBackupFailed(std::exception_ptr failure, bool quiet) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    // Not at every save: at most once an hour.
    const double now = m_clock->now();
    if (!quiet && (!m_lastBackupFailureNotice || now - *m_lastBackupFailureNotice >= kBackupFailureNoticeInterval ||
                   now < *m_lastBackupFailureNotice)) {
      m_lastBackupFailureNotice = now;
      ConfigurationErrorPresenter::automaticBackupFailed(error);
    } else {
      ConfigurationErrorPresenter::maintenanceFailed(error, QStringLiteral("createAutomaticBackup"));
    }
  }
}

DamagedMainFile ConfigurationStore::replaceDamagedMainFile(const QString& configURL, const QByteArray& bytes) {
  const QString target = common::freeDamagedFileName(
      configURL, QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_clock->now() * 1000)));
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
    // left by another user in the user's folder). Not for a symbolic link to
    // a file (dotfiles): the link stays, and the file it names is replaced
    // below. A link to anything else (a device) is set aside itself.
    const QFileInfo info(configURL);
    if (!info.isSymLink() || !info.isFile()) {
      const auto written = common::writeFileAtomically(target, bytes, common::kPrivateFileMode);
      if (!written) throw FileError::fromFailedWrite(written);
      if (::renameat2(AT_FDCWD, copy.constData(), AT_FDCWD, source.constData(), RENAME_EXCHANGE) == 0) {
        return DamagedMainFile{target};
      }
      ::unlink(copy.constData());
    }
    // Otherwise a second name of the file, which the replacing rename leaves
    // its only one, or else a copy.
    if (common::addFileName(configURL, target)) {
      keptAs = target;
    } else {
      std::optional<QByteArray> old;
      try {
        old = readInputFile(configURL);
      } catch (const FileError& failure) {
        keepFailure = failure;
      }
      if (old) {
        const auto kept = common::writeFileAtomically(target, *old, common::kPrivateFileMode);
        if (kept) {
          keptAs = target;
        } else {
          keepFailure = FileError::fromFailedWrite(kept);
        }
      }
    }
  }
  if (keepFailure) ConfigurationErrorPresenter::maintenanceFailed(*keepFailure, QStringLiteral("keepDamagedMainFile"));

  const auto written = common::writeFileAtomically(configURL, bytes, common::kPrivateFileMode);
  if (!written) {
    // Nothing was replaced: the damaged file is still where it was.
    if (keptAs) ::unlink(copy.constData());
    throw FileError::fromFailedWrite(written);
  }
  return DamagedMainFile{keptAs};
}

void ConfigurationStore::flushPendingWrites() {
  if (m_writeQueue->isCurrent()) return;  // waiting would wait for itself
  m_writeQueue->sync([] {});
}

void ConfigurationStore::reloadExternalChanges() {
  std::optional<DebugKeyBindingsFile> debugFile;
  {
    std::lock_guard lock(m_stateLock);
    debugFile = m_debugKeyBindingsFile;
  }
  if (debugFile) {
    reloadDebugFile(*debugFile);
    return;
  }
  std::vector<ConfigurationLoadFailure> loadFailures;

  const bool present = !common::isMissingFile(m_configURL);
  if (present) {
    // The file another writer left. When it cannot be loaded, the bindings in
    // use stay (they are newer than any backup) and the user is told at once
    // which binding failed; the file stays where it is until the next save
    // keeps it aside.
    //
    // A write of ours may replace the file between the read and the taking in
    // (it folds in what the file holds, then the cache takes what it wrote):
    // what was read is then older than the cache, and taking it in would put
    // our change back out. The file is read again then.
    constexpr int kReads = 3;
    for (int read = 1;; ++read) {
      common::FileIdentity identity;
      std::optional<AppConfiguration> theirs = readMainFile(&identity, loadFailures);
      if (!theirs) {
        {
          std::lock_guard damage(m_damageMutex);
          m_mainFileDamaged = true;
          m_unloadableFileFailures = loadFailures;
          m_unloadableFileIdentity = common::fileIdentity(m_configURL);
        }
        ConfigurationErrorPresenter::reloadFailed(loadFailures);
        return;
      }
      {
        std::lock_guard damage(m_damageMutex);
        m_mainFileDamaged = false;
        m_unloadableFileFailures.clear();
        m_unloadableFileIdentity.reset();
      }
      if (m_reloadDidReadFile) m_reloadDidReadFile();
      std::optional<std::pair<std::uint64_t, WriteContext>> rewrite;
      {
        std::lock_guard lock(m_stateLock);
        // Under the state lock no write of ours can take in what it wrote, so
        // a file still as it was read is not older than the cache.
        if (common::fileIdentity(m_configURL) != identity) {
          if (read < kReads) continue;
          // Replaced on every read: each writer brings its change in itself
          // (ours folds the file in, the tool signals again).
          return;
        }
        // Writes still queued are superseded: what they would write is folded
        // in here and written again below when the file lacks it.
        const std::uint64_t generation = ++m_writeGeneration;
        AppConfiguration current = *theirs;
        if (m_cachedConfiguration && !m_cacheMatchesFile && m_fileBase.known) {
          current = normalized(ConfigurationMerge::merged(*m_fileBase.configuration, *m_cachedConfiguration, *theirs));
        }
        const bool lacksOurChanges = !ConfigurationMerge::sameContent(current, *theirs);
        m_cachedConfiguration = std::move(current);
        ++m_configurationRevision;
        m_fileBase = FileBase{std::move(*theirs), identity, true};
        m_cacheMatchesFile = !lacksOurChanges;
        // The rewrite writes the cache as it finds it.
        if (lacksOurChanges) rewrite.emplace(generation, writeContextLocked());
      }
      postRowsUpdated();
      if (rewrite) queueWrite(rewrite->first, std::move(rewrite->second));
      return;
    }
  }

  // No main file: the newest backup that decodes, as at start-up.
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(m_stateLock);
    generation = ++m_writeGeneration;  // queued writes must not overwrite what the other process did
  }
  auto outcome = loadConfigurationWithFallback(loadFailures);
  if (!outcome) {
    ConfigurationErrorPresenter::reloadFailed(loadFailures);
    return;
  }
  {
    std::lock_guard lock(m_stateLock);
    // A save that came in meanwhile is newer than what was read: it publishes itself.
    if (m_writeGeneration != generation) return;
    m_cachedConfiguration = std::move(outcome->configuration);
    ++m_configurationRevision;
    m_fileBase = FileBase{AppConfiguration{}, std::nullopt, true};  // there is no file
    m_cacheMatchesFile = false;
  }
  if (outcome->recoveredFromBackup) ConfigurationErrorPresenter::recoveredFromBackup(loadFailures);
  postRowsUpdated();
}

void ConfigurationStore::reloadDebugFile(const DebugKeyBindingsFile& file) {
  // As config.json's below: the file another writer left is taken in with
  // the changes of ours not written yet folded in (and written back), and
  // read again when a write of ours replaced it meanwhile.
  constexpr int kReads = 3;
  for (int read = 1;; ++read) {
    common::FileIdentity identity;
    std::optional<AppConfiguration> loaded;
    try {
      loaded = DebugKeyBindings::load(file, &identity);
    } catch (const std::exception& error) {
      ConfigurationErrorPresenter::reloadFailed({ConfigurationLoadFailure::make(QStringLiteral("debugConfig"), error)});
      return;
    }
    std::optional<std::pair<std::uint64_t, WriteContext>> rewrite;
    {
      std::lock_guard lock(m_stateLock);
      if (common::fileIdentity(file.url) != identity) {
        if (read < kReads) continue;
        return;
      }
      const std::uint64_t generation = ++m_writeGeneration;
      AppConfiguration theirs =
          m_fileBase.known ? wholeDebugFileConfiguration(file, std::move(*loaded), *m_fileBase.configuration)
                           : std::move(*loaded);
      AppConfiguration current = theirs;
      if (m_cachedConfiguration && !m_cacheMatchesFile && m_fileBase.known) {
        current = normalized(ConfigurationMerge::merged(*m_fileBase.configuration, *m_cachedConfiguration, theirs));
      }
      const bool lacksOurChanges = !ConfigurationMerge::sameContent(current, theirs);
      m_cachedConfiguration = std::move(current);
      ++m_configurationRevision;
      m_fileBase = FileBase{std::move(theirs), identity, true};
      m_cacheMatchesFile = !lacksOurChanges;
      if (lacksOurChanges && file.isWritable) rewrite.emplace(generation, writeContextLocked());
    }
    postRowsUpdated();
    if (rewrite) queueWrite(rewrite->first, std::move(rewrite->second));
    return;
  }
}

// ---- group names ----

std::vector<KeyBindingGroupMetadata> ConfigurationStore::groupMetadata() {
  std::lock_guard lock(m_stateLock);
  loadIfNeededLocked();
  if (m_cachedConfiguration) return m_cachedConfiguration->groupMetadata;
  return m_legacyConfigurationProvider().groupMetadata;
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
  // The restore's save refuses a file that cannot be replaced before it
  // writes anything; no copy is made for it either.
  if (QFileInfo(configURL).isFile() && !common::replaceability(configURL)) return;
  // Held on the write queue so that it never races a queued write of the file.
  auto work = [&] {
    try {
      // Not thinned here: the restore's save thins once it has replaced the file.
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

bool ConfigurationStore::reloadExternalChangesIfFileChanged() {
  std::optional<common::FileIdentity> known;
  {
    std::lock_guard lock(m_stateLock);
    if (m_debugKeyBindingsFile || !m_cachedConfiguration) return false;
    known = m_fileBase.identity;
  }
  // No waiting for writes of our own: one that is under way merely makes the
  // reload read what it wrote, and what it wrote already holds the cache.
  const auto identity = common::fileIdentity(m_configURL);
  if (identity == known) return false;
  {
    // The file that failed to load before, still as it was: told already.
    std::lock_guard damage(m_damageMutex);
    if (m_mainFileDamaged && m_unloadableFileIdentity && identity == m_unloadableFileIdentity) return false;
  }
  reloadExternalChanges();
  return true;
}

bool ConfigurationStore::mainFileFailedToReload() const {
  std::lock_guard damage(m_damageMutex);
  return m_mainFileDamaged && !m_unloadableFileFailures.empty();
}
