/*
 * Dispatches a planned effect to the desktop by visiting its variant, with one handler for each
 * alternative. The handlers pass the payload on to the boundary and make no decisions of their
 * own, apart from the keystroke, which needs two calls and checks their results. It is also the
 * one handler that uses the error presenter. No state is kept between calls.
 */
#include "actions/ActionExecutionCoordinator.h"

#include "common/Overloaded.h"

namespace actions {

namespace ActionExecutionCoordinator {

// An empty result means only that the effect has no text to answer with. It doesn't tell success
// from failure: a keystroke that could not be posted returns the same as one that was.
std::optional<QString> execute(const ActionExecutionEffect& effect, ActionExecutionBoundary& b,
                               RuntimeErrorPresenter& errors) {
  using E = ActionExecutionEffect;
  using Result = std::optional<QString>;
  // std::visit needs a handler for every alternative, so an effect added to the variant without
  // one here fails to compile. It also needs one common return type, which is why each lambda
  // spells out Result: std::nullopt and a QString would otherwise be deduced as different types.
  return std::visit(
      common::Overloaded{
          [&](const E::Notification& e) -> Result {
            b.showNotification(e.title, e.informativeText, e.clickAction);
            return std::nullopt;
          },
          [&](const E::OpenURL& e) -> Result {
            b.open(e.url, e.applicationPath);
            return std::nullopt;
          },
          [&](const E::OpenApp& e) -> Result {
            b.openApp(e.path, e.hideAppIfRunning, e.launchArguments, e.switchToPreviousApp);
            return std::nullopt;
          },
          [&](const E::OpenFile& e) -> Result {
            b.open(e.url, e.applicationPath);
            return std::nullopt;
          },
          [&](const E::OpenFolder& e) -> Result {
            // Same operation as for a file; the "/" at the end of the URL is what marks a folder.
            b.open(e.url, e.applicationPath);
            return std::nullopt;
          },
          [&](const E::RunAppleScript& e) -> Result {
            b.runAppleScript(e.path);
            return std::nullopt;
          },
          [&](const E::Menu& e) -> Result {
            b.pressMenuItems(e.titles);
            return std::nullopt;
          },
          [&](const E::ExecuteFile& e) -> Result {
            // Absent arguments stay distinct from an empty list on the way to the boundary.
            b.performExecuteFile(e.path, e.arguments);
            return std::nullopt;
          },
          [&](const E::RunShellCommand& e) -> Result {
            b.performRunShellCommand(e.command);
            return std::nullopt;
          },
          [&](const E::SimulateKeystroke& e) -> Result {
            // The key-up is posted even when the key-down failed, so no key is left down.
            const bool down = b.postSimulatedKeystroke(e.keystroke, true);
            const bool up = b.postSimulatedKeystroke(e.keystroke, false);
            // Both results are stored before this test. With the calls written inside the
            // condition, a failed key-down would short-circuit the || and skip the key-up. One
            // report is made whether one or both of them failed.
            if (!down || !up) {
              errors.internalFailure(Action::Kind::Case::simulateKeystroke, QStringLiteral("postSimulatedKeystroke"));
            }
            return std::nullopt;
          },
          [&](const E::SwitchInputMethod& e) -> Result {
            b.performSwitchInputMethod(e.inputSourceID);
            return std::nullopt;
          },
          [&](const E::InsertText& e) -> Result {
            b.insertText(e.info);
            return std::nullopt;
          },
          [&](const E::GetFrontmostApp& e) -> Result { return b.performGetFrontmostApp(e.kind); },
          [&](const E::MoveResizeWindow& e) -> Result {
            b.moveResizeFrontWindow(e.layout);
            return std::nullopt;
          },
          [&](const E::CopyResponse& e) -> Result { return e.text; },
          [&](const E::Alert& e) -> Result {
            b.showAlert(e.messageText, e.informativeText);
            return std::nullopt;
          },
          [&](const E::OpenFinder&) -> Result {
            b.openFinder();
            return std::nullopt;
          },
          [&](const E::ToggleConfigurationWindow&) -> Result {
            b.performToggleConfigurationWindow();
            return std::nullopt;
          },
          [&](const E::SwitchWindow&) -> Result {
            b.switchWindow();
            return std::nullopt;
          },
          [&](const E::Sleep&) -> Result {
            b.sleep();
            return std::nullopt;
          },
          [&](const E::ToggleInputActivityLogWindow&) -> Result {
            b.toggleInputActivityLogWindow();
            return std::nullopt;
          },
          [&](const E::NoOp&) -> Result { return std::nullopt; },
      },
      effect.value);
}

}  // namespace ActionExecutionCoordinator

}  // namespace actions
