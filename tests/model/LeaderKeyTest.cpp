/*
 * Checks leader keys through their JSON forms, identity and display texts, order, equality and
 * hashing. A leader is either a held key, with a flag for keeping its tap function, or a tap on a
 * hot key, which in turn is a key with modifiers or a single modifier. Decoding accepts legacy
 * spellings while encoding writes the current ones, so the decoding table pairs each input with
 * the leader it yields and the text that leader writes. Broken inputs are compared by error kind,
 * message and path.
 */
#include "model/LeaderKey.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <unordered_set>

#include "ModelTestSupport.h"

namespace {

using common::DecodingError;
using modeltest::compact;
using modeltest::SimEnvironment;

LeaderKey decodeLeader(const char* json) { return LeaderKey::fromJSON(common::parseJSON(json)); }

// The test dereferences expected without a check, so every row has to set it.
struct DecodeCase {
  const char* json;
  std::optional<LeaderKey> expected;
  const char* written;  // what encoding the result writes (current spellings only)
};

TEST(LeaderKey, DecodesCurrentAndLegacyForms) {
  // The mask 0x100 is the modifiersCode 256 in the JSON below.
  const auto cmdSpace = HotKey::combo(49, 0x100);
  const std::vector<DecodeCase> cases = {
      {R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":49}}})", LeaderKey::hold(49, true),
       R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":49}}})"},
      {R"({"hold":{"info":{"keepPressFunction":true,"keyCode":49}}})", LeaderKey::hold(49, true),
       R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":49}}})"},
      // The current flag wins over the legacy one; null counts as absent.
      {R"({"hold":{"info":{"keepsTapFunction":false,"keepPressFunction":true,"keyCode":49}}})",
       LeaderKey::hold(49, false), R"({"hold":{"info":{"keepsTapFunction":false,"keyCode":49}}})"},
      {R"({"hold":{"info":{"keepsTapFunction":null,"keepPressFunction":false,"keyCode":3}}})",
       LeaderKey::hold(3, false), R"({"hold":{"info":{"keepsTapFunction":false,"keyCode":3}}})"},
      {R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":49,"modifiersCode":256}}}}}})", LeaderKey::tap(cmdSpace),
       R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":49,"modifiersCode":256}}}}}})"},
      {R"({"press":{"info":{"hotKey":{"singleModifier":{"info":{"singleTapModifier":{"command":{}}}}}}}})",
       LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)),
       R"({"tap":{"info":{"hotKey":{"singleModifier":{"info":{"singleTapModifier":{"command":{}}}}}}}})"},
      // "hold" is looked at first, other members are ignored.
      {R"({"tap":{"bogus":1},"hold":{"info":{"keepsTapFunction":true,"keyCode":50}},"x":2})", LeaderKey::hold(50, true),
       R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":50}}})"},
      {R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":4294967295,"modifiersCode":0}},"other":{}}}},"press":5})",
       LeaderKey::tap(HotKey::combo(4294967295u, 0)),
       R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":4294967295,"modifiersCode":0}}}}}})"},
  };
  // Each row goes through three steps: decode, encode, and decode the written text again. The
  // encoded bytes must match exactly, so member order matters in the written column:
  // keepsTapFunction stands before keyCode.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const LeaderKey leader = decodeLeader(c.json);
    EXPECT_EQ(leader, *c.expected);
    EXPECT_EQ(compact(leader.toJSON()), QByteArray(c.written));
    EXPECT_EQ(decodeLeader(c.written), leader);
  }
}

