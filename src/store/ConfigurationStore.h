#pragma once
// The single owner of the key-binding configuration of the running app. It
// loads config.json once on first use (falling back to the newest automatic
// backup that decodes, then to the legacy preferences), keeps the configuration
// in memory, hands out copies, and is the only writer of the file: every write
// goes through one serial write queue, is preceded by an automatic backup, is
// checked by decoding it again and replaces the file atomically. Editor saves
// are published at once and written later, the latest save winning.
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "common/RegularFile.h"
#include "common/SerialQueue.h"
#include "model/AppConfiguration.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/KeyGroupNames.h"
#include "model/LeaderKey.h"
#include "store/ConfigurationBackups.h"
#include "store/ConfigurationErrorReporting.h"
#include "store/DebugKeyBindingsFile.h"

class NotificationCenter;

class PreferencesManager;

class ConfigurationStore {
 public:
  // synchronous: write now and publish after the file is written.
  // asynchronous: publish now, write later on the write queue.
  enum class WriteMode { synchronous, asynchronous };

  using LegacyConfigurationProvider = std::function<AppConfiguration()>;
  using RowsProvider = std::function<std::vector<FlatKeysAndActionRow>()>;

  // Where the default legacy provider and a new debug key-bindings file get
  // their rows. They belong to the legacy-preferences migration and to the
  // starter bindings; the application hands them over in the options. Without
  // them there are no legacy rows, no legacy disabled applications and no
  // starter rows.
  struct LegacySources {
    RowsProvider legacyFlatRowsForMigration;  // yields the starter rows when there is nothing to migrate
    std::function<QStringList()> legacyDisabledApplications;
    RowsProvider starterFlatRows;
  };

  struct Options {
    QString configURL;                                   // empty: defaultConfigURL()
    std::optional<QString> automaticBackupDirectoryURL;  // default: "backups" beside the file
    std::shared_ptr<common::SerialQueue> writeQueue;     // default: a new serial queue
    LegacyConfigurationProvider legacyConfigurationProvider;  // default: legacyConfiguration(legacySources, preferences)
    RowsProvider starterRowsProvider;                    // default: legacySources.starterFlatRows
    LegacySources legacySources;                         // default: none
    const PreferencesManager* preferences = nullptr;     // suggested disabled applications of the legacy preferences
    std::shared_ptr<common::Clock> clock;                // default: the system clock
    // The largest config.json written: what the app and the command-line tool
    // read (tests give a smaller one).
    qint64 maximumFileSize = common::kMaximumInputFileSize;
    NotificationCenter* notificationCenter = nullptr;    // default: a centre of the store's own
    // Runs when a synchronous save has taken its place among the saves and
    // is about to wait for the write queue: lets tests order threads there.
    std::function<void()> synchronousSaveWillWaitForQueue;
    // Runs when a reload has read the file and is about to take it in: lets
    // tests put a write of the store's own there.
    std::function<void()> reloadDidReadFile;
  };

  ConfigurationStore();
  explicit ConfigurationStore(Options options);
  ~ConfigurationStore();  // waits for queued writes
  ConfigurationStore(const ConfigurationStore&) = delete;
  ConfigurationStore& operator=(const ConfigurationStore&) = delete;

  static QString defaultConfigURL();
  QString configURL() const { return m_configURL; }
  QString automaticBackupDirectoryURL() const { return m_automaticBackupDirectoryURL; }

  // The current configuration (loads it on first use). After a failed read of
  // a debug file, the legacy provider's configuration, not cached.
  AppConfiguration configuration();
  // Loads the configuration on first use, without handing out a copy.
  void load();
  // The bindings of configuration() as rows, without copying the whole
  // configuration first.
  std::vector<FlatKeysAndActionRow> bindings();
  // The disabled applications of configuration(), without copying it.
  QStringList disabledApplications();
  // Changes whenever the configuration that configuration() hands out
  // changes; nothing while none is held (before the first load, or after a
  // failed read of a debug file). Read it before the configuration.
  std::optional<std::uint64_t> configurationRevision() const;
  // A file exists at configURL, or the backup folder lists a backup. Does not load.
  bool hasPreexistingConfiguration() const;

