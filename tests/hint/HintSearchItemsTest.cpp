// The combined search list of the hint window, and its agreement with the
// engine's own result list, from which Return runs a binding.
#include <gtest/gtest.h>

#include "HintTestSupport.h"
#include "engine/HintSearch.h"
#include "engine/RuntimeBindingTree.h"
#include "hint/HintDisplayModel.h"

using namespace hinttest;
using namespace hinttest::keys;

namespace {

Rows sample() {
  Rows rows;
  rows.add(kSpace, {A}, "Alpha browser")
      .add(kSpace, {V}, "Vault")
      .add(kSpace, {V, U}, "Vault unlock")
      .add(kSpace, {G, B}, "Grouped Beta")
      .add(kSpace, {G, C}, "Grouped Gamma")
      .add(kSpace, {Space}, "Space bar")
      .add(kSpace, {T}, "Terminal")
      .add(kSpace, {109}, "Ten")
      .add(kSpace, {120}, "Two")
      .add(kCommandTap, {A}, "Command alpha")
      .add(kCommandTap, {S, Space}, "Command space")
      .add(kOptionJ, {U}, "Option unlock")
      .add(kSpace, {Z}, Action(Action::Kind::ReWaitTriggerKeys{}));
  rows.rows[0].action = Action(Action::Kind::OpenApp{QStringLiteral("/usr/share/applications/Firefox.desktop"), false,
                                                     std::nullopt, std::nullopt},
                               QStringLiteral("Alpha browser"));
  return rows;
}

const std::vector<KeyBindingGroupMetadata> kGroups = {{kSpace, {G}, QStringLiteral("Graphics")},
                                                      {kSpace, {V}, QStringLiteral("Secrets")}};

struct SearchFixture {
  Rows rows = sample();
  HintViewModel model{{}};

  void enter(const LeaderKey& leader, const std::vector<int>& typed, const QString& query,
             std::optional<int> selection = std::nullopt) {
    HintListInputs inputs;
    inputs.groupMetadata = kGroups;
    const auto shared = rows.shared();
    model.rootHintList = HintListModel::hintList(shared, leader, inputs);
    model.globalRootHintLists = HintListModel::hintLists(shared, inputs);
    model.setHintList(HintListModel::rows(model.rootHintList, typed).value_or(HintRowList{}));
    model.setContextLeaderKey(leader);
    model.setContextKeyCodes(typed);
    model.setSearchQuery(query);
    model.setSelectedSearchResultIndex(selection);
  }

  // Key names, with "|" for the separator.
  QStringList names() {
    QStringList out;
    for (const auto& item : model.displayItems()) out << (item.row() ? item.row()->keyName : QStringLiteral("|"));
    return out;
  }
};

}  // namespace

TEST(HintSearchItems, EmptyQueryListsLocalThenSeparatorThenEveryOtherLeader) {
  SearchFixture f;
  f.enter(kSpace, {}, QString());
  EXPECT_EQ(f.names(), QStringList({"A", "F10", "F2", "G B", "G C", "Space", "T", "V", "V U", "|",
                                    "Alt+J U", "Ctrl A", "Ctrl S Space"}));
  // Search rows never carry child previews.
  for (const auto& row : f.model.displayRows()) EXPECT_TRUE(row.childPreviews.empty());
}

TEST(HintSearchItems, QueriesMatchEveryPartOfTheSearchText) {
  struct Case {
    const char* query;
    QStringList names;
  };
  const Case cases[] = {
      {"firefox", {"A"}},                // target application path, other case
      {"secrets", {"V"}},                // group name of a binding that also leads on
      {"graphics", {}},                  // a group row itself is never a result
      {"vault unlock", {"V U"}},         // two words only where they stand together
      {"unlock vault", {}},
      {"s space", {QString::fromUtf8("Ctrl S Space")}},  // key names of the whole path
      {"Alt+J", {QString::fromUtf8("Alt+J U")}},         // leader name of other leaders' results
      {"  ten ", {"F10"}},               // trimmed as the engine trims it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    SearchFixture f;
    f.enter(kSpace, {}, QString::fromUtf8(c.query));
    EXPECT_EQ(f.names(), c.names);
  }
}

TEST(HintSearchItems, SeparatorOnlyBetweenTwoNonEmptyParts) {
  SearchFixture f;
  f.enter(kSpace, {V}, QStringLiteral("unlock"));  // local V U, global Alt+J U
  EXPECT_EQ(f.names(), QStringList({"V U", "|", QString::fromUtf8("Alt+J U")}));
  f.enter(kSpace, {V}, QStringLiteral("Option"));  // no local result
  EXPECT_EQ(f.names(), QStringList({QString::fromUtf8("Alt+J U")}));
  f.enter(kSpace, {V}, QStringLiteral("Vault unlock"));  // no global result left
  EXPECT_EQ(f.names(), QStringList({"V U"}));
}

TEST(HintSearchItems, SelectedIndexCountsRowsNotTheSeparator) {
  SearchFixture f;
  f.enter(kSpace, {G}, QString(), 2);  // local G B, G C; global ...
  const auto& items = f.model.displayItems();
  ASSERT_TRUE(items[2].separator());
  ASSERT_TRUE(items[3].row());
  EXPECT_TRUE(items[3].row()->isSelected);
  int selected = 0;
  for (const auto& item : items) selected += item.row() && item.row()->isSelected;
  EXPECT_EQ(selected, 1);

  f.model.setSelectedSearchResultIndex(99);
  for (const auto& item : f.model.displayItems()) EXPECT_FALSE(item.row() && item.row()->isSelected);
}

// The engine runs the binding at the selected position of its own list: both
// lists must hold the same bindings in the same order for every query.
TEST(HintSearchItems, SamePositionsAsTheEngineResults) {
  const Rows rows = sample();
  const RuntimeBindings trees = RuntimeBindingTreeBuilder::tree(rows.rows, std::nullopt, kGroups);
  struct Start {
    LeaderKey leader;
    std::vector<int> typed;
  };
  const Start starts[] = {{kSpace, {}}, {kSpace, {V}}, {kSpace, {G}}, {kCommandTap, {}}, {kCommandTap, {S}},
                          {kOptionJ, {}}};
  const char* queries[] = {"", "a", "Vault", "space", "u", " t", "grap", "Ctrl", "Space", "unknown", "\n"};
  for (const Start& start : starts) {
    for (const char* query : queries) {
      SCOPED_TRACE(QStringLiteral("%1 %2 '%3'")
                       .arg(start.leader.keyDisplayName())
                       .arg(start.typed.size())
                       .arg(QString::fromUtf8(query))
                       .toStdString());
      SearchFixture f;
      f.enter(start.leader, start.typed, QString::fromUtf8(query));
      const auto engine = HintSearch::searchResults(trees, start.leader, start.typed, QString::fromUtf8(query));
      const auto window = f.model.displayRows();
      ASSERT_EQ(window.size(), engine.size());
      for (size_t i = 0; i < engine.size(); ++i) {
        EXPECT_EQ(window[i].keyName, engine[i].keyName) << i;
        const auto expectedId =
            HintDisplayKeyPath::make(engine[i].triggerKeys.back(), engine[i].triggerKeys, engine[i].leaderKey, false).id;
        EXPECT_EQ(window[i].id, expectedId) << i;
      }
    }
  }
}