TEST(LeaderKey, RejectsBrokenForms) {
  using K = DecodingError::Kind;
  // Given when none of the three names is present. Names are case-sensitive, so "Hold" counts as
  // absent.
  const char* leaderMsg = "Expected hold, tap, or legacy press leader key.";
  // Only known names are counted. "combo" next to "other" decodes in the test above, while "combo"
  // next to "singleModifier" is two and fails; an empty object or a wrongly cased name is zero and
  // fails the same way.
  const char* keysMsg = "Invalid number of keys found, expected one.";
  // Each row is input, error kind, message and dotted path. For a missing member the path stops at
  // the enclosing object, hold.info, whereas a value of the wrong type or range is named itself,
  // as in hold.info.keyCode. Combo key codes are unsigned 32-bit: 4294967295 is accepted above,
  // but -1 and 4294967296 are rejected here.
  const std::vector<modeltest::FailureCase> cases = {
      {"{}", K::DataCorrupted, leaderMsg, ""},
      {R"({"Hold":{}})", K::DataCorrupted, leaderMsg, ""},
      {"[]", K::TypeMismatch, nullptr, ""},
      {R"({"hold":{"info":{"keyCode":49}}})", K::KeyNotFound, nullptr, "hold.info"},
      {R"({"hold":{"info":{"keepsTapFunction":true}}})", K::KeyNotFound, nullptr, "hold.info"},
      {R"({"hold":{"info":{"keepsTapFunction":"yes","keyCode":49}}})", K::TypeMismatch, nullptr,
       "hold.info.keepsTapFunction"},
      {R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":1e30}}})", K::DataCorrupted, nullptr,
       "hold.info.keyCode"},
      {R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":4.5}}})", K::DataCorrupted, nullptr, "hold.info.keyCode"},
      {R"({"hold":{"info":null}})", K::ValueNotFound, nullptr, "hold.info"},
      {R"({"tap":{"info":{"hotKey":{}}}})", K::TypeMismatch, keysMsg, "tap.info.hotKey"},
      {R"({"tap":{"info":{"hotKey":{"Combo":{}}}}})", K::TypeMismatch, keysMsg, "tap.info.hotKey"},
      {R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":1,"modifiersCode":0}},"singleModifier":{}}}}})",
       K::TypeMismatch, keysMsg, "tap.info.hotKey"},
      {R"({"tap":{"info":{"hotKey":{"singleModifier":{"info":{"singleTapModifier":{"command":{},"shift":{}}}}}}}})",
       K::TypeMismatch, keysMsg, "tap.info.hotKey.singleModifier.info.singleTapModifier"},
      {R"({"tap":{"info":{"hotKey":{"singleModifier":{"info":{"singleTapModifier":{"fn":{}}}}}}}})", K::TypeMismatch,
       keysMsg, "tap.info.hotKey.singleModifier.info.singleTapModifier"},
      {R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":-1,"modifiersCode":0}}}}}})", K::DataCorrupted, nullptr,
       "tap.info.hotKey.combo.info.keyCode"},
      {R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":4294967296,"modifiersCode":0}}}}}})", K::DataCorrupted,
       nullptr, "tap.info.hotKey.combo.info.keyCode"},
      {R"({"press":{"info":{}}})", K::KeyNotFound, nullptr, "press.info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      decodeLeader(c.json);
      // Without this a row that decodes by mistake would pass unnoticed, because the checks sit in
      // the catch block.
      ADD_FAILURE() << "decoded";
    } catch (const DecodingError& e) {
      modeltest::expectFailure(e, c);
    }
  }
}

TEST(LeaderKey, IdentityTexts) {
  // Key code first, then the modifier mask in parentheses, both in decimal and unsigned, so the
  // largest value does not turn into -1.
  EXPECT_EQ(HotKey::combo(49, 256).keyCodeText(), QStringLiteral("49(256)"));
  EXPECT_EQ(HotKey::combo(4294967295u, 4294967295u).keyCodeText(), QStringLiteral("4294967295(4294967295)"));
  EXPECT_EQ(HotKey::singleModifier(SingleTapModifier::control).keyCodeText(), QStringLiteral("(59)"));
  EXPECT_EQ(HotKey::singleModifier(SingleTapModifier::command).keyCodeText(), QStringLiteral("(55)"));
  EXPECT_EQ(LeaderKey::tap(HotKey::combo(49, 256)).outlineSectionToken(), QStringLiteral("tap:49(256)"));
  EXPECT_EQ(LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)).outlineSectionToken(),
            QStringLiteral("tap:(58)"));
  // The token ends in the tap flag as 1 or 0, so the two hold variants of one key get different
  // tokens, unlike in a key group's identity text.
  EXPECT_EQ(LeaderKey::hold(49, true).outlineSectionToken(), QStringLiteral("hold:49:1"));
  EXPECT_EQ(LeaderKey::hold(49, false).outlineSectionToken(), QStringLiteral("hold:49:0"));
  EXPECT_EQ(LeaderKey::hold(-3, false).outlineSectionToken(), QStringLiteral("hold:-3:0"));
  // A default-constructed leader is key 49 held, with its tap function kept.
  EXPECT_EQ(LeaderKey().outlineSectionToken(), QStringLiteral("hold:49:1"));
}

