/*
 * Covers the list of applications suggested for disabling and the attributes handed to a crash
 * reporter. The fixture gives a ConfigurationStore its own folder and notification center, loads a
 * prepared configuration into it and counts the update notifications that follow. Suggestion tests
 * look at the list, at that count and at the written file, in that order, because publishing comes
 * before writing. The attribute tests record what is passed to a callback and compare names, order
 * and values.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>

#include "common/Paths.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/CrashReporterAttributes.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"
#include "store/SuggestedDisabledApplications.h"

namespace {

class SuggestionsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Observes the fixture's own center, so posts counts only updates announced there.
    m_observation = std::make_unique<NotificationObservation>(
        NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows, [this](const QVariant&) { ++posts; }, nullptr,
        m_center);
  }

  // A store whose first load yields `initial`.
  std::unique_ptr<ConfigurationStore> makeStore(AppConfiguration initial) {
    ConfigurationStore::Options options;
    options.configURL = m_dir.filePath(QStringLiteral("Orvane/config.json"));
    options.notificationCenter = &m_center;
    // The test folder has no config.json at this point, so the first load takes its configuration
    // from this provider. It is captured by copy because the store may call it after this function
    // has returned.
    options.legacyConfigurationProvider = [initial] { return initial; };
    auto store = std::make_unique<ConfigurationStore>(options);
    (void)store->configuration();
    // The load above may itself have posted, so the count starts from zero only now.
    posts = 0;
    return store;
  }

  static AppConfiguration withPaths(QStringList suggested, QStringList disabled = {}) {
    AppConfiguration configuration;
    configuration.suggestedDisabledApplicationPaths = std::move(suggested);
    configuration.disabledApplications = std::move(disabled);
    return configuration;
  }

  QString configPath() const { return m_dir.filePath(QStringLiteral("Orvane/config.json")); }

  QTemporaryDir m_dir;
  // Must be declared before m_observation, so that the observation is destroyed while its center
  // still exists.
  NotificationCenter m_center;
  std::unique_ptr<NotificationObservation> m_observation;
  std::atomic<int> posts{0};
};

}  // namespace

TEST_F(SuggestionsFixture, ListRules) {
  struct Case {
    const char* name;
    QStringList suggested;
    QStringList disabled;
    QString added;
    QStringList expected;
  };
  // The list holds at most five paths, newest first: adding /6 to /1 through /5 gives /6, /1, /2,
  // /3, /4, and /5 is lost. A path already present moves instead of appearing twice. Cleaning up
  // covers the old entries too: with /2 disabled, adding /4 to /1, /2, /3 gives /4, /1, /3.
  const Case cases[] = {
      {"new path goes first", {"/b", "/c"}, {}, "/a", {"/a", "/b", "/c"}},
      {"sixth path drops the oldest", {"/1", "/2", "/3", "/4", "/5"}, {}, "/6", {"/6", "/1", "/2", "/3", "/4"}},
      {"known path moves to the front", {"/1", "/2", "/3"}, {}, "/3", {"/3", "/1", "/2"}},
      {"disabled ones leave the list", {"/1", "/2", "/3"}, {"/2"}, "/4", {"/4", "/1", "/3"}},
      {"duplicates collapse", {"/1", "/1", "/2"}, {}, "/3", {"/3", "/1", "/2"}},
  };
  for (const Case& c : cases) {
    // Computes the new list from the configuration passed in; no store is involved.
    EXPECT_EQ(SuggestedDisabledApplications::updatedSuggestions(c.added, withPaths(c.suggested, c.disabled)), c.expected)
        << c.name;
  }
}

TEST_F(SuggestionsFixture, SavesOnlyWhenTheListChanges) {
  auto store = makeStore(withPaths({"/a", "/b"}, {"/disabled"}));

  // Already disabled: nothing saved, nothing posted.
  SuggestedDisabledApplications::addSuggestedDisabledApplicationPath("/disabled", *store);
  // Already first: nothing saved, nothing posted.
  SuggestedDisabledApplications::addSuggestedDisabledApplicationPath("/a", *store);
  EXPECT_EQ(posts, 0);
  // The disabled path was not added and the order is unchanged.
  EXPECT_EQ(store->configuration().suggestedDisabledApplicationPaths, (QStringList{"/a", "/b"}));

  // Moving a known path to the front is published at once and written on
  // the write queue (the main thread does not wait for the file).
  SuggestedDisabledApplications::addSuggestedDisabledApplicationPath("/b", *store);
  // The notification and the new list in memory are there before the write has been waited for.
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(store->configuration().suggestedDisabledApplicationPaths, (QStringList{"/b", "/a"}));
  // Needed before the file is read, since it is written on a queue and might still be the old one.
  store->flushPendingWrites();
  EXPECT_EQ(ConfigurationStore::readConfigurationFile(configPath()).suggestedDisabledApplicationPaths,
            (QStringList{"/b", "/a"}));
  // Changing the suggestions leaves the list of disabled applications as it was.
  EXPECT_EQ(store->configuration().disabledApplications, (QStringList{"/disabled"}));
}

// ---- Crash-reporter attributes

namespace {

// One call of the reporter's callback, kept in call order so that the sequence can be checked.
struct Recorded {
  QString section;
  QString key;
  QVariant value;
};

FlatKeysAndActionRow row(std::vector<int> keys, Action::Kind kind, LeaderKey leader = LeaderKey::hold(49, true)) {
  FlatKeysAndActionRow r;
  r.keys = std::move(keys);
  r.action = Action(std::move(kind));
  r.leaderKey = leader;
  return r;
}

}  // namespace

TEST(InstallationIdentity, CreatedOnceAndKept) {
  QTemporaryDir dir;
  platform::FileUserDefaults defaults(dir.path(), QStringLiteral("suite"));
  const QString first = InstallationIdentity::installID(defaults);
  // The length of a UUID written with hyphens and without braces: 32 digits and 4 hyphens.
  EXPECT_EQ(first.size(), 36);
  EXPECT_EQ(first, first.toUpper());
  EXPECT_EQ(InstallationIdentity::installID(defaults), first);
  // An empty stored identifier counts as missing, so the next call creates and returns a new one.
  defaults.setString(InstallationIdentity::userDefaultsKey, QString());
  const QString second = InstallationIdentity::installID(defaults);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second.isEmpty());
  // Whatever else is stored is returned as it stands; it need not look like a UUID.
  defaults.setString(InstallationIdentity::userDefaultsKey, QStringLiteral("custom"));
  EXPECT_EQ(InstallationIdentity::installID(defaults), QStringLiteral("custom"));
}

TEST_F(SuggestionsFixture, CrashReporterAttributesInOrder) {
  AppConfiguration configuration;
  // Three bindings with two leader kinds and two action kinds, so that a count of bindings and a
  // list of distinct kinds give different results.
  configuration.setBindings({row({1}, Action::Kind::Sleep{}), row({2}, Action::Kind::Sleep{}),
                             row({3}, Action::Kind::OpenFinder{},
                                 LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)))});
  configuration.disabledApplications = {"/x", "/y"};
  auto store = makeStore(configuration);

  auto defaults = std::make_shared<platform::FileUserDefaults>(m_dir.filePath("prefs"), QStringLiteral("name.tirl.Orvane"));
  PreferencesManager preferences(defaults);
  defaults->setBool(PreferenceKeys::GlobalEnabled, true);
  defaults->setNumber(PreferenceKeys::TapLeaderIdleTimeout, 45);  // read through the getter: 30

  std::vector<Recorded> recorded;
  CrashReporterAttributes::setCrashReporterAttributes(
      [&](const QVariant& value, const QString& key, const QString& section) {
        recorded.push_back({section, key, value});
      },
      preferences, *store);

  QStringList keys;
  for (const auto& r : recorded) keys << r.key;
  // The order is part of the check: the installation identifier first, then the preferences, then
  // the figures taken from the configuration.
  EXPECT_EQ(keys, (QStringList{"installId", "AutomaticallySendDiagnostics", "GlobalEnabled",
                               "TapPreservingHoldLeaderSuppressionAfterTypingDelay",
                               "TapPreservingHoldLeaderActivationDelay", "TapLeaderIdleTimeout",
                               "SingleModifierTapMaximumDuration", "DefersNormalTypingReplayUntilAllKeysRelease",
                               "HintWindowDelayAfterSpaceKeyDown", "disabledApplicationsConfigured",
                               "disabledApplicationsCount", "keyBindingCount", "leaderKinds", "actionKindCounts"}));
  // Stops the test if the count is wrong, because the lines below index up to 13.
  ASSERT_EQ(recorded.size(), 14u);
  EXPECT_EQ(recorded[0].section, QStringLiteral("Installation"));
  // The identifier did not exist before. Collecting the attributes created it and stored it in
  // these same defaults.
  EXPECT_EQ(recorded[0].value.toString(), defaults->stringValue(InstallationIdentity::userDefaultsKey));
  for (size_t i = 1; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].section, QStringLiteral("User Preferences"));
  EXPECT_EQ(recorded[1].value, QVariant(false));
  EXPECT_EQ(recorded[2].value, QVariant(true));
  // The reported value is the limited one the application works with, not the stored 45.
  EXPECT_EQ(recorded[5].value.toDouble(), 30.0);
  EXPECT_EQ(recorded[9].value, QVariant(true));
  EXPECT_EQ(recorded[10].value.toLongLong(), 2);
  EXPECT_EQ(recorded[11].value.toLongLong(), 3);
  // Each kind is listed once, although two of the three bindings use hold.
  EXPECT_EQ(recorded[12].value.toStringList(), (QStringList{"hold", "tap"}));
  // Counts per action kind: two sleep actions and one openFinder, which add up to the three
  // bindings.
  EXPECT_EQ(recorded[13].value.toMap(), (QVariantMap{{"openFinder", 1}, {"sleep", 2}}));
}

TEST(CrashReporterAttributes, EmptyConfiguration) {
  std::map<QString, QVariant> values;
  // This part needs only a configuration, so neither a store nor preferences are set up.
  CrashReporterAttributes::addConfigurationAttributes(
      [&](const QVariant& value, const QString& key, const QString&) { values[key] = value; }, AppConfiguration{});
  // The key is reported even when the list is empty: an unreported one would read as an invalid
  // QVariant, which does not equal false.
  EXPECT_EQ(values["disabledApplicationsConfigured"], QVariant(false));
  EXPECT_EQ(values["keyBindingCount"].toLongLong(), 0);
  EXPECT_TRUE(values["leaderKinds"].toStringList().isEmpty());
  EXPECT_TRUE(values["actionKindCounts"].toMap().isEmpty());
}
