/*
 * Checks the texts that the key binding list and its dialogs show for a row.
 * ActionListPresentation breaks an action into kind, primary target, secondary target and detail,
 * and the column functions combine these with the wording for leader keys, keys and scopes. The
 * deletion confirmation builds on the same pieces and shortens them with concise. Names of input
 * sources come from a lookup installed for the whole process, so the test that sets one removes it
 * again; names of desktop entries are read from the file on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "editor/EditorText.h"
#include "editor/KeyBindingFilter.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/KeyBindingTreePresentation.h"
#include "editor/EditorTestRows.h"

using namespace editor;
using namespace editor_test;
using K = Action::Kind;

namespace {

// An unset member expects no text at all, which the comparison keeps apart from an empty string.
struct Expected {
  QString kind;
  std::optional<QString> target;
  std::optional<QString> secondaryText;
  std::optional<QString> detail;
};

}  // namespace

TEST(ActionListPresentation, TextsPerKind) {
  const std::vector<std::pair<Action::Kind, Expected>> cases = {
      {K::OpenFile{"/Users/me/Report.pdf", QStringLiteral("/Applications/Preview.app")},
       {"Open File", "Report.pdf - Open with: Preview", "Open with: Preview", "/Users/me/Report.pdf"}},
      {K::OpenFile{"/Users/me/Report.pdf", std::nullopt}, {"Open File", "Report.pdf", {}, "/Users/me/Report.pdf"}},
      {K::OpenFolder{"/Users/me/Docs/", std::nullopt}, {"Open Folder", "Docs", {}, "/Users/me/Docs/"}},
      {K::OpenURL{"https://mail", QStringLiteral("/Applications/Safari.app"), QStringLiteral("  inbox "),
                  K::OpenURLBrimbleBehavior::replaceCurrentTab},
       {"Open URL", "https://mail - Safari - slot inbox - replace current slot tab",
        "Safari - slot inbox - replace current slot tab", {}}},
      {K::OpenURL{"https://mail", QStringLiteral("/Applications/Safari.app"), QStringLiteral("  "),
                  K::OpenURLBrimbleBehavior::replaceCurrentTab},
       {"Open URL", "https://mail - Safari - replace current slot tab", "Safari - replace current slot tab", {}}},
      {K::OpenURL{"https://x", {}, {}, K::OpenURLBrimbleBehavior::replaceCurrentTab}, {"Open URL", "https://x", {}, {}}},
      {K::OpenApp{"/Applications/Mail.app", true, QStringLiteral("-a b"), true},
       {"Open App", "Mail - args -a b - switch to previous app", "args -a b - switch to previous app", {}}},
      {K::OpenApp{"/Applications/Mail.app", true, QStringLiteral(""), false},
       {"Open App", "Mail - hide if running", "hide if running", {}}},
      {K::NotificationWithClick{{"Hi", K::NotificationClickAction::showKeyBindingsWindow()}},
       {"Notification", "Hi - Click: Show Key Bindings Window", "Click: Show Key Bindings Window", {}}},
      {K::NotificationWithClick{{"Hi", K::NotificationClickAction::none()}}, {"Notification", "Hi", {}, {}}},
      {K::ExecuteFile{"/bin/tool", QStringLiteral("--fast")},
       {"Execute File", "tool - Arguments: --fast", "Arguments: --fast", "/bin/tool"}},
      {K::ExecuteFile{"/bin/tool", QStringLiteral("")}, {"Execute File", "tool", {}, "/bin/tool"}},
      {K::MenuCommand{{"View->Zoom"}}, {"Run Menu Command", "View > Zoom", {}, {}}},
      {K::ContinueFromInterruption{2.0}, {"Continue From Interruption", "2.0 seconds", {}, {}}},
      {K::StopKeySequenceAfterDelay{0.25}, {"Stop Key Sequence", "0.25 seconds", {}, {}}},
      {K::StopKeySequenceAfterDelay{0.1}, {"Stop Key Sequence", "0.1 seconds", {}, {}}},
      {K::FocusBrowserTab{{K::BrowserTabInfo::Browser::googleChrome, K::BrowserTabInfo::MatchKind::titleContains,
                           "Docs", QStringLiteral(" https://docs ")}},
       {"Focus Browser Tab", "Docs - Google Chrome - Title Contains - fallback https://docs",
        "Google Chrome - Title Contains - fallback https://docs", {}}},
      {K::GetLeaderKey{}, {"Get Leader Key", {}, {}, {}}},
      {K::GetFrontmostApp{K::GetFrontmostAppKind::bundleIdentifier}, {"Get Frontmost App", "Bundle Identifier", {}, {}}},
      {K::InsertText{K::InsertTextInfo::Mode::typing, "hello"},
       {"Insert Text", "By Typing - Text: hello", "Text: hello", {}}},
      {K::SwitchInputMethod{"com.example.unknown"}, {"Switch Input Method", "com.example.unknown", {}, {}}},
      {K::ReWaitTriggerKeys{}, {"Re-Wait Trigger Key", {}, {}, {}}},
      {K::ToggleConfigurationWindow{}, {"Toggle Key Bindings", {}, {}, {}}},
  };
  for (const auto& [kind, expected] : cases) {
    // The braces matter: with parentheses around Action(kind) this line would declare a function
    // instead of an object.
    const ActionListPresentation presentation{Action(kind)};
    const std::string name = kind.name().toStdString();
    EXPECT_EQ(presentation.kindText, expected.kind) << name;
    EXPECT_EQ(presentation.targetText(), expected.target) << name;
    EXPECT_EQ(presentation.secondaryTargetText(), expected.secondaryText) << name;
    EXPECT_EQ(presentation.detailText, expected.detail) << name;
  }
}

TEST(ActionListPresentation, TargetWithoutPrimary) {
  ActionListPresentation p;
  // A secondary target that is set but empty gives a set, empty text, and not an unset one.
  p.secondaryTarget = QString();
  EXPECT_EQ(p.targetText(), QString());
  p.secondaryTarget = QStringLiteral("x");
  EXPECT_EQ(p.targetText(), QStringLiteral("x"));
  p.secondaryTargetLabel = QStringLiteral("L");
  EXPECT_EQ(p.targetText(), QStringLiteral("L: x"));
  // The label is still set here, but a label without a target produces no text.
  p.secondaryTarget.reset();
  EXPECT_EQ(p.targetText(), std::nullopt);
}

TEST(ActionListPresentation, InputSourceNamesComeFromTheInstalledLookup) {
  // Knows a single id and returns nothing for others, so that both the found name and the fallback
  // to the raw id are exercised.
  setInputSourceNameLookup([](const QString& id) -> std::optional<QString> {
    if (id == "xkb:de") return QStringLiteral("German");
    return std::nullopt;
  });
  EXPECT_EQ(ActionListPresentation(Action(K::SwitchInputMethod{"xkb:de"})).primaryTarget, QStringLiteral("German"));
  EXPECT_EQ(ActionListPresentation(Action(K::SwitchInputMethod{"xkb:fr"})).primaryTarget, QStringLiteral("xkb:fr"));
  // The lookup stays installed beyond the end of a test, so it is taken out here.
  setInputSourceNameLookup(nullptr);
}

TEST(ActionListPresentation, DesktopEntryDisplayName) {
  const QString path = QDir::homePath() + "/editor-display-name.desktop";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Name[de] comes first and the second group has a Name as well, so the right answer needs both
  // the plain key and the limit to the [Desktop Entry] group.
  file.write("[Desktop Entry]\nType=Application\nName[de]=Rechner\nName=Calculator\n[Desktop Action x]\nName=No\n");
  // Closing writes the buffered bytes to disk before displayNameForPath reads the file by its
  // path.
  file.close();
  EXPECT_EQ(displayNameForPath(path), "Calculator");
  // With no file to read, the name comes from the path: only the .desktop ending is removed, and
  // the other dots stay.
  EXPECT_EQ(displayNameForPath("/nowhere/org.example.Viewer.desktop"), "org.example.Viewer");
  EXPECT_EQ(displayNameForPath("/Applications/Preview.app"), "Preview");
  // The root has no last component to show, so the path itself is returned.
  EXPECT_EQ(displayNameForPath("/"), "/");
}

TEST(RowPresentation, ColumnTextsAndShortcut) {
  FlatKeysAndActionRow row = makeRow({kA, kB}, holdSpace(true));
  // The same trigger has two wordings: a sentence with commas for conflicts, and a compact form
  // for the table that also tells whether the quick tap behavior is kept.
  EXPECT_EQ(conflictTriggerText(row), "Hold Space, then A, B");
  EXPECT_EQ(triggerTableText(row), "hold Space 49 keeps quick tap behavior A B");
  EXPECT_EQ(enabledTableText(row), "Enabled");
  EXPECT_EQ(actionTableText(row), "Sleep");
  // Sleep has neither target nor detail, which leaves the column empty.
  EXPECT_EQ(targetTableText(row), "");
  EXPECT_EQ(scopeTableText(row), "All applications");

  FlatKeysAndActionRow tap = makeRow({kF}, tapCommand(), allApps(), false);
  EXPECT_EQ(conflictTriggerText(tap), "Tap Ctrl, then F");
  EXPECT_EQ(triggerTableText(tap), "tap Ctrl F");
  EXPECT_EQ(enabledTableText(tap), "Disabled");
  FlatKeysAndActionRow combo = makeRow({kK}, LeaderKey::tap(HotKey::combo(kK, 0x1000 | 0x800)), allApps());
  EXPECT_EQ(conflictTriggerText(combo), "Tap Alt+Super+K, then K");

  // Without a target the detail fills the column.
  FlatKeysAndActionRow script = rowWith(K::RunAppleScript{"/s/x.scpt"});
  EXPECT_EQ(targetTableText(script), "x.scpt");
}

// Key codes are unsigned 32-bit numbers: every text names a tap leader's key
// the way the model does, never with a code narrowed to a negative int.
TEST(RowPresentation, LargeKeyCodesKeepTheirNameInEveryText) {
  // 3000000000 fits into 32 unsigned bits but is above the largest int, 2147483647. Narrowed to
  // int it would become -1294967296 and show up as a negative code.
  const LeaderKey leader = LeaderKey::tap(HotKey::combo(3000000000u, 0x100));
  const FlatKeysAndActionRow row = makeRow({kA}, leader);
  const QString name = "Ctrl+Unknow(3000000000)";
  // The checks below search for this name, so they would mean little if the model itself named the
  // key differently.
  ASSERT_EQ(leader.keyDisplayName(), name);
  const std::vector<std::pair<const char*, QString>> texts = {
      {"conflict trigger", conflictTriggerText(row)},
      {"trigger column", triggerTableText(row)},
      {"conflict summary", conflictSummaryText(row)},
      {"filter conflict trigger", keyBindingConflictTriggerText(row)},
      {"filter leader", keyBindingLeaderKeySearchText(leader)},
      {"filter keys", searchableText(row, KeyBindingSearchColumn::keys)},
      {"section title", KeyBindingTreePresentation({row}, {}).sections.at(0).title()},
  };
  for (const auto& [what, text] : texts) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(text.contains(name)) << text.toStdString();
    // Needed besides the previous check, because a text of several parts could contain the right
    // name in one part and a negative code in another.
    EXPECT_FALSE(text.contains("Unknow(-")) << text.toStdString();
  }
  EXPECT_EQ(conflictTriggerText(row), "Tap Ctrl+Unknow(3000000000), then A");
  EXPECT_EQ(triggerTableText(row), "tap Ctrl+Unknow(3000000000) A");
}

TEST(RowPresentation, ScopeTexts) {
  EXPECT_EQ(scopeHelpText(allApps()), "Available in all applications");
  EXPECT_EQ(scopeDisplayText(allApps()), "All applications");
  // An empty set of applications leaves just the introductory words, with their trailing space.
  EXPECT_EQ(scopeHelpText(only({})), "Available in ");
  EXPECT_EQ(scopeDisplayText(only({})), "Only ");
  const ApplicationScope three = only({"/A/Zed.app", "/B/alpha.app", "/C/Mail.app"});
  // The names are sorted with capitals before small letters, which puts Zed ahead of alpha. The
  // preview below goes by path order instead and starts with Zed.
  EXPECT_EQ(scopeDisplayText(three), "Only Mail, Zed, alpha");
  EXPECT_EQ(scopeHelpText(three), "Available in Mail, Zed, alpha");
  EXPECT_EQ(scopePreviewPaths(three), (QStringList{"/A/Zed.app", "/B/alpha.app"}));
  // Two of the three paths are previewed, so one is left over.
  EXPECT_EQ(scopeOverflowText(three), QStringLiteral("+1"));
  const ApplicationScope except = allBut({"/x/Term.app"});
  EXPECT_EQ(scopeDisplayText(except), "All except Term");
  EXPECT_EQ(scopeHelpText(except), "Available in all applications except Term");
  EXPECT_EQ(scopePreviewPaths(except), QStringList{"/x/Term.app"});
  EXPECT_EQ(scopeOverflowText(except), std::nullopt);
  // An all-except scope previews a single path, unlike the two above, so four paths leave three
  // over.
  EXPECT_EQ(scopeOverflowText(allBut({"/a", "/b", "/c", "/d"})), QStringLiteral("+3"));
}

TEST(TextHelpers, Concise) {
  EXPECT_EQ(concise("  a\t\tb \n c  ", 120), "a b c");
  const QString longText(200, QLatin1Char('x'));
  const QString shortened = concise(longText, 120);
  // The ellipsis counts towards the limit, so 119 letters of the original remain. A text of
  // exactly 120 is left alone.
  EXPECT_EQ(shortened.size(), 120);
  EXPECT_TRUE(shortened.endsWith(QChar(0x2026)));
  EXPECT_EQ(concise(QString(120, QLatin1Char('y')), 120), QString(120, QLatin1Char('y')));
  // Characters are user-perceived: a flag counts as one.
  const QString flags = QString::fromUtf8("🇩🇪🇩🇪🇩🇪🇩🇪");
  // Four flags exceed the limit of three, so two flags and the ellipsis remain. That is 9 UTF-16
  // units, because a flag takes 4, and a cut by units could split a flag in the middle.
  EXPECT_EQ(concise(flags, 3), QString::fromUtf8("🇩🇪🇩🇪…"));
  EXPECT_EQ(userPerceivedLength(concise(flags, 3)), 3);
}

TEST(DeletionConfirmation, LinesAndMarker) {
  const FlatKeysAndActionRow sleep = makeRow({kS}, holdSpace());
  EXPECT_EQ(KeyBindingDeletionConfirmationPresentation({sleep}).summaryText(), "• Hold Space, then S → Sleep");
  FlatKeysAndActionRow finder = makeRow({kF}, tapCommand());
  finder.action = Action(K::OpenFinder{});
  EXPECT_EQ(KeyBindingDeletionConfirmationPresentation({finder}).summaryText(),
            "• Tap Ctrl, then F → Open File Manager");

  // Six equal rows are not merged; the limit of five lines is reached by count alone.
  std::vector<FlatKeysAndActionRow> six(6, sleep);
  const KeyBindingDeletionConfirmationPresentation many(six);
  EXPECT_EQ(many.rowLines.size(), 5);
  EXPECT_TRUE(many.hasMoreRows);
  EXPECT_TRUE(many.summaryText().endsWith("\n…"));
  // Four line breaks separate the five rows, and a fifth comes before the ellipsis.
  EXPECT_EQ(many.summaryText().count('\n'), 5);
  // Exactly five rows fit without the marker, which pins the boundary from the other side.
  const KeyBindingDeletionConfirmationPresentation five({six.begin(), six.begin() + 5});
  EXPECT_FALSE(five.hasMoreRows);
  EXPECT_FALSE(five.summaryText().contains(QChar(0x2026)));

  EXPECT_TRUE(KeyBindingDeletionConfirmationPresentation({}).summaryText().isEmpty());

  FlatKeysAndActionRow shell = rowWith(K::RunShellCommand{QString(200, QLatin1Char('z'))});
  const QString line = KeyBindingDeletionConfirmationPresentation({shell}).rowLines.at(0);
  // Skips the three characters of the arrow and its two spaces, leaving the action part of the
  // line.
  const QString afterArrow = line.mid(line.indexOf(" → ") + 3);
  // The limit applies to the action part and not to the whole line with its trigger. "Run Shell
  // Command: " takes 19 characters and the ellipsis one, so 100 of the 200 letters remain.
  EXPECT_EQ(afterArrow.size(), 120);
  EXPECT_TRUE(afterArrow.startsWith("Run Shell Command: zzz"));
  EXPECT_TRUE(afterArrow.endsWith(QChar(0x2026)));

  // Line breaks inside a command must become spaces, or one row would spread over several lines of
  // the summary.
  FlatKeysAndActionRow multiline = rowWith(K::RunShellCommand{"echo a\n\techo   b\n"});
  EXPECT_EQ(KeyBindingDeletionConfirmationPresentation({multiline}).rowLines.at(0),
            "Hold Space, then A → Run Shell Command: echo a echo b");
}
