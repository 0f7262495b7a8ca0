// The planner's table: every action kind to its execution effect, and the
// texts Get Leader Key answers.
#include <gtest/gtest.h>

#include <QDir>
#include <set>

#include "actions/ActionExecutionPlanner.h"

using namespace actions;

using Kind = Action::Kind;
using E = ActionExecutionEffect;
using Click = Action::Kind::NotificationClickAction;

void PrintTo(const ActionExecutionEffect& effect, std::ostream* os) { *os << effect.debugDescription().toStdString(); }

namespace {

// One row of the planner's table: the label printed when it fails, the action kind given to the
// planner and the effect it has to become.
struct PlanCase {
  const char* name;
  Kind kind;
  E expected;
};

// Looked up at run time, so the rows that expand a leading ~ hold under whichever account runs the
// tests.
QString home() { return QDir::homePath(); }

// Gives at least one row for each action kind, which PlansEveryKind checks by counting. Kinds with
// several rows show how their input is normalised or refused; the optional fields left out of an
// action stay absent in the effect.
std::vector<PlanCase> planCases() {
  const Keystroke keystroke{0, true, true, false, false};
  // The expected address is built from the slot name without its blanks. The matching row passes "
  // docs\n" as the slot and has to arrive at the address made for "docs". The dereference needs
  // the helper to accept this https address.
  const QString brimble = *Kind::openURLBrimbleURLString(QStringLiteral("https://docs.example/a"), QStringLiteral("docs"),
                                                         Kind::OpenURLBrimbleBehavior::replaceCurrentTab);
  // Rows worth tracing: a click action of none, or a plain notification, becomes
  // showKeyBindingsWindow. Open App splits its arguments by line and trims them, so "--tab\n  -e
  // top " gives "--tab" and "-e top", and blank arguments become none. Execute File splits on runs
  // of spaces, so "a  b" gives two items. A folder's address gains a trailing slash. An address
  // that cannot be used becomes an alert that quotes it unchanged.
  return {
      {"notification", Kind::Notification{"Hello"}, E::Notification{"Hello", std::nullopt, Click::showKeyBindingsWindow()}},
      {"notificationWithClick none", Kind::NotificationWithClick{{"T", Click::none()}},
       E::Notification{"T", std::nullopt, Click::showKeyBindingsWindow()}},
      {"notificationWithClick url", Kind::NotificationWithClick{{"T", Click::openURL("https://a.example")}},
       E::Notification{"T", std::nullopt, Click::openURL("https://a.example")}},
      {"openURL", Kind::OpenURL{"https://example.com/a?b=1", "/apps/firefox.desktop", std::nullopt, std::nullopt},
       E::OpenURL{QUrl("https://example.com/a?b=1"), "/apps/firefox.desktop"}},
      {"openURL empty", Kind::OpenURL{"", std::nullopt, std::nullopt, std::nullopt}, E::Alert{"Invalid URL", ""}},
      {"openURL unparsable", Kind::OpenURL{"http://exa mple.com", std::nullopt, std::nullopt, std::nullopt},
       E::Alert{"Invalid URL", "http://exa mple.com"}},
      {"openURL reusable tab, slot trimmed",
       Kind::OpenURL{"https://docs.example/a", std::nullopt, " docs\n", Kind::OpenURLBrimbleBehavior::replaceCurrentTab},
       E::OpenURL{QUrl(brimble), std::nullopt}},
      {"openURL reusable tab needs http", Kind::OpenURL{"file:///tmp/a", std::nullopt, "docs", std::nullopt},
       E::Alert{"Invalid URL", "file:///tmp/a"}},
      {"openApp", Kind::OpenApp{"/apps/term.desktop", true, "--tab\n  -e top ", true},
       E::OpenApp{"/apps/term.desktop", true, QStringList{"--tab", "-e top"}, true}},
      {"openApp without arguments", Kind::OpenApp{"/apps/term.desktop", false, "  ", std::nullopt},
       E::OpenApp{"/apps/term.desktop", false, std::nullopt, std::nullopt}},
      {"openFinder", Kind::OpenFinder{}, E::OpenFinder{}},
      {"openFile", Kind::OpenFile{"~/notes.txt", std::nullopt}, E::OpenFile{QUrl::fromLocalFile(home() + "/notes.txt"), std::nullopt}},
      {"openFolder", Kind::OpenFolder{"~/Projects", "/apps/files.desktop"},
       E::OpenFolder{QUrl::fromLocalFile(home() + "/Projects/"), "/apps/files.desktop"}},
      {"runAppleScript", Kind::RunAppleScript{"/s/a.scpt"}, E::RunAppleScript{"/s/a.scpt"}},
      {"toggleConfigurationWindow", Kind::ToggleConfigurationWindow{}, E::ToggleConfigurationWindow{}},
      {"menu", Kind::Menu{{"File", "Export…"}}, E::Menu{{"File", "Export…"}}},
      {"menuCommand", Kind::MenuCommand{{"File > Export > PDF"}}, E::Menu{{"File", "Export", "PDF"}}},
      {"switchWindow", Kind::SwitchWindow{}, E::SwitchWindow{}},
      {"executeFile", Kind::ExecuteFile{"/bin/echo", "a  b"}, E::ExecuteFile{"/bin/echo", QStringList{"a", "b"}}},
      {"executeFile without arguments", Kind::ExecuteFile{"/bin/true", std::nullopt}, E::ExecuteFile{"/bin/true", std::nullopt}},
      {"runShellCommand", Kind::RunShellCommand{"ls | wc -l"}, E::RunShellCommand{"ls | wc -l"}},
      {"sleep", Kind::Sleep{}, E::Sleep{}},
      {"simulateKeystroke", Kind::SimulateKeystroke{keystroke}, E::SimulateKeystroke{keystroke}},
      {"switchInputMethod", Kind::SwitchInputMethod{"de"}, E::SwitchInputMethod{"de"}},
      {"focusBrowserTab", Kind::FocusBrowserTab{}, E::NoOp{}},
      {"moveResizeWindow", Kind::MoveResizeWindow{Kind::WindowLayoutKind::center}, E::MoveResizeWindow{Kind::WindowLayoutKind::center}},
      {"continueFromInterruption", Kind::ContinueFromInterruption{0.5}, E::NoOp{}},
      {"stopKeySequenceAfterDelay", Kind::StopKeySequenceAfterDelay{1.0}, E::NoOp{}},
      {"reWaitTriggerKeys", Kind::ReWaitTriggerKeys{}, E::NoOp{}},
      {"internalMethod", Kind::InternalMethod{}, E::NoOp{}},
      {"getFrontmostApp", Kind::GetFrontmostApp{Kind::GetFrontmostAppKind::localizedName},
       E::GetFrontmostApp{Kind::GetFrontmostAppKind::localizedName}},
      {"getLeaderKey", Kind::GetLeaderKey{Kind::GetLeaderKeyKind::keyCodeText}, E::CopyResponse{"49(0)"}},
      {"insertText", Kind::InsertText{Kind::InsertTextInfo::Mode::typing, "hi {{cursor}}"},
       E::InsertText{{Kind::InsertTextInfo::Mode::typing, "hi {{cursor}}"}}},
      {"toggleInputActivityLogWindow", Kind::ToggleInputActivityLogWindow{}, E::ToggleInputActivityLogWindow{}},
  };
}

// Plans each row with the same held leader key and no earlier one. Of the expected effects, just
// the one for getLeaderKey depends on it, with the answer 49(0).
TEST(ActionExecutionPlanner, PlansEveryKind) {
  // Being a set, it counts the several openURL rows once. Its size can therefore be compared with
  // the number of kinds, and a newly added kind fails the test until it gets a row.
  std::set<Kind::Case> covered;
  for (const PlanCase& c : planCases()) {
    covered.insert(c.kind.kindCase());
    EXPECT_EQ(ActionExecutionPlanner::effect(c.kind, LeaderKey::hold(49, true), std::nullopt), c.expected) << c.name;
  }
  EXPECT_EQ(covered.size(), Kind::allCaseValues().size()) << "a kind is missing from the table";
}

// QUrl lowercases the scheme and the host while parsing, so both spellings make the same effect.
// The second check keeps the address equal and changes the alternative: opening a file and opening
// a folder stay different effects even with the same contents.
TEST(ActionExecutionPlanner, EffectsCompareURLsAsURLs) {
  EXPECT_EQ(E(E::OpenURL{QUrl("https://a.example/x"), std::nullopt}), E(E::OpenURL{QUrl("HTTPS://A.example/x"), std::nullopt}));
  EXPECT_NE(E(E::OpenFile{QUrl::fromLocalFile("/a"), std::nullopt}), E(E::OpenFolder{QUrl::fromLocalFile("/a"), std::nullopt}));
}

// Checks the text for each kind of answer and which leader key it is taken from. The key code form
// puts the code before the brackets and the modifier value inside them: combo(49, 256) reads
// 49(256), and a single modifier has nothing before the brackets, as in (58). Without a kind, the
// answer is the display name.
TEST(ActionExecutionPlanner, GetLeaderKeyAnswers) {
  using GK = Kind::GetLeaderKeyKind;
  // This key and the next differ in the second argument of hold as well as in the code. Both read
  // with 0 in the brackets, 49(0) and 3(0), so that argument leaves no trace in the answer.
  const LeaderKey holdSpace = LeaderKey::hold(49, true);
  const LeaderKey holdRemoving = LeaderKey::hold(3, false);
  const LeaderKey commandSpace = LeaderKey::tap(HotKey::combo(49, 256));
  const LeaderKey option = LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option));
  struct Case {
    std::optional<GK> kind;
    std::optional<LeaderKey> leader;
    std::optional<LeaderKey> last;
    QString expected;
  };
  const Case cases[] = {
      {GK::keyCodeText, holdSpace, std::nullopt, "49(0)"},
      {GK::keyCodeText, holdRemoving, std::nullopt, "3(0)"},
      {GK::keyCodeText, commandSpace, std::nullopt, "49(256)"},
      {GK::keyCodeText, option, std::nullopt, "(58)"},
      {GK::displayName, holdSpace, std::nullopt, "Space"},
      {std::nullopt, commandSpace, std::nullopt, commandSpace.keyDisplayName()},
      {GK::keyCodeText, std::nullopt, commandSpace, "49(256)"},  // the last leader stands in
      {GK::keyCodeText, holdSpace, commandSpace, "49(0)"},       // the given one wins
      {GK::keyCodeText, std::nullopt, std::nullopt, ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  // When neither a given nor a last leader key exists, the planner still returns a CopyResponse
  // with an empty text, not a NoOp, so the caller has a response to write.
  for (const Case& c : cases) {
    EXPECT_EQ(ActionExecutionPlanner::effect(Kind::GetLeaderKey{c.kind}, c.leader, c.last), E(E::CopyResponse{c.expected}))
        << c.expected.toStdString();
  }
}

}  // namespace
