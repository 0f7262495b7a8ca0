/*
 * Runs a PreferencesManager against a FileUserDefaults in a temporary folder. The tests mostly
 * write raw values straight into the defaults and read them back through the manager's getters,
 * which replace, clamp or accept them; the setter tests go the other way and look at what was
 * stored. Both objects share one defaults instance, so a raw write is visible to the manager
 * without a reload. Further tests cover how older delay keys rank against newer ones, what
 * migration writes, and how change notifications travel through the event loop. Soft assertions
 * are collected in a list, so a test can check that one was raised.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>

#include "model/Assertion.h"
#include "platform/FileUserDefaults.h"
#include "store/PreferencesManager.h"

namespace {

class PreferencesManagerTest : public ::testing::Test {
 protected:
  // The manager is built on the same shared defaults object that store() writes to, so the
  // defaults must be created first.
  void SetUp() override {
    m_defaults = std::make_shared<platform::FileUserDefaults>(m_dir.path(), QStringLiteral("name.tirl.Orvane"));
    m_manager = std::make_unique<PreferencesManager>(m_defaults);
    setDiagnosticsConsentProvider([] { return true; });
    setAssertionReporter([this](const AssertionException& e) { m_assertions.append(e.reason); });
  }
  // The assertion reporter installed by SetUp captures this. It has to go before the fixture is
  // destroyed, or a later assertion would append to a list that no longer exists.
  void TearDown() override {
    setAssertionReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
  }
  void store(const QString& key, const QVariant& value) { m_defaults->setValue(key, value); }

  // Declared first, hence destroyed last: the folder outlives the defaults and the manager that
  // work in it.
  QTemporaryDir m_dir;
  std::shared_ptr<platform::FileUserDefaults> m_defaults;
  std::unique_ptr<PreferencesManager> m_manager;
  QStringList m_assertions;
};

TEST_F(PreferencesManagerTest, DefaultsWithoutStoredValues) {
  EXPECT_TRUE(m_manager->showIconInMenuBar());
  EXPECT_EQ(m_manager->tapPreservingHoldLeaderSuppressionAfterTypingDelay(), 0.2);
  EXPECT_EQ(m_manager->tapPreservingHoldLeaderActivationDelay(), 0.2);
  EXPECT_EQ(m_manager->tapLeaderIdleTimeout(), 5.0);
  EXPECT_EQ(m_manager->singleModifierTapMaximumDuration(), 0.35);
  EXPECT_EQ(m_manager->hintSearchTriggerKeyCode(), 44);
  EXPECT_TRUE(m_manager->debugDisabledAppOverlayDetectionEnabled());
  EXPECT_TRUE(m_manager->showsHintWindowDebugCurrentApp());
  EXPECT_TRUE(m_manager->showsHintWindowDebugOverlayWindows());
  EXPECT_EQ(m_manager->hintWindowDelayAfterSpaceKeyDown(), 0.0);
  EXPECT_EQ(m_manager->defaultLeaderKeyForNewBindings(), LeaderKey::hold(49, true));
  EXPECT_FALSE(m_manager->applicationLaunchTime());
}

TEST_F(PreferencesManagerTest, RangesAndOddValues) {
  struct Case {
    QString key;
    QVariant stored;
    // Returns double so that one table can hold the delays as well as the key code.
    std::function<double(const PreferencesManager&)> read;
    double expected;
  };
  auto idle = [](const PreferencesManager& m) { return m.tapLeaderIdleTimeout(); };
  auto single = [](const PreferencesManager& m) { return m.singleModifierTapMaximumDuration(); };
  auto hint = [](const PreferencesManager& m) { return m.hintWindowDelayAfterSpaceKeyDown(); };
  // An absent trigger becomes -1 here, the same number that stands for "no trigger" in the stored
  // value.
  auto trigger = [](const PreferencesManager& m) { return static_cast<double>(m.hintSearchTriggerKeyCode().value_or(-1)); };
  // A number outside the range moves to the nearest limit: an idle timeout of 0.5 becomes 1 and 45
  // becomes 30. A value of the wrong kind is not converted: the text "7" and NaN both give the
  // default 5. The hint delay accepts -1 unchanged, but -3 gives 0. A trigger code of 51 is
  // replaced by the default 44, while 48 is accepted.
  const std::vector<Case> cases = {
      {PreferenceKeys::TapLeaderIdleTimeout, 0.5, idle, 1},
      {PreferenceKeys::TapLeaderIdleTimeout, 45, idle, 30},
      {PreferenceKeys::TapLeaderIdleTimeout, QStringLiteral("7"), idle, 5},
      {PreferenceKeys::TapLeaderIdleTimeout, std::nan(""), idle, 5},
      {PreferenceKeys::SingleModifierTapMaximumDuration, 2, single, 1.0},
      {PreferenceKeys::SingleModifierTapMaximumDuration, 0.01, single, 0.1},
      {PreferenceKeys::HintWindowDelayAfterSpaceKeyDown, -1, hint, -1},
      {PreferenceKeys::HintWindowDelayAfterSpaceKeyDown, -3, hint, 0},
      {PreferenceKeys::HintWindowDelayAfterSpaceKeyDown, 1.5, hint, 1.5},
      {PreferenceKeys::HintSearchTriggerKeyCode, -1, trigger, -1},
      {PreferenceKeys::HintSearchTriggerKeyCode, 51, trigger, 44},
      {PreferenceKeys::HintSearchTriggerKeyCode, 48, trigger, 48},
  };
  for (const auto& c : cases) {
    store(c.key, c.stored);
    EXPECT_EQ(c.read(*m_manager), c.expected) << c.key.toStdString() << " = " << c.stored.toString().toStdString();
    // Removed after its row, so the later rows for other keys run without it.
    m_defaults->removeValue(c.key);
  }
}

TEST_F(PreferencesManagerTest, WritingTheSearchTrigger) {
  // The setter checks its input too: 123 is not stored, and the default 44 is written in its
  // place.
  m_manager->setHintSearchTriggerKeyCode(123);
  EXPECT_EQ(m_defaults->numberValue(PreferenceKeys::HintSearchTriggerKeyCode), 44.0);
  // Clearing the trigger writes -1 instead of removing the key, because a missing key reads as the
  // default 44 and could not express "no trigger".
  m_manager->setHintSearchTriggerKeyCode(std::nullopt);
  EXPECT_EQ(m_defaults->numberValue(PreferenceKeys::HintSearchTriggerKeyCode), -1.0);
  EXPECT_EQ(m_manager->hintSearchTriggerKeyCode(), std::nullopt);
  m_manager->setHintSearchTriggerKeyCode(48);
  EXPECT_EQ(m_manager->hintSearchTriggerKeyCode(), 48);
}

TEST_F(PreferencesManagerTest, LegacyDelayKeys) {
  struct Case {
    std::vector<std::pair<QString, QVariant>> stored;
    double afterTyping;
    double activation;
  };
  using namespace PreferenceKeys;
  // The key with the current name wins whenever it is present, even if its value is unusable: -1
  // gives the default 0.2, not the older key's 0.4. Among the older keys,
  // HoldLeaderActivationDelay at 0.3 beats the without-delay flag, and that flag, when true, gives
  // 0.05 and beats a stored recognition delay. When false it has no effect, so 0.3 is used if
  // stored and 0.2 otherwise. Activation is limited to 0.05 through 0.5, as 0.01 and 0.9 show.
  // Zero is a valid suppression delay under one older key but yields 0.2 under
  // SpaceRecognitionDelayAfterLastKey.
  const std::vector<Case> cases = {
      {{{SpaceRecognitionDelayAfterLastKey, 0}}, 0.2, 0.2},
      {{{HoldLeaderSuppressionAfterTypingDelay, 0}}, 0, 0.2},
      {{{TapPreservingHoldLeaderSuppressionAfterTypingDelay, -1}, {HoldLeaderSuppressionAfterTypingDelay, 0.4}}, 0.2, 0.2},
      {{{HoldLeaderSuppressionAfterTypingDelay, 0.7}, {SpaceRecognitionDelayAfterLastKey, 0.3}}, 0.7, 0.2},
      {{{RecognitionWithoutDelayAfterSpaceKeyDown, true}, {RecognitionDelayAfterSpaceKeyDown, 0.3}}, 0.2, 0.05},
      {{{RecognitionWithoutDelayAfterSpaceKeyDown, false}}, 0.2, 0.2},
      {{{RecognitionWithoutDelayAfterSpaceKeyDown, false}, {RecognitionDelayAfterSpaceKeyDown, 0.3}}, 0.2, 0.3},
      {{{RecognitionDelayAfterSpaceKeyDown, 0.9}}, 0.2, 0.5},
      {{{TapPreservingHoldLeaderActivationDelay, 0.01}}, 0.2, 0.05},
      {{{HoldLeaderActivationDelay, 0.3}, {RecognitionWithoutDelayAfterSpaceKeyDown, true}}, 0.2, 0.3},
  };
  int index = 0;
  for (const auto& c : cases) {
    // A new folder for each row, since a key left behind by an earlier row would change which one
    // wins.
    QTemporaryDir dir;
    auto defaults = std::make_shared<platform::FileUserDefaults>(dir.path(), QStringLiteral("name.tirl.Orvane"));
    for (const auto& [key, value] : c.stored) defaults->setValue(key, value);
    PreferencesManager manager(defaults);
    // Both delays are checked for each row, so a key that wrongly affected the other delay would
    // show up.
    EXPECT_DOUBLE_EQ(manager.tapPreservingHoldLeaderSuppressionAfterTypingDelay(), c.afterTyping) << "case " << index;
    EXPECT_DOUBLE_EQ(manager.tapPreservingHoldLeaderActivationDelay(), c.activation) << "case " << index;
    ++index;
  }
}

TEST_F(PreferencesManagerTest, MigrationStoresBothCurrentKeys) {
  store(PreferenceKeys::HoldLeaderSuppressionAfterTypingDelay, 0.4);
  store(PreferenceKeys::RecognitionWithoutDelayAfterSpaceKeyDown, true);
  m_manager->migrateHoldLeaderDelayPreferencesIfNeeded();
  // Read from the stored values and not through the getters, which would return the same 0.4 and
  // 0.05 from the older keys even if nothing had been migrated.
  EXPECT_EQ(m_defaults->persistentNumberValue(PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay), 0.4);
  EXPECT_EQ(m_defaults->persistentNumberValue(PreferenceKeys::TapPreservingHoldLeaderActivationDelay), 0.05);
  // The legacy keys no longer take effect.
  store(PreferenceKeys::RecognitionWithoutDelayAfterSpaceKeyDown, false);
  store(PreferenceKeys::HoldLeaderSuppressionAfterTypingDelay, 0.1);
  EXPECT_EQ(m_manager->tapPreservingHoldLeaderActivationDelay(), 0.05);
  EXPECT_EQ(m_manager->tapPreservingHoldLeaderSuppressionAfterTypingDelay(), 0.4);

  // A second run also tidies a current key that is already stored, rounding it to three decimals:
  // 0.3337 becomes 0.334. The halfway value 0.2225 below goes up to 0.223.
  store(PreferenceKeys::TapPreservingHoldLeaderActivationDelay, 0.3337);
  m_manager->migrateHoldLeaderDelayPreferencesIfNeeded();
  EXPECT_DOUBLE_EQ(*m_defaults->persistentNumberValue(PreferenceKeys::TapPreservingHoldLeaderActivationDelay), 0.334);
  store(PreferenceKeys::TapPreservingHoldLeaderActivationDelay, 0.2225);
  m_manager->migrateHoldLeaderDelayPreferencesIfNeeded();
  EXPECT_DOUBLE_EQ(*m_defaults->persistentNumberValue(PreferenceKeys::TapPreservingHoldLeaderActivationDelay), 0.223);
}

TEST_F(PreferencesManagerTest, StoredValueTestIgnoresRegisteredDefaultsOnceTheDomainExists) {
  PreferencesManager::registerDefaultPreferences(*m_defaults);
  EXPECT_TRUE(m_defaults->boolValue(PreferenceKeys::GlobalEnabled)) << "a fresh install is enabled";
  EXPECT_FALSE(m_defaults->boolValue(PreferenceKeys::AutomaticallySendDiagnostics));
  // Without a persistent domain the registered value counts.
  EXPECT_TRUE(m_manager->persistedUserDefaultValueExists(PreferenceKeys::GlobalEnabled));
  // Storing an unrelated key is enough to create the persistent domain. From then on
  // GlobalEnabled, which is registered but not stored, no longer counts as existing.
  store(QStringLiteral("Something"), 1);
  EXPECT_FALSE(m_manager->persistedUserDefaultValueExists(PreferenceKeys::GlobalEnabled));
  EXPECT_TRUE(m_manager->persistedUserDefaultValueExists(QStringLiteral("Something")));
  // Valid JSON, but an array at the top level, so no preferences come out of it.
  EXPECT_FALSE(PreferencesManager::defaultPreferencesFromResource("[1]"));
}

TEST_F(PreferencesManagerTest, DefaultLeaderKeyAndLaunchTime) {
  // Parses as JSON but does not describe a leader key; the getter then returns the default, as if
  // nothing were stored.
  store(PreferenceKeys::DefaultLeaderKeyForNewBindings, QByteArray("{\"nonsense\": 1}"));
  EXPECT_EQ(m_manager->defaultLeaderKeyForNewBindings(), LeaderKey::hold(49, true));
  const LeaderKey tap = LeaderKey::tap(HotKey{});
  m_manager->setDefaultLeaderKeyForNewBindings(tap);
  EXPECT_EQ(m_manager->defaultLeaderKeyForNewBindings(), tap);
  m_manager->setDefaultLeaderKeyForNewBindings(LeaderKey::hold(48, false));
  EXPECT_EQ(m_manager->defaultLeaderKeyForNewBindings(), LeaderKey::hold(48, false));

  const QDateTime launch = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  m_manager->setApplicationLaunchTime(launch);
  EXPECT_EQ(m_manager->applicationLaunchTime(), launch);
  // Passing no time removes the stored entry, so the key is absent afterwards instead of holding
  // an empty value.
  m_manager->setApplicationLaunchTime(std::nullopt);
  EXPECT_FALSE(m_defaults->persistentValue(PreferenceKeys::ApplicationLaunchTime));
}

TEST_F(PreferencesManagerTest, ChangeHandlerRunsOnTheMainThreadWithoutReentry) {
  // With no handler installed, the notification raises exactly one soft assertion, which reaches
  // m_assertions through the reporter set in SetUp.
  m_manager->handleUserDefaultsChangeFromNotification();
  ASSERT_EQ(m_assertions.size(), 1);
  EXPECT_TRUE(m_assertions[0].startsWith(
      QStringLiteral("user defaults change notification received before installing a handler")));

  // Counts the handler's runs. The handler calls back into the manager, so without the guard
  // against reentry it would recurse without end.
  int calls = 0;
  m_manager->setUserDefaultsChangeHandler([&] {
    ++calls;
    // A change made by the handler itself while it runs is not handled again now.
    m_manager->handleUserDefaultsChangeFromNotification();
  });
  // Started only after the handler is in place, since a notification without one raises the
  // assertion checked above.
  m_manager->startObservingUserDefaultsChanges();
  EXPECT_TRUE(m_manager->isObservingUserDefaultsChanges());
  store(QStringLiteral("GlobalEnabled"), false);
  store(QStringLiteral("GlobalEnabled"), true);
  EXPECT_EQ(calls, 0) << "handed over to the main thread's event loop";
  // Delivers the queued notifications. Two changes give two calls, so they are not merged, and the
  // nested calls made by the handler add nothing to the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 2) << "one call per change";
}

TEST_F(PreferencesManagerTest, DisabledApplicationsSuiteIsSeparate) {
  auto suite = m_manager->disabledApplicationsDefaults();
  EXPECT_EQ(suite->suiteName(), QStringLiteral("name.tirl.Orvane.disabled_apps"));
  // The same key is then looked up in the main defaults, where it must be missing, and in a suite
  // requested afresh, where it must be found.
  suite->setStringArray(QStringLiteral("SuggestedDisabledApplicationPaths"), {QStringLiteral("/usr/bin/x")});
  EXPECT_FALSE(m_defaults->value(QStringLiteral("SuggestedDisabledApplicationPaths")));
  EXPECT_EQ(m_manager->disabledApplicationsDefaults()->stringArrayValue(QStringLiteral("SuggestedDisabledApplicationPaths")),
            QStringList{QStringLiteral("/usr/bin/x")});
}

}  // namespace
