/*
 * Checks actions as JSON: the form each kind is written in, older forms that are still read, the
 * error a bad input gives, and the identity, equality and hashing of decoded values. The canonical
 * samples feed the round trip, the comparison of kinds and the fuzzing, so a new sample takes part
 * in all three. The fuzzing at the end changes those samples with a seeded generator and asks that
 * each input gives either a value or an error, and that a decoded value survives being written and
 * read again.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>
#include <limits>
#include <random>

#include "ModelTestSupport.h"
#include "model/Action.h"

namespace {

using common::DecodingError;
using modeltest::compact;
using K = Action::Kind;

// For inputs that must decode: an error is thrown, which gtest reports as a failed test. Tests
// that look at the error itself call the model's decoder directly.
Action decodeAction(const QByteArray& json) {
  auto result = Action::fromJSONBytes(json);
  if (!result.value) throw *result.error;
  return *result.value;
}

// One sample of every kind that decoding yields, written as the encoder writes
// it (compact, sorted keys).
const std::vector<QByteArray>& canonicalSamples() {
  // Samples are compared byte for byte, so key order, spacing and number form count: a whole delay
  // is written 2, not 2.0. No two samples may hold equal kinds, since the comparison test expects
  // each to equal only itself; a different actionDescription alone is not enough, as it lies
  // outside the kind.
  static const std::vector<QByteArray> samples = {
      R"({"notification":{"title":"Hi"}})",
      R"({"notificationWithClick":{"info":{"clickAction":{"openURL":{"url":"https://a.example"}},"title":"T"}}})",
      R"({"notificationWithClick":{"info":{"clickAction":{"none":{}},"title":""}}})",
      R"({"notificationWithClick":{"info":{"clickAction":{"showKeyBindingsWindow":{}},"title":"x"}}})",
      R"({"openURL":{"applicationPath":"/usr/share/applications/firefox.desktop","brimbleBehavior":"replace","slotName":"Docs","url":"https://docs.example.com/a?b=1"}})",
      R"({"openURL":{"brimbleBehavior":"return","url":"not even a url"}})",
      R"({"openApp":{"hideAppIfRunning":true,"launchArgumentsText":"--new-window","path":"/usr/share/applications/a.desktop","switchToPreviousApp":false}})",
      R"({"actionDescription":"Terminal","openApp":{"hideAppIfRunning":false,"path":"/usr/bin/xterm"}})",
      R"({"actionDescription":"","openFinder":{}})",
      R"({"openFile":{"filePath":"~/notes.txt"}})",
      R"({"openFolder":{"applicationPath":"/usr/bin/nautilus","folderPath":"/tmp"}})",
      R"({"runAppleScript":{"path":"/a.scpt"}})",
      R"({"toggleConfigurationWindow":{}})",
      R"({"menuCommand":{"info":{"menuTitle":"File->Save"}}})",
      R"({"switchWindow":{}})",
      R"({"executeFile":{"argumentsText":"a b","path":"/bin/echo"}})",
      R"({"runShellCommand":{"command":"echo \"hi\" | wc -c"}})",
      R"({"sleep":{}})",
      R"({"simulateKeystroke":{"keystroke":{"cmd":true,"control":false,"mainKeyCode":49,"option":false,"shift":false}}})",
      R"({"switchInputMethod":{"inputSourceID":"us"}})",
      R"({"focusBrowserTab":{"info":{"browser":"braveBrowser","fallbackURL":"https://mail.example","matchKind":"titleContains","matchValue":"Mail"}}})",
      R"({"focusBrowserTab":{"info":{"browser":"safari","matchKind":"exactURL","matchValue":"x"}}})",
      R"({"moveResizeWindow":{"layout":"centerThird"}})",
      R"({"continueFromInterruption":{"delay":0.25}})",
      R"({"stopKeySequenceAfterDelay":{"delay":2}})",
      R"({"reWaitTriggerKeys":{}})",
      R"({"internalMethod":{"info":{"kind":{"setRequireReactivateOnce":{"params":{"newValue":true}}}}}})",
      R"({"getFrontmostApp":{"kind":"bundleIdentifier"}})",
      R"({"getLeaderKey":{"kind":"keyCodeText"}})",
      R"({"getLeaderKey":{}})",
      R"({"insertText":{"mode":"typing","text":"Hello, world!\n\t{{cursor}}~"}})",
      R"({"insertText":{"mode":"pasting","text":"naïve ✓"}})",
      R"({"toggleInputActivityLogWindow":{}})",
  };
  return samples;
}

TEST(ActionJSON, EveryKindRoundTripsInItsWrittenForm) {
  // Collects case names, not samples: the 33 samples cover 26 names because some kinds appear with
  // several payloads.
  QSet<QString> kinds;
  for (const QByteArray& json : canonicalSamples()) {
    SCOPED_TRACE(json.toStdString());
    const Action action = decodeAction(json);
    kinds.insert(action.kind.name());
    EXPECT_EQ(compact(action.toJSON()), json);
    // Only the kinds are compared, because each decode makes a new id and two whole actions would
    // differ.
    EXPECT_EQ(decodeAction(compact(action.toJSON())).kind, action.kind);
    // Each kind also stands alone.
    EXPECT_EQ(K::fromJSON(common::parseJSON(compact(action.kind.toJSON()))), action.kind);
  }
  // All 27 kinds but the older menu form, which decoding never yields.
  EXPECT_EQ(kinds.size(), 26);
  EXPECT_FALSE(kinds.contains(QStringLiteral("menu")));
}

TEST(ActionJSON, OlderFormsAndLenientMembers) {
  struct Case {
    const char* json;
    K expected;
    std::optional<QString> description;
  };
  // Menu items are joined with "->" after empty ones are dropped, but a single space counts as an
  // item: ["File","","Save"] gives "File->Save" and ["A"," ","B"] gives "A-> ->B". The old
  // preferences address is rewritten only when scheme and host match in exact case, and its path,
  // query and fragment carry over. An explicit null for an optional member reads as absent.
  const std::vector<Case> cases = {
      {R"({"openFinder":{},"actionDescription":"Finder"})", K::OpenFinder{}, QStringLiteral("Finder")},
      {R"({"menu":{"menuItems":["File","","Save"]}})", K::MenuCommand{{QStringLiteral("File->Save")}}, std::nullopt},
      {R"({"menu":{"menuItems":[]}})", K::MenuCommand{{QString()}}, std::nullopt},
      {R"({"menu":{"menuItems":["A"," ","B"]}})", K::MenuCommand{{QStringLiteral("A-> ->B")}}, std::nullopt},
      {R"({"openURL":{"url":"orvane://show-preferences-window","slotName":null}})",
       K::OpenURL{QStringLiteral("orvane://show-key-bindings-window"), {}, {}, {}}, std::nullopt},
      {R"({"openURL":{"url":"orvane://show-preferences-window/x?y=1#z","applicationPath":"/a"}})",
       K::OpenURL{QStringLiteral("orvane://show-key-bindings-window/x?y=1#z"), QStringLiteral("/a"), {}, {}},
       std::nullopt},
      {R"({"openURL":{"url":"orvane://show-something-else"}})",
       K::OpenURL{QStringLiteral("orvane://show-something-else"), {}, {}, {}}, std::nullopt},
      {R"({"openURL":{"url":"ORVANE://show-preferences-window"}})",
       K::OpenURL{QStringLiteral("ORVANE://show-preferences-window"), {}, {}, {}}, std::nullopt},
      {R"({"openURL":{"url":"orvane://Show-Preferences-Window"}})",
       K::OpenURL{QStringLiteral("orvane://Show-Preferences-Window"), {}, {}, {}}, std::nullopt},
      {R"({"openURL":{"url":"ftp://files.example/x"}})", K::OpenURL{QStringLiteral("ftp://files.example/x"), {}, {}, {}},
       std::nullopt},
      {R"({"openApp":{"path":"/a","hideAppIfRunning":false,"launchArgumentsText":null}})",
       K::OpenApp{QStringLiteral("/a"), false, {}, {}}, std::nullopt},
      {R"({"getLeaderKey":{"kind":null},"actionDescription":null})", K::GetLeaderKey{}, std::nullopt},
      {R"({"focusBrowserTab":{"info":{"browser":"safari","matchKind":"urlContains","matchValue":" a ","fallbackURL":""}}})",
       K::FocusBrowserTab{{K::BrowserTabInfo::Browser::safari, K::BrowserTabInfo::MatchKind::urlContains,
                           QStringLiteral(" a "), QString()}},
       std::nullopt},
      // Unknown members, "id" and "kind" are ignored.
      {R"({"id":"x","kind":5,"sleep":{"extra":[1,2]},"unknown":{}})", K::Sleep{}, std::nullopt},
      {R"({"insertText":{"mode":"pasting","text":"naïve €"}})",
       K::InsertText{K::InsertTextInfo::Mode::pasting, QStringLiteral("naïve €")}, std::nullopt},
      {R"({"continueFromInterruption":{"delay":-0.0}})", K::ContinueFromInterruption{0.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Action action = decodeAction(c.json);
    EXPECT_EQ(action.kind, c.expected);
    EXPECT_EQ(action.actionDescription, c.description);
  }
  // The menu form is written back as a menu command.
  const QByteArray written = compact(decodeAction(R"({"menu":{"menuItems":["File","Save"]}})").toJSON());
  EXPECT_EQ(written, QByteArray(R"({"menuCommand":{"info":{"menuTitle":"File->Save"}}})"));
  // A menu action held in memory still writes its own form.
  EXPECT_EQ(compact(K(K::Menu{{"A", "B"}}).toJSON()), QByteArray(R"({"menu":{"menuItems":["A","B"]}})"));
  // The empty fallback URL is kept as written but counts as absent.
  const Action focusAction = decodeAction(cases[12].json);
  // Row 12 of the table is the focusBrowserTab one, so a row inserted above it shifts the index.
  // The pointer refers into focusAction, which is why the decoded action is kept in a named
  // variable.
  const auto* focus = focusAction.kind.getIf<K::FocusBrowserTab>();
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->info.normalizedFallbackURL(), std::nullopt);
}

TEST(ActionJSON, DecodeFailuresCarryTheirMessages) {
  using E = DecodingError::Kind;
  // Exactly one known kind must be present. Two kinds fail, and so does none, which covers a lone
  // actionDescription and "Sleep" in the wrong case. Unknown members are not counted, as the test
  // above shows.
  const char* keys = "Invalid number of keys found, expected one.";
  // Having a slotName brings this check into play, even an empty one: the ftp URL decodes in the
  // test above without a slot and fails here with "". A brimbleBehavior alone does not, since a
  // sample pairs "return" with a text that is no URL.
  const char* brimble = "Open URL Brimble requires a valid http or https URL.";
  // Tab and line feed pass in the typing sample, but "a\r\nb" is refused.
  const char* typing = "Insert Text typing mode only supports ASCII letters, digits, whitespace, and common symbols.";
  // The match value is checked before the fallback URL, so a row where both are bad expects this
  // message.
  const char* match = "Focus Browser Tab requires a non-empty match value.";
  const char* fallback = "Focus Browser Tab fallback URL must be a valid URL.";
  // Each row gives the input, error kind, message and path, with nullptr where no message is
  // named. A missing key is reported at its container and a null or wrongly typed member at the
  // member itself: openApp without hideAppIfRunning gives "openApp", and with null it gives
  // "openApp.hideAppIfRunning". The Brimble, typing, match value and fallback checks give an empty
  // path. A key code of 1e300 is an error and is not clamped to the integer range.
  const std::vector<modeltest::FailureCase> cases = {
      {R"({"sleep":{},"switchWindow":{}})", E::TypeMismatch, keys, ""},
      {R"({"actionDescription":"only"})", E::TypeMismatch, keys, ""},
      {R"({})", E::TypeMismatch, keys, ""},
      {R"({"Sleep":{}})", E::TypeMismatch, keys, ""},
      {R"([{"sleep":{}}])", E::TypeMismatch, nullptr, ""},
      {R"({"sleep":[]})", E::TypeMismatch, nullptr, "sleep"},
      {R"({"sleep":null})", E::ValueNotFound, nullptr, "sleep"},
      {R"({"openApp":{"path":"/a"}})", E::KeyNotFound, nullptr, "openApp"},
      {R"({"openApp":{"path":"/a","hideAppIfRunning":null}})", E::ValueNotFound, nullptr, "openApp.hideAppIfRunning"},
      {R"({"openApp":{"path":5,"hideAppIfRunning":true}})", E::TypeMismatch, nullptr, "openApp.path"},
      {R"({"openApp":{"path":"/a","hideAppIfRunning":true,"switchToPreviousApp":"yes"}})", E::TypeMismatch, nullptr,
       "openApp.switchToPreviousApp"},
      {R"({"openURL":{"url":"https://x.example","brimbleBehavior":"replaceCurrentTab"}})", E::DataCorrupted, nullptr,
       "openURL.brimbleBehavior"},
      {R"({"moveResizeWindow":{"layout":"fullscreen"}})", E::DataCorrupted, nullptr, "moveResizeWindow.layout"},
      {R"({"getFrontmostApp":{}})", E::KeyNotFound, nullptr, "getFrontmostApp"},
      {R"({"getLeaderKey":{"kind":"DisplayName"}})", E::DataCorrupted, nullptr, "getLeaderKey.kind"},
      {R"({"insertText":{"mode":"typed","text":"a"}})", E::DataCorrupted, nullptr, "insertText.mode"},
      {R"({"openURL":{"url":"ftp://files.example/x","slotName":""}})", E::DataCorrupted, brimble, ""},
      {R"({"openURL":{"url":"not a url","slotName":"S"}})", E::DataCorrupted, brimble, ""},
      {R"({"openURL":{"url":"mailto:a@b.example","slotName":"S","brimbleBehavior":"replace"}})", E::DataCorrupted,
       brimble, ""},
      {R"({"openURL":{"url":"","slotName":"S"}})", E::DataCorrupted, brimble, ""},
      {R"({"focusBrowserTab":{"info":{"browser":"safari","matchKind":"exactURL","matchValue":"  \n "}}})",
       E::DataCorrupted, match, ""},
      {R"({"focusBrowserTab":{"info":{"browser":"safari","matchKind":"exactURL","matchValue":" ","fallbackURL":"http://[::1"}}})",
       E::DataCorrupted, match, ""},
      {R"({"focusBrowserTab":{"info":{"browser":"safari","matchKind":"exactURL","matchValue":"x","fallbackURL":" http://[::1 "}}})",
       E::DataCorrupted, fallback, ""},
      {R"({"focusBrowserTab":{"info":{"browser":"firefox","matchKind":"exactURL","matchValue":"x"}}})",
       E::DataCorrupted, nullptr, "focusBrowserTab.info.browser"},
      {R"({"insertText":{"mode":"typing","text":"naïve"}})", E::DataCorrupted, typing, ""},
      {R"({"insertText":{"mode":"typing","text":"a\r\nb"}})", E::DataCorrupted, typing, ""},
      {R"({"notificationWithClick":{"info":{"title":"t","clickAction":{}}}})", E::TypeMismatch, keys,
       "notificationWithClick.info.clickAction"},
      {R"({"notificationWithClick":{"info":{"title":"t","clickAction":{"none":{},"openURL":{"url":"u"}}}}})",
       E::TypeMismatch, keys, "notificationWithClick.info.clickAction"},
      {R"({"notificationWithClick":{"info":{"title":"t","clickAction":{"openURL":{}}}}})", E::KeyNotFound, nullptr,
       "notificationWithClick.info.clickAction.openURL"},
      {R"({"notificationWithClick":{"info":{"title":"t"}}})", E::KeyNotFound, nullptr, "notificationWithClick.info"},
      {R"({"internalMethod":{"info":{"kind":{}}}})", E::TypeMismatch, keys, "internalMethod.info.kind"},
      {R"({"internalMethod":{"info":{"kind":{"setRequireReactivateOnce":{"params":{}}}}}})", E::KeyNotFound, nullptr,
       "internalMethod.info.kind.setRequireReactivateOnce.params"},
      {R"({"menu":{"menuItems":["a",1]}})", E::TypeMismatch, nullptr, "menu.menuItems.Index 1"},
      {R"({"menu":{"menuItems":"File"}})", E::TypeMismatch, nullptr, "menu.menuItems"},
      {R"({"actionDescription":5,"sleep":{}})", E::TypeMismatch, nullptr, "actionDescription"},
      {R"({"continueFromInterruption":{"delay":"1"}})", E::TypeMismatch, nullptr, "continueFromInterruption.delay"},
      {R"({"simulateKeystroke":{"keystroke":{"mainKeyCode":49,"cmd":true,"shift":false,"option":false}}})",
       E::KeyNotFound, nullptr, "simulateKeystroke.keystroke"},
      {R"({"simulateKeystroke":{"keystroke":{"mainKeyCode":1e300,"cmd":true,"shift":false,"option":false,"control":true}}})",
       E::DataCorrupted, nullptr, "simulateKeystroke.keystroke.mainKeyCode"},
      {"{\"sleep\":{}", E::DataCorrupted, "The given data was not valid JSON.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto result = Action::fromJSONBytes(c.json);
    // Both must hold before the error is dereferenced below, so these are ASSERTs that leave the
    // test.
    ASSERT_FALSE(result.value);
    ASSERT_TRUE(result.error);
    modeltest::expectFailure(*result.error, c);
  }
}

// Identity belongs to the object in memory and not to the JSON. An "id" in the input is ignored
// and none is written, so two decodes of the same bytes differ as actions while their kinds are
// equal and hash alike.
TEST(ActionJSON, EveryDecodeMakesAFreshIdentity) {
  const QByteArray json = R"({"openApp":{"path":"/a","hideAppIfRunning":true},"id":"00000000-0000-0000-0000-000000000001"})";
  const Action first = decodeAction(json);
  const Action second = decodeAction(json);
  EXPECT_FALSE(first.id.isNull());
  EXPECT_NE(first.id, second.id);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.kind, second.kind);
  EXPECT_EQ(qHash(first.kind), qHash(second.kind));
  // A copy keeps the id, whereas building an action from the same kind and description makes a new
  // one.
  EXPECT_EQ(Action(first), first);
  EXPECT_NE(Action(first.kind, first.actionDescription).id, first.id);
  EXPECT_FALSE(compact(first.toJSON()).contains("\"id\""));
}

TEST(ActionJSON, InsertTextInfoChecksTypingOnItsOwn) {
  const auto info = K::InsertTextInfo::fromJSON(common::parseJSON(R"({"mode":"pasting","text":"é"})"));
  EXPECT_EQ(info, (K::InsertTextInfo{K::InsertTextInfo::Mode::pasting, QStringLiteral("é")}));
  EXPECT_EQ(compact(info.toJSON()), QByteArray(R"({"mode":"pasting","text":"é"})"));
  // EXPECT_THROW would check the type alone; catching the error lets its kind, path and message be
  // compared. Decoded on its own the path is "text", while the same fault inside a whole action is
  // reported with an empty path.
  try {
    K::InsertTextInfo::fromJSON(common::parseJSON(R"({"mode":"typing","text":"é"})"));
    ADD_FAILURE() << "decoded";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), DecodingError::Kind::DataCorrupted);
    EXPECT_EQ(e.pathString(), QStringLiteral("text"));
    EXPECT_EQ(e.debugDescription(),
              QStringLiteral("Insert Text typing mode only supports ASCII letters, digits, whitespace, and common symbols."));
  }
  EXPECT_THROW(K::InsertTextInfo::fromJSON(common::parseJSON(R"({"text":"a"})")), DecodingError);
}

TEST(ActionJSON, NonFiniteDelaysCannotBeWrittenButStillHash) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // JSON has no number for NaN or infinity, so writing must throw instead of giving a text that
  // cannot be read back. Hashing still has to work, because a kind can be put in a set without
  // ever being written.
  for (const K& kind : {K(K::ContinueFromInterruption{nan}), K(K::StopKeySequenceAfterDelay{inf}),
                        K(K::StopKeySequenceAfterDelay{-inf})}) {
    EXPECT_THROW(kind.toJSON(), EncodingError);
    EXPECT_THROW(Action(kind).toJSON(), EncodingError);
    EXPECT_NO_THROW(qHash(kind));
  }
  // Delays compare as numbers: -0 equals 0, and so do their hashes.
  EXPECT_EQ(K(K::ContinueFromInterruption{-0.0}), K(K::ContinueFromInterruption{0.0}));
  // A hash container finds equal values only if their hashes agree. The two zeros have different
  // bit patterns, so a hash taken from the raw bits would break this.
  EXPECT_EQ(qHash(K(K::ContinueFromInterruption{-0.0})), qHash(K(K::ContinueFromInterruption{0.0})));
}

TEST(ActionJSON, KindsCompareByCaseAndEveryPayloadField) {
  // Every entry is compared with every other in both orders, so each must equal itself and nothing
  // else. The entries added below differ from a sample in one respect only.
  std::vector<K> kinds;
  for (const QByteArray& json : canonicalSamples()) kinds.push_back(decodeAction(json).kind);
  // Same payload values under different cases stay different.
  kinds.push_back(K::ContinueFromInterruption{2});
  // Carries the same two paths as the openFolder sample, so only the case tells them apart.
  kinds.push_back(K::OpenFile{QStringLiteral("/tmp"), QStringLiteral("/usr/bin/nautilus")});
  // The optional launch text holds an empty string here and is absent in the xterm sample; the two
  // must not compare equal.
  kinds.push_back(K::OpenApp{QStringLiteral("/usr/bin/xterm"), false, QString(), {}});  // empty vs absent
  kinds.push_back(K::OpenApp{QStringLiteral("/usr/bin/xterm"), false, {}, true});
  // Shares the title "x" with a sample that shows the key bindings window, so only the click
  // action differs.
  kinds.push_back(K(K::NotificationWithClick{{QStringLiteral("x"), K::NotificationClickAction::openURL({})}}));
  for (size_t i = 0; i < kinds.size(); ++i) {
    for (size_t j = 0; j < kinds.size(); ++j) {
      EXPECT_EQ(kinds[i] == kinds[j], i == j) << i << " " << j;
    }
    EXPECT_EQ(qHash(kinds[i]), qHash(K(kinds[i])));
  }
  QSet<K> set(kinds.begin(), kinds.end());
  // No entry may be lost as a duplicate. Hash collisions would not matter here, since the set
  // falls back on equality.
  EXPECT_EQ(set.size(), static_cast<qsizetype>(kinds.size()));
}

// ---- Fuzzing: mutated action JSON only ever decodes to a value or an error.

class Mutator {
 public:
  // The standard fixes the engine's sequence for a seed but not how the distribution uses it, so
  // inputs repeat with the same standard library and may differ with another.
  explicit Mutator(std::uint32_t seed) : m_random(seed) {}

  QByteArray mutate(const QByteArray& seedText) {
    // Of five equal draws, one edits raw bytes, three change the parsed tree and so give
    // well-formed JSON, and one wraps the sample in deep nesting.
    switch (pick(5)) {
      case 0: return mutateBytes(seedText);
      case 1:
      case 2:
      case 3: {
        QJsonObject object = QJsonDocument::fromJson(seedText).object();
        // Makes one to three changes, each starting again from the root. toObject loses nothing,
        // because mutateValue at depth 0 gives back an object.
        for (int n = 1 + pick(3); n > 0; --n) object = mutateValue(object, 0).toObject();
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
      }
      default: return deepNesting(seedText);
    }
  }

 private:
  // Gives 0 to n - 1. n must be at least 1, as the distribution needs a range that is not
  // reversed, so callers check for empty text and empty key lists first.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

  QByteArray mutateBytes(QByteArray text) {
    // Stops early once removals have emptied the text, since no position is left to draw.
    for (int n = 1 + pick(4); n > 0 && !text.isEmpty(); --n) {
      const int at = pick(static_cast<int>(text.size()));
      switch (pick(3)) {
        case 0: text[at] = static_cast<char>(pick(256)); break;
        // The count may run past the end, in which case QByteArray cuts the text at the position.
        case 1: text.remove(at, 1 + pick(4)); break;
        // The literal has 12 characters, matching pick(12); its closing null is never drawn. The
        // last one is not valid UTF-8 on its own, so the decoder also meets broken encoding.
        default: text.insert(at, "{}[]\",:0-e\\\x80"[pick(12)]); break;
      }
    }
    return text;
  }

  QJsonValue randomValue(int depth) {
    switch (pick(11)) {
      case 0: return QJsonValue::Null;
      case 1: return pick(2) == 0;
      // Finite, so it can be written as JSON, but far beyond any built-in integer type. The
      // 4294967296 below is 2^32, one more than an unsigned 32-bit number holds.
      case 2: return 1e308;
      case 3: return -1;
      case 4: return 4294967296.0;
      case 5: return 0.5;
      case 6: return QStringLiteral("https://x.example/%1").arg(pick(100));
      case 7: return QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80\r\n");
      case 8: return QJsonArray{QStringLiteral("a"), 1, QJsonValue::Null};
      // The depth limit ends the recursion: a call at depth 0 can wrap at depths 0, 1, 2 and 3,
      // and depth 4 gives an empty object.
      case 9: return depth > 3 ? QJsonValue(QJsonObject{}) : QJsonValue(QJsonObject{{QStringLiteral("info"), randomValue(depth + 1)}});
      default: {
        // Several of these are values the samples use, so a replaced member can still decode and
        // not just fail. The 12 entries must match the pick below.
        static const char* names[] = {"replace", "return", "typing", "pasting", "centerThird", "safari",
                                      "titleContains", "keyCodeText", "bundleURL", "", " ", "sleep"};
        return QString::fromLatin1(names[pick(12)]);
      }
    }
  }

  QJsonValue mutateValue(const QJsonValue& value, int depth) {
    if (value.isObject()) {
      QJsonObject object = value.toObject();
      const QStringList keys = object.keys();
      // An object without keys can only gain a member or be replaced. With keys, 0 inserts, 1
      // replaces, 2 removes, and 3 or 4 go down into one member. At depth 0 a draw of 1 does not
      // replace the root but falls through to the last branch, which goes down if there are keys
      // and otherwise changes nothing.
      const int action = pick(keys.isEmpty() ? 2 : 5);
      if (action == 0) {
        static const char* names[] = {"sleep", "openURL", "slotName", "actionDescription", "info", "kind",
                                      "hold", "id", "mode", "text", "url", "none"};
        // May overwrite a member of the same name, or add a second kind such as "sleep" beside the
        // one already there.
        object.insert(QString::fromLatin1(names[pick(12)]), randomValue(depth));
      } else if (action == 1 && depth > 0) {
        return randomValue(depth);
      } else if (action == 2 && !keys.isEmpty()) {
        object.remove(keys.at(pick(static_cast<int>(keys.size()))));
      } else if (!keys.isEmpty()) {
        const QString key = keys.at(pick(static_cast<int>(keys.size())));
        object.insert(key, mutateValue(object.value(key), depth + 1));
      }
      return object;
    }
    if (value.isArray()) {
      QJsonArray array = value.toArray();
      // Arrays only grow: the present elements stay as they are and a random one joins them, which
      // can put a wrong type into a list of strings.
      array.append(randomValue(depth));
      return array;
    }
    return randomValue(depth);
  }

  QByteArray deepNesting(const QByteArray& seedText) {
    // Between 10 and 5009 levels. Such input has to end in a value or an error too, and must not
    // exhaust the stack.
    const int levels = 10 + pick(5000);
    const QByteArray open = pick(2) ? QByteArray("{\"sleep\":") : QByteArray("[");
    // The closing mark follows the opening one, so the text stays balanced and the depth alone is
    // put to the test.
    const QByteArray close = open.startsWith('[') ? QByteArray("]") : QByteArray("}");
    return open.repeated(levels) + seedText + close.repeated(levels);
  }

  // Each draw advances this one engine, so adding or removing a pick changes the inputs that
  // follow and can shift the two totals checked at the end.
  std::mt19937 m_random;
};

TEST(ActionJSON, FuzzedInputOnlyEverGivesAValueOrAnError) {
  Mutator mutator(20261212);
  int decoded = 0;
  int failed = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto& samples = canonicalSamples();
    // Walks through the samples in turn: with 33 of them, 20000 rounds use each one 606 or 607
    // times.
    const QByteArray input = mutator.mutate(samples[static_cast<size_t>(i) % samples.size()]);
    common::Decoded<Action> result;
    // The decoder must hand errors back in its result. Anything thrown is recorded as a failure
    // and the round skipped, because result was never filled in.
    try {
      result = Action::fromJSONBytes(input);
    } catch (...) {
      ADD_FAILURE() << "escaped exception for " << input.left(300).toStdString();
      continue;
    }
    // Two differing flags mean exactly one of value and error is set; the code below dereferences
    // whichever it is. The input is cut to 300 bytes because a nested one can exceed 50000.
    ASSERT_NE(result.value.has_value(), result.error.has_value()) << input.left(300).toStdString();
    if (!result.value) {
      ++failed;
      EXPECT_FALSE(result.error->debugDescription().isEmpty());
      continue;
    }
    ++decoded;
    // Whatever decodes writes back and decodes again to the same kind.
    const QByteArray written = compact(result.value->toJSON());
    // The new text is not compared with the input, since older forms and unknown members are
    // written differently or dropped. Kind and description must survive; the id does not.
    const auto again = Action::fromJSONBytes(written);
    ASSERT_TRUE(again.value) << written.toStdString();
    EXPECT_EQ(again.value->kind, result.value->kind) << written.toStdString();
    EXPECT_EQ(again.value->actionDescription, result.value->actionDescription);
  }
  // The mutations reach both outcomes.
  EXPECT_GT(decoded, 1000);
  // Each outcome needs more than 5 percent of the rounds. Without this, a mutator whose output
  // nearly always failed would leave the round trip above almost unused and still pass.
  EXPECT_GT(failed, 1000);
}

}  // namespace
