// The display model of the normal list: rows, previews, texts, the flash of a
// pressed key and when the view is rebuilt.
#include <gtest/gtest.h>

#include "HintTestSupport.h"
#include "common/Clock.h"
#include "hint/HintDisplayModel.h"
#include "hint/HintWindowViewState.h"

using namespace hinttest;
using namespace hinttest::keys;

namespace {

// Time moves only when a test advances the clock, so flashes end at exact moments. The classic
// flag is read through a callback, which lets a test switch the style after the model is built.
struct ModelFixture : ::testing::Test {
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  bool classic = false;
  // Members are initialised in the order they are declared, so the clock must stay above the
  // model, which takes it here.
  HintViewModel model{{clock, [this] { return classic; }}};
  int refreshes = 0;
  ModelFixture() {
    model.onRefresh = [this] { ++refreshes; };
  }
};

// The key names in row order, for checking sorting and dropped rows in one comparison.
QStringList keyNames(const std::vector<HintWindowRow>& rows) {
  QStringList out;
  for (const auto& row : rows) out << row.keyName;
  return out;
}

}  // namespace

// "second B" is handed in before "first B", so sorting by hint text as well would swap them and
// fail. The row without a key is dropped: five go in, four come out.
TEST_F(ModelFixture, RowsSortByKeyNameKeepingArrivalOrderOfEqualNames) {
  auto first = fake(B, QStringLiteral("first B"));
  auto second = fake(B, QStringLiteral("second B"));
  model.setHintList({fake(Space, QStringLiteral("space")), second, fake(std::nullopt, QStringLiteral("no key")),
                     fake(A, QStringLiteral("a")), first});
  const auto rows = model.displayRows();
  EXPECT_EQ(keyNames(rows), QStringList({"A", "B", "B", "Space"}));
  EXPECT_EQ(rows[1].hint, "second B");
  EXPECT_EQ(rows[2].hint, "first B");
  EXPECT_EQ(model.displaySeparatorCount(), 0);
}

TEST_F(ModelFixture, ChildPreviewsAndHiddenCounts) {
  auto withIcon = fake(C, QStringLiteral("Files"));
  withIcon->icon = HintApplicationIcon{"folder"};
  // The first two labels sit on either side of the limit: "Twelve chars" has 12 characters and
  // stays whole, "Thirteen char" has 13 and is cut to its first 12 plus an ellipsis.
  HintRowList five = {fake(A, QStringLiteral("Twelve chars")), fake(B, QStringLiteral("Thirteen char")), withIcon,
                      fake(D, QString()), fake(E, QString())};
  HintRowList withGaps = {fake(std::nullopt, QStringLiteral("skipped")), fake(Space, QString(), {fake(A)}),
                          fake(F, QString())};
  model.setHintList({fake(G, QStringLiteral("Group"), five), fake(H, QString(), withGaps),
                     fake(J, QString(), {fake(A), fake(B)})});
  const auto rows = model.displayRows();

  // Five children, but at most three previews; the remaining two appear only in the hidden count,
  // while subrowCount keeps all five.
  ASSERT_EQ(rows[0].childPreviews.size(), 3u);
  EXPECT_EQ(rows[0].childPreviews[0].label, "Twelve chars");
  EXPECT_EQ(rows[0].childPreviews[1].label, QString::fromUtf8("Thirteen cha…"));
  EXPECT_EQ(rows[0].childPreviews[2].label, std::nullopt);  // the icon stands for it
  EXPECT_EQ(rows[0].childPreviews[2].icon, HintApplicationIcon{"folder"});
  EXPECT_EQ(rows[0].subrowCount, 5);
  EXPECT_EQ(rows[0].hiddenChildPreviewCount, 2);
  EXPECT_TRUE(rows[0].hasSecondLine());

  // A subrow without a key is skipped, not replaced; a nameless group
  // previews as "…", a nameless leaf without a label.
  ASSERT_EQ(rows[1].childPreviews.size(), 2u);
  // Previews keep the order of the list, unlike the rows, which are sorted: by name F would come
  // before Space.
  EXPECT_EQ(rows[1].childPreviews[0].keyName, "Space");
  EXPECT_EQ(rows[1].childPreviews[0].label, QString::fromUtf8("…"));
  EXPECT_EQ(rows[1].childPreviews[1].label, std::nullopt);
  // The child without a key is not counted as hidden: three children, two previews, and still
  // zero.
  EXPECT_EQ(rows[1].hiddenChildPreviewCount, 0);
  EXPECT_FALSE(rows[1].hasSecondLine());  // no hint: the previews sit on the main line

  // Group alone has both a hint and previews; H and J have no hint, so their previews need no
  // second line.
  EXPECT_EQ(model.displaySecondLineRowCount(), 1);
  // No new hint list is set: the count must follow the style at the time of the call.
  classic = true;
  EXPECT_EQ(model.displaySecondLineRowCount(), 0);
}

// The order of preference is the hint, then a non-empty group name, then the number of subrows
// with singular or plural, then nothing. An empty group name counts as missing.
TEST(HintWindowRowText, ClassicHintText) {
  struct Case {
    QString hint;
    std::optional<QString> group;
    int subrows;
    QString expected;
  };
  const Case cases[] = {
      {"Open", std::nullopt, 3, "Open"},
      {"", std::nullopt, 1, "continues to 1 shortcut"},
      {"", QString("Tools"), 4, "Tools"},
      {"", QString(""), 4, "continues to 4 shortcuts"},
      {"", std::nullopt, 0, ""},
  };
  for (const Case& c : cases) {
    HintWindowRow row;
    row.hint = c.hint;
    row.groupName = c.group;
    row.subrowCount = c.subrows;
    EXPECT_EQ(row.classicHintText(), c.expected);
  }
}

