/*
 * Checks a store that works on a debug key bindings file in place of config.json: which paths it
 * accepts, which form it writes, and what happens when the file is changed, damaged, full or
 * read-only. A test prepares the file, configures the store before its first load, makes changes
 * and calls flushPendingWrites() before it looks at the file, since asynchronous saves are written
 * later. The result is then compared by URLs, in the store and often through a second store that
 * reads the file afresh.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/wait.h>
#include <functional>
#include <unistd.h>

#include "model/Assertion.h"
#include "store/ConfigurationStore.h"
#include "store/ConfigurationStoreTestSupport.h"
#include "store/NotificationNames.h"
#include "support/FullDisk.h"

using storetest::makeConfiguration;
using storetest::urls;

namespace {

// Every store and file of a test lives in its own temporary folder and notification center. Stores
// hold the center's address, so they must end before the fixture does; the tests keep them as
// locals.
class DebugKeyBindingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDiagnosticsConsentProvider([] { return true; });
    // Soft assertions are collected as text, so a test can check them where the store reports a
    // problem without throwing.
    setAssertionReporter([this](const AssertionException& e) { m_assertions.append(e.reason); });
  }
  // The reporter holds the fixture's address and outlives the test unless it is cleared here,
  // before the members are destroyed.
  void TearDown() override {
    setAssertionReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
  }
  // The two providers use different tags, so the URLs tell where a configuration came from:
  // legacy-0 is the fallback, starter-0 the content for a new file.
  std::unique_ptr<ConfigurationStore> makeStore() {
    ConfigurationStore::Options options;
    options.configURL = m_dir.filePath(QStringLiteral("Orvane/config.json"));
    options.notificationCenter = &m_center;
    options.legacyConfigurationProvider = [] { return makeConfiguration(QStringLiteral("legacy-")); };
    options.starterRowsProvider = [] { return makeConfiguration(QStringLiteral("starter-")).bindings(); };
    return std::make_unique<ConfigurationStore>(options);
  }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  DebugKeyBindingsFileError::Kind configureError(ConfigurationStore& store, const QString& file) {
    try {
      store.configureDebugKeyBindingsFile(file);
    } catch (const DebugKeyBindingsFileError& error) {
      return error.kind();
    }
    // A call that does not throw fails the test here; the kind returned below only satisfies the
    // return type, and even a caller expecting that kind does not pass.
    ADD_FAILURE() << "no error for " << file.toStdString();
    return DebugKeyBindingsFileError::Kind::pathMustBeAbsolute;
  }

  QTemporaryDir m_dir;
  NotificationCenter m_center;
  QStringList m_assertions;
  storetest::RecordingHooks m_hooks;
};

TEST_F(DebugKeyBindingsFileTest, ConfigurationErrorsAndTheirTexts) {
  using Kind = DebugKeyBindingsFileError::Kind;
  auto store = makeStore();
  QDir().mkpath(path(QStringLiteral("folder")));
  storetest::writeBytes(path(QStringLiteral("object.json")), "{}");
  storetest::writeBytes(path(QStringLiteral("text.json")), "bindings");
  EXPECT_EQ(configureError(*store, QStringLiteral("relative/file.json")), Kind::pathMustBeAbsolute);
  // Here the folder is missing too. A missing file in an existing folder is no error: it is
  // created, as MissingFileIsCreatedWithTheStarterBindings shows.
  EXPECT_EQ(configureError(*store, path(QStringLiteral("nowhere/file.json"))), Kind::missingFile);
  EXPECT_EQ(configureError(*store, path(QStringLiteral("folder"))), Kind::notRegularFile);
  // One is valid JSON but neither an array nor a configuration, the next is no JSON at all; both
  // end in the same kind.
  EXPECT_EQ(configureError(*store, path(QStringLiteral("object.json"))), Kind::unsupportedFormat);
  EXPECT_EQ(configureError(*store, path(QStringLiteral("text.json"))), Kind::unsupportedFormat);
  // Five refused paths leave the store without a debug file.
  EXPECT_FALSE(store->debugKeyBindingsFileStatus());

  const std::vector<std::pair<Kind, const char*>> texts = {
      {Kind::pathMustBeAbsolute, "Debug key bindings config path must be absolute: /p"},
      {Kind::missingFile, "Debug key bindings config file does not exist: /p"},
      {Kind::notRegularFile, "Debug key bindings config path is not a regular file: /p"},
      {Kind::unreadableFile, "Debug key bindings config file is not readable: /p"},
      {Kind::unsupportedFormat,
       "Debug key bindings config must be a JSON encoded Orvane key binding array or app configuration: /p"},
  };
  for (const auto& [kind, text] : texts) {
    EXPECT_EQ(DebugKeyBindingsFileError(kind, QStringLiteral("/p")).description(), QString::fromUtf8(text));
  }
}

TEST_F(DebugKeyBindingsFileTest, UnreadableFile) {
  const QString file = path(QStringLiteral("locked.json"));
  storetest::writeBytes(file, "[]");
  ::chmod(QFile::encodeName(file).constData(), 0200);
  // Permission bits do not stop root from reading, so the check has to run without privileges.
  // With mode 0200 the owner may write but not read. The lambda hands back a single bool: true
  // just for the unreadable kind, false for no error or another one.
  EXPECT_TRUE(testsupport::runWithoutPrivileges([&] {
    auto store = makeStore();
    try {
      store->configureDebugKeyBindingsFile(file);
    } catch (const DebugKeyBindingsFileError& error) {
      return error.kind() == DebugKeyBindingsFileError::Kind::unreadableFile;
    }
    return false;
  }));
}

TEST_F(DebugKeyBindingsFileTest, MissingFileIsCreatedWithTheStarterBindings) {
  auto store = makeStore();
  const QString file = path(QStringLiteral("new.json"));
  store->configureDebugKeyBindingsFile(file);
  // The second value tells whether the file can be written; it is false for the file of mode 0444
  // in ReadOnlyFileDropsEverySave.
  EXPECT_EQ(store->debugKeyBindingsFileStatus(), (DebugKeyBindingsFileStatus{file, true}));
  EXPECT_TRUE(QJsonDocument::fromJson(storetest::readAll(file)).isObject()) << "a configuration document";
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("starter-"))));
  EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Orvane/config.json")))) << "config.json is left alone";
}

TEST_F(DebugKeyBindingsFileTest, BindingsArrayStaysAnArrayAndMakesNoBackups) {
  const QString file = path(QStringLiteral("rows.json"));
  storetest::writeBytes(file, "[]");
  auto store = makeStore();
  store->configureDebugKeyBindingsFile(file);
  EXPECT_TRUE(store->configuration().commandTrees.empty()) << "an empty array: no bindings";
  AppConfiguration changed = makeConfiguration(QStringLiteral("edited-"));
  // An array of rows has no place for application lists. Setting one shows that such a change does
  // not turn the file into a configuration document.
  changed.disabledApplications = {QStringLiteral("/usr/bin/x")};
  store->save(changed, ConfigurationStore::WriteMode::asynchronous);
  store->save(changed, ConfigurationStore::WriteMode::synchronous);
  store->flushPendingWrites();
  const QJsonDocument written = QJsonDocument::fromJson(storetest::readAll(file));
  ASSERT_TRUE(written.isArray());
  EXPECT_EQ(written.array().size(), 3);
  // The pattern asks for a brace after exactly two spaces, which Qt's own indented output, with
  // four, would not match.
  EXPECT_TRUE(storetest::readAll(file).contains("\n  {")) << "pretty-printed";
  EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("Orvane/backups"))).exists());
  EXPECT_THROW(store->restoreAutomaticBackup(file), ConfigurationStoreError);

  // Stands for another writer that replaces the three edited rows with one. Nothing of the app's
  // is unwritten after the flush, so the reload takes the file as it is: tool-0 alone.
  storetest::writeBytes(file, QJsonDocument(QJsonArray{makeConfiguration(QStringLiteral("tool-"), 1).bindings()[0].toJSON()}).toJson());
  store->reloadExternalChanges();
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("tool-"), 1)));
}

// A change from the window is published at once and written later: the
// queued write puts the configuration in use into the file, in the file's own
// form, and a new store reads it back.
TEST_F(DebugKeyBindingsFileTest, QueuedSaveWritesTheConfigurationInUse) {
  const std::pair<const char*, QByteArray> forms[] = {
      {"rows", QJsonDocument(QJsonArray{makeConfiguration(QStringLiteral("file-")).bindings()[0].toJSON(),
                                        makeConfiguration(QStringLiteral("file-")).bindings()[1].toJSON(),
                                        makeConfiguration(QStringLiteral("file-")).bindings()[2].toJSON()})
                   .toJson()},
      {"configuration", makeConfiguration(QStringLiteral("file-")).encode()},
  };
  // The form's name is also the file's name and decides below whether the written file has to be
  // an array.
  for (const auto& [form, bytes] : forms) {
    SCOPED_TRACE(form);
    const QString file = path(QString::fromUtf8(form) + QStringLiteral(".json"));
    storetest::writeBytes(file, bytes);
    const AppConfiguration edited = makeConfiguration(QStringLiteral("edited-"));
    {
      auto store = makeStore();
      store->configureDebugKeyBindingsFile(file);
      ASSERT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("file-"))));
      store->save(edited, ConfigurationStore::WriteMode::asynchronous);
      store->flushPendingWrites();
      // This second change touches the application list alone. It starts from the configuration in
      // use, so the edited rows must come through the write unchanged.
      store->updateAsynchronously([](const AppConfiguration& current) -> std::optional<AppConfiguration> {
        AppConfiguration next = current;
        next.disabledApplications = {QStringLiteral("/usr/bin/x")};
        return next;
      });
      store->flushPendingWrites();
    }
    // The first store is gone by now, so what the file and a new store show cannot come from its
    // memory.
    EXPECT_EQ(QJsonDocument::fromJson(storetest::readAll(file)).isArray(), QByteArray(form) == "rows");
    auto again = makeStore();
    again->configureDebugKeyBindingsFile(file);
    EXPECT_EQ(urls(again->configuration()), urls(edited));
  }
}

// The file in its configured form with `configuration`'s bindings.
QByteArray fileBytes(bool rows, const AppConfiguration& configuration) {
  if (!rows) return configuration.encode();
  QJsonArray array;
  for (const auto& row : configuration.bindings()) array.append(row.toJSON());
  return QJsonDocument(array).toJson();
}

// Another writer (the tool's --config, a hand edit) adds a binding to the
// file while the app runs: the next edit in the app keeps it, in the file and
// in what the app shows, as for config.json. A file of rows holds no
// application lists: the app's own stay.
TEST_F(DebugKeyBindingsFileTest, AnotherWritersChangeIsKeptByTheNextEdit) {
  for (const bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "rows" : "configuration");
    const QString file = path(rows ? QStringLiteral("merge-rows.json") : QStringLiteral("merge-configuration.json"));
    const AppConfiguration original = makeConfiguration(QStringLiteral("file-"));
    storetest::writeBytes(file, fileBytes(rows, original));
    auto store = makeStore();
    store->configureDebugKeyBindingsFile(file);
    ASSERT_EQ(urls(store->configuration()), urls(original));
    // Gives the app a list that a file of rows cannot hold. The merge further down must not take
    // its absence from the file for a removal by the other writer.
    store->updateAsynchronously([](const AppConfiguration& current) -> std::optional<AppConfiguration> {
      AppConfiguration next = current;
      next.disabledApplications = {QStringLiteral("/usr/bin/x")};
      return next;
    });
    store->flushPendingWrites();

    std::vector<FlatKeysAndActionRow> theirs = store->configuration().bindings();
    // tool-0 has the keys {0, 11, 0}, the same as file-0, which the app deletes next. The deletion
    // must therefore not take away a row because of its keys alone.
    theirs.push_back(makeConfiguration(QStringLiteral("tool-"), 1).bindings()[0]);
    AppConfiguration changed = store->configuration();
    changed.setBindings(theirs);
    // The store is not told of this write: no reload follows, so the next update has to notice the
    // change by itself.
    storetest::writeBytes(file, fileBytes(rows, changed));

    // The app deletes its first binding.
    store->updateAsynchronously([](const AppConfiguration& current) -> std::optional<AppConfiguration> {
      std::vector<FlatKeysAndActionRow> bindings = current.bindings();
      bindings.erase(bindings.begin());
      AppConfiguration next = current;
      next.setBindings(bindings);
      return next;
    });
    store->flushPendingWrites();
    // The file held file-0, file-1, file-2 and tool-0; the app's deletion takes out file-0 and the
    // other writer's addition stays.
    const QStringList expected{QStringLiteral("file-1"), QStringLiteral("file-2"), QStringLiteral("tool-0")};
    auto again = makeStore();
    again->configureDebugKeyBindingsFile(file);
    EXPECT_EQ(urls(again->configuration()), expected) << "in the file";
    EXPECT_EQ(urls(store->configuration()), expected) << "in the app";
    EXPECT_EQ(store->configuration().disabledApplications, QStringList{QStringLiteral("/usr/bin/x")});
    EXPECT_TRUE(m_hooks.titles().isEmpty()) << m_hooks.titles().join(", ").toStdString();
  }
}

// A hand edit that leaves the file unloadable: the next edit in the app
// keeps it beside the file, says where, and writes the bindings in use.
// Through a symbolic link (dotfiles) the link stays, the file it names takes
// the bindings, and the kept file holds the edit, not a second name of it.
TEST_F(DebugKeyBindingsFileTest, AnOutsideChangeThatDoesNotLoadIsKeptAndTold) {
  for (const bool throughLink : {false, true}) {
    SCOPED_TRACE(throughLink ? "through a symbolic link" : "a plain file");
    const QString file = path(throughLink ? QStringLiteral("linked-keys.json") : QStringLiteral("keys.json"));
    const QString named = throughLink ? path(QStringLiteral("dotfiles/keys.json")) : file;
    storetest::writeBytes(named, makeConfiguration(QStringLiteral("file-")).encode());
    if (throughLink) ASSERT_TRUE(QFile::link(named, file));
    // Fresh hooks for each pass, installed over the fixture's, so that the counts below start from
    // zero.
    storetest::RecordingHooks hooks;
    auto store = makeStore();
    store->configureDebugKeyBindingsFile(file);
    // The store has to know the good content first; what is written next then counts as a change
    // from outside, not as a failed first load.
    store->load();
    // Writes to the named file, so in the second pass the configured path is still a link when the
    // app saves.
    storetest::writeBytes(named, "{\"commandTrees\": [ half an edit");
    const AppConfiguration edited = makeConfiguration(QStringLiteral("edited-"));
    store->save(edited, ConfigurationStore::WriteMode::asynchronous);
    store->flushPendingWrites();

    const QString name = QFileInfo(file).fileName();
    // The copy is searched for under the configured path's name and folder: for the link that is
    // linked-keys.json.damaged-* beside the link, not in dotfiles.
    const QStringList kept = QDir(m_dir.path()).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(m_dir.path()).entryList().join(", ").toStdString();
    // Moving the link itself aside would pass the search above, but it would still name the file
    // that now takes the new bindings, and the hand edit would be lost.
    EXPECT_FALSE(QFileInfo(path(kept.first())).isSymLink());
    EXPECT_EQ(storetest::readAll(path(kept.first())), "{\"commandTrees\": [ half an edit");
    EXPECT_EQ(QFileInfo(file).isSymLink(), throughLink);
    EXPECT_EQ(urls(ConfigurationStore::readConfigurationFile(named)), urls(edited));
    EXPECT_EQ(hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Not Reloaded")});
    ASSERT_EQ(hooks.alerts().size(), 1u);
    EXPECT_TRUE(hooks.alerts()[0].second.contains(QStringLiteral("kept as ") + path(kept.first())))
        << hooks.alerts()[0].second.toStdString();
  }
}

// A save the disk has no room for: the app goes back to what the file holds
// (as for config.json), and the notice's click opens the file's folder.
TEST_F(DebugKeyBindingsFileTest, AFailedSaveGoesBackToTheFileAndPointsAtItsFolder) {
  // The subfolder differs from the temporary folder itself, so the click's URL shows that it was
  // made from this file's path.
  const QString file = path(QStringLiteral("developer/keys.json"));
  storetest::writeBytes(file, makeConfiguration(QStringLiteral("file-")).encode());
  const QByteArray before = storetest::readAll(file);
  auto store = makeStore();
  store->configureDebugKeyBindingsFile(file);
  store->load();
  {
    // Eight rows need far more than this limit, so the write fails. The flush belongs inside the
    // block: the queued write must run while the limit holds.
    const testsupport::ScopedFileSizeLimit full(16);
    store->save(makeConfiguration(QStringLiteral("edited-"), 8), ConfigurationStore::WriteMode::asynchronous);
    store->flushPendingWrites();
  }
  EXPECT_EQ(storetest::readAll(file), before);
  // The edit was to be shown before it was written; after the failure the store must be back at
  // the file's rows, not keep bindings that exist nowhere on disk.
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("file-"))));
  const auto notifications = m_hooks.notifications();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].title, QStringLiteral("Orvane Configuration Not Saved"));
  // The folder's URL ends in a slash and is fully encoded, so the comparison is of exact text.
  EXPECT_EQ(notifications[0].click.url,
            QUrl::fromLocalFile(path(QStringLiteral("developer")) + QLatin1Char('/')).toString(QUrl::FullyEncoded));
}

TEST_F(DebugKeyBindingsFileTest, ReadOnlyFileDropsEverySave) {
  const QString file = path(QStringLiteral("readonly.json"));
  storetest::writeBytes(file, makeConfiguration(QStringLiteral("file-")).encode());
  ::chmod(QFile::encodeName(file).constData(), 0444);
  const QByteArray before = storetest::readAll(file);
  // Root could write the file in spite of mode 0444. All conditions are judged inside the lambda,
  // where the store and the recorded assertions are at hand, and come out as one bool.
  EXPECT_TRUE(testsupport::runWithoutPrivileges([&] {
    auto store = makeStore();
    store->configureDebugKeyBindingsFile(file);
    if (store->debugKeyBindingsFileStatus() != DebugKeyBindingsFileStatus{file, false}) return false;
    int posts = 0;
    NotificationObservation observation(NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows,
                                        [&](const QVariant&) { ++posts; }, nullptr, m_center);
    store->save(makeConfiguration(QStringLiteral("edited-")), ConfigurationStore::WriteMode::asynchronous);
    store->save(makeConfiguration(QStringLiteral("edited-")), ConfigurationStore::WriteMode::synchronous);
    store->flushPendingWrites();
    // Both saves are dropped: one assertion for each makes two, no update is posted, and the store
    // still gives the file's rows.
    return urls(store->configuration()) == urls(makeConfiguration(QStringLiteral("file-"))) && posts == 0 &&
           m_assertions.size() == 2 &&
           m_assertions.last().startsWith(QStringLiteral("Debug key bindings config is read-only: ") + file);
  }));
  // Seen from outside the lambda, the bytes are unchanged as well.
  EXPECT_EQ(storetest::readAll(file), before);
}

TEST_F(DebugKeyBindingsFileTest, FailedReadsReportAndFallBackWithoutCaching) {
  // This lies directly in the temporary folder and is not the store's own Orvane/config.json, in
  // spite of the name.
  const QString file = path(QStringLiteral("config.json"));
  storetest::writeBytes(file, makeConfiguration(QStringLiteral("file-")).encode());
  auto store = makeStore();
  store->configureDebugKeyBindingsFile(file);
  // Valid JSON of the wrong shape, put in after the file was accepted: being accepted earlier does
  // not spare the first load its own check.
  storetest::writeBytes(file, "{\"commandTrees\": 1}");
  // The fallback is the legacy configuration, not the starter rows, which serve for creating a
  // missing file.
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("legacy-"))));
  EXPECT_EQ(m_hooks.titles(), QStringList{QStringLiteral("Orvane Configuration Not Reloaded")});
  ASSERT_EQ(m_hooks.errors().size(), 1u);
  EXPECT_EQ(m_hooks.errors()[0].loadFailures.at(0).source, QStringLiteral("debugConfig"));
  // The next read tries the file again.
  storetest::writeBytes(file, makeConfiguration(QStringLiteral("fixed-")).encode());
  // Had the fallback been cached, this would still give the legacy rows. The successful read also
  // counts as the load after which configuring comes too late.
  EXPECT_EQ(urls(store->configuration()), urls(makeConfiguration(QStringLiteral("fixed-"))));
  // Too late to configure once loaded: a soft assertion, not an error.
  store->configureDebugKeyBindingsFile(path(QStringLiteral("other.json")));
  EXPECT_TRUE(m_assertions.last().startsWith(
      QStringLiteral("Debug key bindings config must be configured before loading configuration.")));
}

}  // namespace
