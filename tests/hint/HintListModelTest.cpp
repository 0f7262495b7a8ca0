// The hint list: which rows a leader key lists, in which order, with which
// texts, colours and identities.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include <QFile>

#include "HintTestSupport.h"
#include "hint/HintApplicationIcons.h"
#include "common/Clock.h"
#include "store/KeyBindingUsageStore.h"

using namespace hinttest;
using namespace hinttest::keys;

namespace {

// Only the single key of each row is named: with an empty path and no leader, make() falls back to
// the key code, so 0 gives "A". The key code is dereferenced unchecked, so the rows passed in must
// carry one.
QStringList keyNamesOf(const HintRowList& list) {
  QStringList names;
  for (const auto& row : list) names << HintDisplayKeyPath::make(*row->keyCode(), {}, std::nullopt, false).keyName;
  return names;
}

// Leaving out the last argument means that no application is in front, which is a case of its own
// for scoped rows. The other inputs keep their defaults.
HintRowList listFor(const Rows& rows, const LeaderKey& leader, std::optional<QString> frontmost = std::nullopt) {
  HintListInputs inputs;
  inputs.frontmostAppPath = std::move(frontmost);
  return HintListModel::hintList(rows.shared(), leader, inputs);
}

}  // namespace

// Each dropped row that has keys starts with a first key of its own (C, E, G). If one leaked in,
// even as a node that only leads on to D, F or H, its name would show up next to "A".
TEST(HintList, FilteredRowsNeverAppearNotEvenAsPrefixes) {
  Rows rows;
  rows.add(kSpace, {A, B}, "kept")
      .add(kSpace, {C, D}, described("off"), false)
      .add(kSpace, {}, "no keys")
      .add(kSpace, {E, F}, Action(Action::Kind::InternalMethod{}))
      .add(kSpace, {G, H}, Action(Action::Kind::ReWaitTriggerKeys{}));
  EXPECT_EQ(keyNamesOf(listFor(rows, kSpace)), QStringList{"A"});
}

TEST(HintList, ScopesFollowTheFrontmostApplication) {
  Rows rows;
  rows.add(kSpace, {A}, "only editor").add(kSpace, {B}, "all but editor").add(kSpace, {C}, "everywhere");
  rows.rows[0].applicationScope = ApplicationScope::only({"/apps/editor.desktop"});
  rows.rows[1].applicationScope = ApplicationScope::allBut({"/apps/editor.desktop"});
  // With nothing in front, a row scoped to only the editor is left out, while one for all but the
  // editor is listed, just as for an application that neither scope names.
  EXPECT_EQ(keyNamesOf(listFor(rows, kSpace)), QStringList({"B", "C"}));
  EXPECT_EQ(keyNamesOf(listFor(rows, kSpace, "/apps/editor.desktop")), QStringList({"A", "C"}));
  EXPECT_EQ(keyNamesOf(listFor(rows, kSpace, "/apps/other.desktop")), QStringList({"B", "C"}));
}

// Four rows fold into two top-level nodes: A collects "first", "second" and the longer path A B,
// while C exists only because the path C D passes through it.
TEST(HintList, TreeShapeDuplicatesAndGroups) {
  Rows rows;
  rows.add(kSpace, {A}, "first").add(kSpace, {A}, "second").add(kSpace, {A, B}, "longer").add(kSpace, {C, D}, "deep");
  HintListInputs inputs;
  // A group name belongs to a leader plus a key path, here the path {C} under kSpace, so it lands
  // on the node that has no binding of its own.
  inputs.groupMetadata = {KeyBindingGroupMetadata{kSpace, {C}, QStringLiteral("Tools")}};
  const HintRowList list = HintListModel::hintList(rows.shared(), kSpace, inputs);
  ASSERT_EQ(list.size(), 2u);

  // The later duplicate wins; a prefix row has both a binding and a subrow.
  EXPECT_EQ(list[0]->hint(), "second");
  EXPECT_TRUE(list[0]->hintCanExecute());
  ASSERT_EQ(list[0]->subrows().size(), 1u);
  EXPECT_EQ(list[0]->subrows()[0]->hint(), "longer");

  // A node that only leads on: no binding, its group name, one subrow.
  EXPECT_EQ(list[1]->hint(), std::nullopt);
  EXPECT_FALSE(list[1]->hintCanExecute());
  EXPECT_EQ(list[1]->hintGroupName(), "Tools");
  EXPECT_EQ(list[1]->subrowCount(), 1);

  // rows() walks the tree one key at a time. The empty path gives back the top level, and a key
  // that is not found yields no value, whether it fails at the first step (Z) or below a node that
  // exists (C, then Z).
  ASSERT_TRUE(HintListModel::rows(list, {C}));
  EXPECT_EQ(HintListModel::rows(list, {C})->front()->hint(), "deep");
  EXPECT_EQ(HintListModel::rows(list, {}).value().size(), 2u);
  EXPECT_FALSE(HintListModel::rows(list, {Z}));
  EXPECT_FALSE(HintListModel::rows(list, {C, Z}));
}

