// The command-line tool checks what it writes with the shared configuration
// rules; the app loads with its typed decoders. The two must accept exactly
// the same values: every action kind, binding and leader key below, and every
// mutation of them (a member dropped, nulled, of another type, or an odd
// text), is accepted by both or refused by both.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <set>

#include "common/ConfigurationRules.h"
#include "common/JSONDecoder.h"
#include "model/Action.h"
#include "model/AppConfiguration.h"
#include "model/CommandTree.h"
#include "model/FlatKeysAndActionRow.h"
#include "model/HotKey.h"
#include "model/LeaderKey.h"

namespace rules = common::configurationRules;

namespace {

// Text that is not valid JSON gives an empty object and no error, so a typing slip in a sample
// shows up only in the tests that use it.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// One valid action of every kind, with every optional member present.
std::vector<QJsonObject> actionsOfEveryKind() {
  // A kind added to the app needs a sample here as well, because the first test compares the
  // number of distinct kinds in this list with allCaseValues().
  const char* texts[] = {
      R"({"notification":{"title":"Stand up"},"actionDescription":"Described"})",
      R"({"notificationWithClick":{"info":{"title":"T","clickAction":{"openURL":{"url":"https://example.com"}}}}})",
      R"({"openURL":{"url":"https://example.com/a","applicationPath":"/usr/bin/firefox","slotName":"s","brimbleBehavior":"replace"}})",
      R"({"openApp":{"path":"/usr/share/applications/a.desktop","hideAppIfRunning":true,"launchArgumentsText":"-x","switchToPreviousApp":false}})",
      R"({"openFinder":{}})",
      R"({"openFile":{"filePath":"/etc/hosts","applicationPath":"/usr/bin/gedit"}})",
      R"({"openFolder":{"folderPath":"/tmp","applicationPath":"/usr/bin/nautilus"}})",
      R"({"runAppleScript":{"path":"/tmp/x.scpt"}})",
      R"({"toggleConfigurationWindow":{}})",
      R"({"menu":{"menuItems":["File","Save"]}})",
      R"({"menuCommand":{"info":{"menuTitle":"File->Save"}}})",
      R"({"switchWindow":{}})",
      R"({"executeFile":{"path":"/usr/bin/env","argumentsText":"a\nb"}})",
      R"({"runShellCommand":{"command":"echo hi"}})",
      R"({"sleep":{}})",
      R"({"simulateKeystroke":{"keystroke":{"mainKeyCode":40,"cmd":true,"shift":false,"option":false,"control":true}}})",
      R"({"switchInputMethod":{"inputSourceID":"xkb:us::eng"}})",
      R"({"focusBrowserTab":{"info":{"browser":"googleChrome","matchKind":"urlContains","matchValue":"mail","fallbackURL":"https://mail.example.com"}}})",
      R"({"moveResizeWindow":{"layout":"leftHalf"}})",
      R"({"continueFromInterruption":{"delay":0.5}})",
      R"({"stopKeySequenceAfterDelay":{"delay":2}})",
      R"({"reWaitTriggerKeys":{}})",
      R"({"internalMethod":{"info":{"kind":{"setRequireReactivateOnce":{"params":{"newValue":true}}}}}})",
      R"({"getFrontmostApp":{"kind":"bundleIdentifier"}})",
      R"({"getLeaderKey":{"kind":"keyCodeText"}})",
      R"({"insertText":{"mode":"typing","text":"Hello, World {{cursor}}!\n"}})",
      R"({"toggleInputActivityLogWindow":{}})",
  };
  std::vector<QJsonObject> out;
  for (const char* text : texts) out.push_back(parse(text));
  return out;
}

std::vector<QJsonObject> leaderKeys() {
  // The hold leader comes with both names of its flag, keepsTapFunction and keepPressFunction. The
  // tap and press leaders carry the two forms of hot key, a combination and a single modifier.
  return {parse(R"({"hold":{"info":{"keepsTapFunction":true,"keyCode":49}}})"),
          parse(R"({"hold":{"info":{"keepPressFunction":false,"keyCode":48}}})"),
          parse(R"({"tap":{"info":{"hotKey":{"combo":{"info":{"keyCode":49,"modifiersCode":4096}}}}}})"),
          parse(R"({"press":{"info":{"hotKey":{"singleModifier":{"info":{"singleTapModifier":{"option":{}}}}}}}})")};
}

// Values put in place of a member: other types, and texts that some rules refuse.
std::vector<QJsonValue> replacements() {
  // The numbers probe integer members from several sides: 1.5 is not whole, -1 is below zero, and
  // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit integer can hold.
  std::vector<QJsonValue> values{QJsonValue(QJsonValue::Null), QJsonValue(true), QJsonValue(7), QJsonValue(1.5),
                                 QJsonValue(-1), QJsonValue(4294967296.0), QJsonValue(QJsonArray{}),
                                 QJsonValue(QJsonObject{}), QJsonValue(QJsonArray{QJsonValue(1)})};
  // Some of these are right for certain members, such as "typing" for an insert mode or the last
  // text for an id; the id before it ends in G, which is not a hexadecimal digit. The letter e
  // followed by U+0301 is an accented letter made of two code points.
  for (const char* text : {"", " ", "Grüße", "e\u0301", "\r\n", "{{cursor}}", "tab\there", "not a url",
                           "https://example.com", "ftp://example.com", "orvane://show-preferences-window",
                           "https://example.com/#frag", "nowhereLayout", "typing", "pasting", "replace",
                           "00000000-0000-0000-0000-00000000000G", "0F8FAD5B-D9CB-469F-A165-70867728950E"}) {
    values.emplace_back(QString::fromUtf8(text));
  }
  return values;
}

// Every variant of `value` with one member (at any depth) removed or replaced,
// and with one extra member of each kind name (a second case).
void mutate(const QJsonValue& value, const std::function<void(const QJsonValue&)>& visit) {
  // Each call to visit gets a complete value with one change. The 9 values and 18 texts above make
  // 27 replacements, so {"command":"echo hi"} has 1 removal, 27 replacements and 1 extra member,
  // 29 variants. Wrapped in runShellCommand it has 1 + 27 + 29 + 1 = 58. Text, numbers, booleans
  // and null have no variants of their own; their parent replaces them.
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      QJsonObject without = object;
      without.remove(it.key());
      visit(without);
      for (const QJsonValue& other : replacements()) {
        QJsonObject replaced = object;
        replaced.insert(it.key(), other);
        visit(replaced);
      }
      // The recursion knows nothing of the levels above it. This lambda puts each inner variant
      // back into a copy of the object before passing it on, so the outermost visitor receives
      // whole documents and never fragments.
      mutate(it.value(), [&](const QJsonValue& inner) {
        QJsonObject changed = object;
        changed.insert(it.key(), inner);
        visit(changed);
      });
    }
    // In an action object this adds a second kind next to the first; in other objects it is a
    // member with an unexpected name. For a sleep action with empty contents the insert gives the
    // original back, which does no harm to the comparison.
    QJsonObject extra = object;
    extra.insert(QStringLiteral("sleep"), QJsonObject{});
    visit(extra);
  } else if (value.isArray()) {
    // Elements are swapped whole, one at a time, and the array keeps its length. Objects inside
    // arrays are not opened here; tree actions, rows and leaders are varied by passing each of
    // them to expectSameVerdicts as a value of its own.
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
      for (const QJsonValue& other : replacements()) {
        QJsonArray replaced = array;
        replaced.replace(i, other);
        visit(replaced);
      }
    }
  }
}

