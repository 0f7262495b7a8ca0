/*
 * Checks the rules by which key-binding rows clash: equal or prefixing shortcuts, hold leaders
 * that disagree about the quick tap, keys reserved for the search trigger, and branch actions that
 * sit on the way to longer shortcuts. The tests build small row lists, run the finders on them and
 * compare kinds, order and user-facing texts. Where a finder exists both as a map over a whole
 * list and as a query for one candidate, the two are held to the same answer. The rows are tied
 * together by id, so a list with repeated ids means something special.
 */
#include <gtest/gtest.h>

#include "editor/KeyBindingConflicts.h"
#include "editor/EditorTestRows.h"

using namespace editor;
using namespace editor_test;
using CK = ShortcutConflict::Kind;

namespace {

// (conflicting row position, kind) per row position, in list order.
using Finding = std::pair<int, CK>;
using Findings = std::map<int, std::vector<Finding>>;

// Turns the id-keyed result into list positions, so that expected findings can be written as
// literals. A row without conflicts leaves no entry, which is why an empty Findings stands for a
// list free of conflicts.
Findings shortcutFindings(const std::vector<FlatKeysAndActionRow>& rows) {
  const auto map = ShortcutConflict::conflictsByRowID(rows);
  Findings out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!map.contains(rows[i].id)) continue;
    for (const auto& c : map.value(rows[i].id)) {
      // Looks the conflicting row up by id. If it were not in the list, the position would come
      // out as rows.size(), which no expected finding contains, so the comparison would fail.
      const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == c.conflictingRow.id; });
      out[static_cast<int>(i)].push_back({static_cast<int>(it - rows.begin()), c.kind});
    }
  }
  return out;
}

}  // namespace