// A flash lasts 0.18 s. The presses come at 0 and 0.1, so their clears fall due at 0.18 and 0.28;
// the check at 0.2 proves that the older clear leaves the newer flash alone.
TEST_F(ModelFixture, FlashLastsFromTheNewestPress) {
  model.setHintList({fake(A, QStringLiteral("a")), fake(B, QStringLiteral("b"))});
  model.selectRow(A);
  EXPECT_EQ(model.displayRows()[0].isSelected, true);
  clock->advance(0.1);
  model.selectRow(B);
  EXPECT_FALSE(model.displayRows()[0].isSelected);
  EXPECT_TRUE(model.displayRows()[1].isSelected);
  clock->advance(0.1);  // the first press's clear is due now and does nothing
  EXPECT_TRUE(model.displayRows()[1].isSelected);
  // Taken after both presses, so the difference below covers only the end of the flash, which must
  // refresh exactly once.
  const int before = refreshes;
  clock->advance(0.08);  // 0.18 s after the second press
  EXPECT_FALSE(model.displayRows()[1].isSelected);
  EXPECT_EQ(refreshes, before + 1);
}

TEST_F(ModelFixture, NewRowsEndAFlashAtOnce) {
  model.setHintList({fake(A, QStringLiteral("a"))});
  model.selectRow(A);
  // The same key comes back, so a flash carried over by key code would still show.
  model.setHintList({fake(A, QStringLiteral("a again"))});
  EXPECT_FALSE(model.displayRows()[0].isSelected);
  EXPECT_EQ(model.selectionFlashState().selectedKeyCode, std::nullopt);
  // The pending clear is cancelled too, not left on the clock to fire against the new rows.
  EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST_F(ModelFixture, RebuildsOnlyWhenTheCountdownChanges) {
  HintTapTimeoutPresentation presentation;
  presentation.countdown.generation = 3;
  presentation.countdown.duration = 2;
  model.setTapTimeoutPresentation(presentation);
  EXPECT_EQ(refreshes, 1);
  // An equal presentation is no change and must not refresh.
  model.setTapTimeoutPresentation(presentation);
  EXPECT_EQ(refreshes, 1);
  // Changing the emphasis alone is enough for a refresh, though the countdown's generation and
  // duration stay the same. Clearing the presentation is the third; clearing it again adds none.
  presentation.emphasis = HintTapTimeoutPresentation::Emphasis::subdued;
  model.setTapTimeoutPresentation(presentation);
  model.setTapTimeoutPresentation(std::nullopt);
  model.setTapTimeoutPresentation(std::nullopt);
  EXPECT_EQ(refreshes, 3);
}

TEST_F(ModelFixture, DisplayItemsAreCachedUntilAnInputChanges) {
  int reads = 0;
  // Counts how often the hint is read, which shows how often the display items are really built.
  // The pointer has no initial value, so it must be set before the row reaches the model.
  struct CountingRow : FakeHintRow {
    int* reads;
    std::optional<QString> hint() const override {
      ++*reads;
      return FakeHintRow::hint();
    }
  };
  auto row = std::make_shared<CountingRow>();
  row->code = A;
  row->reads = &reads;
  model.setHintList({row});
  model.displayItems();
  model.displaySeparatorCount();
  model.displaySecondLineRowCount();
  // Three queries share one build, and the build reads the hint just once.
  EXPECT_EQ(reads, 1);
  model.rootHintList = {};  // stored only
  model.displayItems();
  EXPECT_EQ(reads, 1);
  // The context keys are an input of the display items, so setting them discards the cached ones
  // and the next query reads the hint again.
  model.setContextKeyCodes({A});
  model.displayItems();
  EXPECT_EQ(reads, 2);
}

TEST(HintWindowRowText, AccessibilityLabels) {
  HintWindowRow plain;
  plain.keyName = "T";
  plain.hint = "Terminal";
  EXPECT_EQ(HintViewTexts::rowAccessibilityLabel(plain), "T, Terminal");

  HintWindowRow group = plain;
  group.keyName = "D";
  group.hint = "Daily notes";
  group.subrowCount = 1;
  group.childPreviews = {{38, "J", QString("Journal"), std::nullopt}};
  EXPECT_EQ(HintViewTexts::rowAccessibilityLabel(group), "D, Daily notes, continues to 1 shortcut: J Journal");
  // Without previews the label ends after the count, with no colon left hanging.
  group.childPreviews.clear();
  EXPECT_EQ(HintViewTexts::rowAccessibilityLabel(group), "D, Daily notes, continues to 1 shortcut");
  // With the hint gone too, the count follows the key name directly, and four shortcuts take the
  // plural.
  group.hint.clear();
  group.subrowCount = 4;
  EXPECT_EQ(HintViewTexts::rowAccessibilityLabel(group), "D, continues to 4 shortcuts");
  EXPECT_EQ(HintViewTexts::classicRowAccessibilityLabel(group), "D, continues to 4 shortcuts");
  EXPECT_EQ(HintViewTexts::rowToolTip(plain), "Terminal");
  // A target path takes precedence over the hint in the tooltip; the hint serves only while there
  // is none.
  plain.targetApplicationPath = "/apps/terminal.desktop";
  EXPECT_EQ(HintViewTexts::rowToolTip(plain), "/apps/terminal.desktop");
}