TEST(HintList, KeysSortByDisplayNameWithSpaceNamedSpace) {
  Rows rows;
  // The order must come from the shown names, not the key codes: F10 has the lower code (109
  // against 122) but follows F1, and Delete comes first because it is shown as "Backspace". Space
  // sorts by its word, after S, not as a blank.
  for (int key : {E, Space, Delete, D, S, 122 /* F1 */, 109 /* F10 */}) rows.add(kCommandTap, {key}, "x");
  EXPECT_EQ(keyNamesOf(listFor(rows, kCommandTap)), QStringList({"Backspace", "D", "E", "F1", "F10", "S", "Space"}));
}

TEST(HintList, HoldLeadersMatchWhateverTheirTapFlag) {
  Rows rows;
  rows.add(kSpaceNoTap, {A}, "removes tap").add(kSpace, {B}, "keeps tap").add(kOptionJ, {C}, "tap");
  EXPECT_EQ(keyNamesOf(listFor(rows, kSpaceNoTap)), QStringList({"A", "B"}));
  EXPECT_EQ(keyNamesOf(listFor(rows, kSpace)), QStringList({"A", "B"}));

  // Listed in the tap-keeping form once any row keeps the tap; hold before tap.
  HintListInputs inputs;
  // The row that removes the tap was added first, so the form listed here does not depend on which
  // row comes first.
  const auto roots = HintListModel::hintLists(rows.shared(), inputs);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].leaderKey, kSpace);
  EXPECT_EQ(roots[1].leaderKey, kOptionJ);

  // The kOptionJ row is added first this time, to show that the order of the leaders does not
  // follow the order of the rows.
  Rows onlyRemoving;
  onlyRemoving.add(kOptionJ, {C}, "tap").add(kSpaceNoTap, {A}, "removes tap");
  const auto removing = HintListModel::hintLists(onlyRemoving.shared(), inputs);
  ASSERT_EQ(removing.size(), 2u);
  EXPECT_EQ(removing[0].leaderKey, kSpaceNoTap);

  // A leader whose rows are all filtered out is left out.
  Rows filtered;
  filtered.add(kOptionJ, {C}, described("off"), false).add(kSpace, {A}, "on");
  EXPECT_EQ(HintListModel::hintLists(filtered.shared(), inputs).size(), 1u);
  EXPECT_TRUE(HintListModel::hintLists(Rows().shared(), inputs).empty());
}

TEST(HintList, RowTextsAndAccessories) {
  // The two actions differ only in their last field. Both have true in the second place, so the
  // expected images also show that the last field wins when both are set.
  Action openApp(Action::Kind::OpenApp{QStringLiteral("/apps/files.desktop"), true, std::nullopt, std::nullopt});
  Action switchBack(Action::Kind::OpenApp{QStringLiteral("/apps/files.desktop"), true, std::nullopt, true});
  Rows rows;
  rows.add(kSpace, {A}, openApp)
      .add(kSpace, {B}, switchBack)
      .add(kSpace, {C}, Action(Action::Kind::Sleep{}, QStringLiteral("")))
      .add(kSpace, {D}, "Starter: Open the files");
  // Row B opens the same application but its icon is never read. A final count of 1 therefore also
  // shows that building the list made no separate lookup for it.
  int iconLookups = 0;
  HintListInputs inputs;
  inputs.iconProvider = [&](const QString& path) {
    ++iconLookups;
    return std::optional<HintApplicationIcon>(HintApplicationIcon{path + "#icon"});
  };
  const auto list = HintListModel::hintList(rows.shared(), kSpace, inputs);
  EXPECT_EQ(list[0]->hintAccessorySystemImageName(), "eye.slash");
  EXPECT_EQ(list[1]->hintAccessorySystemImageName(), "arrow.uturn.backward");
  EXPECT_EQ(list[2]->hintAccessorySystemImageName(), std::nullopt);
  EXPECT_EQ(list[0]->targetApplicationPath(), "/apps/files.desktop");
  // The icon is fetched once per row object.
  EXPECT_EQ(list[0]->targetApplicationIcon()->source, "/apps/files.desktop#icon");
  EXPECT_EQ(list[0]->targetApplicationIcon()->source, "/apps/files.desktop#icon");
  EXPECT_EQ(iconLookups, 1);
  // An empty description falls back to the kind's text; an untranslated
  // starter description is shown as it is.
  EXPECT_FALSE(list[2]->hint()->isEmpty());
  EXPECT_EQ(list[3]->hint(), "Starter: Open the files");
}

