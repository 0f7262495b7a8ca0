/*
 * Checks the action editor's draft, which keeps one parameter record per action kind beside the
 * currently chosen kind. A stored action is loaded with fromAction, edited through those records
 * and turned back by makeAction, which returns either an action or a validation error. The cases
 * cover both directions, the defaults filled in on loading, the forms written on saving, the kinds
 * on offer and the error messages.
 */
#include <gtest/gtest.h>

#include "editor/action/ActionEditorDraft.h"

using namespace editor;
using CK = ActionConfigurability::ConfigurationKind;
using K = Action::Kind;
using P = ActionEditorParams;

namespace {

ActionEditorDraft draftWith(CK kind, std::optional<ActionEditorParams> params) {
  ActionEditorDraft draft;
  draft.kind = kind;
  if (params) {
    draft.paramsByKind.insert(kind, *params);
  } else {
    // Removes whatever record a new draft may hold for this kind, so that the case really runs
    // without one.
    draft.paramsByKind.remove(kind);
  }
  return draft;
}

// Empty when the result holds an action, so an unexpected success shows up as a message mismatch.
QString errorText(const ActionEditorDraft::Result& result) {
  const auto* error = std::get_if<ActionEditorValidationError>(&result);
  return error ? error->message() : QString();
}

}  // namespace