template <class T>
bool appAccepts(const QJsonValue& value) {
  // Loading without a DecodingError counts as acceptance, and the decoded value is dropped.
  // Another type of exception is not a verdict: it passes through and fails the test.
  try {
    T::fromJSON(common::JSONDecoder(value));
    return true;
  } catch (const common::DecodingError&) {
    return false;
  }
}

// Counts the verdicts of the app, so that a test can tell real agreement from two sides that
// refuse everything.
struct Tally {
  int accepted = 0;
  int refused = 0;
};

// Both sides over `value` and all its mutations.
Tally expectSameVerdicts(const QJsonValue& value, const std::function<bool(const QJsonValue&)>& app,
                         const std::function<std::optional<rules::Problem>(const QJsonValue&)>& shared) {
  Tally tally;
  // Runs once per candidate. A difference is recorded with EXPECT, so the remaining candidates are
  // still compared and one run lists all the differences.
  const auto check = [&](const QJsonValue& candidate) {
    const bool byApp = app(candidate);
    const auto problem = shared(candidate);
    (byApp ? tally.accepted : tally.refused)++;
    // The shared rule returns a problem or nothing, so an empty result is its way of accepting. In
    // the message the candidate is put into an array because a QJsonDocument needs an array or an
    // object at its root.
    EXPECT_EQ(byApp, !problem.has_value())
        << QJsonDocument(QJsonArray{candidate}).toJson(QJsonDocument::Compact).toStdString() << " shared rules say: "
        << (problem ? problem->text().toStdString() : std::string("accepted"));
  };
  // The unchanged value comes first; mutate() itself does not visit it.
  check(value);
  mutate(value, check);
  return tally;
}

