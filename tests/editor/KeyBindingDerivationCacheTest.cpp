// The derivations kept up to date edit by edit must equal the derivations
// computed from scratch after every edit.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "editor/EditorTestRows.h"
#include "editor/KeyBindingDerivations.h"

using namespace editor;
using namespace editor_test;

namespace {

using Rows = std::vector<FlatKeysAndActionRow>;
using SD = KeyBindingSortDescriptor;

// Three leaders (two hold leaders on Space that disagree about the quick
// tap), one to three keys from a small alphabet so that shortcuts collide and
// prefix one another, branch actions, disabled rows, and app scopes.
Rows generatedRows(std::mt19937& random) {
  const std::vector<LeaderKey> leaders{holdSpace(true), holdSpace(false), tapCommand()};
  const std::vector<int> alphabet{kA, kS, kD, kF, kB};
  const std::vector<ApplicationScope> scopes{allApps(), only({"/S"}), only({"/S", "/M"}), allBut({"/M"}),
                                             allBut({"/S"})};
  Rows rows;
  for (int i = 0; i < 120; ++i) {
    std::vector<int> keys;
    const int length = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < length; ++k) keys.push_back(alphabet[random() % alphabet.size()]);
    // The index picks the leader, so the mix is the same for every seed. Rows 0, 23, 46, 69, 92
    // and 115 get the leader that drops the tap; this test comes first, so 23 and 115 do not
    // become tap rows although both leave 3 when divided by 4.
    const LeaderKey& leader = leaders[i % 23 == 0 ? 1 : (i % 4 == 3 ? 2 : 0)];
    const bool enabled = random() % 6 != 0;
    // About one row in five gets an index, tap leaders included, where it must not produce a
    // branch action.
    const std::optional<int> continuation = random() % 5 == 0 ? std::optional<int>(-1) : std::nullopt;
    // The commands run from run 0 to run 16 and repeat, so sorting by action meets many ties.
    Action::Kind kind = random() % 2 == 0 ? Action::Kind(Action::Kind::Sleep{})
                                          : Action::Kind(Action::Kind::RunShellCommand{QStringLiteral("run %1").arg(i % 17)});
    rows.push_back(makeRow(keys, leader, scopes[random() % scopes.size()], enabled, continuation, kind));
  }
  return rows;
}

// Holds the inputs of a derivation in a form the edits can change in place. Missing rows are a
// state of their own, distinct from an empty list.
struct World {
  std::optional<Rows> rows;
  QString searchText;
  std::vector<SD> sortOrder{SD{SD::Column::trigger, true, SD::Comparison::plain}};
  std::optional<ApplicationScope> appScope;
  std::vector<KeyBindingGroupMetadata> groupMetadata;
};

struct Edit {
  const char* name;
  std::function<void(World&, std::mt19937&)> apply;
};

// Needs rows that are present and not empty, since it takes a remainder by their number. The
// reference points into the vector and must not be used after an insertion or removal, and two
// calls may return the same row.
FlatKeysAndActionRow& pick(World& world, std::mt19937& random) { return (*world.rows)[random() % world.rows->size()]; }