// In a finding the candidate is the row that owns the entry and the existing row is the one it
// points to. For rows A B and A, entry 0 reads candidateStartsWithExisting, because A B starts
// with A, and entry 1 reads the mirror image.
TEST(ShortcutConflicts, FindingsPerBindingSet) {
  struct Case {
    const char* name;
    std::vector<FlatKeysAndActionRow> rows;
    Findings expected;
  };
  // The vectors inside a finding are compared in order, so the cases also fix the sorting. In the
  // last case row 0 (A B S) lists the enabled A B at 3 before the disabled A at 1, although A has
  // fewer keys, because blocking conflicts go first. For row 1 (A) nothing blocks less than the
  // rest, so the shorter A B at 3 precedes the two A B S rows.
  const std::vector<Case> cases = {
      {"same keys both ways, whatever continuation and enabled flag",
       {makeRow({kA}, holdSpace(), allApps(), true, -1), makeRow({kA}, holdSpace(), allApps(), false)},
       {{0, {{1, CK::exact}}}, {1, {{0, CK::exact}}}}},
      {"branch prefix",
       {makeRow({kA}, holdSpace(), allApps(), true, -1), makeRow({kA, kB})},
       {{0, {{1, CK::existingStartsWithCandidateBranch}}}, {1, {{0, CK::candidateStartsWithExistingBranch}}}}},
      {"plain prefix",
       {makeRow({kA, kB}), makeRow({kA})},
       {{0, {{1, CK::candidateStartsWithExisting}}}, {1, {{0, CK::existingStartsWithCandidate}}}}},
      {"a tap leader is never a branch action",
       {makeRow({kA}, tapCommand(), allApps(), true, -1), makeRow({kA, kB}, tapCommand())},
       {{0, {{1, CK::existingStartsWithCandidate}}}, {1, {{0, CK::candidateStartsWithExisting}}}}},
      {"hold leaders on one key are the same leader whatever their tap flag",
       {makeRow({kA}, holdSpace(true)), makeRow({kA}, holdSpace(false))},
       {{0, {{1, CK::exact}}}, {1, {{0, CK::exact}}}}},
      {"hold and tap leaders never conflict", {makeRow({kA}, holdSpace()), makeRow({kA}, tapCommand())}, {}},
      {"different orders do not conflict", {makeRow({1, 2}), makeRow({2, 1})}, {}},
      {"only X and allBut X do not overlap",
       {makeRow({kA}, holdSpace(), only({"/X"})), makeRow({kA}, holdSpace(), allBut({"/X"}))}, {}},
      {"only X,Y and allBut X overlap",
       {makeRow({kA}, holdSpace(), only({"/X", "/Y"})), makeRow({kA}, holdSpace(), allBut({"/X"}))},
       {{0, {{1, CK::exact}}}, {1, {{0, CK::exact}}}}},
      {"only of nothing overlaps nothing", {makeRow({kA}, holdSpace(), only({})), makeRow({kA})}, {}},
      {"empty key list under a hold leader is a branch action",
       {makeRow({}), makeRow({kA})},
       {{0, {{1, CK::existingStartsWithCandidateBranch}}}, {1, {{0, CK::candidateStartsWithExistingBranch}}}}},
      {"equal rank: by summary text, not input order",
       {makeRow({kA}), makeRow({kA}, holdSpace(), allApps(), true, std::nullopt, Action::Kind::Notification{"b"}),
        makeRow({kA}, holdSpace(), allApps(), true, std::nullopt, Action::Kind::Notification{"a"})},
       {{0, {{2, CK::exact}, {1, CK::exact}}}, {1, {{2, CK::exact}, {0, CK::exact}}},
        {2, {{1, CK::exact}, {0, CK::exact}}}}},
      {"blocking first, then kind, then fewer keys",
       {makeRow({kA, kB, kS}), makeRow({kA}, holdSpace(), allApps(), false), makeRow({kA, kB, kS}),
        makeRow({kA, kB})},
       {{0, {{2, CK::exact}, {3, CK::candidateStartsWithExisting}, {1, CK::candidateStartsWithExisting}}},
        {1, {{3, CK::existingStartsWithCandidate}, {0, CK::existingStartsWithCandidate},
             {2, CK::existingStartsWithCandidate}}},
        {2, {{0, CK::exact}, {3, CK::candidateStartsWithExisting}, {1, CK::candidateStartsWithExisting}}},
        {3, {{0, CK::existingStartsWithCandidate}, {2, CK::existingStartsWithCandidate},
             {1, CK::candidateStartsWithExisting}}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcutFindings(c.rows), c.expected) << c.name;
    // The map agrees with the single-candidate operation for every row.
    const auto map = ShortcutConflict::conflictsByRowID(c.rows);
    for (const auto& row : c.rows) {
      // Passing the row as the last argument keeps it from being reported as an exact conflict
      // with itself, since it is also in the list.
      const auto single = ShortcutConflict::conflicts(row.keys, row.applicationScope, row.leaderKey,
                                                      row.holdContinuationIndexAfterAction, c.rows, &row);
      // A row without conflicts has no map entry, so value() yields an empty vector and the single
      // query must be empty too.
      EXPECT_EQ(single, map.value(row.id)) << c.name;
    }
  }
}

TEST(ShortcutConflicts, CandidateExclusionAndTexts) {
  const auto edited = makeRow({kA});
  auto sameIdOther = makeRow({kA, kB});
  // Giving a second row the id of the edited one shows that exclusion goes by id. Otherwise A B
  // would be reported as a longer shortcut starting with A, and the size below would be 2.
  sameIdOther.id = edited.id;
  const auto disabled = makeRow({kA}, holdSpace(), allApps(), false);
  const std::vector<FlatKeysAndActionRow> rows{edited, sameIdOther, disabled};
  const auto conflicts = ShortcutConflict::conflicts({kA}, allApps(), holdSpace(), std::nullopt, rows, &edited);
  // An ASSERT rather than an EXPECT, because the next line indexes the first element.
  ASSERT_EQ(conflicts.size(), 1u);
  const ShortcutConflict& c = conflicts[0];
  EXPECT_EQ(c.kind, CK::exact);
  // An exact match does not block when the conflicting row is disabled, and the title and
  // resolution text below follow from that.
  EXPECT_FALSE(c.isBlocking());
  EXPECT_EQ(c.showConflictActionTitle(), "Show Conflict");
  EXPECT_EQ(c.resolutionText(), "This only conflicts with a disabled key binding, so you can still save.");
  EXPECT_EQ(c.id(), uuidText(disabled.id) + "-exact");
  EXPECT_EQ(c.conflictingKeyBindingSummaryText(), "Hold Space, then A -> Sleep");
  EXPECT_EQ(c.tooltipText(),
            "Same shortcut\nAnother key binding already uses this same shortcut in an overlapping app scope.\n"
            "Shortcut: Hold Space, then A\nAction: Sleep\nScope: All applications\nStatus: Disabled");

  // Built directly from a kind and an enabled row, to test isBlocking and the ordering without
  // running a finder.
  const ShortcutConflict blocking{CK::existingStartsWithCandidate, makeRow({kA, kB})};
  EXPECT_TRUE(blocking.isBlocking());
  EXPECT_EQ(blocking.showConflictActionTitle(), "Discard and Show Conflict");
  const ShortcutConflict branch{CK::candidateStartsWithExistingBranch, makeRow({kA})};
  // The conflicting row is enabled here too, so it is the branch kind that keeps this from
  // blocking.
  EXPECT_FALSE(branch.isBlocking());
  // Blocking conflicts sort first. Both directions are checked, since sorting needs a strict order
  // in which just one of them holds.
  EXPECT_TRUE(blocking < branch);
  EXPECT_FALSE(branch < blocking);
}

TEST(ShortcutConflicts, ValidationMessage) {
  NewKeyBindingPanelValidationState fresh;
  // Before a save has been tried the state stays silent, even with no shortcut recorded and 3
  // conflicts counted.
  EXPECT_EQ(fresh.shortcutValidationMessage(false, false, 3), std::nullopt);
  NewKeyBindingPanelValidationState tried{true, false};
  // The missing shortcut takes precedence: the second argument reports an unfinished change and
  // the third 3 conflicts, yet neither is mentioned.
  EXPECT_EQ(tried.shortcutValidationMessage(false, true, 3), "Record a shortcut before saving.");
  // With a shortcut present, the unfinished change outranks the 3 conflicts.
  EXPECT_EQ(tried.shortcutValidationMessage(true, true, 3),
            "Save or cancel the shortcut change before adding this binding.");
  EXPECT_EQ(tried.shortcutValidationMessage(true, false, 0), std::nullopt);
  // One conflict has its own singular wording without a number; from the plural on, the count goes
  // into the text.
  EXPECT_EQ(tried.shortcutValidationMessage(true, false, 1), "This shortcut conflicts with an enabled key binding.");
  EXPECT_EQ(tried.shortcutValidationMessage(true, false, 3), "This shortcut conflicts with 3 enabled key bindings.");
}

TEST(HoldLeaderTapBehaviorConflicts, FindingsAndTexts) {
  // The keys A, B and S differ on purpose, so these rows have no shortcut conflict. What clashes
  // is that they hold the same leader key and disagree about its quick tap.
  const auto keeps = makeRow({kA}, holdSpace(true));
  const auto removes = makeRow({kB}, holdSpace(false));
  const auto removesDisabled = makeRow({kS}, holdSpace(false), allApps(), false);
  const auto otherKey = makeRow({kA}, LeaderKey::hold(kF, false));
  const auto tap = makeRow({kA}, tapCommand());
  // The disabled row stands before the enabled one, so the enabled-first result below cannot come
  // from input order.
  const std::vector<FlatKeysAndActionRow> rows{keeps, removesDisabled, removes, otherKey, tap};

  const auto map = HoldLeaderTapBehaviorConflict::conflictsByRowID(rows);
  // Entries exist for the three Space rows. The F leader has no partner that disagrees, and the
  // tap leader takes no part; the two rows that both remove the tap agree and do not list each
  // other.
  EXPECT_EQ(map.size(), 3);
  // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
  // of the test, where its second element is used again.
  const auto& ofKeeps = map.value(keeps.id);
  ASSERT_EQ(ofKeeps.size(), 2u);
  EXPECT_EQ(ofKeeps[0].conflictingRow, removes);  // enabled first
  EXPECT_EQ(ofKeeps[1].conflictingRow, removesDisabled);
  // currentLeaderInfo describes the row that owns the entry, not the conflicting one, so the flag
  // is true here and false when seen from the other side.
  EXPECT_TRUE(ofKeeps[0].currentLeaderInfo.keepsTapFunction);
  EXPECT_FALSE(map.value(removes.id).at(0).currentLeaderInfo.keepsTapFunction);
  EXPECT_EQ(map.value(removes.id).at(0).conflictingRow, keeps);
  for (const auto& row : rows) {
    EXPECT_EQ(HoldLeaderTapBehaviorConflict::conflicts(row.applicationScope, row.leaderKey, rows, &row),
              map.value(row.id));
  }
  // A tap leader has no hold behavior to disagree about, so the result is empty without excluding
  // a row.
  EXPECT_TRUE(HoldLeaderTapBehaviorConflict::conflicts(allApps(), tapCommand(), rows).empty());

  // Scopes decide as for shortcuts.
  EXPECT_TRUE(HoldLeaderTapBehaviorConflict::conflictsByRowID(
                  {makeRow({kA}, holdSpace(true), only({"/X"})), makeRow({kB}, holdSpace(false), only({"/Y"}))})
                  .isEmpty());
  // The scopes meet in /X, which the second row does not exclude, so both rows get an entry.
  EXPECT_EQ(HoldLeaderTapBehaviorConflict::conflictsByRowID(
                {makeRow({kA}, holdSpace(true), only({"/X"})), makeRow({kB}, holdSpace(false), allBut({"/Y"}))})
                .size(),
            2);

  const auto& disabled = ofKeeps[1];
  EXPECT_EQ(disabled.title(), "Hold Space uses mixed tap behavior");
  EXPECT_EQ(disabled.showConflictActionTitle(), "Show Conflict");
  EXPECT_EQ(disabled.id(), uuidText(removesDisabled.id) + "-hold-leader-tap-behavior");
  EXPECT_EQ(disabled.tooltipText().split('\n').size(), 8);
  EXPECT_TRUE(disabled.tooltipText().contains("Current tap behavior: keeps quick tap behavior\n"
                                              "Conflicting tap behavior: removes quick tap behavior"));
}

TEST(ReservedTriggerConflicts, FindingsTextsAndStartupDecision) {
  // The slash occurs at 0 and 2, but the row yields one finding, with the first index.
  const auto twice = makeRow({kSlash, kA, kSlash});
  // A tap leader and a narrow scope do not exempt a row: the reserved key counts for every leader
  // and application.
  const auto second = makeRow({kA, kSlash}, tapCommand(), only({"/Other"}));
  const auto disabled = makeRow({kSlash}, holdSpace(), allApps(), false);
  // The disabled row is first in the list but must come out last, and twice must precede second
  // although it follows it here.
  const std::vector<FlatKeysAndActionRow> rows{disabled, second, twice, makeRow({kA})};

  // Without a reserved key there is nothing to clash with, whatever the rows contain.
  EXPECT_TRUE(ReservedTriggerConflict::conflicts(std::nullopt, rows).empty());
  const auto found = ReservedTriggerConflict::conflicts(kSlash, rows);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].conflictingRow, twice);
  EXPECT_EQ(found[0].conflictIndex, 0);
  EXPECT_EQ(found[0].conflictPathText(), "/");
  EXPECT_EQ(found[1].conflictingRow, second);
  // The path text runs up to and including the reserved key, so it is A > / for index 1 and just /
  // for index 0.
  EXPECT_EQ(found[1].conflictPathText(), "A > /");
  EXPECT_EQ(found[2].conflictingRow, disabled);
  EXPECT_EQ(found[2].resolutionText(), "This only affects a disabled key binding, so you can keep the Search Trigger.");
  EXPECT_EQ(found[0].title(), "Uses the global Search Trigger /");
  // The id joins the row id, the reserved key code 44 and the index 1 of that key in the path.
  EXPECT_EQ(found[1].id(), uuidText(second.id) + "-reserved-44-1");
  EXPECT_EQ(ReservedTriggerConflict::conflicts(kSlash, rows, &twice).size(), 2u);

  // The given keys stand in for those stored in the row. The finding carries the id of twice but
  // the keys S and /, which puts the index at 1.
  const auto candidate = ReservedTriggerConflict::conflictsForCandidate(kSlash, {kS, kSlash}, twice);
  ASSERT_EQ(candidate.size(), 1u);
  EXPECT_EQ(candidate[0].conflictingRow.id, twice.id);
  EXPECT_EQ(candidate[0].conflictingRow.keys, (std::vector<int>{kS, kSlash}));
  EXPECT_EQ(candidate[0].conflictIndex, 1);
  // The stored keys of twice still contain the slash, yet the result is empty because the new keys
  // alone are checked.
  EXPECT_TRUE(ReservedTriggerConflict::conflictsForCandidate(kSlash, {kS}, twice).empty());
  EXPECT_TRUE(ReservedTriggerConflict::conflictsForCandidate(std::nullopt, {kSlash}, twice).empty());

  using D = HintSearchTriggerCompatibility::MigrationDecision;
  // A stored value wins outright, even though an enabled row uses the slash.
  EXPECT_EQ(HintSearchTriggerCompatibility::migrationDecision(true, {makeRow({kSlash})}), D::keepPersistedValue());
  // With nothing stored, slash is tried first and then semicolon, key code 41. An enabled row that
  // has the key in its path rules it out, a disabled one does not, and when both are taken the
  // decision is to store no key.
  EXPECT_EQ(HintSearchTriggerCompatibility::migrationDecision(false, {}), D::storeKeyCode(kSlash));
  EXPECT_EQ(HintSearchTriggerCompatibility::migrationDecision(false, {makeRow({kA, kSlash})}), D::storeKeyCode(41));
  EXPECT_EQ(HintSearchTriggerCompatibility::migrationDecision(false, {disabled}), D::storeKeyCode(kSlash));
  EXPECT_EQ(HintSearchTriggerCompatibility::migrationDecision(false, {makeRow({kSlash}), makeRow({kSemicolon})}),
            D::storeKeyCode(std::nullopt));
  // A hold leader on the key does not make it unavailable.
  EXPECT_EQ(HintSearchTriggerCompatibility::migrationDecision(false, {makeRow({kA}, LeaderKey::hold(kSlash, true))}),
            D::storeKeyCode(kSlash));
  EXPECT_FALSE(HintSearchTriggerCompatibility::isReservedTriggerAvailable(51, {}));
}

