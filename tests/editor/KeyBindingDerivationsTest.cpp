/*
 * Runs KeyBindingDerivations::make on small hand-built row lists and checks what one call derives:
 * the rows left by the quick filter, the rows left by the scope selection, the also-active rows,
 * their trees and the maps keyed by row id. The quick filter narrows both the selected and the
 * also-active rows, while the maps also take in rows that the filter hides. Results are mostly
 * compared as id lists, so order counts as well as membership. Sorting is tested directly through
 * sortedRows too, under several default locales.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "editor/KeyBindingDerivations.h"
#include "editor/EditorTestRows.h"

using namespace editor;
using namespace editor_test;

namespace {

std::vector<QUuid> idsOf(const std::vector<FlatKeysAndActionRow>& rows) {
  std::vector<QUuid> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

}  // namespace

// Absent rows differ from an empty list: the two optional row lists stay unset, while the other
// results are simply empty.
TEST(KeyBindingDerivations, WithoutRows) {
  const auto d = KeyBindingDerivations::make(std::nullopt, "x", {}, only({"/S"}), {}, "also-active");
  EXPECT_FALSE(d.searchedRows.has_value());
  EXPECT_FALSE(d.filteredRows.has_value());
  EXPECT_TRUE(d.alsoActiveRows.empty());
  EXPECT_TRUE(d.treePresentation.sections.empty());
  EXPECT_TRUE(d.alsoActiveTreePresentation.sections.empty());
  EXPECT_TRUE(d.conflictsByRowID.isEmpty());
  EXPECT_TRUE(d.holdLeaderTapBehaviorConflictsByRowID.isEmpty());
  EXPECT_TRUE(d.prefixActionEffectsByRowID.isEmpty());
}

TEST(KeyBindingDerivations, ScopeContextSelections) {
  const auto s = makeRow({1}, holdSpace(), only({"/S"}));
  const auto sm = makeRow({2}, holdSpace(), only({"/S", "/M"}));
  const auto all = makeRow({3});
  const auto notM = makeRow({4}, holdSpace(), allBut({"/M"}));
  const auto m = makeRow({5}, holdSpace(), only({"/M"}));
  const auto notS = makeRow({6}, holdSpace(), allBut({"/S"}));
  const std::vector<FlatKeysAndActionRow> rows{s, sm, all, notM, m, notS};

  auto d = KeyBindingDerivations::make(rows, "  ", {}, only({"/S"}), {}, "also-active");
  EXPECT_EQ(idsOf(*d.searchedRows), idsOf(rows));
  // The selection picks rows by equal scope, so sm is not listed here although it names /S too.
  // Instead sm, all and notM go to the also-active list because they apply in /S as well; m and
  // notS do not apply there and appear in neither list.
  EXPECT_EQ(idsOf(*d.filteredRows), (std::vector<QUuid>{s.id}));
  EXPECT_EQ(idsOf(d.alsoActiveRows), (std::vector<QUuid>{sm.id, all.id, notM.id}));
  EXPECT_TRUE(d.alsoActiveTreePresentation.sections[0].nodes[0].sectionID.startsWith("also-active|"));

  // For an all-except selection nothing is reported as also active, even though the row for all
  // applications covers the same ones.
  d = KeyBindingDerivations::make(rows, "", {}, allBut({"/S"}), {}, "also-active");
  EXPECT_EQ(idsOf(*d.filteredRows), (std::vector<QUuid>{notS.id}));
  EXPECT_TRUE(d.alsoActiveRows.empty());

  d = KeyBindingDerivations::make(rows, "", {}, std::nullopt, {}, "also-active");
  EXPECT_EQ(idsOf(*d.filteredRows), idsOf(rows));
  EXPECT_TRUE(d.alsoActiveRows.empty());

  // The quick filter narrows the also-active rows too.
  d = KeyBindingDerivations::make(rows, "k:then D | k:then H", {}, only({"/S"}), {}, "also-active");
  // s drops out although its scope is the selected one: the filter keeps the rows with key codes 2
  // and 4, whose texts have D or H after "then".
  EXPECT_EQ(idsOf(*d.searchedRows), (std::vector<QUuid>{sm.id, notM.id}));
  EXPECT_EQ(idsOf(d.alsoActiveRows), (std::vector<QUuid>{sm.id, notM.id}));
}

TEST(KeyBindingDerivations, MapsCoverHiddenRowsAndDropBranchKinds) {
  const auto visible = makeRow({kA});
  const auto hidden = makeRow({kA}, holdSpace(false), only({"/Hidden"}));
  const auto branch = makeRow({kS}, holdSpace(), allApps(), true, -1);
  const auto longer = makeRow({kS, kD});
  const std::vector<FlatKeysAndActionRow> rows{visible, hidden, branch, longer};
  const auto d = KeyBindingDerivations::make(rows, "scope:all applications", {}, std::nullopt, {}, "x");
  EXPECT_EQ(idsOf(*d.searchedRows), (std::vector<QUuid>{visible.id, branch.id, longer.id}));
  // Stops the test if the entry is missing, because value() would then return an empty default and
  // at(0) would have no element to read.
  ASSERT_TRUE(d.conflictsByRowID.contains(visible.id));
  EXPECT_EQ(d.conflictsByRowID.value(visible.id).at(0).conflictingRow, hidden);
  EXPECT_FALSE(d.conflictsByRowID.contains(branch.id));
  EXPECT_FALSE(d.conflictsByRowID.contains(longer.id));
  // The keys of branch, S, are the beginning of the keys of longer, S D, so branch shows up as a
  // prefix effect and not as a conflict.
  EXPECT_EQ(d.prefixActionEffectsByRowID.value(longer.id), std::vector<ShortcutPrefixActionEffect>{{branch}});
  // All four rows have an entry, the filtered-out one included, since hidden is the row built with
  // holdSpace(false).
  EXPECT_EQ(d.holdLeaderTapBehaviorConflictsByRowID.size(), 4);
}

TEST(KeyBindingDerivations, SortOrder) {
  auto b = makeRow({kB});
  auto a2 = makeRow({kA}, holdSpace(), allApps(), false);
  auto a1 = makeRow({kA});
  auto item10 = rowWith(Action::Kind::Notification{"item 10"});
  auto item9 = rowWith(Action::Kind::Notification{"Item 9"});
  const std::vector<FlatKeysAndActionRow> rows{b, a2, a1};
  using SD = KeyBindingSortDescriptor;
  // a2 and a1 have the same trigger, so the tie keeps their input order. The next sort breaks it
  // with a second descriptor, where descending puts the enabled a1 first.
  EXPECT_EQ(idsOf(sortedRows(rows, {{SD::Column::trigger, true}})), (std::vector<QUuid>{a2.id, a1.id, b.id}));
  EXPECT_EQ(idsOf(sortedRows(rows, {{SD::Column::trigger, true}, {SD::Column::enabled, false}})),
            (std::vector<QUuid>{a1.id, a2.id, b.id}));
  EXPECT_EQ(idsOf(sortedRows(rows, {{SD::Column::trigger, false}, {SD::Column::enabled, true}})),
            (std::vector<QUuid>{b.id, a2.id, a1.id}));
  EXPECT_EQ(idsOf(sortedRows(rows, {})), idsOf(rows));
  // Numbers inside texts compare by value, letters without case.
  EXPECT_EQ(idsOf(sortedRows({item10, item9}, {{SD::Column::target, true}})),
            (std::vector<QUuid>{item9.id, item10.id}));

  // Descending order must not reverse ties: a2 still comes before a1, as in the input.
  const auto d = KeyBindingDerivations::make(rows, "", {{SD::Column::trigger, false}}, std::nullopt, {}, "x");
  EXPECT_EQ(idsOf(*d.filteredRows), (std::vector<QUuid>{b.id, a2.id, a1.id}));
}

// The list's order is case-insensitive and digit-aware in every locale, the C
// (POSIX) locale of minimal systems included, and for every column.
TEST(KeyBindingDerivations, SortOrderFollowsTheLocaleAlsoUnderC) {
  // Copies the current default locale, which is process-wide and has to be put back at the end so
  // that later tests do not run under German.
  const QLocale before;
  // A comparison by code point would put É after z, and one by digits would put Item 10 before
  // Item 9.
  const QStringList expected{QString::fromUtf8("Éclair"), "Item 1", "item 2", "Item 9", "Item 10", "zeta"};
  std::vector<FlatKeysAndActionRow> rows;
  for (const QString& text : {QStringLiteral("Item 10"), QString::fromUtf8("Éclair"), QStringLiteral("zeta"),
                              QStringLiteral("item 2"), QStringLiteral("Item 1"), QStringLiteral("Item 9")}) {
    rows.push_back(rowWith(Action::Kind::Notification{text}));
  }
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::German, QLocale::Germany)}) {
    SCOPED_TRACE(locale.name().toStdString());
    QLocale::setDefault(locale);
    QStringList sorted;
    for (const auto& row : sortedRows(rows, {{KeyBindingSortDescriptor::Column::target, true}})) {
      sorted << std::get<Action::Kind::Notification>(row.action.kind.value).title;
    }
    EXPECT_EQ(sorted.join(" | ").toStdString(), expected.join(" | ").toStdString());
  }
  QLocale::setDefault(before);
}
