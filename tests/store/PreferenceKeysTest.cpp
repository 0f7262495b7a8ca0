#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "store/PreferencesManager.h"

namespace {

// A key typed twice in the table (a copied entry left unrenamed) would make two
// settings read and write one value.
TEST(PreferenceKeysTest, EveryKeyIsSpeltOnce) {
  QSet<QString> seen;
  for (const PreferenceEntry& entry : PreferenceKeys::all()) {
    EXPECT_FALSE(entry.key.isEmpty());
    EXPECT_FALSE(seen.contains(entry.key)) << entry.key.toStdString() << " appears twice";
    seen.insert(entry.key);
  }
  EXPECT_TRUE(seen.contains(PreferenceKeys::GlobalEnabled.key)) << "all() lists the table";
  EXPECT_TRUE(seen.contains(PreferenceKeys::SuggestedDisabledApplicationPaths.key)) << "all() lists the table";
}

// The defaults registered at start-up come from the shipped resource: it must
// hold exactly the table's registered entries, with the table's values.
TEST(PreferenceKeysTest, RegisteredDefaultsAreTheTablesRegisteredEntries) {
  QTemporaryDir dir;
  platform::FileUserDefaults defaults(dir.path(), QStringLiteral("name.tirl.Orvane"));
  PreferencesManager::registerDefaultPreferences(defaults);
  const QVariantMap registered = defaults.registeredDefaults();

  QStringList expected;
  for (const PreferenceEntry& entry : PreferenceKeys::all()) {
    if (!entry.registered) {
      EXPECT_FALSE(registered.contains(entry.key)) << entry.key.toStdString() << " is registered but not marked so";
      continue;
    }
    expected << entry.key;
    ASSERT_TRUE(registered.contains(entry.key)) << entry.key.toStdString() << " is not registered";
    const QVariant value = registered.value(entry.key);
    if (entry.defaultValue.typeId() == QMetaType::Double) {
      EXPECT_EQ(value.toDouble(), entry.defaultValue.toDouble()) << entry.key.toStdString();
    } else {
      EXPECT_EQ(value, entry.defaultValue) << entry.key.toStdString();
    }
  }
  QStringList registeredKeys = registered.keys();
  expected.sort();
  registeredKeys.sort();
  EXPECT_EQ(registeredKeys, expected) << "a registered key the table does not hold";
}

// Defaults the code also names as constants stay the table's.
TEST(PreferenceKeysTest, CodeDefaultsMatchTheTable) {
  EXPECT_EQ(PreferenceKeys::HintSearchTriggerKeyCode.defaultValue, PreferencesManager::defaultHintSearchTriggerKeyCode);
  EXPECT_EQ(PreferenceKeys::TapLeaderIdleTimeout.defaultValue, PreferencesManager::defaultTapLeaderIdleTimeout);
  EXPECT_EQ(PreferenceKeys::TapPreservingHoldLeaderActivationDelay.defaultValue,
            PreferencesManager::defaultHoldLeaderDelay);
  EXPECT_EQ(PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay.defaultValue,
            PreferencesManager::defaultHoldLeaderDelay);
}

}  // namespace