  // The only way to change the configuration. Failures are reported, not thrown.
  void save(const AppConfiguration& configuration, WriteMode writeMode);
  // Changes the current configuration in one step: `change` gets the
  // configuration as it is now and returns the new one (nothing: no change),
  // which is published at once and written on the write queue. Unlike
  // configuration() followed by save(), no change that the store takes in
  // meanwhile (another writer's, folded in by a write) can be lost in between.
  // Returns the revision the change was made on and the one it made; nothing
  // when it changed nothing. Every change the store takes in advances the
  // revision by exactly one, so a change whose revision is one past the base
  // another change was made on is that change (the key-bindings window tells
  // its own writes from others' this way).
  struct Update {
    std::uint64_t baseRevision = 0;
    std::uint64_t revision = 0;
  };
  std::optional<Update> updateAsynchronously(
      const std::function<std::optional<AppConfiguration>(const AppConfiguration&)>& change);
  // The configuration with its revision, taken together (nothing while none
  // is held); for work on another thread that ends in replaceIfUnchanged().
  struct Snapshot {
    std::uint64_t revision = 0;
    AppConfiguration configuration;
  };
  std::optional<Snapshot> snapshot();
  // Makes `next` (in the normal form, worked out from the snapshot of
  // `baseRevision`) the configuration as updateAsynchronously() does, when
  // the store still holds that revision; otherwise changes nothing and
  // returns nothing. The costly part of a large change is then done before,
  // off the calling thread, and this only swaps it in.
  std::optional<Update> replaceIfUnchanged(std::uint64_t baseRevision, AppConfiguration next);
  // Returns when every write queued before the call has finished.
  void flushPendingWrites();
  // Re-reads the file after another process changed it.
  void reloadExternalChanges();
  // Re-reads the file only when it changed on disk since this store last read
  // or wrote it (another process wrote it and its signal has not arrived yet).
  // Returns whether it reloaded.
  bool reloadExternalChangesIfFileChanged();
  // A reload found config.json changed into a file that does not load, and
  // it still stands where it was (the next save keeps it aside).
  bool mainFileFailedToReload() const;

  std::vector<KeyBindingGroupMetadata> groupMetadata();

  // Automatic backups, newest first; restoring one makes it current (after a
  // copy of the current file). Throws the read or decoding error, or
  // ConfigurationStoreError in debug mode.
  std::vector<AutomaticBackupSnapshot> automaticBackupSnapshots() const;
  void restoreAutomaticBackup(const QString& backupPath);

  // Installs a developer's key-bindings file; only before the first load.
  // Throws DebugKeyBindingsFileError (or FileError).
  void configureDebugKeyBindingsFile(const QString& path);
  std::optional<DebugKeyBindingsFileStatus> debugKeyBindingsFileStatus() const;

  // The store's normal form: rows from the trees, schema 3, trees rebuilt from
  // the rows (fresh identities), group names normalized against the rows.
  static AppConfiguration normalized(AppConfiguration configuration);
  // The legacy preferences as a configuration (the last step of the load).
  static AppConfiguration legacyConfiguration(const LegacySources& sources, const PreferencesManager* preferences);

  // Encodes a configuration as the store writes it, checked by decoding it
  // again (throws the encoder's or decoder's error).
  static QByteArray encodeVerified(const AppConfiguration& configuration);
  // Reads and decodes a configuration file (throws FileError or DecodingError).
  static AppConfiguration readConfigurationFile(const QString& path);

 private:
  // A configuration held by the store, shared with the writes under way: a
  // write takes it by reference count under the state lock, so that no
  // thread waits there while 100,000 rows are copied.
  class SharedConfiguration {
   public:
    SharedConfiguration() = default;
    SharedConfiguration(AppConfiguration configuration)  // NOLINT: implicit on purpose
        : m_value(std::make_shared<const AppConfiguration>(std::move(configuration))) {}
    explicit operator bool() const { return m_value != nullptr; }
    const AppConfiguration& operator*() const { return *m_value; }
    const AppConfiguration* operator->() const { return m_value.get(); }

   private:
    std::shared_ptr<const AppConfiguration> m_value;
  };
  struct WriteContext {
    QString configURL;
    QString automaticBackupDirectoryURL;
    std::optional<DebugKeyBindingsFile> debugKeyBindingsFile;
  };
  struct LoadOutcome {
    AppConfiguration configuration;
    bool recoveredFromBackup = false;
    std::optional<common::FileIdentity> identity;  // of the main file read, when it was
  };
  // What the file held when the cache was taken from it or last written to
  // it; a save applies the difference between the two on top of what the
  // file holds by then.
  struct FileBase {
    SharedConfiguration configuration;
    std::optional<common::FileIdentity> identity;  // nullopt: there was no file
    bool known = false;  // false until the store has read or written the file
  };
  // What one write put into the file: the configuration to save, with the
  // changes another writer made since `base` folded in.
  struct WriteOutcome {
    SharedConfiguration written;
    bool merged = false;  // the file had changed: `written` holds the other writer's changes too
    std::optional<common::FileIdentity> identity;
    SharedConfiguration saved;  // ours: what was written before the other writer's changes were folded in
  };
  struct Superseded {};  // a queued write found a later save or reload

