// Hint search results: which bindings, in which one fixed order.
#include <gtest/gtest.h>

#include "KeyEventEngineCoreTimeline.h"
#include "engine/HintSearch.h"

using namespace enginetest;
using namespace enginetest::keys;

namespace {

const LeaderKey kSpace = LeaderKey::hold(Space, true);
const LeaderKey kPlainSpaceTap = LeaderKey::tap(HotKey::combo(Space, 0));  // also named "Space"
const LeaderKey kCommandTap = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command));

Action described(const char* text) { return Action(Action::Kind::Sleep{}, QString::fromUtf8(text)); }

QStringList keyNames(const std::vector<HintSearchResult>& results) {
  QStringList names;
  for (const auto& r : results) names << r.keyName;
  return names;
}

Bindings sample() {
  Bindings b;
  b.add("sv", kSpace, {V}, std::nullopt, described("Vault"))
      .add("svu", kSpace, {V, U}, std::nullopt, described("Vault unlock"))
      .add("sa", kSpace, {A}, std::nullopt, described("Alpha"))
      .add("f10", kSpace, {109}, std::nullopt, described("Ten"))
      .add("f2", kSpace, {120}, std::nullopt, described("Two"))
      .add("ca", kCommandTap, {A}, std::nullopt, described("Command alpha"))
      .add("pa", kPlainSpaceTap, {A}, std::nullopt, described("Plain alpha"))
      .add("hidden", kSpace, {Z}, std::nullopt, Action(Action::Kind::ReWaitTriggerKeys{}))
      .add("internal", kSpace, {M}, std::nullopt, Action(Action::Kind::InternalMethod{}));
  return b;
}

TEST(HintSearchResults, LocalBindingsFirstThenEveryOtherInKeyNameOrder) {
  const RuntimeBindings trees = sample().tree();
  const auto results = HintSearch::searchResults(trees, kSpace, {}, QString());
  // Local names leave out the leader; "F10" sorts before "F2" (plain text).
  // Global names carry the leader's short name ("Ctrl A" before "Space A");
  // the hold Space and the plain Space tap share "Space A" and keep the
  // leaders' walk order.
  EXPECT_EQ(keyNames(results),
            QStringList({"A", "F10", "F2", "V", "V U", "Ctrl A", "Space A"}));
  EXPECT_EQ(results[5].leaderKey, kCommandTap);
  EXPECT_EQ(results[6].leaderKey, kPlainSpaceTap);
  EXPECT_EQ(results[0].searchText, "A\nA\nAlpha");
  EXPECT_EQ(results[5].triggerKeys, std::vector<int>{A});

  // The same query from the Command leader puts its own binding first.
  const auto fromCommand = HintSearch::searchResults(trees, kCommandTap, {}, QString());
  EXPECT_EQ(keyNames(fromCommand).first(), "A");
  EXPECT_EQ(fromCommand.front().leaderKey, kCommandTap);
  EXPECT_EQ(fromCommand.size(), results.size());
}

TEST(HintSearchResults, TypedKeysNarrowTheLocalPart) {
  const RuntimeBindings trees = sample().tree();
  const auto results = HintSearch::searchResults(trees, kSpace, {V}, QString());
  // Under [V] only [V, U] is local; the binding on [V] itself stays global.
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].keyName, "V U");
  EXPECT_EQ(results[0].triggerKeys, (std::vector<int>{V, U}));
  const QStringList names = keyNames(results);
  EXPECT_TRUE(names.contains("Space V"));
  EXPECT_FALSE(names.contains("Space V U"));
  // A typed path the tree does not have gives only global results.
  EXPECT_EQ(HintSearch::searchResults(trees, kSpace, {K}, QString()).size(), 9u - 2u);
}

TEST(HintSearchResults, QueryIsTrimmedAndMatchedIgnoringCase) {
  const RuntimeBindings trees = sample().tree();
  const auto plain = HintSearch::searchResults(trees, kSpace, {}, "alpha");
  EXPECT_EQ(keyNames(plain), QStringList({"A", "Ctrl A", "Space A"}));
  EXPECT_EQ(HintSearch::searchResults(trees, kSpace, {}, "  ALPHA \n"), plain);
  // Key names are part of what is matched, leader names included.
  EXPECT_EQ(keyNames(HintSearch::searchResults(trees, kSpace, {}, "Ctrl")), QStringList({"Ctrl A"}));
  EXPECT_TRUE(HintSearch::searchResults(trees, kSpace, {}, "nothing like it").empty());
  EXPECT_TRUE(HintSearch::searchResults(RuntimeBindings{}, kSpace, {}, QString()).empty());
}

TEST(HintSearchResults, KeyNamesOrderByScalarValues) {
  EXPECT_TRUE(HintSearch::keyNameLess("B", "a"));
  EXPECT_TRUE(HintSearch::keyNameLess("F10", "F2"));
  EXPECT_TRUE(HintSearch::keyNameLess("A", "A B"));
  // U+FFFD sorts before U+1F600 although its UTF-16 unit is larger.
  EXPECT_TRUE(HintSearch::keyNameLess(QString(QChar(0xFFFD)), QString::fromUcs4(U"\U0001F600")));
  // Canonically equal texts are equal.
  EXPECT_FALSE(HintSearch::keyNameLess(QString::fromUtf8("e\u0301"), QString::fromUtf8("\u00e9")));
  EXPECT_FALSE(HintSearch::keyNameLess(QString::fromUtf8("\u00e9"), QString::fromUtf8("e\u0301")));
}

TEST(HintSearchResults, SearchCharacters) {
  struct Case {
    int keyCode;
    std::optional<QString> character;
  };
  for (const Case& c : std::vector<Case>{{Space, " "}, {A, "a"}, {18, "1"}, {42, "\\"}, {Return, std::nullopt},
                                         {122, std::nullopt}, {300, std::nullopt}}) {
    EXPECT_EQ(HintSearch::searchCharacter(c.keyCode), c.character) << c.keyCode;
  }
}

}  // namespace
