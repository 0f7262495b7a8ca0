/*
 * Checks how preferences stored in older shapes become flat rows, each a path of key codes with
 * one action. The first tests call the converters directly with hand-built dictionaries, URLs and
 * texts. The fixture tests go through a PreferencesManager over a user defaults store in a
 * temporary directory and pin down which stored source wins. Rejected input is observed through an
 * assertion reporter, which has to be installed before the call that reports. The last tests cover
 * the legacy row object, with a manual clock so that ages are exact.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include "common/Clock.h"
#include "common/Paths.h"
#include "model/Assertion.h"
#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "store/LegacyMigration.h"
#include "store/PreferencesManager.h"

namespace {

// Collects the reasons of reported assertions while it is in scope. The installed lambda captures
// this, so the object must stay where it was built, and the destructor must clear the hook or a
// later report would write into a dead vector. Captures do not nest: the destructor sets null, not
// the reporter that was there before.
struct AssertionCapture {
  std::vector<QString> messages;
  AssertionCapture() {
    setDiagnosticsConsentProvider([] { return true; });
    setAssertionReporter([this](const AssertionException& e) {
      // The reason is cut before ": file ", so expected texts need no source position. If the
      // marker is missing, indexOf gives -1 and left(-1) keeps the whole text.
      messages.push_back(e.reason.left(e.reason.indexOf(QStringLiteral(": file "))));
    });
  }
  ~AssertionCapture() {
    setAssertionReporter(nullptr);
    setDiagnosticsConsentProvider(nullptr);
  }
};

QVariantMap urlEntry(int keyCode, const QString& url, const QVariantMap& extra = {}) {
  QVariantMap entry{{"KeyCode", keyCode}, {"Action", QVariantMap{{"Type", "URLAction"}, {"URL", url}}}};
  // Extras go in last, and insert replaces an existing key, so a test can override KeyCode or
  // Action as well as add Comment or Disabled.
  for (auto it = extra.begin(); it != extra.end(); ++it) entry.insert(it.key(), it.value());
  return entry;
}

// Children are a plain QVariantList rather than a list of maps, which lets a test place something
// that is no dictionary, such as 7, inside a group.
QVariantMap groupEntry(int keyCode, const QVariantList& children, const QVariantMap& extra = {}) {
  QVariantMap entry{{"KeyCode", keyCode},
                    {"Action", QVariantMap{{"Type", "GroupAction"}, {"GroupKeyAndActionPairs", children}}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) entry.insert(it.key(), it.value());
  return entry;
}

// Uses EXPECT because gtest's ASSERT macros return void and cannot stand in a function with a
// result. The empty check then keeps a failed conversion from indexing into an empty vector.
Action::Kind onlyKind(const std::vector<FlatKeysAndActionRow>& rows) {
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? Action::Kind{} : rows[0].action.kind;
}

// Converts one URL string with no value for the second argument. The workspace may be null. A
// conversion without a result fails the test with the URL in the message and returns a default
// kind, so the caller's comparison can still run.
Action::Kind kindOfURL(const QString& url, const platform::Workspace* workspace = nullptr) {
  const auto action = LegacyPreferencesMigration::actionFromLegacyURLString(url, std::nullopt, workspace);
  EXPECT_TRUE(action) << url.toStdString();
  return action ? action->kind : Action::Kind{};
}

}  // namespace

// The group's key code 3 and the child's 8 join into the path {3, 8}, outermost first. The group
// itself yields no row, and its comment is dropped: the description is the child's "Web".
TEST(LegacyMigration, GroupsBecomeKeyPathsAndCarryTheirDisabledFlag) {
  const QVariantMap child = urlEntry(8, "file:///Applications/Safari.app?hide-app-if-running=yes", {{"Comment", "Web"}});
  const auto rows = LegacyPreferencesMigration::flatRows({groupEntry(3, {child}, {{"Comment", "ignored"}})});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].keys, (std::vector<int>{3, 8}));
  EXPECT_TRUE(rows[0].enabled);
  EXPECT_EQ(rows[0].action.kind, Action::Kind(Action::Kind::OpenApp{"/Applications/Safari.app", true, std::nullopt, std::nullopt}));
  EXPECT_EQ(rows[0].action.actionDescription, QStringLiteral("Web"));
  // The old entry holds no leader, scope or continuation flag, so these three checks fix the
  // values the migration has to fill in.
  EXPECT_EQ(rows[0].leaderKey, LeaderKey::hold(49, true));
  EXPECT_TRUE(rows[0].applicationScope.isAllApplications());
  EXPECT_FALSE(rows[0].holdContinuationIndexAfterAction);

  // A disabled group disables its children; a disabled child is disabled alone.
  const auto disabledGroup = LegacyPreferencesMigration::flatRows({groupEntry(3, {child}, {{"Disabled", true}})});
  ASSERT_EQ(disabledGroup.size(), 1u);
  EXPECT_FALSE(disabledGroup[0].enabled);
  QVariantMap disabledChild = child;
  // The flag is the number 1 here and the boolean true for the group above; both forms must count
  // as disabled.
  disabledChild.insert("Disabled", 1);
  const auto mixed = LegacyPreferencesMigration::flatRows({groupEntry(3, {disabledChild, urlEntry(9, "https://a.example")})});
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_FALSE(mixed[0].enabled);
  EXPECT_TRUE(mixed[1].enabled);
  // Rows from one call need distinct ids, even when they come from the same group.
  EXPECT_NE(mixed[0].id, mixed[1].id);
}

// The old form packs key code and modifiers into one integer. 768 is 256 + 512, so bits 8 and 9
// set the first two flags and the key code is 0. In 2048 + 4096 + 49, bits 11 and 12 set the last
// two flags and 49 remains as the key code.
TEST(LegacyMigration, KeystrokesUnpackTheirModifierBits) {
  struct Case {
    int packed;
    Keystroke expected;
  };
  const Case cases[] = {
      {768, Keystroke{0, true, true, false, false}},
      {1024 + 5, Keystroke{5, false, false, false, false}},  // bit 10 is ignored
      {2048 + 4096 + 49, Keystroke{49, false, false, true, true}},
      {8192 + 12, Keystroke{12, false, false, false, false}},  // bits above 12 are ignored
  };
  for (const Case& c : cases) {
    const QVariantMap entry{{"KeyCode", 1}, {"Action", QVariantMap{{"Type", "KeystrokeAction"}, {"Keystroke", c.packed}}}};
    EXPECT_EQ(onlyKind(LegacyPreferencesMigration::flatRows({entry})),
              Action::Kind(Action::Kind::SimulateKeystroke{c.expected}))
        << c.packed;
  }
}

TEST(LegacyMigration, URLRulesInOrder) {
  platform::sim::SimPlatform sim;
  // The table below is run against this simulated workspace, so the Finder case does not depend on
  // what is installed on the machine running the test.
  sim.workspace->addInstalled({"/System/Library/CoreServices/Finder.app", "com.apple.finder", "Finder", 0});
  const QString home = common::paths::homeDirectory();

  // Executable with arguments: each legacy argument stays one argument.
  const Action::Kind execute = kindOfURL(
      "file://{{HomeDirectory}}/bin/tool?execute-this-file=yes&percent-encoded-parameters=a%20b::separator::c");
  const auto* file = execute.getIf<Action::Kind::ExecuteFile>();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, home + "/bin/tool");
  EXPECT_EQ(file->argumentsText, QStringLiteral("a b\nc"));
  EXPECT_EQ(Action::argumentList(file->argumentsText), (QStringList{"a b", "c"}));

  struct Case {
    const char* url;
    Action::Kind expected;
  };
  // The cases fix precedence. execute-this-file=yes beats the app options wherever it stands in
  // the query, and a .scpt file then becomes a script action without its parameters. Option values
  // match exactly: "Yes" is not "yes", so that URL stays an OpenURL with its query intact. An
  // absent hide option becomes false, while an absent switch option stays unset.
  const Case cases[] = {
      {"file:///usr/bin/tool?execute-this-file=yes", Action::Kind::ExecuteFile{"/usr/bin/tool", std::nullopt}},
      {"file:///s/x.scpt?execute-this-file=yes&percent-encoded-parameters=a::separator::b",
       Action::Kind::RunAppleScript{"/s/x.scpt"}},
      {"file:///A/Mail.app?execute-this-file=no&switch-to-previous-app=yes",
       Action::Kind::OpenApp{"/A/Mail.app", false, std::nullopt, true}},
      {"file:///A/Mail.app?switch-to-previous-app=yes&hide-app-if-running=yes&execute-this-file=yes",
       Action::Kind::ExecuteFile{"/A/Mail.app", std::nullopt}},
      {"file:///A/Mail.app?hide-app-if-running=Yes", Action::Kind::OpenURL{"file:///A/Mail.app?hide-app-if-running=Yes", std::nullopt, std::nullopt, std::nullopt}},
      {"file:///System/Library/CoreServices/Finder.app/", Action::Kind::OpenFinder{}},
      {"https://example.com/search?q=x&execute-this-file",
       Action::Kind::OpenURL{"https://example.com/search?q=x&execute-this-file", std::nullopt, std::nullopt, std::nullopt}},
      {"file:///My%20Apps/Code.app?hide-app-if-running=yes", Action::Kind::OpenApp{"/My Apps/Code.app", true, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(kindOfURL(QString::fromUtf8(c.url), sim.workspace.get()), c.expected) << c.url;
}

TEST(LegacyMigration, ArgumentsTextKeepsLegacyArgumentsApart) {
  struct Case {
    const char* parameters;
    const char* text;
    QStringList arguments;
  };
  // The newline decides how argumentList splits. "one arg" followed by the separator becomes "one
  // arg\n", and that trailing newline keeps it a single argument; without it the text would split
  // at the space, as "plain words" does.
  const Case cases[] = {
      {"a;jintiantianqihaohao;b", "a\nb", {"a", "b"}},
      {"one arg;jintiantianqihaohao;", "one arg\n", {"one arg"}},
      {"plain words", "plain words", {"plain", "words"}},  // no separator: left as written
  };
  for (const Case& c : cases) {
    const QString text = LegacyPreferencesMigration::migratedArgumentsText(QString::fromUtf8(c.parameters));
    EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.parameters;
    EXPECT_EQ(Action::argumentList(text), c.arguments) << c.parameters;
  }
}

// Of the two values for a, the later 2 wins. A bare b is left out, whereas "c=" is kept with an
// empty text, so callers can tell the two apart. Values arrive percent-decoded: "%2F%20" is a
// slash and a space.
TEST(LegacyMigration, QueryItemsWithoutValueAreSkipped) {
  const auto q = LegacyPreferencesMigration::queryValuesByName(QUrl("https://x.example/?a=1&b&c=&a=2&d=%2F%20"));
  EXPECT_EQ(q, (std::map<QString, QString>{{"a", "2"}, {"c", ""}, {"d", "/ "}}));
}

TEST(LegacyMigration, BadShapesYieldNoRowsAndAreReported) {
  AssertionCapture capture;
  struct Case {
    const char* name;
    QVariantMap entry;
    // Reasons expected in order. An empty list means the entry is dropped without a report, as in
    // the two group cases. There a single bad child, 7, costs the whole group, including its valid
    // sibling.
    std::vector<QString> assertions;
  };
  const Case cases[] = {
      {"empty entry", {}, {"Invalid legacy key/action row shape"}},
      {"key code text", {{"KeyCode", "3"}, {"Action", QVariantMap{{"Type", "URLAction"}, {"URL", "https://a"}}}},
       {"Invalid legacy key/action row shape"}},
      {"empty action", {{"KeyCode", 3}, {"Action", QVariantMap{}}}, {"Invalid legacy key/action row shape"}},
      {"URL not text", {{"KeyCode", 3}, {"Action", QVariantMap{{"Type", "URLAction"}, {"URL", 5}}}},
       {"Invalid legacy URL action shape"}},
      {"keystroke not a number", {{"KeyCode", 3}, {"Action", QVariantMap{{"Type", "KeystrokeAction"}, {"Keystroke", "x"}}}},
       {"Invalid legacy keystroke action shape"}},
      {"unknown type", {{"KeyCode", 3}, {"Action", QVariantMap{{"Type", "ScriptAction"}}}}, {"Unsupported legacy action type"}},
      {"invalid URL", urlEntry(3, "http://exa mple.com"), {"Invalid legacy action URL"}},
      {"group with a non-dictionary child", groupEntry(3, {urlEntry(1, "https://a"), 7}), {}},
      {"group without children list", {{"KeyCode", 3}, {"Action", QVariantMap{{"Type", "GroupAction"}}}}, {}},
  };
  for (const Case& c : cases) {
    // One capture serves all cases, so messages from the previous case must go before the next
    // comparison.
    capture.messages.clear();
    EXPECT_TRUE(LegacyPreferencesMigration::flatRows({c.entry}).empty()) << c.name;
    EXPECT_EQ(capture.messages, c.assertions) << c.name;
  }
}

TEST(LegacyMigration, DisabledApplicationPathsAreNormalized) {
  // File URLs become paths and lose the trailing slash. The bare name "Mail" and the https address
  // are dropped, while order and duplicates are kept, which is why Notes.app appears twice.
  EXPECT_EQ(LegacyPreferencesMigration::normalizedDisabledApplicationPaths(
                {"file:///Applications/Mail.app/", "/Applications/Notes.app", "Mail", "https://x.example/a",
                 "/Applications/Notes.app"}),
            (QStringList{"/Applications/Mail.app", "/Applications/Notes.app", "/Applications/Notes.app"}));
}

// ---- Sources over the preferences

namespace {

// Members initialise in declaration order and depend on it: the directory must exist before the
// defaults are built on its path, and the defaults before the manager that shares them.
struct LegacyPreferencesFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path(), QString::fromLatin1(common::paths::kBundleIdentifier));
  PreferencesManager preferences{defaults};
  // Counts calls to the starter provider, so a test can tell that starter rows were not even
  // requested, beyond seeing that none came back.
  int starterCalls = 0;
  LegacyPreferences::StarterRowsProvider starter = [this] {
    ++starterCalls;
    FlatKeysAndActionRow row;
    row.keys = {0};
    row.action = Action(Action::Kind::ToggleConfigurationWindow{}, QStringLiteral("Starter: Show Key Bindings"));
    return std::vector<FlatKeysAndActionRow>{row};
  };

  std::vector<FlatKeysAndActionRow> rows() { return LegacyPreferences::legacyFlatRowsForMigration(preferences, starter); }
};

}  // namespace

TEST_F(LegacyPreferencesFixture, FlatRowsTextWinsEvenWhenEmpty) {
  FlatKeysAndActionRow stored;
  stored.keys = {4, 5};
  stored.action = Action(Action::Kind::Sleep{});
  stored.leaderKey = LeaderKey::hold(57, false);
  // Stored next to the flat text with a different key code, 1, so a result built from the wrong
  // source would show.
  defaults->setValue(PreferenceKeys::LegacyKeyAndActionPairs, QVariantList{urlEntry(1, "https://a.example")});

  defaults->setString(PreferenceKeys::LegacyFlatKeysAndActionRows, listRawValue(std::vector<FlatKeysAndActionRow>{stored}));
  auto result = rows();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], stored);  // identity, scope and leader kept

  // An empty list that decodes is still an answer: neither the older form nor the starter rows may
  // step in, or bindings the user had removed would come back.
  defaults->setString(PreferenceKeys::LegacyFlatKeysAndActionRows, QStringLiteral("[]"));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(starterCalls, 0);

  // A text that does not decode falls through to the older form.
  defaults->setString(PreferenceKeys::LegacyFlatKeysAndActionRows, QStringLiteral("[{\"keys\": 1}]"));
  // Here keys is a number where a list is needed. The key code 1 in the result comes from the URL
  // entry stored at the start, not from the broken text.
  result = rows();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].keys, (std::vector<int>{1}));
}

TEST_F(LegacyPreferencesFixture, OlderFormAndStarterFallback) {
  AssertionCapture capture;
  EXPECT_EQ(rows().size(), 1u);  // nothing stored: the starter bindings
  EXPECT_EQ(starterCalls, 1);

  // Only dictionaries that cannot be migrated: no rows, and no starter bindings.
  defaults->setValue(PreferenceKeys::LegacyKeyAndActionPairs, QVariantList{QVariantMap{{"KeyCode", 1}}});
  // The stored dictionary has a key code but no action, so it gives no row. It still counts as
  // stored bindings, and the unchanged counter shows that the starter provider was not asked
  // again.
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(starterCalls, 1);

  // Only elements that are no dictionaries: the starter bindings, one report each.
  capture.messages.clear();
  defaults->setValue(PreferenceKeys::LegacyKeyAndActionPairs, QVariantList{1, QStringLiteral("x")});
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(starterCalls, 2);
  // Comparing the whole list also shows that falling back to the starter rows adds no report of
  // its own.
  EXPECT_EQ(capture.messages,
            (std::vector<QString>(2, "unexpectedly found a legacy key/action item with an unsupported shape")));

  // Reading changes nothing in the user defaults.
  EXPECT_TRUE(defaults->value(PreferenceKeys::LegacyKeyAndActionPairs).has_value());
  EXPECT_FALSE(defaults->value(PreferenceKeys::LegacyFlatKeysAndActionRows).has_value());
}

TEST_F(LegacyPreferencesFixture, DisabledApplicationsPreferTheSuite) {
  const auto suite = preferences.disabledApplicationsDefaults();
  defaults->setStringArray(PreferenceKeys::LegacyDisabledApplications, {"file:///Applications/Mail.app", "Mail"});
  EXPECT_EQ(LegacyPreferences::legacyDisabledApplications(preferences), (QStringList{"/Applications/Mail.app"}));

  suite->setStringArray(PreferenceKeys::LegacyDisabledApplications, {});
  // Unlike the flat rows text, an empty list in the suite does not win; the main defaults still
  // supply Mail.app.
  EXPECT_EQ(LegacyPreferences::legacyDisabledApplications(preferences), (QStringList{"/Applications/Mail.app"}));

  suite->setStringArray(PreferenceKeys::LegacyDisabledApplications, {"/Applications/Notes.app"});
  EXPECT_EQ(LegacyPreferences::legacyDisabledApplications(preferences), (QStringList{"/Applications/Notes.app"}));

  // A list with a non-string element is not taken.
  defaults->setValue(PreferenceKeys::LegacyDisabledApplications, QVariantList{"/a", 3});
  // The suite would otherwise answer first and hide the list under test. With it gone, the one
  // number rejects the whole list, including the valid "/a".
  suite->removeValue(PreferenceKeys::LegacyDisabledApplications);
  EXPECT_TRUE(LegacyPreferences::legacyDisabledApplications(preferences).isEmpty());
}

// ---- Legacy row model

TEST(KeyAndActionRow, TextsAndGroupDates) {
  AssertionCapture capture;
  auto clock = std::make_shared<common::ManualClock>(1'000'000.0);
  auto makeRow = [&](const char* type) {
    auto row = std::make_shared<KeyAndActionRow>(clock);
    row->actionType = QString::fromUtf8(type);
    return row;
  };

  auto keystroke = makeRow("KeystrokeAction");
  EXPECT_EQ(keystroke->detail(), std::nullopt);
  // Key code 0 is a real key, so detail() has to test whether a code is present, not whether it is
  // nonzero.
  keystroke->keystrokeMainKeyCode = 0;
  keystroke->keystrokeCommandModifier = 1;
  EXPECT_EQ(keystroke->detail(), (Keystroke{0, true, false, false, false}.description()));
  // The hint falls back to the detail until a comment is set, and the comment then replaces it.
  EXPECT_EQ(keystroke->hint(), keystroke->detail());
  keystroke->comment = QStringLiteral("note");
  EXPECT_EQ(keystroke->hint(), QStringLiteral("note"));
  EXPECT_TRUE(keystroke->hintCanExecute());

  auto url = makeRow("URLAction");
  url->url = QStringLiteral("https://a.example");
  EXPECT_EQ(url->detail(), QStringLiteral("https://a.example"));
  EXPECT_EQ(makeRow("Other")->hint(), QString());

  auto group = makeRow("GroupAction");
  EXPECT_EQ(group->detail(), QString());
  // A group without children has no date at all, which differs from the distant past reported
  // further down for children that were never used.
  EXPECT_FALSE(group->lastUsed().has_value());
  group->groupName = QStringLiteral("Apps");
  group->setGroupKeyAndActionPairs({url});
  EXPECT_EQ(group->detail(), QStringLiteral("Apps (1 child action)"));
  group->setGroupKeyAndActionPairs({url, keystroke, makeRow("URLAction")});
  EXPECT_EQ(group->detail(), QStringLiteral("Apps (3 child actions)"));
  EXPECT_FALSE(group->hintCanExecute());
  EXPECT_EQ(group->subrows().size(), 3u);
  EXPECT_TRUE(url->subrows().empty());

  // A group's date is the latest child date; children without one count as distant past.
  EXPECT_EQ(group->lastUsed(), KeyAndActionRow::distantPast());
  const QDateTime older = QDateTime::fromSecsSinceEpoch(900'000, QTimeZone::utc());
  const QDateTime newer = QDateTime::fromSecsSinceEpoch(950'000, QTimeZone::utc());
  url->setLastUsed(older);
  keystroke->setLastUsed(newer);
  EXPECT_EQ(group->lastUsed(), newer);
  EXPECT_TRUE(capture.messages.empty());
  // A group's date is derived from its children, so setting one directly is reported as misuse.
  group->setLastUsed(older);
  EXPECT_EQ(capture.messages,
            (std::vector<QString>{"unexpectedly found a group type action while setting the enclosing row's lastUsed"}));

  int changes = 0;
  url->addDisabledChangeListener([&] { ++changes; });
  url->setDisabled(1);
  url->setDisabled(std::nullopt);
  // Both calls notify, so clearing the flag to no value counts as a change just as setting it
  // does.
  EXPECT_EQ(changes, 2);
}

TEST(KeyAndActionRow, EmphasisFollowsTimeSinceLastUse) {
  auto clock = std::make_shared<common::ManualClock>(1'000'000.0);
  KeyAndActionRow row(clock);
  row.actionType = QStringLiteral("URLAction");
  struct Case {
    std::optional<double> secondsAgo;
    bool bold;
    double white;
  };
  // The limits are 12 hours (43200 s) and 5 days (432000 s), each belonging to the later band.
  // Below 12 hours the white value is 0.6, from there on 0.9, and bold starts at 5 days. A date in
  // the future (-10) counts as recent, and a row never used gets 0.9 without bold.
  const Case cases[] = {
      {std::nullopt, false, 0.9}, {-10, false, 0.6},   {0, false, 0.6},        {43199, false, 0.6},
      {43200, false, 0.9},        {431999, false, 0.9}, {432000, true, 0.9},
  };
  for (const Case& c : cases) {
    // Ages are turned into dates relative to the manual clock: 43200 seconds ago is 1,000,000 -
    // 43,200 = 956,800 s, passed on as milliseconds.
    row.setLastUsed(c.secondsAgo ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(
                                       static_cast<qint64>((clock->now() - *c.secondsAgo) * 1000), QTimeZone::utc()))
                                 : std::nullopt);
    EXPECT_EQ(row.hintTextFontBold(), c.bold) << c.secondsAgo.value_or(-1);
    EXPECT_DOUBLE_EQ(row.hintTextWhite(), c.white) << c.secondsAgo.value_or(-1);
  }
  EXPECT_FLOAT_EQ(row.hintTextColor().alphaF(), 1.0f);
}
