// How run-time failures reach the user and the crash reporter.
#include <gtest/gtest.h>

#include "ActionExecutionTestSupport.h"

using Case = Action::Kind::Case;

namespace {

TEST(RuntimeErrorPresenter, FailureDisplayNames) {
  // Several cases share one display name on purpose, for example both notification kinds and the
  // five legacy ones.
  const std::pair<Case, const char*> names[] = {
      {Case::notification, "Notification"},
      {Case::notificationWithClick, "Notification"},
      {Case::openURL, "Open URL"},
      {Case::openApp, "Open App"},
      {Case::openFinder, "Open File Manager"},
      {Case::openFile, "Open File"},
      {Case::openFolder, "Open Folder"},
      {Case::runAppleScript, "AppleScript"},
      {Case::toggleConfigurationWindow, "Key Bindings Window"},
      {Case::menu, "Menu Command"},
      {Case::menuCommand, "Menu Command"},
      {Case::switchWindow, "Switch Window"},
      {Case::executeFile, "Execute File"},
      {Case::runShellCommand, "Shell Command"},
      {Case::sleep, "Sleep"},
      {Case::simulateKeystroke, "Simulated Keystroke"},
      {Case::switchInputMethod, "Switch Input Method"},
      {Case::focusBrowserTab, "Legacy Action"},
      {Case::moveResizeWindow, "Window Layout"},
      {Case::continueFromInterruption, "Legacy Action"},
      {Case::stopKeySequenceAfterDelay, "Legacy Action"},
      {Case::reWaitTriggerKeys, "Legacy Action"},
      {Case::internalMethod, "Legacy Action"},
      {Case::getFrontmostApp, "Get Frontmost App"},
      {Case::getLeaderKey, "Get Leader Key"},
      {Case::insertText, "Insert Text"},
      {Case::toggleInputActivityLogWindow, "Input Activity Log"},
  };
  // Makes a newly added case fail here until it gets a row. Only the counts are compared, so a
  // case must not be listed twice.
  ASSERT_EQ(std::size(names), Action::Kind::allCaseValues().size());
  for (const auto& [kindCase, name] : names) EXPECT_EQ(actions::failureDisplayName(kindCase), name) << name;
}

TEST(RuntimeErrorPresenter, ErrorDescriptions) {
  // Without a code the description ends after the operation.
  EXPECT_EQ(actions::RuntimeActionError({"openURL", "writeResponseToPasteboard", std::nullopt}).errorDescription(),
            "Runtime action API failure. actionKind=openURL, operation=writeResponseToPasteboard");
  EXPECT_EQ(actions::RuntimeActionError({"sleep", "sendAppleEvent", -1708}).errorDescription(),
            "Runtime action API failure. actionKind=sleep, operation=sendAppleEvent, code=-1708");
  // Zero is a code like any other and is printed; only an absent one is left out.
  EXPECT_EQ(actions::RuntimeActionError({"switchWindow", "raiseWindow", 0}).errorDescription(),
            "Runtime action API failure. actionKind=switchWindow, operation=raiseWindow, code=0");
}

TEST(RuntimeErrorPresenter, ActionFailedPostsTheNoticeWithoutAnyReport) {
  RecordedFailures failures;
  // The command text "false" does not appear in the notice, which names the kind of action by its
  // display name.
  failures.presenter()->actionFailed(Action::Kind(Action::Kind::RunShellCommand{"false"}));
  ASSERT_EQ(failures.notifier->posted().size(), 1u);
  const auto posted = failures.notifier->posted().front();
  EXPECT_EQ(posted.title, "Orvane Action Failed");
  EXPECT_EQ(posted.body, "Shell Command could not complete. Check the action settings in Key Bindings.");
  // Clicking the notice leads to the window where the user can correct the action, as the body
  // suggests.
  EXPECT_EQ(posted.clickAction, Action::Kind::NotificationClickAction::showKeyBindingsWindow());
  EXPECT_FALSE(posted.hasFallback);
  EXPECT_TRUE(failures.reports.isEmpty());
}

TEST(RuntimeErrorPresenter, InternalFailureNeedsConsent) {
  RecordedFailures failures;
  failures.consent = false;
  const auto presenter = failures.presenter();
  // An internal failure is not something the user can correct, so it posts no notice, with or
  // without consent.
  presenter->internalFailure(Case::switchInputMethod, "findInputSource");
  EXPECT_TRUE(failures.reports.isEmpty());  // not even the metadata is refreshed
  EXPECT_TRUE(failures.notifier->posted().empty());

  // The same presenter is used on both sides of this change, so consent has to be looked up at
  // each failure and not remembered from construction.
  failures.consent = true;
  presenter->internalFailure(Case::moveResizeWindow, "setWindowPosition", -25200);
  // The order matters: the attributes are refreshed first, so that they are current when the error
  // is recorded.
  EXPECT_EQ(failures.reports,
            (QStringList{"attributes", "RuntimeActionError: Runtime action API failure. actionKind=moveResizeWindow, "
                                       "operation=setWindowPosition, code=-25200"}));
  EXPECT_TRUE(failures.notifier->posted().empty());
}

TEST(RuntimeErrorPresenter, MenuCommandFailures) {
  {
    SCOPED_TRACE("missing item: the user's to fix");
    RecordedFailures failures;
    // No error code means the press was never refused by the accessibility side, so the notice is
    // enough and nothing is reported.
    failures.presenter()->menuCommandFailed(std::nullopt);
    EXPECT_EQ(failures.notificationBodies(),
              QStringList{"Orvane Action Failed | Menu Command could not complete. Check the action settings in Key Bindings."});
    EXPECT_TRUE(failures.reports.isEmpty());
  }
  {
    SCOPED_TRACE("refused press: also a report with the error code");
    RecordedFailures failures;
    // With a code the user still gets the notice, and the code also goes into a report.
    failures.presenter()->menuCommandFailed(-25205);
    EXPECT_EQ(failures.notifier->posted().size(), 1u);
    // Entry 0 is the "attributes" refresh, so the error is entry 1. value() yields an empty string
    // when the entry is absent, which fails the comparison instead of ending the program.
    EXPECT_EQ(failures.reports.value(1),
              "RuntimeActionError: Runtime action API failure. actionKind=menuCommand, operation=performMenuItemAction, "
              "code=-25205");
  }
}

TEST(RuntimeErrorPresenter, ClipboardRestoreFailed) {
  RecordedFailures failures;
  failures.presenter()->clipboardRestoreFailed();
  ASSERT_EQ(failures.notifier->posted().size(), 1u);
  // The text was inserted and no setting would help, so a click on this notice opens nothing.
  EXPECT_EQ(failures.notifier->posted().front().clickAction, Action::Kind::NotificationClickAction::none());
  EXPECT_EQ(failures.notificationBodies(),
            QStringList{"Orvane Clipboard Restore Failed | Insert Text completed, but Orvane could not restore the "
                        "previous clipboard contents."});
  // This failure carries no error code, so the description stops at the operation. It is filed
  // under insertText, the action that had borrowed the clipboard.
  EXPECT_EQ(failures.reports.value(1),
            "RuntimeActionError: Runtime action API failure. actionKind=insertText, operation=restorePasteboard");
}

}  // namespace
