/*
 * Checks how named key groups are identified, cleaned up and looked up. A group is a leader key
 * plus a key prefix. normalized() filters a list of named groups against the binding rows,
 * lookup() turns the result into a table, and nameFor() queries that table. Neither the identity
 * text nor the lookup tells a hold leader that keeps its tap function from one that does not.
 */
#include "model/KeyGroupNames.h"

#include <gtest/gtest.h>

namespace {

const LeaderKey kSpace = LeaderKey::hold(49, true);

// The action is a filler; the cases vary only leader and keys.
FlatKeysAndActionRow row(LeaderKey leader, std::vector<int> keys) {
  FlatKeysAndActionRow r;
  r.leaderKey = leader;
  r.keys = std::move(keys);
  r.action = Action(Action::Kind::Sleep{});
  return r;
}

KeyBindingGroupMetadata group(LeaderKey leader, std::vector<int> keys, const char* name) {
  return KeyBindingGroupMetadata{leader, std::move(keys), QString::fromUtf8(name)};
}

TEST(KeyGroupNames, IdentityTexts) {
  EXPECT_EQ(KeyBindingGroupMetadata::id(kSpace, {11, 12}), "49(0)|11.12");
  EXPECT_EQ(KeyBindingGroupMetadata::id(kSpace, {}), "49(0)|");
  EXPECT_EQ(KeyBindingGroupMetadata::id(LeaderKey::hold(49, false), {11}), "49(0)|11");
  EXPECT_EQ(KeyBindingGroupMetadata::id(LeaderKey::tap(HotKey::combo(49, 256)), {3}), "49(256)|3");
  // A lone modifier has no main key, so its own code, 59 for control, stands in the parentheses
  // with nothing before them.
  EXPECT_EQ(KeyBindingGroupMetadata::id(LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::control)), {3}),
            "(59)|3");
  // A tap leader on the same key with no modifiers shares the identity.
  EXPECT_EQ(KeyBindingGroupMetadata::id(LeaderKey::tap(HotKey::combo(49, 0)), {11}), "49(0)|11");
  EXPECT_EQ(group(kSpace, {1, 2}, "x").id(), "49(0)|1.2");
}

TEST(KeyGroupNames, NormalizedKeepsNamedInnerGroupsOnly) {
  const std::vector<FlatKeysAndActionRow> rows{row(kSpace, {11, 12, 13})};
  // Against the one row 11,12,13: the empty prefix is dropped, {11} and {11,12} stay with trimmed
  // names, the full sequence goes because no binding continues past it, and {12} begins no row.
  // "Second" loses to the earlier name for {11}.
  const auto kept = KeyBindingGroupMetadata::normalized(
      {group(kSpace, {}, "Leader"), group(kSpace, {11}, " Browsers \n"), group(kSpace, {11, 12}, "Tools"),
       group(kSpace, {11, 12, 13}, "Leaf"), group(kSpace, {12}, "Other"), group(kSpace, {11}, "Second"),
       group(kSpace, {11, 12}, " \n ")},
      rows);
  EXPECT_EQ(kept, (std::vector<KeyBindingGroupMetadata>{group(kSpace, {11}, "Browsers"),
                                                        group(kSpace, {11, 12}, "Tools")}));
  // A whitespace-only first entry does not block a later named one.
  const auto later = KeyBindingGroupMetadata::normalized({group(kSpace, {11}, "  "), group(kSpace, {11}, "B")}, rows);
  EXPECT_EQ(later, (std::vector<KeyBindingGroupMetadata>{group(kSpace, {11}, "B")}));
  // Without a longer binding the group loses its name.
  EXPECT_TRUE(KeyBindingGroupMetadata::normalized({group(kSpace, {11}, "B")}, {row(kSpace, {11})}).empty());
  // Leaders match by identity: a tap on the same key without modifiers does,
  // another hold key does not; the match need not be in the first row.
  const std::vector<FlatKeysAndActionRow> mixed{row(LeaderKey::hold(48, true), {11, 1}), row(kSpace, {12, 1}),
                                                row(LeaderKey::tap(HotKey::combo(49, 0)), {11, 1})};
  // {11} matches through the third row. The first row has the right keys but leader 48, and {13}
  // starts no row.
  EXPECT_EQ(KeyBindingGroupMetadata::normalized({group(kSpace, {11}, "B"), group(kSpace, {13}, "C")}, mixed),
            (std::vector<KeyBindingGroupMetadata>{group(kSpace, {11}, "B")}));
  EXPECT_TRUE(KeyBindingGroupMetadata::normalized({group(LeaderKey::hold(50, true), {11}, "B")}, mixed).empty());
}

TEST(KeyGroupNames, LookupSharesNamesAcrossHoldVariants) {
  const auto entries = KeyBindingGroupMetadata::normalized({group(kSpace, {11}, "Browsers")}, {row(kSpace, {11, 1})});
  const auto table = KeyBindingGroupMetadata::lookup(entries);
  EXPECT_EQ(KeyBindingGroupMetadata::nameFor(LeaderKey::hold(49, false), {11}, table), "Browsers");
  EXPECT_EQ(KeyBindingGroupMetadata::nameFor(kSpace, {12}, table), std::nullopt);
  const auto withEmpty = KeyBindingGroupMetadata::lookup({group(kSpace, {3}, "")});
  // This entry skipped normalized(), so its empty name reaches the table and must still read as no
  // name.
  EXPECT_EQ(KeyBindingGroupMetadata::nameFor(kSpace, {3}, withEmpty), std::nullopt);
}

}  // namespace
