/*
 * Checks three selection rules of the key-binding list: which single row acts as source, what a
 * range click selects, and what stays selected after a deletion. The range and deletion resolvers
 * are built from ids in display order, and positions in that list decide their results. An id
 * outside the list counts as hidden.
 */
#include <gtest/gtest.h>

#include "editor/KeyBindingSelection.h"
#include "editor/EditorTestRows.h"

using namespace editor;
using namespace editor_test;

namespace {

std::vector<QUuid> ids(int count) {
  std::vector<QUuid> out;
  for (int i = 0; i < count; ++i) out.push_back(QUuid::createUuid());
  return out;
}

}  // namespace

TEST(KeyBindingSelection, SingleSource) {
  const auto a = makeRow({kA});
  const auto b = makeRow({kB});
  EXPECT_EQ(KeyBindingSingleSelectionResolver::sourceRow({a, b}, {b.id}), b);
  EXPECT_EQ(KeyBindingSingleSelectionResolver::sourceRow({a, b}, {a.id, b.id}), std::nullopt);
  EXPECT_EQ(KeyBindingSingleSelectionResolver::sourceRow({a, b}, {QUuid::createUuid()}), std::nullopt);
  EXPECT_EQ(KeyBindingSingleSelectionResolver::sourceRow({a, b}, {}), std::nullopt);
}

TEST(KeyBindingSelection, ShiftClickRanges) {
  const auto r = ids(7);
  const KeyBindingTreeSelectionResolver resolver{r};
  const QUuid hidden = QUuid::createUuid();
  using Set = QSet<QUuid>;
  // A hidden target gives no selection at all, even when the anchor is visible.
  EXPECT_EQ(resolver.rangeSelection({r[1]}, r[1], hidden, false), std::nullopt);
  // Lost anchor: the lowest visible selected row takes its place.
  EXPECT_EQ(resolver.rangeSelection({r[2], r[5], hidden}, hidden, r[6], false), (Set{r[5], r[6]}));
  // Without an anchor r[5] is taken rather than r[2], and the range runs upwards to r[0].
  EXPECT_EQ(resolver.rangeSelection({r[2], r[5]}, std::nullopt, r[0], false),
            (Set{r[0], r[1], r[2], r[3], r[4], r[5]}));
  EXPECT_EQ(resolver.rangeSelection({hidden}, std::nullopt, r[3], true), (Set{r[3]}));
  EXPECT_EQ(resolver.rangeSelection({}, std::nullopt, r[3], false), (Set{r[3]}));
  EXPECT_EQ(resolver.rangeSelection({r[5]}, r[3], r[3], false), (Set{r[3]}));
  EXPECT_EQ(resolver.rangeSelection({r[5]}, r[3], r[3], true), (Set{r[3], r[5]}));
  // The final true adds the range to the old selection: r[1] to r[3] join r[6], although the
  // anchor itself was not selected.
  EXPECT_EQ(resolver.rangeSelection({r[6]}, r[1], r[3], true), (Set{r[1], r[2], r[3], r[6]}));
}

TEST(KeyBindingSelection, AfterDeletion) {
  const auto r = ids(7);
  const KeyBindingDeletionSelectionResolver resolver{r};
  using Set = QSet<QUuid>;
  // The search starts below the last deleted row, so r[5] is chosen and not the surviving r[2].
  EXPECT_EQ(resolver.selection({r[1], r[4]}, {r[1], r[4]}), (Set{r[5]}));
  // Nothing is left below r[6], so the nearest survivor above takes over.
  EXPECT_EQ(resolver.selection({r[5], r[6]}, {r[5], r[6]}), (Set{r[4]}));
  EXPECT_EQ(resolver.selection({r[1], r[4]}, {r[0], r[2]}), (Set{r[1], r[4]}));
  EXPECT_EQ(resolver.selection({r[1], r[4]}, {r[1]}), (Set{r[4]}));
  EXPECT_EQ(resolver.selection(Set(r.begin(), r.end()), Set(r.begin(), r.end())), Set{});
  const QUuid hidden = QUuid::createUuid();
  EXPECT_EQ(resolver.selection({hidden}, {hidden}), Set{});
  // Duplicated ids count at their first position.
  const KeyBindingDeletionSelectionResolver repeated{{r[0], r[1], r[2], r[0]}};
  // The first position, 0, leads on to r[1]; starting from the last one, 3, would leave only rows
  // above.
  EXPECT_EQ(repeated.selection({r[0]}, {r[0]}), (Set{r[1]}));
}
