// The delay arithmetic, the row texts' notes and warning, and the hint-window
// delay's "Never" over real user defaults.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "settings/BoundedDelay.h"
#include "settings/DelayOptionsDescriptionModel.h"
#include "store/PreferencesManager.h"

using namespace settings;

namespace {

// Checks the delay settings in three layers: the arithmetic that clamps, rounds and steps a value,
// the warning and notes derived from stored values and bindings, and the hint-window control that
// reads and writes the defaults itself. The arithmetic and the notes need no storage; the other
// tests run on a fixture with file-backed defaults. Those tests often write a raw number straight
// to the defaults, past any control, to see how out-of-range or non-numeric values are read.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Gives each test its own empty folder, so a key counts as absent until the test writes it. The
// aliases further down only give the suites separate names.
struct DefaultsFixture : ::testing::Test {
  QTemporaryDir folder;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
};

TEST(BoundedDelay, NormalisesClampsAndRoundsToMilliseconds) {
  const BoundedDelay activation = DelaySettings::activation.bounds;  // 0.05 to 0.5, default 0.2
  // Finite values are clamped and rounded, so 0.9 becomes 0.5 and 0.1235 becomes 0.124. Infinities
  // are not clamped: like NaN they give the default, so inf ends at 0.2 and not at the upper bound
  // 0.5.
  struct Case {
    double in, out;
  } cases[] = {{0.0, 0.05}, {-3, 0.05}, {0.9, 0.5}, {0.1234, 0.123}, {0.1235, 0.124}, {0.1995, 0.2},
               {nan, 0.2},  {inf, 0.2}, {-inf, 0.2}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(activation.normalized(c.in), c.out) << c.in;
  EXPECT_DOUBLE_EQ(roundedToMilliseconds(-0.0005), -0.001);  // halves away from zero
}

TEST(BoundedDelay, StepperGoesToTheNextWholeStepAndStopsAtTheBounds) {
  // A step lands on a multiple of the setting's step instead of adding the step to the value. With
  // steps of 0.05, 0.23 goes up to 0.25 and down to 0.2, not to 0.28 and 0.18; with steps of 0.5,
  // 1.2 goes to 1.5 or 1.0. At a bound the value stays put, as 30 does going up.
  struct Case {
    const DelaySetting& setting;
    double from, up, down;
  } cases[] = {
      {DelaySettings::suppressionAfterTyping, 0.23, 0.25, 0.2},
      {DelaySettings::suppressionAfterTyping, 0.25, 0.3, 0.2},
      {DelaySettings::suppressionAfterTyping, 0.5, 0.5, 0.45},
      {DelaySettings::suppressionAfterTyping, 0.0, 0.05, 0.0},
      {DelaySettings::activation, 0.2, 0.25, 0.15},
      {DelaySettings::activation, 0.05, 0.1, 0.05},
      {DelaySettings::singleModifierTapMaximumDuration, 0.35, 0.36, 0.34},
      {DelaySettings::tapLeaderIdleTimeout, 30, 30, 29.5},
      {DelaySettings::tapLeaderIdleTimeout, 1.2, 1.5, 1.0},
  };
  for (const auto& c : cases) {
    const BoundedDelay& b = c.setting.bounds;
    EXPECT_DOUBLE_EQ(b.steppedUp(c.from), c.up) << c.setting.key.toStdString() << " " << c.from;
    EXPECT_DOUBLE_EQ(b.steppedDown(c.from), c.down) << c.setting.key.toStdString() << " " << c.from;
  }
}

TEST(BoundedDelay, ResetIsDisabledOnlyAtTheDefaultToTheMillisecond) {
  const BoundedDelay single = DelaySettings::singleModifierTapMaximumDuration.bounds;
  EXPECT_TRUE(single.isAtDefault(0.35));
  // 0.3504 rounds to 0.350, so it counts as the default although the raw numbers differ.
  EXPECT_TRUE(single.isAtDefault(0.3504));
  EXPECT_FALSE(single.isAtDefault(0.36));
  EXPECT_DOUBLE_EQ(single.resetValue(), 0.35);
}

using DelayDefaults = DefaultsFixture;

TEST_F(DelayDefaults, ActivationWarningBelowTheRecommendedDelay) {
  const QString key = PreferenceKeys::TapPreservingHoldLeaderActivationDelay;
  EXPECT_FALSE(DelaySettings::showsActivationDelayWarning(*defaults));  // absent: the default 0.2
  // The expected answers fit the normalised value: 0.1995 counts as 0.2 and does not warn, 0.0
  // becomes 0.05 and does, and NaN falls back to the default 0.2. The limit 0.2 itself gives no
  // warning.
  struct Case {
    double stored;
    bool warns;
  } cases[] = {{0.15, true}, {0.0, true}, {0.2, false}, {0.1995, false}, {0.5, false}, {0.9, false}, {nan, false}};
  for (const auto& c : cases) {
    defaults->setNumber(key, c.stored);
    EXPECT_EQ(DelaySettings::showsActivationDelayWarning(*defaults), c.warns) << c.stored;
  }
}

// Rows of the given leader keys, each enabled or not.
std::vector<FlatKeysAndActionRow> rowsWith(std::initializer_list<std::pair<LeaderKey, bool>> leaders) {
  // Only the leader key and the enabled flag are set; the other fields keep their defaults, so the
  // notes are tested against these two alone.
  std::vector<FlatKeysAndActionRow> rows;
  for (const auto& [leader, enabled] : leaders) {
    FlatKeysAndActionRow row;
    row.leaderKey = leader;
    row.enabled = enabled;
    rows.push_back(row);
  }
  return rows;
}

TEST(DelayOptionsDescriptionModel, NotesNameTheDelaysNoEnabledLeaderUses) {
  const LeaderKey tapPreservingHold = LeaderKey::hold(49, true);
  const LeaderKey dedicatedHold = LeaderKey::hold(49, false);
  const LeaderKey comboTap = LeaderKey::tap(HotKey::combo(49, 0x100));
  const LeaderKey singleModifierTap = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::control));
  // Which of rows 1, 2, 3, 4, 5 carry a note.
  struct Case {
    const char* name;
    // nullopt means the bindings are unknown and gives no notes, while an empty list is a known
    // configuration that uses none of the noted delays. Rows 1 and 2 need an enabled
    // tap-preserving hold, row 3 an enabled tap of either sort, and row 5 an enabled
    // single-modifier tap. Row 4 carries no note in any case.
    std::optional<std::vector<FlatKeysAndActionRow>> bindings;
    std::array<bool, 5> notes;
  } cases[] = {
      {"no rows given", std::nullopt, {false, false, false, false, false}},
      {"empty configuration", std::vector<FlatKeysAndActionRow>{}, {true, true, true, false, true}},
      {"all disabled", rowsWith({{tapPreservingHold, false}, {singleModifierTap, false}}), {true, true, true, false, true}},
      {"dedicated hold only", rowsWith({{dedicatedHold, true}}), {true, true, true, false, true}},
      {"tap-preserving hold", rowsWith({{tapPreservingHold, true}}), {false, false, true, false, true}},
      {"combination tap only", rowsWith({{comboTap, true}}), {true, true, false, false, true}},
      {"single-modifier tap", rowsWith({{singleModifierTap, true}}), {true, true, false, false, false}},
      {"everything", rowsWith({{tapPreservingHold, true}, {singleModifierTap, true}}), {false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    const DelayOptionsDescriptionModel model(c.bindings);
    // Stops the test before the loop would index past a shorter list.
    ASSERT_EQ(model.rows.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(model.rows[i].applicabilityNote.has_value(), c.notes[i]) << c.name << ", row " << i + 1;
    }
  }
  const DelayOptionsDescriptionModel model(std::vector<FlatKeysAndActionRow>{});
  EXPECT_EQ(*model.rows[0].applicabilityNote,
            "Current configuration: no enabled tap-preserving hold leaders use this setting.");
  EXPECT_EQ(*model.rows[2].applicabilityNote, "Current configuration: no enabled tap leaders use this setting.");
  EXPECT_TRUE(model.rows[1].warning.has_value());
  EXPECT_TRUE(model.rows[1].description.contains("\n\n"));
  // Together with the check of row 2 above, this covers all five rows: only the second has a
  // warning.
  for (size_t i : {0u, 2u, 3u, 4u}) EXPECT_FALSE(model.rows[i].warning) << i;
}

using HintDelay = DefaultsFixture;

TEST_F(HintDelay, NeverRemembersTheAutomaticDelayAndResetTurnsItOff) {
  const QString key = PreferenceKeys::HintWindowDelayAfterSpaceKeyDown;
  HintWindowDelay hint(defaults);
  EXPECT_FALSE(hint.isNever());
  EXPECT_TRUE(hint.resetDisabled());  // 0

  hint.setFieldValue(1.5);
  EXPECT_EQ(defaults->numberValue(key), 1.5);
  hint.setNever(true);
  // Never is stored as -1 under the same key as the delay, so the 1.5 has to be kept under a key
  // of its own to come back later.
  EXPECT_EQ(defaults->numberValue(key), -1.0);
  EXPECT_DOUBLE_EQ(hint.fieldValue(), 1.5);  // shown greyed out
  EXPECT_TRUE(hint.inputsDisabled());
  // Reset stays available here because never is not the default, which is a delay of 0.
  EXPECT_FALSE(hint.resetDisabled());
  hint.setNever(false);
  EXPECT_EQ(defaults->numberValue(key), 1.5);

  // Across a restart: a new control over the same stored values.
  hint.setNever(true);
  HintWindowDelay restarted(defaults);
  restarted.rememberAutomaticDelay();  // never: keeps the remembered 1.5
  restarted.setNever(false);
  EXPECT_EQ(defaults->numberValue(key), 1.5);

  // Reset from never gives the default 0, not the remembered 1.5.
  restarted.setNever(true);
  restarted.reset();
  EXPECT_EQ(defaults->numberValue(key), 0.0);
  EXPECT_FALSE(restarted.isNever());
  EXPECT_TRUE(restarted.resetDisabled());
}

TEST_F(HintDelay, NormalisesWhatItStoresAndShows) {
  const QString key = PreferenceKeys::HintWindowDelayAfterSpaceKeyDown;
  HintWindowDelay hint(defaults);
  // A negative stored value other than the -1 of never is shown as 0, and 7 is cut to the upper
  // bound 5. The same control is used for every case, so it must read the defaults again on each
  // call.
  struct Case {
    double stored, shown;
  } cases[] = {{-0.5, 0}, {nan, 0}, {7, 5}, {2.2226, 2.223}};
  for (const auto& c : cases) {
    defaults->setNumber(key, c.stored);
    EXPECT_DOUBLE_EQ(hint.fieldValue(), c.shown) << c.stored;
  }
  // The value is clamped before it is stored, and the remembered delay gets the same 5, so turning
  // never on and off could not bring back the 9.
  hint.setFieldValue(9);
  EXPECT_EQ(defaults->numberValue(key), 5.0);
  EXPECT_EQ(defaults->numberValue(PreferenceKeys::HintWindowAutomaticDelayBeforeNever), 5.0);
}

}  // namespace