TEST(HintList, UsageColoursAndWeight) {
  constexpr double kDay = 86400;
  constexpr double kNow = 1746100800;  // 2025-05-01T12:00:00Z
  QTemporaryDir dir;
  KeyBindingUsageStore::Options options;
  options.usageFile = dir.filePath("usage.json");
  options.timeZone = QTimeZone::utc();
  options.isEnabledProvider = [] { return true; };
  options.clock = std::make_shared<common::ManualClock>(kNow);
  KeyBindingUsageStore usage(options);

  Rows rows;
  rows.add(kSpace, {A}, "never").add(kSpace, {B}, "long ago").add(kSpace, {C}, "three today")
      .add(kSpace, {D}, "two weeks ago").add(kSpace, {E}, "once today");
  usage.recordExecution(rows.rows[1].id, kSpace, kNow - 30 * kDay);
  // Executions at the same instant must each count: three reach the recent colour, while the
  // single one of row E does not.
  for (int i = 0; i < 3; ++i) usage.recordExecution(rows.rows[2].id, kSpace, kNow);
  usage.recordExecution(rows.rows[3].id, kSpace, kNow - 14 * kDay);  // score exactly 0.5
  usage.recordExecution(rows.rows[4].id, kSpace, kNow);

  HintListInputs inputs;
  inputs.usageStore = &usage;
  // The list reads the same instant as the store's clock, so the ages are exact and row D stays
  // right on its limit.
  inputs.now = [] { return kNow; };
  const auto list = HintListModel::hintList(rows.shared(), kSpace, inputs);
  struct Case {
    HintTextColor color;
    bool bold;
  };
  // In key order, A to E. Bold marks a row that was used but has faded, such as B after 30 days. A
  // row never used stays plain, and so does D, since a score of exactly 0.5 does not count as
  // faded.
  const Case expected[] = {{HintTextColor::standard, false},
                           {HintTextColor::standard, true},
                           {HintTextColor::recent, false},
                           {HintTextColor::standard, false},
                           {HintTextColor::standard, false}};
  // This has to stop the test on a mismatch, because the loop below indexes expected by the
  // position in the list.
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i]->hint()->toStdString());
    EXPECT_EQ(list[i]->hintTextColor(), expected[i].color);
    EXPECT_EQ(list[i]->hintTextFontBold(), expected[i].bold);
  }
  // The recent colour is the fainter one, so rows in frequent use step back behind the others.
  EXPECT_DOUBLE_EQ(alphaOf(HintTextColor::recent), 0.6);
  EXPECT_DOUBLE_EQ(alphaOf(HintTextColor::standard), 0.9);
}

TEST(HintDisplayKeyPathTest, IdsAndNames) {
  struct Case {
    int keyCode;
    std::vector<int> path;
    std::optional<LeaderKey> leader;
    bool includesLeader;
    QString id;
    QString keyName;
  };
  // An id starts with the leader even when the name leaves it out, and it ignores the tap flag:
  // both forms of Space give "49(0)", followed by 4 for H and 14 for E. Without a path or leader
  // it is the bare key code, which also keeps an unknown key such as 300 identifiable.
  const Case cases[] = {
      {E, {H, E}, kSpaceNoTap, true, "49(0):4:14", "Space H E"},
      {E, {H, E}, kSpace, false, "49(0):4:14", "H E"},
      {A, {}, std::nullopt, false, "0", "A"},
      {Space, {}, std::nullopt, false, "49", "Space"},
      {A, {A}, kOptionJ, true, "38(2048):0", QString::fromUtf8("Alt+J A")},
      {A, {A}, kCommandTap, true, "(55):0", QString::fromUtf8("Ctrl A")},
      {300, {}, std::nullopt, false, "300", "Unknown"},
  };
  for (const Case& c : cases) {
    const auto path = HintDisplayKeyPath::make(c.keyCode, c.path, c.leader, c.includesLeader);
    EXPECT_EQ(path.id, c.id);
    EXPECT_EQ(path.keyName, c.keyName);
    // The separate tokens and the joined name must stay in step, as both describe the same keys.
    EXPECT_EQ(path.keyTokens.join(' '), c.keyName);
  }
}

TEST(HintApplicationIconsTest, IconOfTheDesktopEntry) {
  QTemporaryDir dir;
  const QString entry = dir.filePath("editor.desktop");
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The action group comes first with an Icon line of its own, so a reader that took the first
  // match without tracking groups would return "wrong-group".
  file.write("[Desktop Action new]\nIcon=wrong-group\n\n[Desktop Entry]\nName=Editor\nIcon=accessories-text-editor\n");
  // Closing flushes the buffered text to disk, which must happen before the entry is read by its
  // path.
  file.close();
  EXPECT_EQ(HintApplicationIcons::desktopEntryIcon(entry), "accessories-text-editor");
  EXPECT_EQ(HintApplicationIcons::desktopEntryIcon(dir.filePath("missing.desktop")), std::nullopt);
  const auto provider = HintApplicationIcons::cachedProvider();
  EXPECT_EQ(provider(entry), HintApplicationIcon{"accessories-text-editor"});
  // With the entry gone, the second call can only be answered from what the provider remembered.
  file.remove();
  EXPECT_EQ(provider(entry), HintApplicationIcon{"accessories-text-editor"});  // kept for the run
}