  void loadIfNeededLocked();
  // save() of a configuration already in the normal form.
  void saveNormal(AppConfiguration normal, WriteMode writeMode);
  std::optional<LoadOutcome> loadConfigurationWithFallback(std::vector<ConfigurationLoadFailure>& loadFailures);
  WriteContext writeContextLocked() const;
  WriteContext writeContextUnderLock() const;
  void writeAndPublish(AppConfiguration configuration);
  // Queues a write of the cached configuration as the write finds it, dropped
  // when a later save or reload comes first; a write that folded in another
  // writer's changes publishes them.
  void queueWrite(std::uint64_t generation, WriteContext context);
  // A new cached configuration taken under the lock, and what publishing it
  // after the lock needs: the revisions it moves between and its queued write.
  struct PendingUpdate {
    Update update;
    std::uint64_t generation = 0;
    WriteContext context;
  };
  PendingUpdate adoptLocked(AppConfiguration next);
  Update publish(PendingUpdate pending);
  WriteOutcome writeSynchronously(const AppConfiguration& configuration, bool updateBackup);
  // After a write of `ours`: the file base becomes what was written; the
  // cache takes the other writer's changes the write folded in. `current`:
  // no later save or reload came in meanwhile. Returns whether the cache
  // changed (to be published). The caller holds the state lock.
  bool adoptWrittenLocked(const AppConfiguration& ours, const WriteOutcome& outcome, bool current);
  // The file base a write measures against, and for a queued write the cache
  // it writes in place of `configuration` (Superseded when a later save or
  // reload came). Takes the state lock.
  FileBase takeWriteBase(SharedConfiguration& configuration, std::optional<std::uint64_t> queuedGeneration);
  // `queuedGeneration`: a queued write, which writes the cache unless a later
  // save or reload came (then it throws Superseded).
  WriteOutcome write(const AppConfiguration& configuration, bool updateBackup, const WriteContext& context,
                     std::optional<std::uint64_t> queuedGeneration = std::nullopt);
  // write() of a writable debug key-bindings file: another writer's changes
  // to it since it was read are folded in, as for config.json.
  WriteOutcome writeDebugFile(SharedConfiguration configuration, const DebugKeyBindingsFile& file,
                              std::optional<std::uint64_t> queuedGeneration);
  void reloadDebugFile(const DebugKeyBindingsFile& file);
  // What a debug file read as `read` holds, as a whole configuration: a file
  // of rows takes the rest from `base`, what the store last read or wrote.
  static AppConfiguration wholeDebugFileConfiguration(const DebugKeyBindingsFile& file, AppConfiguration read,
                                                      const AppConfiguration& base);
  // Keeps the file at `path` beside it under a ".damaged-" name (hard link,
  // else copy) before it is replaced; a failure is recorded, not thrown.
  DamagedMainFile keepUnloadableFile(const QString& path) const;
  // The file a failed write leaves unsaved, for its notice, when it is not
  // config.json.
  static std::optional<QString> notSavedFile(const WriteContext& context);
  // Tells the user of an automatic backup that failed before a save that
  // succeeded (`quiet`: only records it).
  void tellAutomaticBackupFailed(std::exception_ptr failure, bool quiet);
  // Replaces a main file that failed to load with `bytes`, keeping the old
  // file beside it where that is possible; throws only when the file could
  // not be written.
  DamagedMainFile replaceDamagedMainFile(const QString& configURL, const QByteArray& bytes);
  // Runs `work` on the write queue, or at once when already there.
  void onWriteQueue(const std::function<void()>& work);
  void snapshotCurrentConfigurationIgnoringMinimumInterval();
  // Reads and decodes the main file (normal form); a failure is appended,
  // naming the binding that failed.
  std::optional<AppConfiguration> readMainFile(common::FileIdentity* identity,
                                               std::vector<ConfigurationLoadFailure>& failures);
  void postRowsUpdated();

  const QString m_configURL;
  const QString m_automaticBackupDirectoryURL;
  std::shared_ptr<common::SerialQueue> m_writeQueue;
  LegacyConfigurationProvider m_legacyConfigurationProvider;
  RowsProvider m_starterRowsProvider;
  std::shared_ptr<common::Clock> m_clock;
  const qint64 m_maximumFileSize;
  std::function<void()> m_synchronousSaveWillWaitForQueue;
  std::function<void()> m_reloadDidReadFile;
  std::unique_ptr<NotificationCenter> m_ownNotificationCenter;  // when none was given
  NotificationCenter* m_notificationCenter;

  mutable std::recursive_mutex m_stateLock;
  SharedConfiguration m_cachedConfiguration;
  std::uint64_t m_configurationRevision = 0;  // counts assignments of m_cachedConfiguration
  FileBase m_fileBase;
  // The cache equals m_fileBase.configuration (nothing of ours left to write).
  bool m_cacheMatchesFile = false;
  std::optional<DebugKeyBindingsFile> m_debugKeyBindingsFile;
  std::uint64_t m_writeGeneration = 0;
  // Counts saves only (not reloads): a synchronous save publishes what it
  // wrote unless a later save came in meanwhile.
  std::uint64_t m_saveGeneration = 0;

  // Set when the main file was found unreadable or undecodable; the next write
  // that replaces it keeps it first.
  mutable std::mutex m_damageMutex;
  bool m_mainFileDamaged = false;
  std::optional<DamagedMainFile> m_lastDamagedFile;
  // A reload found the file unloadable and left it in place: the save that
  // keeps it aside says where it went.
  std::vector<ConfigurationLoadFailure> m_unloadableFileFailures;
  // That file, as it was when it failed: it is not read (and told) again
  // until it changes.
  std::optional<common::FileIdentity> m_unloadableFileIdentity;

  // When the user was last told that an automatic backup failed (the store's
  // clock); told at most once an hour. Used on the write queue only.
  std::optional<double> m_lastBackupFailureNotice;
};
