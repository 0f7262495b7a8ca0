// The coordinator's dispatch: one boundary operation per effect, and the
// response texts.
#include <gtest/gtest.h>

#include "actions/ActionExecutionCoordinator.h"
#include "ActionExecutionTestSupport.h"

using namespace actions;

using Kind = Action::Kind;
using E = ActionExecutionEffect;
using Click = Action::Kind::NotificationClickAction;

namespace {

// Runs the coordinator on one effect per row and compares the whole list of boundary calls, so an
// extra call fails just as a missing one does. The GetFrontmostApp row must return what the
// boundary answered, while the CopyResponse rows return their own text without any boundary call.
TEST(ActionExecutionCoordinator, DispatchesEachEffectToItsOperation) {
  struct Case {
    E effect;
    QString call;  // empty: no call
    // No response and an empty response are different results: the row for CopyResponse with an
    // empty text expects a present, empty string, while {} expects nothing at all.
    std::optional<QString> response;
  };
  // In the expected calls a dash stands for an absent optional, 1 and 0 for the flags, and square
  // brackets hold a list whose items are joined by a bar, as in [File|Save].
  const Case cases[] = {
      {E::Notification{"T", "body", Click::openURL("https://x.example")}, "showNotification T body openURL https://x.example", {}},
      {E::OpenURL{QUrl("https://a.example"), "/apps/b.desktop"}, "open https://a.example /apps/b.desktop", {}},
      {E::OpenApp{"/apps/a.desktop", true, QStringList{"-x"}, false}, "openApp /apps/a.desktop 1 [-x] 0", {}},
      {E::OpenFile{QUrl::fromLocalFile("/tmp/a.txt"), std::nullopt}, "open file:///tmp/a.txt -", {}},
      {E::OpenFolder{QUrl::fromLocalFile("/tmp/d/"), std::nullopt}, "open file:///tmp/d/ -", {}},
      {E::RunAppleScript{"/a.scpt"}, "runAppleScript /a.scpt", {}},
      {E::Menu{{"File", "Save"}}, "pressMenuItems [File|Save]", {}},
      {E::ExecuteFile{"/bin/echo", std::nullopt}, "performExecuteFile /bin/echo -", {}},
      {E::RunShellCommand{"true"}, "performRunShellCommand true", {}},
      {E::SwitchInputMethod{"us"}, "performSwitchInputMethod us", {}},
      {E::InsertText{{Kind::InsertTextInfo::Mode::pasting, "x"}}, "insertText pasting x", {}},
      {E::GetFrontmostApp{Kind::GetFrontmostAppKind::bundleIdentifier}, "performGetFrontmostApp bundleIdentifier", "org.example.App"},
      {E::MoveResizeWindow{Kind::WindowLayoutKind::leftThird}, "moveResizeFrontWindow leftThird", {}},
      {E::CopyResponse{"49(0)"}, "", "49(0)"},
      {E::CopyResponse{""}, "", ""},
      {E::Alert{"Invalid URL", "x y"}, "showAlert Invalid URL x y", {}},
      {E::OpenFinder{}, "openFinder", {}},
      {E::ToggleConfigurationWindow{}, "performToggleConfigurationWindow", {}},
      {E::SwitchWindow{}, "switchWindow", {}},
      {E::Sleep{}, "sleep", {}},
      {E::ToggleInputActivityLogWindow{}, "toggleInputActivityLogWindow", {}},
      {E::NoOp{}, "", {}},
  };
  for (const Case& c : cases) {
    // A new boundary and a new failure record per row keep the calls of one effect out of the next
    // comparison.
    testing_support::RecordingActionBoundary boundary;
    boundary.frontmostAnswer = "org.example.App";
    RecordedFailures failures;
    const auto response = ActionExecutionCoordinator::execute(c.effect, boundary, *failures.presenter());
    // An empty call has to become an empty list here, because a list holding one empty string
    // would not equal a boundary that recorded nothing.
    EXPECT_EQ(boundary.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call}) << c.effect.debugDescription().toStdString();
    EXPECT_EQ(response, c.response) << c.effect.debugDescription().toStdString();
    EXPECT_TRUE(failures.reports.isEmpty());
  }
}

// Covers three cases: both posts work, the press fails, the release fails. The release is posted
// even when the press failed, so both calls are expected in all three. A failed post leads to one
// error report, preceded by the refresh of the crash reporter attributes, and the effect has no
// response either way.
TEST(ActionExecutionCoordinator, KeystrokePostsDownAndUpAndReportsAFailedPost) {
  const E effect = E::SimulateKeystroke{Keystroke{12, true, false, false, false}};
  for (const auto& [downFails, upFails] : {std::pair{false, false}, {true, false}, {false, true}}) {
    testing_support::RecordingActionBoundary boundary;
    boundary.keystrokeDownFails = downFails;
    boundary.keystrokeUpFails = upFails;
    RecordedFailures failures;
    EXPECT_EQ(ActionExecutionCoordinator::execute(effect, boundary, *failures.presenter()), std::nullopt);
    EXPECT_EQ(boundary.calls, (QStringList{"postSimulatedKeystroke 12 down", "postSimulatedKeystroke 12 up"}));
    const QStringList expected =
        downFails || upFails
            ? QStringList{"attributes",
                          "RuntimeActionError: Runtime action API failure. actionKind=simulateKeystroke, operation=postSimulatedKeystroke"}
            : QStringList{};
    EXPECT_EQ(failures.reports, expected);
    EXPECT_TRUE(failures.notifier->posted().empty());  // the user is not told
  }
}

}  // namespace
