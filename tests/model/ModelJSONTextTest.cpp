/*
 * Checks that the direct text writers for model values produce, byte for byte, what the general
 * JSON writer makes of the same value's toJSON(). Builder functions supply edge-case kinds, leader
 * keys and scopes, makeRow combines them into rows by index, and expectSameText compares both
 * texts at several depths. Trees are then built from such rows, and FlatRowRefs is held against
 * the rows that CommandTree::bindings returns. Because toJSON() is only a relative reference, the
 * string escapes are also compared with literal bytes.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <functional>
#include <limits>
#include <set>

#include "common/JSONWriter.h"
#include "model/ModelJSONText.h"

namespace {

using K = Action::Kind;

// Quotes, backslash, every escaped control character, DEL, "/" (not escaped by
// the pretty writer), two- and three-byte UTF-8, a pair outside the BMP and
// lone surrogates.
const QString kTricky = QStringLiteral("a\"b\\c/d\u0001\u001f\n\r\t\b\f\u007f \u00e9\u20ac") +
                        QString::fromUcs4(U"\U0001F600") + QChar(0xDC00) + QStringLiteral("x") + QChar(0xD800);
// Each lone surrogate comes out as U+FFFD (ef bf bd), and DEL is written raw. A C++ hex escape
// swallows every hex digit that follows it, so the character after each one here has to be a
// non-hex one such as the space, the x or a backslash; keep that in mind when changing the text.
const QByteArray kTrickyJSON =
    "\"a\\\"b\\\\c/d\\u0001\\u001f\\n\\r\\t\\b\\f\x7f \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbdx\xef\xbf\xbd\"";

QByteArray indented(const QByteArray& text, int depth) {
  QByteArray out;
  common::appendJSONIndented(out, text, depth);
  return out;
}

// The direct text must equal the writer's text of toJSON(), at depth 0 and
// shifted deeper, appended after what the buffer already holds.
template <class T>
void expectSameText(const T& value, const QJsonObject& json) {
  // The reference is written once at depth 0 and then shifted by indented(), so a direct writer
  // that ignores its depth argument matches at 0 but fails at 1 and 4 for any text of several
  // lines. The "prefix" in the buffer catches a writer that overwrites instead of appending.
  const QByteArray expected = common::writeJSON(json);
  for (int depth : {0, 1, 4}) {
    QByteArray out("prefix");
    appendJSONText(out, value, depth);
    ASSERT_EQ(out, "prefix" + indented(expected, depth)) << "depth " << depth;
  }
}

std::vector<K> everyKind() {
  using Click = K::NotificationClickAction;
  // Optional fields appear both as nullopt and as an empty QString, since these are different
  // values that a writer could confuse. The delays probe number formatting: negative zero, a whole
  // number, very large and very small exponents, and 9007199254740993, which is 2^53 + 1 and is
  // stored as the double 9007199254740992.
  std::vector<K> kinds = {
      K::Notification{kTricky},
      K::Notification{QString()},
      K::NotificationWithClick{{QStringLiteral("Title"), Click::none()}},
      K::NotificationWithClick{{kTricky, Click::openURL(kTricky)}},
      K::NotificationWithClick{{QString(), Click::showKeyBindingsWindow()}},
      K::OpenURL{kTricky, std::nullopt, std::nullopt, std::nullopt},
      K::OpenURL{QStringLiteral("https://a.example/x?y=1"), kTricky, QStringLiteral("Docs"),
                 K::OpenURLBrimbleBehavior::replaceCurrentTab},
      K::OpenURL{QStringLiteral("https://a.example"), std::nullopt, QString(), K::OpenURLBrimbleBehavior::returnToCurrentTab},
      K::OpenApp{kTricky, false, std::nullopt, std::nullopt},
      K::OpenApp{QStringLiteral("/usr/bin/a"), true, QStringLiteral("--new-window\n-x"), false},
      K::OpenApp{QStringLiteral("/usr/bin/a"), false, QString(), true},
      K::OpenFinder{},
      K::OpenFile{kTricky, std::nullopt},
      K::OpenFile{QStringLiteral("~/notes.txt"), QStringLiteral("/usr/bin/editor")},
      K::OpenFolder{QStringLiteral("/tmp"), std::nullopt},
      K::OpenFolder{kTricky, kTricky},
      K::RunAppleScript{kTricky},
      K::ToggleConfigurationWindow{},
      K::Menu{{}},
      K::Menu{{QStringLiteral("File"), QString(), kTricky}},
      K::MenuCommand{{kTricky}},
      K::SwitchWindow{},
      K::ExecuteFile{QStringLiteral("/bin/echo"), std::nullopt},
      K::ExecuteFile{kTricky, QStringLiteral("a b")},
      K::RunShellCommand{QStringLiteral("echo \"hi\" | wc -c > /dev/null")},
      K::Sleep{},
      K::SimulateKeystroke{Keystroke{49, true, false, true, false}},
      K::SimulateKeystroke{Keystroke{-1, false, true, false, true}},
      K::SimulateKeystroke{Keystroke{std::numeric_limits<int>::max(), false, false, false, false}},
      K::SwitchInputMethod{kTricky},
      K::ContinueFromInterruption{0.25},
      K::ContinueFromInterruption{-0.0},
      K::ContinueFromInterruption{2},
      K::ContinueFromInterruption{1e300},
      K::StopKeySequenceAfterDelay{-1.5},
      K::StopKeySequenceAfterDelay{1.5e-7},
      K::StopKeySequenceAfterDelay{123456789.123},
      K::StopKeySequenceAfterDelay{9007199254740993.0},
      K::ReWaitTriggerKeys{},
      K::InternalMethod{{{{true}}}},
      K::InternalMethod{{{{false}}}},
      K::GetLeaderKey{},
      K::InsertText{K::InsertTextInfo::Mode::pasting, kTricky},
      K::InsertText{K::InsertTextInfo::Mode::typing, QStringLiteral("Hello, {{cursor}}!")},
      K::ToggleInputActivityLogWindow{},
  };
  // Every raw value of every enumeration payload.
  for (auto browser : allCases<K::BrowserTabInfo::Browser>()) {
    for (auto match : allCases<K::BrowserTabInfo::MatchKind>()) {
      kinds.push_back(K::FocusBrowserTab{{browser, match, kTricky, std::nullopt}});
      kinds.push_back(K::FocusBrowserTab{{browser, match, QStringLiteral("Mail"), QStringLiteral(" https://m.example ")}});
    }
  }
  // Looping over allCases means a value added there is tested without touching this list.
  for (auto layout : allCases<K::WindowLayoutKind>()) kinds.push_back(K::MoveResizeWindow{layout});
  for (auto kind : allCases<K::GetFrontmostAppKind>()) kinds.push_back(K::GetFrontmostApp{kind});
  for (auto kind : allCases<K::GetLeaderKeyKind>()) kinds.push_back(K::GetLeaderKey{kind});
  return kinds;
}

std::vector<LeaderKey> everyLeaderKey() {
  // The last hot key uses 4294967295, the largest 32-bit unsigned value. A writer that passed it
  // through a 32-bit int would print -1, so this sample keeps the fields unsigned all the way to
  // the text.
  std::vector<LeaderKey> keys = {LeaderKey(), LeaderKey::hold(48, false), LeaderKey::hold(-3, true),
                                 LeaderKey::tap(HotKey::combo(0, 0)), LeaderKey::tap(HotKey::combo(49, 0x100 | 0x1000)),
                                 LeaderKey::tap(HotKey::combo(4294967295u, 4294967295u))};
  for (auto modifier : allCases<SingleTapModifier>()) keys.push_back(LeaderKey::tap(HotKey::singleModifier(modifier)));
  return keys;
}

std::vector<ApplicationScope> everyScope() {
  QSet<QString> many;
  // 7919 and 1000 share no factor, so the 40 remainders are all different (0, 919, 838, ...) and
  // the set really holds 40 paths. QSet has no defined iteration order, which makes a large set a
  // good test that both writers list the paths in the same order.
  for (int i = 0; i < 40; ++i) many.insert(QStringLiteral("/usr/bin/app%1").arg(i * 7919 % 1000));
  return {ApplicationScope(),
          ApplicationScope::only(many),
          ApplicationScope::allBut({QStringLiteral("/usr/bin/game")}),
          ApplicationScope::only({}),
          ApplicationScope::only({QStringLiteral("/b"), QStringLiteral("/a b"), QStringLiteral("/B"), kTricky,
                                  QStringLiteral("/\u00e9"), QStringLiteral("/z")}),
          ApplicationScope::allBut({QStringLiteral("/x"), QStringLiteral("/usr/share/applications/a.desktop")})};
}

FlatKeysAndActionRow makeRow(int i) {
  const std::vector<K> kinds = everyKind();
  const std::vector<LeaderKey> leaders = everyLeaderKey();
  const std::vector<ApplicationScope> scopes = everyScope();
  FlatKeysAndActionRow row;
  row.enabled = i % 2 == 0;
  // Scopes, kinds and leader keys are each picked by the index modulo their own list size, so
  // consecutive rows mix different samples and any index from 0 up is valid.
  row.applicationScope = scopes[size_t(i) % scopes.size()];
  row.keys.assign(size_t(i % 4), 0);
  // The path length cycles from 0 to 3 and the codes may be negative: i = 1 gives {-2}, i = 2
  // gives {-1, 6} and i = 3 gives {0, 7, 14}.
  for (size_t k = 0; k < row.keys.size(); ++k) row.keys[k] = int(k) * 7 - 3 + i;
  row.action = Action(kinds[size_t(i) % kinds.size()], i % 3 == 0 ? std::optional<QString>(kTricky) : std::nullopt);
  if (i % 5 == 1) row.holdContinuationIndexAfterAction = -1;
  if (i % 5 == 2) row.holdContinuationIndexAfterAction = 2;
  row.leaderKey = leaders[size_t(i) % leaders.size()];
  // Row 0 alone is given the null id, so that form is written too.
  if (i == 0) row.id = QUuid();
  return row;
}

TEST(ModelJSONText, EveryActionKindAsTheWriterWritesIt) {
  std::set<K::Case> covered;
  for (const K& kind : everyKind()) {
    SCOPED_TRACE(common::writeCompactJSON(kind.toJSON(), false).toStdString());
    covered.insert(kind.kindCase());
    expectSameText(kind, kind.toJSON());
    for (const auto& description : {std::optional<QString>(), std::optional<QString>(QString()),
                                    std::optional<QString>(kTricky)}) {
      const Action action(kind, description);
      expectSameText(action, action.toJSON());
    }
  }
  // Guards the sample list itself: a case present in allCaseValues() but absent from everyKind()
  // makes the counts differ.
  EXPECT_EQ(covered.size(), K::allCaseValues().size());
}

TEST(ModelJSONText, StringsAreEscapedAsTheWriterEscapesThem) {
  QByteArray out;
  appendJSONText(out, K(K::Notification{kTricky}));
  EXPECT_EQ(out, "{\n  \"notification\": {\n    \"title\": " + kTrickyJSON + "\n  }\n}");
}

TEST(ModelJSONText, StringsAreEscapedWhereverTheCharacterSits) {
  // Plain runs are copied several characters at a time: every special
  // character at every position of short and longer texts, both slash modes.
  struct Special {
    QString character;
    QByteArray pretty;
    // Expected when the third argument of appendJSONString is true; among these samples only "/"
    // then differs from the pretty form.
    QByteArray compact;
  };
  const std::vector<Special> specials = {
      {QStringLiteral("\""), "\\\"", "\\\""},
      {QStringLiteral("\\"), "\\\\", "\\\\"},
      {QStringLiteral("/"), "/", "\\/"},
      {QStringLiteral("\n"), "\\n", "\\n"},
      {QString(QChar(0x1F)), "\\u001f", "\\u001f"},
      {QString(QChar(0x00)), "\\u0000", "\\u0000"},
      {QString(QChar(0x7F)), "\x7f", "\x7f"},
      {QString(QChar(0xE9)), "\xc3\xa9", "\xc3\xa9"},
      {QString(QChar(0x20AC)), "\xe2\x82\xac", "\xe2\x82\xac"},
      {QString::fromUcs4(U"\U0001F600"), "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {QString(QChar(0xD83D)), "\xef\xbf\xbd", "\xef\xbf\xbd"},
  };
  const QString filler = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789");
  for (const Special& special : specials) {
    // The lengths lie on and around multiples of eight, and the loop below puts the special
    // character at each place from the very start to the very end. That makes 69 texts for each
    // special.
    for (int length : {0, 7, 8, 9, 16, 23}) {
      for (int at = 0; at <= length; ++at) {
        // With length 8 and position 3 the text is "The", the special character, then " quic". The
        // filler is plain ASCII, so its expected bytes are the characters themselves and only the
        // special needs a table entry.
        const QString before = filler.left(at);
        const QString after = filler.mid(at, length - at);
        const QString text = before + special.character + after;
        QByteArray pretty("x");
        common::appendJSONString(pretty, text);
        ASSERT_EQ(pretty, "x\"" + before.toLatin1() + special.pretty + after.toLatin1() + '"') << length << " " << at;
        QByteArray compact;
        common::appendJSONString(compact, text, true);
        ASSERT_EQ(compact, '"' + before.toLatin1() + special.compact + after.toLatin1() + '"') << length << " " << at;
      }
    }
  }
  QByteArray empty;
  common::appendJSONString(empty, QString());
  // A null QString is written as an empty string, not as the JSON word null.
  EXPECT_EQ(empty, "\"\"");
}

TEST(ModelJSONText, KeysScopesAndLeaders) {
  for (const LeaderKey& leader : everyLeaderKey()) {
    expectSameText(leader, leader.toJSON());
    // tapInfo() is dereferenced only after isTap() has confirmed that the leader is a tap.
    if (leader.isTap()) expectSameText(leader.tapInfo()->hotKey, leader.tapInfo()->hotKey.toJSON());
  }
  for (const ApplicationScope& scope : everyScope()) expectSameText(scope, scope.toJSON());
  for (const K& kind : everyKind()) {
    if (const auto* press = kind.getIf<K::SimulateKeystroke>()) expectSameText(press->keystroke, press->keystroke.toJSON());
  }
}

TEST(ModelJSONText, RowsAndTreeActions) {
  for (int i = 0; i < 120; ++i) {
    const FlatKeysAndActionRow row = makeRow(i);
    SCOPED_TRACE(i);
    expectSameText(row, row.toJSON());
    const CommandTreeAction action{row.id, row.enabled, row.applicationScope, row.action,
                                   row.holdContinuationIndexAfterAction, i * 1000 - 5};
    expectSameText(action, action.toJSON());
  }
}

TEST(ModelJSONText, NestedTreesAndNodes) {
  std::vector<FlatKeysAndActionRow> rows;
  for (int i = 0; i < 200; ++i) {
    FlatKeysAndActionRow row = makeRow(i);
    row.keys = {i % 3, (i / 3) % 4, i % 2, 7};
    // Cuts the path to 0 to 4 keys. Row 7 starts as {1, 2, 1, 7} and keeps {1, 2}; row 14 starts
    // as {2, 0, 0, 7} and keeps all four, so some actions sit on inner nodes and others deeper
    // down.
    row.keys.resize(size_t(i % 5));  // empty paths too: actions on the tree itself
    // Replaces the varied leader from makeRow with one of two, which is why exactly two trees are
    // expected below.
    row.leaderKey = i % 4 == 0 ? LeaderKey::hold(48, false) : LeaderKey();
    rows.push_back(row);
  }
  const std::vector<CommandTree> trees = CommandTree::trees(rows);
  ASSERT_EQ(trees.size(), 2u);
  for (const CommandTree& tree : trees) {
    expectSameText(tree, tree.toJSON());
    for (const CommandTreeNode& node : tree.children) expectSameText(node, node.toJSON());
  }
  const CommandTreeNode empty{QUuid::createUuid(), -7, {}, {}};
  expectSameText(empty, empty.toJSON());
  CommandTree bare;
  bare.id = QUuid::createUuid();
  expectSameText(bare, bare.toJSON());
  QByteArray actions;
  // An empty list stays "[]" without line breaks, even at depth 2.
  appendJSONText(actions, std::vector<CommandTreeAction>{}, 2);
  EXPECT_EQ(actions, "[]");
}

TEST(ModelJSONText, FlatRowRefsFollowTheOrderOfTheRows) {
  std::vector<FlatKeysAndActionRow> rows;
  for (int i = 0; i < 60; ++i) {
    FlatKeysAndActionRow row = makeRow(i);
    row.keys = {i % 3, i % 2};
    // Rows with i % 3 == 0 end up without keys and share the hold leader, so that tree has actions
    // only on itself. The others go to {1} or to {2, 0} and {2, 1}, as rows 1, 2 and 5 show. Many
    // rows therefore share a path, which makes their order matter.
    row.keys.resize(size_t(i % 3));
    row.leaderKey = i % 3 == 0 ? LeaderKey::hold(48, false) : LeaderKey();
    rows.push_back(row);
  }
  auto expectRowsOf = [](const std::vector<CommandTree>& trees) {
    const std::vector<FlatKeysAndActionRow> expected = CommandTree::bindings(trees);
    const FlatRowRefs refs(trees);
    // The sizes must agree before the loop, because its index is used on both sequences.
    ASSERT_EQ(refs.size(), expected.size());
    for (size_t i = 0; i < refs.size(); ++i) {
      QByteArray out;
      refs.appendJSONText(out, i, 2);
      ASSERT_EQ(out, indented(common::writeJSON(expected[i].toJSON()), 2)) << i;
    }
  };
  std::vector<CommandTree> trees = CommandTree::trees(rows);
  expectRowsOf(trees);
  // Orders that are not 0..n-1: repeated, negative, with gaps. Equal orders go
  // by key path, then by place in the trees.
  int n = 0;
  auto reorder = [&](std::vector<CommandTreeAction>& actions) {
    // The counter runs on across all trees, and the condition increments it before the second
    // branch reads it. The first orders are therefore -2, 80, 70, 60, -2, 40, 100; values repeat
    // within and across nodes, which forces the tie-breaking rules into play.
    for (auto& action : actions) action.order = (n++ % 4 == 0) ? -2 : 100 - (n % 7) * 10;
  };
  // A std::function is used because the lambda has to call itself for the children.
  std::function<void(CommandTreeNode&)> walk = [&](CommandTreeNode& node) {
    reorder(node.actions);
    for (auto& child : node.children) walk(child);
  };
  for (auto& tree : trees) {
    reorder(tree.actions);
    for (auto& child : tree.children) walk(child);
  }
  expectRowsOf(trees);
  expectRowsOf({});
}

TEST(ModelJSONText, NonFiniteDelayFailsAndLeavesTheBufferAsItWas) {
  // JSON has no notation for infinity or NaN, so encoding must fail rather than write something a
  // reader would reject.
  for (double delay : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    FlatKeysAndActionRow row = makeRow(1);
    row.action = Action(K::ContinueFromInterruption{delay});
    QByteArray out("kept");
    EXPECT_THROW(appendJSONText(out, row, 1), EncodingError);
    // The delay sits inside a row, so whatever was appended before the failure has to be taken
    // back; a caller that catches the error can go on using its buffer.
    EXPECT_EQ(out, "kept");
    EXPECT_THROW(row.toJSON(), EncodingError);
  }
}

}  // namespace
