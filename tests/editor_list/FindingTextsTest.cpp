// Badge and cell labels, headings and blocking rules of the findings, and the
// cards that explain each finding.
#include <gtest/gtest.h>

#include "editor/EditorTestRows.h"
#include "editor/list/FindingTexts.h"

using namespace editor;
using namespace editor_test;

namespace {

// The row is fixed to key A under hold Space in all applications, so kind and enabled are the only
// inputs that can change a label, a severity or a card built from this finding.
ShortcutConflict conflict(ShortcutConflict::Kind kind, bool enabled) {
  return ShortcutConflict{kind, makeRow({kA}, holdSpace(), allApps(), enabled)};
}

// The finding's own leader stays fixed while the row's leader can be swapped. By default the row
// takes holdSpace(false), which differs from holdSpace() only in its argument; the card test
// passes tapCommand() instead.
HoldLeaderTapBehaviorConflict holdConflict(bool enabled, LeaderKey other = holdSpace(false)) {
  return HoldLeaderTapBehaviorConflict{{true, kSpace}, makeRow({kA}, other, allApps(), enabled)};
}

using Kind = ShortcutConflict::Kind;

}  // namespace

// Kind and enabled state decide together what blocks: an enabled exact or
// candidateStartsWithExisting finding does, as does an enabled hold-leader finding, while disabled
// rows and the two branch kinds only warn.
TEST(FindingTexts, LabelsColoursAndHeadingsFollowTheBlockingFindings) {
  struct Case {
    const char* name;
    std::vector<ShortcutConflict> conflicts;
    std::vector<HoldLeaderTapBehaviorConflict> holds;
    bool blocking;
    QString badgeLabel;
    QString cellLabel;
  };
  // Once something blocks, both labels count the blocking findings alone: an enabled exact, a
  // disabled exact and an enabled branch read as 1, not 3. With nothing blocking, the badge says
  // "disabled" if no enabled binding is among the findings, and the cell says "warnings" either
  // way. Zero takes the plural.
  const std::vector<Case> cases{
      {"two from disabled bindings", {conflict(Kind::exact, false), conflict(Kind::exact, false)}, {}, false,
       "2 disabled shortcut conflicts", "2 shortcut warnings"},
      {"one disabled", {conflict(Kind::exact, false)}, {}, false, "1 disabled shortcut conflict",
       "1 shortcut warning"},
      {"one blocking and two warnings",
       {conflict(Kind::exact, true), conflict(Kind::exact, false), conflict(Kind::candidateStartsWithExistingBranch, true)},
       {}, true, "1 blocking shortcut conflict", "1 blocking shortcut conflict"},
      // An enabled binding reached only through a branch kind is a warning, not
      // a "disabled" conflict.
      {"enabled branch only", {conflict(Kind::existingStartsWithCandidateBranch, true)}, {}, false,
       "1 shortcut warning", "1 shortcut warning"},
      {"enabled hold-leader finding", {conflict(Kind::candidateStartsWithExistingBranch, true)}, {holdConflict(true)},
       true, "1 blocking shortcut conflict", "1 blocking shortcut conflict"},
      {"two blocking", {conflict(Kind::exact, true), conflict(Kind::candidateStartsWithExisting, true)}, {}, true,
       "2 blocking shortcut conflicts", "2 blocking shortcut conflicts"},
      {"empty lists", {}, {}, false, "0 disabled shortcut conflicts", "0 shortcut warnings"},
  };
  for (const auto& c : cases) {
    // Puts the case name into each failure message, since the expectations below share the same
    // lines for all rows of the table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindingTexts::hasBlockingConflicts(c.conflicts, c.holds), c.blocking);
    EXPECT_EQ(FindingTexts::badgeConflictsAccessibilityLabel(c.conflicts, c.holds), c.badgeLabel);
    EXPECT_EQ(FindingTexts::cellConflictsAccessibilityLabel(c.conflicts, c.holds), c.cellLabel);
  }
  EXPECT_EQ(FindingTexts::issuesHeading(1), "1 shortcut issues");
  EXPECT_EQ(FindingTexts::conflictTooltipText({}, {}), "");
  const std::vector<ShortcutConflict> two{conflict(Kind::exact, true), conflict(Kind::exact, false)};
  const std::vector<HoldLeaderTapBehaviorConflict> hold{holdConflict(false)};
  // Shortcut conflicts come first in list order, then hold-leader findings, with a blank line
  // between entries and none at the end. Disabled findings are listed too, unlike in the blocking
  // count.
  EXPECT_EQ(FindingTexts::conflictTooltipText(two, hold),
            two[0].tooltipText() + "\n\n" + two[1].tooltipText() + "\n\n" + hold[0].tooltipText());
}