TEST(LeaderKey, DisplayAndShortNames) {
  SimEnvironment env;
  struct Case {
    LeaderKey leader;
    QString display;
    QString shortName;
  };
  // Modifier names come in a fixed order whatever the mask: 0x1300 is 0x1000 Super, 0x200 Shift
  // and 0x100 Ctrl, which gives Ctrl+Shift+Super+A. A key without a name shows its code, unsigned
  // for combos, so 4294967295 is not printed as -1.
  const std::vector<Case> cases = {
      {LeaderKey::hold(49, true), "Space", "Space"},
      {LeaderKey::hold(200, false), "Unknow(200)", "Unknow(200)"},
      {LeaderKey::hold(0, false), "A", "A"},
      {LeaderKey::tap(HotKey::combo(49, 0x100)), "Ctrl+Space", "Ctrl+Space"},
      {LeaderKey::tap(HotKey::combo(0, 0x1300)), "Ctrl+Shift+Super+A", "Ctrl+Shift+Super+A"},
      {LeaderKey::tap(HotKey::combo(53, 0)), "Escape", "Escape"},
      {LeaderKey::tap(HotKey::combo(4294967295u, 0x800)), "Alt+Unknow(4294967295)", "Alt+Unknow(4294967295)"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)), "Ctrl", "Ctrl"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift)), "Shift", "Shift"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)), "Alt", "Alt"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::control)), "Super", "Super"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.leader.keyDisplayName(), c.display);
    EXPECT_EQ(c.leader.keyShortName(), c.shortName);
  }
  EXPECT_EQ(LeaderKey::title(LeaderKey::Kind::hold), QStringLiteral("Hold as a leader key"));
  EXPECT_EQ(LeaderKey::title(LeaderKey::Kind::tap), QStringLiteral("Tap as a leader key"));
  EXPECT_EQ(allCases<LeaderKey::Kind>(), (std::vector<LeaderKey::Kind>{LeaderKey::Kind::hold, LeaderKey::Kind::tap}));
}

TEST(LeaderKey, SortsHoldThenTapWithPayloadRules) {
  std::vector<LeaderKey> leaders = {
      LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift)),
      LeaderKey::tap(HotKey::combo(0, 0x100)),
      LeaderKey::hold(49, true),
      LeaderKey::hold(50, false),
  };
  // The input has the taps first and the flags reversed, so nearly everything has to move. Hold 50
  // ends up before hold 49 because its flag is false.
  std::sort(leaders.begin(), leaders.end());
  EXPECT_EQ(leaders, (std::vector<LeaderKey>{LeaderKey::hold(50, false), LeaderKey::hold(49, true),
                                             LeaderKey::tap(HotKey::combo(0, 0x100)),
                                             LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift))}));

  EXPECT_LT(HotKey::combo(0, 0x100), HotKey::combo(1, 0x100));
  // The modifier mask outweighs the key code: 99 with 0x100 comes before 0 with 0x200. Key codes
  // decide only between equal masks, as in the line above.
  EXPECT_LT(HotKey::combo(99, 0x100), HotKey::combo(0, 0x200));
  // A combo precedes a single modifier even with the largest possible mask, since the kind is
  // compared before the payload.
  EXPECT_LT(HotKey::combo(0, 0xFFFFFFFF), HotKey::singleModifier(SingleTapModifier::command));
  EXPECT_LT(LeaderKey::hold(-5, false), LeaderKey::hold(3, false));
  // The flag is compared before the key code, so 1000 with false precedes 0 with true. With equal
  // flags the codes compare as signed numbers, -5 before 3.
  EXPECT_LT(LeaderKey::hold(1000, false), LeaderKey::hold(0, true));
  std::vector<SingleTapModifier> modifiers = {SingleTapModifier::control, SingleTapModifier::command,
                                              SingleTapModifier::option, SingleTapModifier::shift};
  std::sort(modifiers.begin(), modifiers.end());
  // Sorting must give the same sequence as allCases(), so a change to either order has to be made
  // in both.
  EXPECT_EQ(modifiers, allCases<SingleTapModifier>());
  // An equal pair must not compare as less; std::sort requires a strict ordering.
  EXPECT_FALSE(LeaderKey::hold(3, true) < LeaderKey::hold(3, true));
}

TEST(LeaderKey, EqualityAndHashingCoverEveryField) {
  // combo(256, 49) is combo(49, 0x100) with its two numbers swapped, as 0x100 is 256. It would
  // merge with that entry if equality mixed up key code and mask.
  const std::vector<LeaderKey> distinct = {
      LeaderKey::hold(49, true),
      LeaderKey::hold(49, false),
      LeaderKey::hold(50, true),
      LeaderKey::tap(HotKey::combo(49, 0x100)),
      LeaderKey::tap(HotKey::combo(49, 0x200)),
      LeaderKey::tap(HotKey::combo(256, 49)),
      LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command)),
      LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::control)),
  };
  QSet<LeaderKey> qset;
  std::unordered_set<LeaderKey> stdset;
  for (const auto& leader : distinct) {
    // Hashing a copy shows that the result depends on the value and not on the object.
    EXPECT_EQ(qHash(leader), qHash(LeaderKey(leader)));
    qset.insert(leader);
    stdset.insert(leader);
    // The second insert is a duplicate on purpose: it must leave the set's size unchanged.
    stdset.insert(leader);
  }
  // The sizes prove that the eight leaders are unequal to each other. They do not prove distinct
  // hashes, because colliding entries would still be kept apart by equality.
  EXPECT_EQ(qset.size(), static_cast<qsizetype>(distinct.size()));
  EXPECT_EQ(stdset.size(), distinct.size());
}

}  // namespace
