// Key-binding summaries and the tool's conflict tests.
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "cli/Conflicts.h"
#include "cli/KeyBindingModel.h"
#include "cli/Summaries.h"
#include "common/JSONWriter.h"

using namespace cli;
using namespace clitest;

namespace {

// Wraps a hot key in the nesting that a stored tap leader has, tap, info, hotKey, so cases can
// vary the inner part alone.
QJsonObject tapHotKey(const QJsonObject& hotKey) {
  return QJsonObject{{"tap", QJsonObject{{"info", QJsonObject{{"hotKey", hotKey}}}}}};
}
// A key with modifiers, given as the sum of their flags: 768 is 256 for Ctrl plus 512 for Shift.
QJsonObject combo(int keyCode, int modifiers) {
  return QJsonObject{{"combo", QJsonObject{{"info", QJsonObject{{"keyCode", keyCode}, {"modifiersCode", modifiers}}}}}};
}

// Summaries are made from stored rows, which may be damaged or of an unknown shape, so odd input
// has to give a text and not an error.
TEST(SummariesTest, ShortcutTexts) {
  struct Case {
    QJsonObject row;
    QString text;
  };
  QJsonObject noKeys = row("A", holdLeader(49), {});
  // A leader stored under "press" instead of "tap" is still read, and is described as a tap.
  QJsonObject press = row("A", QJsonObject{{"press", QJsonObject{{"info", QJsonObject{{"hotKey", combo(40, 256)}}}}}}, {14});
  QJsonObject missingKeys = row("A", holdLeader(49), {});
  // Removing the list is not the same as leaving it empty: without "keys" the text is "unknown
  // shortcut", with an empty list it is "hold Space then ".
  missingKeys.remove("keys");
  // The mask 6912 is 4096 + 2048 + 512 + 256, so it names all four modifiers. An entry that is no
  // number is skipped, and a code without a name, such as 200, is printed as the number.
  const Case cases[] = {
      {row("A", holdLeader(49), {14, 3}), "hold Space then E then F"},
      {row("A", tapHotKey(combo(40, 256)), {14}), "tap Ctrl+K then E"},
      {row("A", tapHotKey(combo(40, 6912)), {14}), "tap Ctrl+Alt+Shift+Super+K then E"},
      {row("A", singleModifierLeaderKey(ModifierToken::command), {14}), "tap Ctrl then E"},
      {row("A", singleModifierLeaderKey(ModifierToken::control), {14}), "tap Super then E"},
      {noKeys, "hold Space then "},
      {row("A", holdLeader(49), QJsonArray{"x", 14}), "hold Space then E"},
      {row("A", holdLeader(49), {200}), "hold Space then 200"},
      {press, "tap Ctrl+K then E"},
      {missingKeys, "unknown shortcut"},
      {row("A", QJsonObject{{"other", 1}}, {14}), "unknown shortcut"},
  };
  for (const Case& test : cases) EXPECT_EQ(shortcutSummary(test.row), test.text) << test.text.toStdString();
  // Leaders taking turns, more of them than are kept between summaries: each
  // row keeps its own leader's text.
  for (int round = 0; round < 2; ++round) {
    // All rows share the id "A" and the trigger key 14, so only the leader can tell them apart.
    // The second round asks again for leaders that eleven others have followed since.
    for (int code = 0; code < 12; ++code) {
      EXPECT_EQ(shortcutSummary(row("A", holdLeader(code), {14})), "hold " + displayKeyCode(code) + " then E") << code;
    }
  }
}

// The same rule holds for actions: a known kind gets a readable text, a kind without one gives its
// own name, and a value with no kind gives "Unknown action".
TEST(SummariesTest, ActionTextsAndSummaryObjects) {
  struct Case {
    QJsonValue action;
    QString text;
  };
  // An openURL without its url falls back to the kind's name. The shell command itself is not
  // shown. A shift of "yes" is no boolean and is ignored, leaving Ctrl+P. QJsonObject sorts its
  // keys, so "actionDescription" comes before "sleep" and "switchWindow"; the kind therefore
  // cannot simply be the first key.
  const Case cases[] = {
      {QJsonObject{{"openApp", QJsonObject{{"path", "/usr/share/applications/Calculator.desktop"}}}}, "Open App: Calculator"},
      {QJsonObject{{"menuCommand", QJsonObject{{"info", QJsonObject{{"menuTitle", "File->Export..."}}}}}},
       "Run Menu Command: File > Export..."},
      {QJsonObject{{"focusBrowserTab", QJsonObject{{"info", QJsonObject{{"matchValue", "docs"}}}}}},
       "Focus Browser Tab: docs in browser"},
      {QJsonObject{{"openURL", QJsonObject{}}}, "openURL"},
      {QJsonObject{{"runShellCommand", QJsonObject{{"command", "rm -rf /"}}}}, "Run Shell Command"},
      {QJsonObject{{"simulateKeystroke", QJsonObject{{"keystroke", QJsonObject{{"mainKeyCode", 35}, {"cmd", true},
                                                                                {"shift", "yes"}}}}}},
       "Simulate Keystroke: Ctrl+P"},
      {QJsonObject{{"openFinder", QJsonObject{}}}, "Open File Manager"},
      {QJsonObject{{"runAppleScript", QJsonObject{{"path", "/s.scpt"}}}}, "Run AppleScript (cannot run on Linux): /s.scpt"},
      {QJsonObject{{"switchWindow", QJsonObject{}}, {"actionDescription", "d"}}, "switchWindow"},
      {QJsonObject{{"sleep", QJsonObject{}}, {"actionDescription", "d"}}, "Sleep"},
      {QJsonObject{}, "Unknown action"},
      {QJsonValue(3), "Unknown action"},
  };
  for (const Case& test : cases) {
    QJsonObject r = row("A", holdLeader(49), {14});
    r.insert("action", test.action);
    EXPECT_EQ(actionSummary(r), test.text) << test.text.toStdString();
  }
  QJsonObject r = row("A", holdLeader(49), {14});
  r.remove("action");
  EXPECT_EQ(actionSummary(r), "Unknown action");

  // A string is not a boolean, so the summary below reports the row as enabled even though the
  // text says "false".
  r.insert("enabled", "false");
  const QJsonObject summary = keyBindingSummaryObject(r);
  // The default fields, in the sorted order of QJsonObject; "raw" is not among them and has to be
  // asked for.
  EXPECT_EQ(summary.keys(), (QStringList{"action", "enabled", "id", "shortcut"}));
  EXPECT_EQ(summary.value("enabled"), QJsonValue(true));
  // An empty set of fields means the default ones, not none, while an unknown name in a set is
  // passed over.
  EXPECT_EQ(keyBindingSummaryObject(r, QSet<QString>{}).keys(), summary.keys());
  EXPECT_EQ(keyBindingSummaryObject(r, QSet<QString>{"id", "bogus"}).keys(), QStringList{"id"});
  EXPECT_EQ(keyBindingSummaryObject(r, QSet<QString>{"raw"}).value("raw").toObject(), r);
  // A row that is no object still gets a summary, with an empty id.
  EXPECT_EQ(keyBindingSummaryObject(QJsonValue(1)).value("id").toString(), "");
}

// A list writes each summary straight as text: the bytes must be the shared
// writer's for the summary object, whatever the values and the depth.
TEST(SummariesTest, SummaryTextIsTheWritersTextOfTheSummaryObject) {
  struct Case {
    QJsonValue id;
    QJsonValue enabled;
    QString text;  // both summaries
  };
  // The values aim at escaping and at wrong types: control characters, quotes, a character outside
  // the basic plane, half a surrogate pair, and ids or enabled values that are numbers, arrays,
  // null or undefined.
  const Case cases[] = {
      {"A-1", true, "hold Z then S"},
      {"", false, ""},
      {QJsonValue(7), QJsonValue("no"), "quote \" backslash \\ slash / tab \t nl \n"},
      {QJsonValue(), QJsonValue(QJsonValue::Undefined), QString::fromUtf8("\x01\x1f\x7f \u00e9 \u2028 \U0001F600")},
      {QJsonValue(QJsonArray{1}), QJsonValue(0), QString(QChar(0xD800)) + "lone"},
  };
  for (const Case& c : cases) {
    // The last depth lies beyond the writer's indent limit, where both ways of writing must still
    // agree.
    for (const int depth : {0, 1, 3, common::kMaxJSONIndentLevel + 5}) {
      SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(depth));
      // Starting with a byte already there shows that the function appends and keeps what the
      // caller has written.
      QByteArray direct = "x";
      // The added "!" makes the two texts differ, so writing them in each other's place would be
      // noticed.
      appendKeyBindingSummaryJSON(direct, c.id, c.enabled, c.text, c.text + "!", depth);
      QByteArray reference = "x";
      common::appendJSONAt(reference, keyBindingSummaryObject(c.id, c.enabled, c.text, c.text + "!"), depth);
      EXPECT_EQ(direct, reference);
    }
  }
}