const std::vector<Edit>& edits() {
  // The order matters, because the edits pile up on one world. Entries that read a first key must
  // run while every row has keys, the copy has to be appended before it is popped, and the entry
  // that drops the rows comes last because the others dereference them.
  static const std::vector<Edit> table{
      {"add a row with another row's keys",
       [](World& w, std::mt19937& r) {
         auto row = makeRow(pick(w, r).keys, pick(w, r).leaderKey);
         // The position is below the current size, so the new row lands before an existing one and
         // shifts it.
         w.rows->insert(w.rows->begin() + static_cast<long>(r() % w.rows->size()), row);
       }},
      {"add a shorter branch row",
       [](World& w, std::mt19937& r) {
         auto& other = pick(w, r);
         // The key is copied out before push_back, which may move the vector and leave the
         // reference to the other row dangling.
         std::vector<int> keys{other.keys.front()};
         w.rows->push_back(makeRow(keys, holdSpace(), allApps(), true, -1));
       }},
      {"remove a row", [](World& w, std::mt19937& r) { w.rows->erase(w.rows->begin() + static_cast<long>(r() % w.rows->size())); }},
      {"change keys to another row's prefix",
       [](World& w, std::mt19937& r) {
         auto& other = pick(w, r);
         // Both picks may be the same row. The one-key prefix is built as a separate vector before
         // it is assigned, so that case works as well.
         pick(w, r).keys = std::vector<int>(other.keys.begin(), other.keys.begin() + 1);
       }},
      {"change keys to a longer path", [](World& w, std::mt19937& r) { pick(w, r).keys.push_back(kK); }},
      {"change the leader",
       [](World& w, std::mt19937& r) {
         auto& row = pick(w, r);
         row.leaderKey = row.leaderKey == holdSpace(true) ? holdSpace(false) : holdSpace(true);
       }},
      {"move a row to a tap leader", [](World& w, std::mt19937& r) { pick(w, r).leaderKey = tapCommandSpace(); }},
      {"toggle enabled", [](World& w, std::mt19937& r) { pick(w, r).enabled = !pick(w, r).enabled; }},
      {"toggle one row twice over",
       [](World& w, std::mt19937& r) {
         auto& row = pick(w, r);
         row.enabled = !row.enabled;
         row.holdContinuationIndexAfterAction = row.holdContinuationIndexAfterAction ? std::nullopt : std::optional(-1);
       }},
      {"change the scope", [](World& w, std::mt19937& r) { pick(w, r).applicationScope = only({"/M"}); }},
      {"change the action",
       [](World& w, std::mt19937& r) { pick(w, r).action = Action(Action::Kind::RunShellCommand{QStringLiteral("zz")}); }},
      {"name a group",
       [](World& w, std::mt19937& r) {
         const auto& row = pick(w, r);
         w.groupMetadata.push_back({row.leaderKey, {row.keys.front()}, QStringLiteral("Group %1").arg(r() % 5)});
       }},
      {"rename and unname groups",
       [](World& w, std::mt19937&) {
         if (!w.groupMetadata.empty()) w.groupMetadata.front().name = QStringLiteral("Renamed");
         if (w.groupMetadata.size() > 1) w.groupMetadata.pop_back();
       }},
      {"change many rows at once",
       [](World& w, std::mt19937& r) {
         // The picks may repeat, and a row hit twice gets its enabled flag back. Every third pass,
         // ten in all, also sets the keys to S A, which makes a group of equal shortcuts at once.
         for (int i = 0; i < 30; ++i) {
           auto& row = pick(w, r);
           row.enabled = !row.enabled;
           if (i % 3 == 0) row.keys = {kS, kA};
         }
       }},
      {"quick filter", [](World& w, std::mt19937&) { w.searchText = QStringLiteral("k:S"); }},
      {"sort by action, then trigger descending",
       [](World& w, std::mt19937&) { w.sortOrder = {SD{SD::Column::action, true}, SD{SD::Column::trigger, false}}; }},
      {"app scope context", [](World& w, std::mt19937&) { w.appScope = only({"/S"}); }},
      {"edit under the context", [](World& w, std::mt19937& r) { pick(w, r).applicationScope = only({"/S"}); }},
      {"clear the filter and context",
       [](World& w, std::mt19937&) {
         // The sort order is left alone, so the edits that follow still run under action, then
         // trigger descending.
         w.searchText.clear();
         w.appScope.reset();
       }},
      {"a row without keys", [](World& w, std::mt19937& r) { pick(w, r).keys.clear(); }},
      {"the row gets keys again", [](World& w, std::mt19937&) {
         // The preceding edit emptied a random row and does not say which, so the list is searched
         // for it.
         for (auto& row : *w.rows) {
           if (row.keys.empty()) row.keys = {kD};
         }
       }},
      {"rows in another order", [](World& w, std::mt19937&) { std::swap(w.rows->front(), w.rows->back()); }},
      {"an id used twice", [](World& w, std::mt19937&) { w.rows->push_back(w.rows->front()); }},
      {"the copy goes again", [](World& w, std::mt19937&) { w.rows->pop_back(); }},
      {"no rows", [](World& w, std::mt19937&) { w.rows.reset(); }},
  };
  return table;
}

// Equality of conflict maps with the rows compared field by field first
// (comparing every row copy by its JSON text makes the test crawl).
template <class Conflict, class Same>
bool sameMaps(const QHash<QUuid, std::vector<Conflict>>& a, const QHash<QUuid, std::vector<Conflict>>& b,
              Same same) {
  // Equal sizes, together with finding every key of one map in the other, prove that the key sets
  // are the same.
  if (a.size() != b.size()) return false;
  for (auto it = a.cbegin(); it != a.cend(); ++it) {
    const auto other = b.constFind(it.key());
    if (other == b.cend() || other->size() != it->size()) return false;
    // Compares position by position, so conflicts in a different order count as a difference.
    for (size_t i = 0; i < it->size(); ++i) {
      if (!same((*it)[i], (*other)[i])) return false;
    }
  }
  return true;
}

