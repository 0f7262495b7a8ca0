// A change of the key bindings as the rows and names it touches: applied to a
// configuration another writer changed meanwhile, it keeps their change; its
// inverse undoes it alone; and it knows when undoing it would take back
// someone else's change.
#include <gtest/gtest.h>

#include "ConfigurationStoreTestSupport.h"
#include "store/ConfigurationEdit.h"
#include "store/ConfigurationStore.h"

using namespace storetest;

namespace {

using Rows = std::vector<FlatKeysAndActionRow>;

FlatKeysAndActionRow row(const QString& url, int key) { return makeRow({0, key}, url); }

QStringList urlsOf(const Rows& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.action.kind.getIf<Action::Kind::OpenURL>()->url;
  return out;
}

FlatKeysAndActionRow changed(FlatKeysAndActionRow r, const QString& url) {
  r.action = Action(Action::Kind::OpenURL{url, std::nullopt, std::nullopt, std::nullopt});
  return r;
}

// The editor worked on `mine`; the file holds `theirs` (the editor's rows with
// the tool's additions and changes). The edit keeps all of theirs it did not touch.
TEST(ConfigurationEditTest, AppliedToAListChangedMeanwhileKeepsTheOtherWritersRows) {
  const auto a = row("a", 11), b = row("b", 12), c = row("c", 13);
  const auto tool = row("tool", 14);
  const Rows mine{a, b, c};
  Rows theirs{a, tool, b, c};
  theirs[3] = changed(c, "c by tool");

  struct Case {
    const char* name;
    Rows after;  // the editor's rows after its change
    QStringList expected;
  };
  const auto pasted = row("pasted", 15), pasted2 = row("pasted 2", 16);
  const std::vector<Case> cases = {
      {"change", {changed(a, "a2"), b, c}, {"a2", "tool", "b", "c by tool"}},
      {"delete", {a, c}, {"a", "tool", "c by tool"}},
      {"add after a row", {a, pasted, pasted2, b, c}, {"a", "pasted", "pasted 2", "tool", "b", "c by tool"}},
      {"add first", {pasted, a, b, c}, {"pasted", "a", "tool", "b", "c by tool"}},
      {"replace a duplicate with a new row", {a, pasted, c}, {"a", "pasted", "tool", "c by tool"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigurationEdit edit = ConfigurationEdit::betweenRows(mine, c.after);
    EXPECT_EQ(urlsOf(edit.applied(theirs)), c.expected);
    EXPECT_EQ(urlsOf(edit.applied(mine)), urlsOf(c.after)) << "on the rows it was made on, it gives its result";
    // Undone on top of the merged list, only the edit goes (a row that comes
    // back follows the row it followed, wherever others put theirs).
    QStringList undone = urlsOf(edit.inverse().applied(edit.applied(theirs)));
    QStringList expected = urlsOf(theirs);
    undone.sort();
    expected.sort();
    EXPECT_EQ(undone, expected);
  }
}

TEST(ConfigurationEditTest, ARowWhoseAnchorIsGoneGoesLast) {
  const auto a = row("a", 11), b = row("b", 12), added = row("added", 13);
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows({a, b}, {a, added, b});
  EXPECT_EQ(urlsOf(edit.applied(Rows{b})), (QStringList{"b", "added"}));
}

TEST(ConfigurationEditTest, IsCurrentOnlyWhileItsRowsAndNamesAreAsItLeftThem) {
  const auto a = row("a", 11), b = row("b", 12);
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows({a, b}, {changed(a, "a2")})
                                     .followedBy(ConfigurationEdit::namingGroup(LeaderKey(), {0}, std::nullopt, "Apps"));
  const auto check = [&](const Rows& rows, const QString& name) {
    std::vector<KeyBindingGroupMetadata> names;
    if (!name.isEmpty()) names.push_back(KeyBindingGroupMetadata{LeaderKey(), {0}, name});
    return edit.isCurrentIn(ConfigurationEdit::rowLookup(rows), ConfigurationEdit::nameLookup(names));
  };
  const auto tool = row("tool", 13);
  EXPECT_TRUE(check({changed(a, "a2"), tool}, "Apps")) << "a row it did not touch does not count";
  EXPECT_FALSE(check({changed(a, "a by tool")}, "Apps")) << "its row changed again";
  EXPECT_FALSE(check({changed(a, "a2"), b}, "Apps")) << "the row it deleted is back";
  EXPECT_FALSE(check({changed(a, "a2")}, "Renamed")) << "its group name changed again";
}

// Keystrokes in one field become one change from the first state to the last.
TEST(ConfigurationEditTest, FollowedByKeepsTheFirstBeforeAndTheLastAfter) {
  const auto a = row("a", 11);
  const ConfigurationEdit typed = ConfigurationEdit::changingRow(a, changed(a, "a1"))
                                      .followedBy(ConfigurationEdit::changingRow(changed(a, "a1"), changed(a, "a12")));
  ASSERT_EQ(typed.rows().size(), 1u);
  EXPECT_EQ(typed.rows()[0].before, a);
  EXPECT_EQ(typed.rows()[0].after, changed(a, "a12"));
  EXPECT_TRUE(ConfigurationEdit::changingRow(a, changed(a, "x"))
                  .followedBy(ConfigurationEdit::changingRow(changed(a, "x"), a))
                  .isEmpty());
}

// Group names go with the configuration; a name whose group has no rows is
// not kept, and the edit records the names the store dropped that way.
TEST(ConfigurationEditTest, GroupNamesAreAppliedAndNamesDroppedWithTheirRowsAreRecorded) {
  const auto inGroup = makeRow({0, 11}, "a"), other = makeRow({2}, "b");
  AppConfiguration configuration;
  configuration.setBindings({inGroup, other});
  configuration.groupMetadata = {KeyBindingGroupMetadata{inGroup.leaderKey, {0}, "Apps"}};

  const ConfigurationEdit rename =
      ConfigurationEdit::namingGroup(inGroup.leaderKey, {0}, QString("Apps"), QString("Tools"));
  const AppConfiguration renamed = rename.applied(configuration);
  ASSERT_EQ(renamed.groupMetadata.size(), 1u);
  EXPECT_EQ(renamed.groupMetadata[0].name, "Tools");
  EXPECT_EQ(rename.inverse().applied(renamed).groupMetadata[0].name, "Apps");

  const ConfigurationEdit deletion = ConfigurationEdit::betweenRows({inGroup, other}, {other});
  const AppConfiguration after = deletion.applied(configuration);
  EXPECT_TRUE(after.groupMetadata.empty());
  const ConfigurationEdit recorded = deletion.droppingGroupNames(configuration.groupMetadata, after.groupMetadata);
  ASSERT_EQ(recorded.groupNames().size(), 1u);
  const AppConfiguration undone = recorded.inverse().applied(after);
  EXPECT_EQ(urls(undone), (QStringList{"a", "b"}));
  ASSERT_EQ(undone.groupMetadata.size(), 1u);
  EXPECT_EQ(undone.groupMetadata[0].name, "Apps");
}

// 10,000 pasted rows after one anchor each: applied in linear time (a
// quadratic insert would take minutes here under the sanitizers).
TEST(ConfigurationEditTest, ALargeEditAppliesInOnePass) {
  Rows before, after;
  for (int i = 0; i < 10000; ++i) before.push_back(makeRow({0, 11, i}, QString::number(i)));
  after = before;
  for (int i = 0; i < 10000; ++i) after.push_back(makeRow({1, 11, i}, "new" + QString::number(i)));
  const ConfigurationEdit edit = ConfigurationEdit::betweenRows(before, after);
  const Rows applied = edit.applied(before);
  ASSERT_EQ(applied.size(), 20000u);
  EXPECT_EQ(applied.back().id, after.back().id);
}

}  // namespace