TEST(ActionEditorDraft, ParamsOfExistingActions) {
  struct Case {
    const char* name;
    K kind;
    CK draftKind;
    P expected;
  };
  // Loading fills gaps with defaults and recasts old forms. Arguments separated by blanks become
  // one per line, so "-a  -b\tx" turns into three lines. Absent arguments become an empty text for
  // an application but stay absent for an executable, and typed text goes into its own field,
  // leaving the pasting text empty.
  const Case cases[] = {
      {"plain notification", K::Notification{"Hi"}, CK::notification,
       P::Notification{"Hi", K::NotificationClickAction::showKeyBindingsWindow()}},
      {"click none opens the window", K::NotificationWithClick{{"Hi", K::NotificationClickAction::none()}},
       CK::notification, P::Notification{"Hi", K::NotificationClickAction::showKeyBindingsWindow()}},
      {"url without behavior", K::OpenURL{"https://a.b", std::nullopt, "tab", std::nullopt}, CK::openURL,
       P::OpenURL{"https://a.b", std::nullopt, "tab", K::OpenURLBrimbleBehavior::returnToCurrentTab}},
      {"both app flags: switch back wins", K::OpenApp{"/a", true, "-a  -b\tx", true}, CK::openApp,
       P::OpenApp{"/a", P::ActionIfRunning::switchToPreviousApp, "-a\n-b\nx"}},
      {"app without arguments gets an empty text", K::OpenApp{"/a", true, std::nullopt, std::nullopt}, CK::openApp,
       P::OpenApp{"/a", P::ActionIfRunning::hideApp, ""}},
      {"executable without arguments keeps them absent", K::ExecuteFile{"/x", std::nullopt}, CK::executeFile,
       P::ExecuteFile{"/x", std::nullopt}},
      {"typing text", K::InsertText{K::InsertTextInfo::Mode::typing, "abc"}, CK::insertText,
       P::InsertText{K::InsertTextInfo::Mode::typing, "", "abc"}},
      {"leader key kind absent", K::GetLeaderKey{std::nullopt}, CK::getLeaderKey,
       P::GetLeaderKey{K::GetLeaderKeyKind::displayName}},
      {"read-only kinds edit as an application", K::ReWaitTriggerKeys{}, CK::openApp, P::OpenApp{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto draft = ActionEditorDraft::fromAction(Action(c.kind, "note"));
    EXPECT_EQ(draft.kind, c.draftKind);
    EXPECT_EQ(draft.paramsByKind.value(c.expected.kind()), c.expected);
    // The count does not depend on the loaded action: the other kinds keep their records too,
    // ready for a switch.
    EXPECT_EQ(draft.paramsByKind.size(), 15);
    EXPECT_EQ(draft.actionDescription, "note");
  }
  EXPECT_EQ(ActionEditorDraft::emptyParamsByKind().value(CK::getFrontmostApp),
            P(P::GetFrontmostApp{K::GetFrontmostAppKind::localizedName}));
}

TEST(ActionEditorDraft, SwitchingKindsKeepsWhatWasTyped) {
  auto draft = ActionEditorDraft::fromAction(Action(K::OpenURL{"https://typed", {}, {}, {}}));
  // Only the chosen kind changes here. The file record is still empty, hence the error, while the
  // typed URL waits in its own record.
  draft.kind = CK::openFile;
  EXPECT_EQ(errorText(draft.makeAction()), "Invalid path.");
  draft.kind = CK::openURL;
  const auto action = std::get<Action>(draft.makeAction());
  // Without a tab slot no browser behavior is written, so the action equals the one loaded.
  EXPECT_EQ(action.kind, K(K::OpenURL{"https://typed", {}, {}, {}}));
}

TEST(ActionEditorDraft, VisibleKinds) {
  // The last argument is the kind the binding already has. It is offered even if the flags leave
  // it out, so an existing action can still be shown.
  EXPECT_EQ(ActionEditorDraft::visibleKinds(false, false, false, std::nullopt),
            (std::vector<CK>{CK::notification, CK::openURL, CK::openApp, CK::openFinder, CK::openFile, CK::openFolder,
                             CK::toggleConfigurationWindow, CK::menuCommand, CK::executeFile, CK::runShellCommand,
                             CK::sleep, CK::simulateKeystroke, CK::switchInputMethod}));
  const auto withLeader = ActionEditorDraft::visibleKinds(false, false, false, CK::getLeaderKey);
  EXPECT_EQ(withLeader.back(), CK::getLeaderKey);
  EXPECT_EQ(withLeader.size(), 14u);
  const auto all = ActionEditorDraft::visibleKinds(true, true, true, std::nullopt);
  EXPECT_EQ(all.size(), 16u);
  EXPECT_EQ(all[14], CK::moveResizeWindow);  // declaration order kept
  // AppleScript cannot run here: offered only to a binding that has it, in its place.
  const auto withScript = ActionEditorDraft::visibleKinds(false, false, false, CK::runAppleScript);
  ASSERT_EQ(withScript.size(), 14u);
  // Index 6 lies directly after openFolder: the extra kind is inserted in order, not appended.
  EXPECT_EQ(withScript[6], CK::runAppleScript);
}

TEST(ActionEditorDraft, ArgumentTextsRoundTripToTheSameArguments) {
  struct Case {
    std::optional<QString> stored;
    std::optional<QString> edited;
    std::optional<QString> storedBack;
  };
  // A newline marks text that already holds one argument per line. Without one, "a b" is split at
  // its blank; with one, "a b\n" stays a single argument. Text of blanks only becomes empty in the
  // editor and absent when stored.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"a b", "a\nb", "a\nb"},
      {"-a  -b\tx", "-a\n-b\nx", "-a\n-b\nx"},
      {"   ", "", std::nullopt},
      {"a b\n", "a b\n", "a b\n"},  // one argument with its inner blank
      {"a\nb ", "a\nb ", "a\nb "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<none>").toStdString());
    const auto edited = ActionEditorDraft::normalizedArgumentLines(c.stored);
    EXPECT_EQ(edited, c.edited);
    const auto storedBack = ActionEditorDraft::storedArgumentLines(edited);
    EXPECT_EQ(storedBack, c.storedBack);
    // The stored text may change its form, but must still yield the same argument list.
    EXPECT_EQ(Action::argumentList(storedBack), Action::argumentList(c.stored));
  }
  // A single edited line keeps its blanks as one argument.
  EXPECT_EQ(ActionEditorDraft::storedArgumentLines(QString(" -v ")), QString("-v\n"));
  EXPECT_EQ(ActionEditorDraft::storedArgumentLines(QString(" \n ")), std::nullopt);
  // The newline appended on storing keeps "a b" whole; without it the text would be read back as
  // two arguments.
  EXPECT_EQ(Action::argumentList(ActionEditorDraft::storedArgumentLines(QString("a b"))), QStringList{"a b"});
}

TEST(ActionEditorDraft, ValidationMessages) {
  struct Case {
    const char* name;
    CK kind;
    std::optional<P> params;
    const char* message;
  };
  const auto typing = K::InsertTextInfo::Mode::typing;
  // Each case reaches one message. A title error is reported before a click URL error, and ftp
  // fails only because a tab slot is set. A missing menu record counts as an empty title, while a
  // missing URL record or one of the wrong type gives the unknown error.
  const Case cases[] = {
      {"title before click url", CK::notification, P::Notification{"", K::NotificationClickAction::openURL("")},
       "Empty notification title."},
      {"click url", CK::notification, P::Notification{"t", K::NotificationClickAction::openURL("")},
       "Invalid notification click URL."},
      {"url", CK::openURL, P::OpenURL{}, "Invalid URL."},
      {"brimble scheme", CK::openURL, P::OpenURL{"ftp://x", {}, "tab", {}}, "Brimble URLs must use http or https."},
      {"app", CK::openApp, P::OpenApp{}, "Invalid path."},
      {"file", CK::openFile, P::OpenFile{}, "Invalid path."},
      {"folder", CK::openFolder, P::OpenFolder{}, "Invalid path."},
      {"script", CK::runAppleScript, P::RunAppleScript{}, "Invalid path."},
      {"menu", CK::menuCommand, P::MenuCommand{}, "Invalid menu title."},
      {"menu record missing", CK::menuCommand, std::nullopt, "Invalid menu title."},
      {"executable", CK::executeFile, P::ExecuteFile{}, "Invalid path."},
      {"shell", CK::runShellCommand, P::RunShellCommand{" \n\t"}, "Empty shell command."},
      {"input method", CK::switchInputMethod, P::SwitchInputMethod{}, "Input method not selected."},
      {"insert mode", CK::insertText, P::InsertText{}, "Please select an insert method."},
      {"typing text", CK::insertText, P::InsertText{typing, "", "aé"},
       "Typing mode cannot input \"é\". Use Pasting mode for that text."},
      {"record missing", CK::openURL, std::nullopt, "Unknown error."},
      {"record of another kind", CK::openFile, P::OpenFolder{"/x", {}}, "Unknown error."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto draft = draftWith(c.kind, std::nullopt);
    // Stored under the case's kind even when the record belongs to another, which is how the
    // mismatch case arises.
    if (c.params) draft.paramsByKind.insert(c.kind, *c.params);
    EXPECT_EQ(errorText(draft.makeAction()), QString::fromUtf8(c.message));
  }
}

TEST(ActionEditorDraft, StoredForms) {
  const auto typing = K::InsertTextInfo::Mode::typing;
  struct Case {
    const char* name;
    CK kind;
    P params;
    K expected;
  };
  // Saving normalizes some fields and leaves others as typed. A title of two blanks passes because
  // it is not empty, while shell text is trimmed. Empty optional paths and arguments become
  // absent. A present but empty input source passes, whereas an absent one is rejected. In typing
  // mode the pasting text is dropped.
  const Case cases[] = {
      {"blank title kept", CK::notification, P::Notification{"  ", K::NotificationClickAction::none()},
       K::NotificationWithClick{{"  ", K::NotificationClickAction::showKeyBindingsWindow()}}},
      {"slot trimmed, url as typed", CK::openURL,
       P::OpenURL{"https://a.b/x", "", " tab ", K::OpenURLBrimbleBehavior::replaceCurrentTab},
       K::OpenURL{"https://a.b/x", std::nullopt, "tab", K::OpenURLBrimbleBehavior::replaceCurrentTab}},
      {"ftp without slot", CK::openURL, P::OpenURL{"ftp://x", {}, {}, K::OpenURLBrimbleBehavior::replaceCurrentTab},
       K::OpenURL{"ftp://x", {}, {}, {}}},
      {"empty application path is absent", CK::openFile, P::OpenFile{"/f", ""}, K::OpenFile{"/f", std::nullopt}},
      {"switch back stored as false", CK::openApp, P::OpenApp{"/a", P::ActionIfRunning::none, ""},
       K::OpenApp{"/a", false, std::nullopt, false}},
      {"shell trimmed", CK::runShellCommand, P::RunShellCommand{"  ls -l \n"}, K::RunShellCommand{"ls -l"}},
      {"empty input source passes", CK::switchInputMethod, P::SwitchInputMethod{""}, K::SwitchInputMethod{""}},
      {"typing keeps its empty text", CK::insertText, P::InsertText{typing, "pasted", ""},
       K::InsertText{typing, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto draft = draftWith(c.kind, c.params);
    const auto result = draft.makeAction();
    // Stops here on an error and prints its message, since std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<Action>(result)) << errorText(result).toStdString();
    EXPECT_EQ(std::get<Action>(result).kind, c.expected);
    EXPECT_EQ(std::get<Action>(result).actionDescription, std::nullopt);
  }
  // This kind needs no parameter record to produce an action.
  auto described = draftWith(CK::sleep, std::nullopt);
  described.actionDescription = " note ";
  const auto first = std::get<Action>(described.makeAction());
  const auto second = std::get<Action>(described.makeAction());
  // Every call creates a new id, so two results from one draft have to be compared by kind.
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.kind, second.kind);
  EXPECT_EQ(first.actionDescription, QString(" note "));
}