TEST(ConflictsTest, PairsThatConflict) {
  QJsonObject leaderWithExtra = holdLeader(49);
  QJsonObject hold = leaderWithExtra.value("hold").toObject();
  hold.insert("note", 1);
  // QJsonObject::value returns a copy, so the changed inner object has to be put back.
  leaderWithExtra.insert("hold", hold);
  // Trigger keys {3} begin {3, 5}, so the short shortcut would be complete while the long one is
  // still being typed. The extra "note" in the other hold leader must not hide this.
  const QJsonObject shortRow = row("A", holdLeader(49), {3});
  const QJsonObject longRow = row("B", leaderWithExtra, {3, 5});
  auto found = conflicts(Rows{shortRow, longRow});
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found.first().kind, "prefix");
  EXPECT_TRUE(found.first().blocking);

  // Tap leaders must be identical.
  EXPECT_TRUE(conflicts(Rows{row("A", tapHotKey(combo(40, 256)), {3}), row("B", tapHotKey(combo(40, 768)), {3})}).isEmpty());
  EXPECT_EQ(conflicts(Rows{row("A", tapHotKey(combo(40, 256)), {3}), row("B", tapHotKey(combo(40, 256.0)), {3})})
                .first()
                .kind,
            "exact");
  // Empty trigger keys never conflict; disabled rows conflict without blocking.
  EXPECT_TRUE(conflicts(Rows{row("A", holdLeader(49), {}), row("B", holdLeader(49), {})}).isEmpty());
  QJsonObject disabled = row("B", holdLeader(49), {3});
  disabled.insert("enabled", false);
  EXPECT_FALSE(conflicts(Rows{shortRow, disabled}).first().blocking);
  // Keys are read as whole numbers and non-numbers are skipped.
  EXPECT_EQ(conflicts(Rows{row("A", holdLeader(49), QJsonArray{1.9, "x", 2}), row("B", holdLeader(49), {1, 2})}).size(), 1);

  // Three mutually conflicting rows, in pair order.
  const Rows three{row("1", holdLeader(49), {3}), row("X", holdLeader(50), {3}), row("2", holdLeader(49), {3, 4}),
                   row("3", holdLeader(49), {3})};
  QStringList pairs;
  for (const auto& c : conflicts(three)) {
    pairs.append(c.first.toObject().value("id").toString() + c.second.toObject().value("id").toString());
  }
  // Pairs follow row order, with the earlier row first, so 2 comes before 3 although 3 has the
  // shorter keys.
  EXPECT_EQ(pairs, (QStringList{"12", "13", "23"}));

  // Candidate mode compares with every row, also one with the same id.
  EXPECT_EQ(conflicts(shortRow, three).size(), 3);
}