TEST(PrefixActionEffects, EffectsImpactsAndOptions) {
  // effects looks from a longer row back to the branch rows on its path, and impacts looks from a
  // branch row forward to the longer rows. The longer row is disabled here and still takes part in
  // both.
  const auto branchA = makeRow({1}, holdSpace(), allApps(), true, -1);
  const auto longer = makeRow({1, 2}, holdSpace(), allApps(), false);
  EXPECT_EQ(ShortcutPrefixActionEffect::effects(longer, {branchA, longer}),
            std::vector<ShortcutPrefixActionEffect>{{branchA}});
  EXPECT_EQ(ShortcutPrefixActionImpact::impacts(branchA, {branchA, longer}),
            std::vector<ShortcutPrefixActionImpact>{{longer}});

  // Each of these rows misses one condition: it is disabled, has no continuation, has a tap
  // leader, or covers no application in common with /Y.
  for (const auto& notBranch : {makeRow({1}, holdSpace(), allApps(), false, -1), makeRow({1}),
                                makeRow({1}, tapCommand(), allApps(), true, -1),
                                makeRow({1}, holdSpace(), only({"/X"}), true, -1)}) {
    // Taking over the leader of the row under test keeps a leader mismatch from being the reason
    // for the empty result.
    const auto other = makeRow({1, 2}, notBranch.leaderKey, only({"/Y"}));
    EXPECT_TRUE(ShortcutPrefixActionEffect::effects(other, {notBranch, other}).empty());
    EXPECT_TRUE(ShortcutPrefixActionImpact::impacts(notBranch, {notBranch, other}).empty());
  }

  // The continuation index 2 equals the number of keys, which makes this a branch action just as
  // -1 does.
  const auto branchAB = makeRow({1, 2}, holdSpace(), allApps(), true, 2);
  const auto root = makeRow({});
  const auto abc = makeRow({1, 2, 3});
  // Listed longest first, so the expected order of root, A, A B shows that the effects are sorted
  // by path length.
  const std::vector<FlatKeysAndActionRow> rows{abc, branchAB, branchA, root};
  const auto map = ShortcutPrefixActionEffect::effectsByRowID(rows);
  EXPECT_EQ(map.value(abc.id), (std::vector<ShortcutPrefixActionEffect>{{root}, {branchA}, {branchAB}}));
  EXPECT_EQ(map.value(branchAB.id), (std::vector<ShortcutPrefixActionEffect>{{root}, {branchA}}));
  // An empty path has no shorter prefix, so root gets no entry although it affects the other rows.
  EXPECT_FALSE(map.contains(root.id));
  for (const auto& row : rows) EXPECT_EQ(map.value(row.id), ShortcutPrefixActionEffect::effects(row, rows));

  const ShortcutPrefixActionEffect effect{branchA};
  EXPECT_EQ(effect.prefixKeyBindingSummaryText(), "Hold Space, then S -> Sleep");
  EXPECT_EQ(effect.tooltipText().split('\n').size(), 5);
  // Unlike the display text above, this summary spells out the key code 49 and the tap behavior of
  // the leader.
  EXPECT_EQ(keyBindingSummaryText(branchA), "hold Space 49 keeps quick tap behavior S -> Sleep");

  // There is one option for the top level and one per prefix. The indexes count from the end: for
  // two keys, A is -2 and A B is -1.
  const auto options = HoldContinuationOption::options({kA, kB});
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0], (HoldContinuationOption{std::nullopt, "Return to top level"}));
  EXPECT_EQ(options[1], (HoldContinuationOption{-2, "Keep listening after A"}));
  EXPECT_EQ(options[2], (HoldContinuationOption{-1, "Keep listening after A B"}));
  EXPECT_EQ(options[0].id(), "root");
  EXPECT_EQ(options[1].id(), "-2");
  EXPECT_EQ(HoldContinuationOption::options({}).size(), 1u);
  // Positive indexes count keys from the start, so 1 picks A and 2 picks A B, while -2 and -1 pick
  // the same two from the end. Zero, a missing value and whatever lies outside the path, such as 3
  // or -4, fall back to the top level.
  const std::vector<std::pair<std::optional<int>, size_t>> selected = {
      {-1, 2}, {2, 2}, {1, 1}, {-3, 0}, {-4, 0}, {3, 0}, {std::nullopt, 0}, {0, 0}, {-2, 1}};
  for (const auto& [raw, position] : selected) {
    // 99 merely labels the missing value in a failure message.
    EXPECT_EQ(HoldContinuationOption::selectedOption(raw, {kA, kB}), options[position]) << raw.value_or(99);
  }

  // A copy keeps the id. A new action and a cleared continuation index do not count as a shortcut
  // change, while the leader set further down does, although it differs in its tap flag alone.
  auto edited = branchA;
  edited.action = Action(Action::Kind::OpenFinder{});
  edited.holdContinuationIndexAfterAction.reset();
  EXPECT_FALSE(KeyBindingShortcutUpdatePresentationPolicy::shouldRevealUpdatedRow(branchA, edited));
  edited.leaderKey = holdSpace(false);
  EXPECT_TRUE(KeyBindingShortcutUpdatePresentationPolicy::shouldRevealUpdatedRow(branchA, edited));
  EXPECT_EQ(ShortcutKeyAvailability::helpText(ShortcutKeyAvailability::Status::reserved),
            "This key is reserved by Orvane's global Search Trigger.");
}