// The visible title drops the number for a single effect, but the accessibility label keeps it.
// Zero uses the counted plural form.
TEST(FindingTexts, PrefixActionTextsCountTheEffects) {
  const ShortcutPrefixActionEffect effect{makeRow({kA})};
  EXPECT_EQ(FindingTexts::prefixActionTitle({effect}), "Prefix Action");
  EXPECT_EQ(FindingTexts::prefixActionAccessibilityLabel({effect}), "1 prefix action");
  EXPECT_EQ(FindingTexts::prefixActionTitle({effect, effect}), "2 Prefix Actions");
  EXPECT_EQ(FindingTexts::prefixActionAccessibilityLabel({effect, effect}), "2 prefix actions");
  EXPECT_EQ(FindingTexts::prefixActionTitle({}), "0 Prefix Actions");
  // Passing the same effect twice yields its text twice: entries are joined as given, without
  // removing duplicates.
  EXPECT_EQ(FindingTexts::prefixActionTooltipText({effect, effect}),
            effect.tooltipText() + "\n\n" + effect.tooltipText());
}

TEST(FindingCard, ButtonsIconsAndDetailLinesPerKind) {
  using Button = FindingCard::Button;
  // The second argument matters only when the finding blocks: with true the card also offers
  // recordAgain ahead of show, and with false show is left alone.
  const auto blocking = FindingCard::of(conflict(Kind::exact, true), true);
  EXPECT_EQ(blocking.severity, FindingSeverity::blocking);
  EXPECT_EQ(blocking.buttons, (std::vector<Button>{Button::recordAgain, Button::show}));
  EXPECT_EQ(blocking.showButtonTitle, "Discard and Show Conflict");
  EXPECT_EQ(FindingCard::of(conflict(Kind::exact, true), false).buttons, std::vector<Button>{Button::show});

  // A branch kind stays a warning even though its row is enabled, so the same true argument adds
  // no recordAgain button and the title does not speak of discarding.
  const auto branch = FindingCard::of(conflict(Kind::candidateStartsWithExistingBranch, true), true);
  EXPECT_EQ(branch.severity, FindingSeverity::warning);
  EXPECT_EQ(branch.buttons, std::vector<Button>{Button::show});
  EXPECT_EQ(branch.showButtonTitle, "Show Conflict");

  const auto disabled = FindingCard::of(conflict(Kind::exact, false), true);
  EXPECT_EQ(disabled.severity, FindingSeverity::warning);
  EXPECT_TRUE(disabled.detail.startsWith("Scope: ")) << disabled.detail.toStdString();
  EXPECT_TRUE(disabled.detail.endsWith(" - Disabled")) << disabled.detail.toStdString();
  // The button's tooltip repeats the card's resolution text, so a change to that wording shows up
  // in both places.
  EXPECT_EQ(disabled.showButtonToolTip, disabled.resolution);

  // This overload takes no second argument; severity comes from the row's enabled flag, here true
  // and therefore blocking.
  const auto tapLeader = FindingCard::of(holdConflict(true, tapCommand()));
  EXPECT_EQ(tapLeader.detail, "Tap behavior: keeps quick tap behavior vs  - Enabled");
  EXPECT_EQ(tapLeader.severity, FindingSeverity::blocking);

  // The reserved key is the second of the row's two keys, and the final 1 matches its zero-based
  // index. The row is disabled, which keeps the card at warning level.
  const auto reserved = FindingCard::of(ReservedTriggerConflict{kSlash, makeRow({kA, kSlash}, holdSpace(), allApps(), false), 1});
  EXPECT_EQ(reserved.severity, FindingSeverity::warning);
  EXPECT_EQ(reserved.showButtonTitle, "Show Binding");
  EXPECT_TRUE(reserved.detail.startsWith("Reserved at: ")) << reserved.detail.toStdString();

  // A prefix action is no conflict: the card is informational, has an empty resolution and offers
  // showIcon in place of show.
  const auto prefix = FindingCard::of(ShortcutPrefixActionEffect{makeRow({kA})});
  EXPECT_EQ(prefix.severity, FindingSeverity::information);
  EXPECT_EQ(prefix.title, "Prefix action runs first");
  EXPECT_EQ(prefix.resolution, "");
  EXPECT_EQ(prefix.buttons, std::vector<Button>{Button::showIcon});
  EXPECT_EQ(FindingTexts::symbolName(prefix.severity), "info.circle.fill");
}