TEST(ConflictsTest, ScopesOverlap) {
  // Two rows made here differ in scope alone; leader and keys match exactly, so whether they
  // conflict depends on the scopes.
  auto scoped = [](const QJsonValue& scope) {
    QJsonObject r = row("A", holdLeader(49), {3});
    r.insert("applicationScope", scope);
    return r;
  };
  auto only = [](const QJsonArray& paths) { return QJsonObject{{"only", QJsonObject{{"paths", paths}}}}; };
  auto allBut = [](const QJsonArray& paths) { return QJsonObject{{"allBut", QJsonObject{{"paths", paths}}}}; };
  struct Case {
    QJsonValue a;
    QJsonValue b;
    bool overlap;
  };
  // Overlap means that some application is in both scopes: {"/a", "/b"} against all but "/a"
  // leaves "/b", whereas {"/a"} leaves nothing. Two allBut scopes with different paths still share
  // the remaining applications. A scope that is a bare string overlaps itself and even an empty
  // "only", but not an empty object.
  const Case cases[] = {
      {only({"/a"}), allBut({"/a"}), false},
      {only({"/a", "/b"}), allBut({"/a"}), true},
      {allBut({"/a"}), allBut({"/b"}), true},
      {only({"/a"}), only({"/b"}), false},
      {only({"/a"}), only({"/b", "/a"}), true},
      {only({}), allBut({}), false},
      {only({}), QJsonValue("weird"), true},
      {QJsonValue("weird"), QJsonValue("weird"), true},
      {QJsonValue("weird"), QJsonObject{}, false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(!conflicts(Rows{scoped(test.a), scoped(test.b)}).isEmpty(), test.overlap)
        << compactJSONString(test.a).toStdString() << " " << compactJSONString(test.b).toStdString();
    // Repeated with the rows swapped, since overlap must not depend on which row comes first.
    EXPECT_EQ(!conflicts(Rows{scoped(test.b), scoped(test.a)}).isEmpty(), test.overlap);
  }
}

}  // namespace