TEST(ConfigurationRules, ActionsAreAcceptedByTheSharedRulesExactlyWhenTheAppLoadsThem) {
  Tally total;
  std::set<QString> kinds;
  for (const QJsonObject& action : actionsOfEveryKind()) {
    // QJsonObject returns its keys sorted. The one sample with a description has the keys
    // actionDescription and notification, so its kind is the last key; the other samples have a
    // single key.
    kinds.insert(action.keys().first() == "actionDescription" ? action.keys().last() : action.keys().first());
    const Tally tally = expectSameVerdicts(action, appAccepts<Action>, rules::checkAction);
    // At least one form of each sample must load. If both sides refused a sample and all its
    // variants they would agree, and the comparison would prove nothing about that kind.
    EXPECT_GT(tally.accepted, 0);
    total.accepted += tally.accepted;
    total.refused += tally.refused;
  }
  // Every kind the app knows is covered, and both verdicts occur often.
  EXPECT_EQ(kinds.size(), Action::Kind::allCaseValues().size());
  // These floors sit on the totals of all kinds. They guard against a change to the samples or to
  // mutate() that leaves too few candidates of one sort.
  EXPECT_GT(total.accepted, 200);
  EXPECT_GT(total.refused, 1000);
}

TEST(ConfigurationRules, BindingsAndLeadersAreAcceptedExactlyWhenTheAppLoadsThem) {
  const QJsonObject action = parse(R"({"insertText":{"mode":"pasting","text":"x"}})");
  // All members of a tree action are present, including the optional continuation index, so that
  // each of them is dropped and replaced in turn.
  QJsonObject entry{{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                    {"enabled", true},
                    {"applicationScope", parse(R"({"allBut":{"paths":["/usr/bin/x"]}})")},
                    {"action", action},
                    {"holdContinuationIndexAfterAction", -1},
                    {"order", 3}};
  expectSameVerdicts(entry, appAccepts<CommandTreeAction>, rules::checkTreeAction);

  QJsonObject row = entry;
  // A flat row has the same members as a tree action, except that its place in the list stands in
  // for the order, and that it carries its own keys and leader.
  row.remove("order");
  row.insert("keys", QJsonArray{4, 5});
  row.insert("leaderKey", leaderKeys().front());
  expectSameVerdicts(row, appAccepts<FlatKeysAndActionRow>, rules::checkRow);
  QJsonObject legacy = row;
  legacy.remove("leaderKey");
  // The older form names the leader in spaceOrCommand. The leaderKey member has to go, because the
  // app reads the older field only when leaderKey is missing or null.
  legacy.insert("spaceOrCommand", parse(R"({"command":{}})"));
  expectSameVerdicts(legacy, appAccepts<FlatKeysAndActionRow>, rules::checkRow);

  for (const QJsonObject& leader : leaderKeys()) {
    // The tally is not used here: only the agreement of the two sides is tested for leaders.
    expectSameVerdicts(leader, appAccepts<LeaderKey>, rules::checkLeaderKey);
  }
}

TEST(ConfigurationRules, DocumentsAreAcceptedExactlyWhenTheAppLoadsThem) {
  FlatKeysAndActionRow row;
  row.keys = {4, 5};
  row.action = Action(Action::Kind::InsertText{Action::Kind::InsertTextInfo::Mode::typing, QStringLiteral("hi")});
  AppConfiguration configuration;
  configuration.setBindings({row});
  // The group path 4 is the beginning of the row's keys 4, 5. Together with the binding and the
  // disabled application it gives the document lists with something in them for mutate() to
  // replace.
  configuration.groupMetadata = {KeyBindingGroupMetadata{row.leaderKey, {4}, QStringLiteral("Group")}};
  configuration.disabledApplications = {QStringLiteral("/usr/bin/x")};
  QJsonObject document = configuration.toJSON();
  const auto app = [](const QJsonValue& value) {
    // decode() takes bytes and reports failure through an empty value and not by throwing, so
    // appAccepts does not fit and the object is written out as text first.
    return AppConfiguration::decode(QJsonDocument(value.toObject()).toJson()).value.has_value();
  };
  const auto shared = [](const QJsonValue& value) { return rules::checkDocument(value); };
  expectSameVerdicts(document, app, shared);
  document.remove("commandTrees");  // the legacy form: flat rows only
  expectSameVerdicts(document, app, shared);
}

// The names the app stores for its enumerations are the shared rule's.
TEST(ConfigurationRules, StoredNamesAreTheSharedOnes) {
  // Turns a list of enumeration values into their stored names, keeping the order. QStringList
  // compares by position, so a new value has to stand at the same place in the enumeration and in
  // the shared list.
  const auto rawValues = [](const auto& cases) {
    QStringList out;
    for (auto value : cases) out.append(rawValue(value));
    return out;
  };
  using K = Action::Kind;
  EXPECT_EQ(rawValues(allCases<K::WindowLayoutKind>()), rules::names(rules::kWindowLayoutIds));
  EXPECT_EQ(rawValues(allCases<K::InsertTextInfo::Mode>()), rules::names(rules::kInsertTextModes));
  EXPECT_EQ(rawValues(allCases<K::BrowserTabInfo::Browser>()), rules::names(rules::kBrowsers));
  EXPECT_EQ(rawValues(allCases<K::BrowserTabInfo::MatchKind>()), rules::names(rules::kTabMatchKinds));
  EXPECT_EQ(rawValues(allCases<K::GetFrontmostAppKind>()), rules::names(rules::kFrontmostAppKinds));
  EXPECT_EQ(rawValues(allCases<K::GetLeaderKeyKind>()), rules::names(rules::kLeaderKeyInfoKinds));
  EXPECT_EQ(rawValues(allCases<K::OpenURLBrimbleBehavior>()), rules::names(rules::kBrimbleBehaviors));
  EXPECT_EQ(rawValues(allCases<K::NotificationClickAction::Kind>()), rules::names(rules::kNotificationClickKinds));
  QStringList kinds;
  // Action kinds get their names from caseName() and not from rawValue(), so they are collected
  // separately.
  for (auto c : K::allCaseValues()) kinds.append(K::caseName(c));
  EXPECT_EQ(kinds, rules::names(rules::kActionKinds));
}

}  // namespace