bool sameRows(const Rows& a, const Rows& b) {
  // The size is checked first because this form of std::equal reads as many elements from the
  // second range as the first one has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameStoredRow);
}

bool sameRows(const std::optional<Rows>& a, const std::optional<Rows>& b) {
  // Lists that are absent on both sides are equal, and the rows are dereferenced only once both
  // are known to exist.
  return a.has_value() == b.has_value() && (!a || sameRows(*a, *b));
}

KeyBindingDerivationCache::Inputs inputsOf(const World& world) {
  // Passes a pointer to the rows of the world, or null when there are none, so the world must
  // outlive the use of these inputs. The last text has to match the one in expectSameDerivations,
  // or the two results would not come from the same inputs.
  return {world.rows ? &*world.rows : nullptr, world.searchText, world.sortOrder, world.appScope, world.groupMetadata, QStringLiteral("also")};
}

void expectSameDerivations(const KeyBindingDerivations& kept, const World& world, const char* edit) {
  // Computes everything anew from the current world, with no knowledge of the edits, and serves as
  // the reference for what the cache kept.
  const auto full = KeyBindingDerivations::make(world.rows, world.searchText, world.sortOrder, world.appScope,
                                                world.groupMetadata, QStringLiteral("also"));
  // Adds the name of the edit to each failure below, which would otherwise not tell at which step
  // the cache went astray.
  SCOPED_TRACE(edit);
  EXPECT_TRUE(sameMaps(kept.conflictsByRowID, full.conflictsByRowID, [](const auto& a, const auto& b) {
    return a.kind == b.kind && sameStoredRow(a.conflictingRow, b.conflictingRow);
  }));
  EXPECT_TRUE(sameMaps(kept.holdLeaderTapBehaviorConflictsByRowID, full.holdLeaderTapBehaviorConflictsByRowID,
                       [](const auto& a, const auto& b) {
                         return a.currentLeaderInfo == b.currentLeaderInfo &&
                                sameStoredRow(a.conflictingRow, b.conflictingRow);
                       }));
  EXPECT_TRUE(sameMaps(kept.prefixActionEffectsByRowID, full.prefixActionEffectsByRowID,
                       [](const auto& a, const auto& b) { return sameStoredRow(a.prefixRow, b.prefixRow); }));
  EXPECT_TRUE(sameRows(kept.searchedRows, full.searchedRows));
  EXPECT_TRUE(sameRows(kept.filteredRows, full.filteredRows));
  EXPECT_TRUE(sameRows(kept.alsoActiveRows, full.alsoActiveRows));
  EXPECT_TRUE(kept.treePresentation == full.treePresentation);
  EXPECT_TRUE(kept.alsoActiveTreePresentation == full.alsoActiveTreePresentation);
}

}  // namespace

TEST(KeyBindingDerivationCache, EqualsTheFullComputationAfterEveryEdit) {
  // Each seed runs the table once under the default view and once under a
  // filtered, sorted and scoped view, so that every edit also meets a view
  // where rows leave and enter the lists.
  for (const bool scopedView : {false, true}) {
    // Fixed seeds make a failing sequence repeatable, and each view gets rows of its own.
    std::mt19937 random(scopedView ? 7u : 3u);
    World world;
    world.rows = generatedRows(random);
    if (scopedView) {
      world.searchText = QStringLiteral("scope:/S | k:A");
      world.sortOrder = {SD{SD::Column::enabled, false}, SD{SD::Column::target, true}};
      world.appScope = only({"/S"});
    }
    // One cache lives through the whole table, so a stale value left by one edit can still show up
    // after a later one.
    KeyBindingDerivationCache cache;
    cache.update(inputsOf(world), {});
    expectSameDerivations(cache.derivations(), world, "first derivation");
    for (const Edit& edit : edits()) {
      // Guards the dereference below in case an entry is ever placed after the one that drops the
      // rows.
      if (!world.rows) break;
      // The edits work in place, so the old rows must be copied beforehand. The change points to
      // this copy, which therefore has to live until update returns.
      const Rows before = *world.rows;
      edit.apply(world, random);
      KeyBindingDerivationCache::RowChange change;
      // The id set can be missing here: after a reordering or a repeated id, changedRowIDs gives
      // nullopt instead of a set. When the rows are gone, the change keeps its default value.
      if (world.rows) change = {&before, changedRowIDs(before, *world.rows)};
      cache.update(inputsOf(world), change);
      expectSameDerivations(cache.derivations(), world, edit.name);
    }
  }
}

