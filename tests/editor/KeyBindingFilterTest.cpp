/*
 * Checks the quick filter from its text to its verdict on a row. Parsing yields a list of
 * alternatives, of which one has to hold, each a list of conditions that must hold together; a
 * condition pairs a column with a search text. Matching then compares these conditions with the
 * searchable texts built from a row, after both have been normalised for spaces, plus signs,
 * letter case and accents. The tests take these stages one by one: splitting and parsing, the
 * texts per column and per action kind, and finally whole filters against rows.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QRandomGenerator>

#include "editor/KeyBindingFilter.h"
#include "editor/EditorTestRows.h"

using namespace editor;
using namespace editor_test;
using Col = KeyBindingSearchColumn;

namespace {

using Alternatives = std::vector<std::vector<KeyBindingFilterCondition>>;

// Turns a filter without any condition into an empty list, so the table below can write {} for
// blank texts and for columns without a value.
Alternatives parsed(const QString& text) {
  auto expression = KeyBindingFilterExpression::from(text);
  return expression ? expression->alternatives : Alternatives{};
}

// A filter that does not parse is reported as a failure and then counts as no match. Without the
// EXPECT_TRUE, a case that expects false would pass for a filter that was never understood.
bool matches(const QString& filter, const FlatKeysAndActionRow& row) {
  auto expression = KeyBindingFilterExpression::from(filter);
  EXPECT_TRUE(expression.has_value()) << filter.toStdString();
  return expression && expression->matches(row);
}

}  // namespace

// OR separates alternatives and AND or a comma separates conditions inside one, so "k:a,
// status:yes | scope:Safari" gives two alternatives with two and one conditions. The words count
// as separators just when white space stands on both sides: "or a" and "sandy" stay whole.
TEST(KeyBindingFilterParsing, GrammarCases) {
  struct Case {
    const char* text;
    Alternatives expected;
  };
  // Empty pieces are dropped, as in "| a ||| b ,", which leaves a and b. The first : or = ends the
  // column word, so "target:a:b" searches for "a:b". If the word before it names no column, the
  // entire piece is plain text, as with "note:x". The ideographic space U+3000 counts as white
  // space.
  const std::vector<Case> cases = {
      {"", {}},
      {"  \n\t ", {}},
      {"key:", {}},
      {"key: , status:", {}},
      {"color", {{{Col::all, "color"}}}},
      {"a OR b", {{{Col::all, "a"}}, {{Col::all, "b"}}}},
      {"a or b", {{{Col::all, "a"}}, {{Col::all, "b"}}}},
      {"a|b", {{{Col::all, "a"}}, {{Col::all, "b"}}}},
      {"a | b", {{{Col::all, "a"}}, {{Col::all, "b"}}}},
      {"a, b", {{{Col::all, "a"}, {Col::all, "b"}}}},
      {"a AnD b", {{{Col::all, "a"}, {Col::all, "b"}}}},
      {"or a", {{{Col::all, "or a"}}}},
      {"a or", {{{Col::all, "a or"}}}},
      {"sandy and andy", {{{Col::all, "sandy"}, {Col::all, "andy"}}}},
      {"| a ||| b ,", {{{Col::all, "a"}}, {{Col::all, "b"}}}},
      {"note:x", {{{Col::all, "note:x"}}}},
      {"target:a:b", {{{Col::target, "a:b"}}}},
      {"app=Mail", {{{Col::target, "Mail"}}}},
      {"Shortcut:space", {{{Col::keys, "space"}}}},
      {"SHORTCUT : space", {{{Col::keys, "space"}}}},
      {"k:a, status:yes | scope:Safari",
       {{{Col::keys, "a"}, {Col::status, "yes"}}, {{Col::scope, "Safari"}}}},
      {"a\u3000or\u3000b", {{{Col::all, "a"}}, {{Col::all, "b"}}}},
      {"x=1=2", {{{Col::all, "x=1=2"}}}},
      {"all:Open", {{{Col::all, "Open"}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
}

// Column words ignore case, and several words can name the same column. The whole word has to fit:
// "enabledx" names no column although it starts with a known word.
TEST(KeyBindingFilterParsing, ColumnWords) {
  const std::vector<std::pair<const char*, std::optional<Col>>> cases = {
      {"A", Col::all},         {"triggers", Col::keys}, {"Type", Col::action},  {"URL", Col::target},
      {"path", Col::target},   {"Applications", Col::scope}, {"state", Col::status}, {"enabledx", std::nullopt},
      {"", std::nullopt},      {"cmd", std::nullopt}};
  for (const auto& [word, column] : cases) EXPECT_EQ(columnForPrefix(QString::fromUtf8(word)), column) << word;
}

// The text is rebuilt from the parsed conditions, so short forms come back as full column titles
// and separators as AND and OR. A condition on all columns, such as b here, is written without a
// title.
TEST(KeyBindingFilterParsing, DisplayText) {
  EXPECT_EQ(KeyBindingFilterExpression::from("k:a, b | scope:x")->displayText(), "Shortcut: a AND b OR Scope: x");
  EXPECT_EQ(KeyBindingFilterExpression::from("status:on")->displayText(), "Enabled: on");
}

// The splitter must find exactly the matches of the fixed patterns; compare
// with an independent compile of the same pattern on random short texts.
TEST(KeyBindingFilterParsing, SplittingAgreesWithThePatterns) {
  const QString pattern = QStringLiteral("\\s+(?i:or)\\s+|\\s*\\|\\s*");
  // The option makes \s match the no-break space U+00A0, which is in the alphabet below. Without
  // it the reference would split differently from the expected Unicode-aware behaviour.
  const QRegularExpression reference(pattern, QRegularExpression::UseUnicodePropertiesOption);
  // Mostly separator characters, so that even short texts often contain a complete "or" or a bar,
  // or nearly one.
  const QString alphabet = QStringLiteral("oOrRa| \t\n\u00a0x");
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  QRandomGenerator random(42);
  for (int i = 0; i < 2000; ++i) {
    QString text;
    // Lengths run from 0 to 11, which includes the empty text.
    const int length = random.bounded(12);
    for (int j = 0; j < length; ++j) text += alphabet.at(random.bounded(alphabet.size()));
    QStringList expected;
    qsizetype start = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
      const auto match = it.next();
      // A piece reaches from the end of the previous match to the start of this one. For "a|b" the
      // match covers position 1, giving "a" here and "b" after the loop. Empty pieces are kept at
      // this stage: "||" gives three.
      expected << text.mid(start, match.capturedStart() - start).trimmed();
      start = match.capturedEnd();
    }
    // The rest after the last match is added even when it is empty, so there is one more piece
    // than there are matches.
    expected << text.mid(start).trimmed();
    ASSERT_EQ(splitFilterText(text, pattern), expected) << text.toStdString();
  }
}

TEST(KeyBindingFilterParsing, LongAndPathologicalInputsFinish) {
  // Long runs of white space around the separators.
  QString longText = QString(200000, QLatin1Char(' ')) + "a" + QString(100000, QLatin1Char(' ')) + "or" +
                     QString(100000, QLatin1Char('\t')) + "b,c" + QString(50000, QLatin1Char(' '));
  // The text has about 450,000 characters. Trying the pattern anew at each space of a run and
  // scanning to the end of the run would take time that grows with the square of its length.
  const auto expression = KeyBindingFilterExpression::from(longText);
  ASSERT_TRUE(expression.has_value());
  EXPECT_EQ(expression->alternatives,
            (Alternatives{{{Col::all, "a"}}, {{Col::all, "b"}, {Col::all, "c"}}}));

  // Exponential backtracking runs into the work limit: that counts as no
  // match and leaves the text in one piece.
  const QString text = QString(40, QLatin1Char('a')) + "!";
  // The 40 letters can be cut into groups in 2^39 ways, and the closing ! makes each of them fail.
  EXPECT_EQ(splitFilterText(text, QStringLiteral("^(a+)+$")), QStringList{text});
  // A pattern that does not compile leaves the text whole.
  EXPECT_EQ(splitFilterText(" a(b ", QStringLiteral("(")), QStringList{"a(b"});
}

TEST(KeyBindingFilterSearchTexts, ColumnsOfARow) {
  FlatKeysAndActionRow row = makeRow({kA, kB}, holdSpace(true), only({"/usr/share/applications/firefox.desktop"}));
  row.action = Action(Action::Kind::RunShellCommand{"echo hi"}, QStringLiteral("greet"));
  // The keys text has four lines: the whole trigger as the table shows it, the wording used for
  // conflicts, the leader alone, and the keys alone.
  EXPECT_EQ(searchableText(row, Col::keys),
            "hold Space 49 keeps quick tap behavior A B\nHold Space, then A, B\nhold Space 49 keeps quick tap "
            "behavior\nA B");
  EXPECT_EQ(searchableText(row, Col::action), "Run Shell Command");
  EXPECT_EQ(searchableText(row, Col::target), "echo hi\ngreet");
  // An application is listed by path, by file name and by name without extension, so a search can
  // use whichever the user knows.
  EXPECT_EQ(searchableText(row, Col::scope),
            "only applications /usr/share/applications/firefox.desktop firefox.desktop firefox");
  EXPECT_EQ(searchableText(row, Col::status), "enabled on active yes true");
  // The text for all columns joins the column texts in this fixed order and then adds the note and
  // the action with its command. The note greet therefore occurs twice, once inside the target
  // text.
  EXPECT_EQ(searchableText(row, Col::all),
            QStringList({"enabled on active yes true", searchableText(row, Col::keys), "Run Shell Command",
                         "echo hi\ngreet", searchableText(row, Col::scope), "greet", "Run Shell Command echo hi"})
                .join('\n'));

  FlatKeysAndActionRow tap = makeRow({kK}, tapCommandSpace(), allBut({"/opt/x.app"}), false);
  EXPECT_EQ(searchableText(tap, Col::scope), "all applications except /opt/x.app x.app x");
  EXPECT_TRUE(searchableText(tap, Col::keys).startsWith("tap Ctrl+Space K\nTap Ctrl+Space, then K\n"));
  // A tap leader gives just its keys, while a hold leader adds a number and says whether the quick
  // tap behavior is kept.
  EXPECT_EQ(keyBindingLeaderKeySearchText(tapCommand()), "tap Ctrl");
  EXPECT_EQ(keyBindingLeaderKeySearchText(holdSpace(false)), "hold Space 49 removes quick tap behavior");
}

TEST(KeyBindingFilterSearchTexts, TargetTermsPerKind) {
  using K = Action::Kind;
  struct Case {
    Action::Kind kind;
    // An unset term means the action has nothing to offer there, which is different from an empty
    // text.
    std::optional<QString> primary, secondary, detail;
  };
  K::OpenURL url{"https://mail.example", QStringLiteral("/Applications/Safari.app"), QStringLiteral("  inbox "),
                 K::OpenURLBrimbleBehavior::replaceCurrentTab};
  // A slot name of blanks adds no word of its own, but the replace wording stays because a slot is
  // set.
  K::OpenURL blankSlot{"https://x", std::nullopt, QStringLiteral("  "), K::OpenURLBrimbleBehavior::replaceCurrentTab};
  // For files and applications the primary term is the name without path and extension, and the
  // full path goes to the detail. Arguments become the secondary term for OpenApp but are left out
  // for ExecuteFile. ContinueFromInterruption yields no term at all, although it holds a number.
  const std::vector<Case> cases = {
      {K::Notification{"Hi"}, "Hi", {}, {}},
      {url, "https://mail.example", "Safari inbox replace current slot tab", {}},
      {blankSlot, "https://x", "replace current slot tab", {}},
      {K::OpenURL{"https://y", {}, {}, {}}, "https://y", {}, {}},
      {K::OpenApp{"/usr/bin/gedit.bin", true, QStringLiteral("--new"), {}}, "gedit", "--new", "/usr/bin/gedit.bin"},
      {K::OpenFile{"/home/me/Report.pdf", QStringLiteral("/Applications/Preview.app")}, "Report", "Preview",
       "/home/me/Report.pdf"},
      {K::ExecuteFile{"/bin/run.sh", QStringLiteral("-x")}, "run", {}, "/bin/run.sh"},
      {K::MenuCommand{{"File->Export"}}, "File > Export", {}, {}},
      {K::Menu{{"File", "Save"}}, "File > Save", {}, {}},
      {K::FocusBrowserTab{{K::BrowserTabInfo::Browser::braveBrowser, K::BrowserTabInfo::MatchKind::urlContains,
                           "github", QStringLiteral("  https://github.com \n")}},
       "github", "Brave Browser URL Contains", "https://github.com"},
      {K::MoveResizeWindow{K::WindowLayoutKind::leftTwoThirds}, "Left Two Thirds", {}, {}},
      {K::ContinueFromInterruption{2.0}, {}, {}, {}},
      {K::GetLeaderKey{}, {}, {}, {}},
      {K::GetLeaderKey{K::GetLeaderKeyKind::keyCodeText}, "Key Code", {}, {}},
      {K::InsertText{K::InsertTextInfo::Mode::typing, "hello"}, "Typing", "hello", {}},
      {K::Sleep{}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const auto terms = actionTargetSearchTerms(Action(c.kind));
    EXPECT_EQ(terms.primary, c.primary) << c.kind.name().toStdString();
    EXPECT_EQ(terms.secondary, c.secondary) << c.kind.name().toStdString();
    EXPECT_EQ(terms.detail, c.detail) << c.kind.name().toStdString();
  }
}

TEST(KeyBindingFilterMatching, ConditionsAgainstRows) {
  const FlatKeysAndActionRow enabledRow = makeRow({kA}, holdSpace(), only({"/Applications/Safari.app"}), true);
  const FlatKeysAndActionRow disabledRow = makeRow({kB}, holdSpace(), allApps(), false);
  const FlatKeysAndActionRow commandSpace = makeRow({kK}, tapCommandSpace());
  struct Case {
    const char* filter;
    const FlatKeysAndActionRow* row;
    bool expected;
  };
  // In "k:b, status:yes | scope:Safari" the disabled row passes k:b but fails on the status, and
  // the second alternative fails on the scope, so the result is false. status:active holds for
  // both rows and cannot tell them apart, unlike yes and off. The plus in "ctrl+space" acts as a
  // space, while "ctrlspace" finds nothing.
  const std::vector<Case> cases = {
      {"status:off", &disabledRow, true},
      {"status:off", &enabledRow, false},
      {"status:yes", &enabledRow, true},
      {"status:yes", &disabledRow, false},
      {"status:active", &enabledRow, true},
      {"status:active", &disabledRow, true},
      {"yes", &enabledRow, true},
      {"SAFARI", &enabledRow, true},
      {"scope:safari", &disabledRow, false},
      {"k:a, status:yes | scope:Safari", &enabledRow, true},
      {"k:b, status:yes | scope:Safari", &disabledRow, false},
      {"k:b | status:off", &disabledRow, true},
      {"action:sleep and key:ctrl", &commandSpace, true},
      {"ctrl space", &commandSpace, true},
      {"keys:ctrl space", &commandSpace, true},
      {"ctrl+space", &commandSpace, true},
      {"ctrlspace", &commandSpace, false},
      {"command", &commandSpace, false},
      {"super space", &commandSpace, false},
      {"nothing here", &enabledRow, false},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(QString::fromUtf8(c.filter), *c.row), c.expected) << c.filter;
}

// A shortcut condition names keys: a letter finds the bindings that use
// that key, not every shortcut text with the letter in "then" or "tap".
TEST(KeyBindingFilterMatching, ShortcutConditionsMatchWholeKeyNames) {
  constexpr int kT = 17, kG = 5;
  const FlatKeysAndActionRow spaceT = makeRow({kT}, holdSpace());
  const FlatKeysAndActionRow spaceG = makeRow({kG}, holdSpace());
  const FlatKeysAndActionRow ctrlSpaceK = makeRow({kK}, tapCommandSpace());
  struct Case {
    const char* filter;
    const FlatKeysAndActionRow* row;
    bool expected;
  };
  // Names have to be complete and follow each other in the order of the shortcut: "space t"
  // matches Space then T, but "t space" and the partial "spa" do not.
  const std::vector<Case> cases = {
      {"shortcut:t", &spaceT, true},
      {"shortcut:t", &spaceG, false},
      {"shortcut:T", &spaceT, true},
      {"shortcut:space t", &spaceT, true},
      {"shortcut:t space", &spaceT, false},
      {"shortcut:hold space", &spaceG, true},
      {"shortcut:spa", &spaceG, false},
      {"shortcut:k", &ctrlSpaceK, true},
      {"shortcut:ctrl+space", &ctrlSpaceK, true},
      {"shortcut:g", &ctrlSpaceK, false},
      // Unqualified text still searches every column as written.
      {"then", &spaceG, true},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(QString::fromUtf8(c.filter), *c.row), c.expected) << c.filter;
}

// A plus that joins two names turns into a space, while a plus that stands for itself is kept. In
// "Shift++" the first one joins and the second remains, giving "Shift +". Runs of white space
// shrink to one space, and words such as cmd are not translated into other key names.
TEST(KeyBindingFilterMatching, Normalisation) {
  EXPECT_EQ(normalizedSearchText("Ctrl+Alt+K"), "Ctrl Alt K");
  EXPECT_EQ(normalizedSearchText("  a\t+\n b "), "a + b");
  EXPECT_EQ(normalizedSearchText("Keypad + Shift++"), "Keypad + Shift +");
  EXPECT_EQ(normalizedSearchText(" \n "), "");
  EXPECT_EQ(normalizedSearchText("cmd"), "cmd");
}

TEST(KeyBindingFilterMatching, CaseFoldingIsUnicodeAware) {
  FlatKeysAndActionRow row = makeRow({kA});
  row.action = Action(Action::Kind::Notification{QStringLiteral("Ärger über Café ΣΊΣΥΦΟΣ")});
  EXPECT_TRUE(matches(QStringLiteral("target:ärger"), row));
  EXPECT_TRUE(matches(QStringLiteral("ÜBER"), row));
  // left(4) keeps σίσυ, so the final form of sigma, ς, plays no part in this comparison.
  EXPECT_TRUE(matches(QStringLiteral("σίσυφος").left(4), row));
  // The same letter composed from a base and a combining accent.
  EXPECT_TRUE(matches(QString::fromUtf8("cafe\u0301"), row));
  EXPECT_FALSE(matches(QStringLiteral("cafe x"), row));
}