TEST(KeyBindingDerivationCache, ChangedRowIDs) {
  const auto a = makeRow({kA}), b = makeRow({kB}), c = makeRow({kD});
  // The copy keeps the id of b, so the two count as one row with different content.
  auto b2 = b;
  b2.enabled = false;
  auto aFreshAction = a;
  aFreshAction.action.id = QUuid::createUuid();  // the run-time id is no change
  struct Case {
    const char* name;
    Rows before, after;
    std::optional<QSet<QUuid>> changed;
  };
  // An empty set means that nothing changed, while nullopt means that the difference cannot be
  // told by ids. In the third case a moves from position 0 to 1, yet just b and c are reported,
  // because the rows that stay keep their relative order.
  const std::vector<Case> cases{
      {"same", {a, b}, {aFreshAction, b}, QSet<QUuid>{}},
      {"changed", {a, b}, {a, b2}, QSet<QUuid>{b.id}},
      {"added and removed", {a, b}, {c, a}, QSet<QUuid>{b.id, c.id}},
      {"rows in another order", {a, b, c}, {b, c, a}, std::nullopt},
      {"duplicate id", {a}, {a, a}, std::nullopt},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(changedRowIDs(testCase.before, testCase.after), testCase.changed);
  }
}

TEST(KeyBindingDerivationCache, TypingAFilterEqualsFilteringThenSorting) {
  // Keystrokes reuse the rows sorted once per sort order and each row's
  // search texts; an edit between them must drop what the edited row had.
  const std::vector<std::vector<SD>> sortOrders{
      {SD{SD::Column::trigger, true, SD::Comparison::plain}},
      {SD{SD::Column::action, false}, SD{SD::Column::scope, true}},
      {SD{SD::Column::enabled, true}, SD{SD::Column::target, false}},
      {}};
  const std::vector<std::optional<ApplicationScope>> scopes{std::nullopt, only({"/S"})};
  const std::vector<QString> typed{QStringLiteral("r"),      QStringLiteral("ru"),     QStringLiteral("RUN 1"),
                                   QStringLiteral("run 1 |"), QStringLiteral("run 1 | k:D"),
                                   QStringLiteral("disabled"), QString(),              QStringLiteral("zz")};
  // Created outside the loops, so the eight combinations of sort order and scope work on different
  // rows.
  std::mt19937 random(11u);
  for (const auto& sortOrder : sortOrders) {
    for (const auto& scope : scopes) {
      World world;
      world.rows = generatedRows(random);
      world.sortOrder = sortOrder;
      world.appScope = scope;
      // A new cache per combination, which then has to survive the whole sequence of typed texts.
      KeyBindingDerivationCache cache;
      cache.update(inputsOf(world), {});
      for (size_t i = 0; i < typed.size(); ++i) {
        world.searchText = typed[i];
        // Static, so the pointer passed to update stays valid beyond this pass of the loop.
        static const Rows none;
        // The empty id set tells the cache that no row changed, so the search text is the only
        // input that differs from the last call.
        cache.update(inputsOf(world), {&none, QSet<QUuid>()});
        expectSameDerivations(cache.derivations(), world, typed[i].toUtf8().constData());
        // The edit falls in the middle, with four texts already seen and four still to come. The
        // later ones thus run on a cache that holds both untouched rows and an edited one.
        if (i == 3) {
          // An edit that changes what the row's texts say and where it sorts.
          const Rows before = *world.rows;
          auto& row = pick(world, random);
          // No generated row contains zz, so the last typed text can find this command only if the
          // row's earlier search texts were dropped.
          row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("zz")});
          // Flipping the flag moves the row in the order sorted by enabled.
          row.enabled = !row.enabled;
          cache.update(inputsOf(world), {&before, changedRowIDs(before, *world.rows)});
          expectSameDerivations(cache.derivations(), world, "edit while filtered");
        }
      }
    }
  }
}
