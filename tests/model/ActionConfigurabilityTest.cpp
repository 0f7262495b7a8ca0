/*
 * Checks how an action's kind maps to the editor kind that can configure it, and the names, order
 * and raw values of those editor kinds. The legacy menu kind has its own test because looking it
 * up also reports an assertion. That test sets a reporter and a consent provider through global
 * setters and has to clear both again.
 */
#include "model/ActionConfigurability.h"

#include <gtest/gtest.h>

#include "model/Assertion.h"

namespace {

using K = Action::Kind;
using CK = ActionConfigurability::ConfigurationKind;

TEST(ActionConfigurability, EveryKindMapsAsTheEditorExpects) {
  // Payloads are left at their defaults, so the case alone picks the result. Of the 26 kinds, 5
  // have no editor kind and the two notification kinds share one, which leaves the 20 editor kinds
  // counted in the last test.
  const std::vector<std::pair<K, std::optional<CK>>> cases = {
      {K::Notification{}, CK::notification},
      {K::NotificationWithClick{}, CK::notification},
      {K::OpenURL{}, CK::openURL},
      {K::OpenApp{}, CK::openApp},
      {K::OpenFinder{}, CK::openFinder},
      {K::OpenFile{}, CK::openFile},
      {K::OpenFolder{}, CK::openFolder},
      {K::RunAppleScript{}, CK::runAppleScript},
      {K::ToggleConfigurationWindow{}, CK::toggleConfigurationWindow},
      {K::MenuCommand{}, CK::menuCommand},
      {K::SwitchWindow{}, CK::switchWindow},
      {K::ExecuteFile{}, CK::executeFile},
      {K::RunShellCommand{}, CK::runShellCommand},
      {K::Sleep{}, CK::sleep},
      {K::SimulateKeystroke{}, CK::simulateKeystroke},
      {K::SwitchInputMethod{}, CK::switchInputMethod},
      {K::FocusBrowserTab{}, std::nullopt},
      {K::MoveResizeWindow{}, CK::moveResizeWindow},
      {K::ContinueFromInterruption{}, std::nullopt},
      {K::StopKeySequenceAfterDelay{}, std::nullopt},
      {K::ReWaitTriggerKeys{}, std::nullopt},
      {K::InternalMethod{}, std::nullopt},
      {K::GetFrontmostApp{}, CK::getFrontmostApp},
      {K::GetLeaderKey{}, CK::getLeaderKey},
      {K::InsertText{}, CK::insertText},
      {K::ToggleInputActivityLogWindow{}, CK::toggleInputActivityLogWindow},
  };
  // The count sees this table only, so a kind added to the model needs its row added by hand.
  ASSERT_EQ(cases.size(), 26u);  // every kind but the legacy menu
  for (const auto& [kind, expected] : cases) {
    EXPECT_EQ(configurability(kind).configurationKind, expected) << kind.name().toStdString();
  }
}

TEST(ActionConfigurability, LegacyMenuIsReadOnlyAndReportedEachTime) {
  std::vector<AssertionException> reported;
  setDiagnosticsConsentProvider([] { return true; });
  setAssertionReporter([&](const AssertionException& e) { reported.push_back(e); });
  const auto first = configurability(K::Menu{{"File"}});
  const auto second = configurability(K::Menu{{"File"}});
  // The reporter refers to the local vector and must not outlive it. Both hooks are cleared ahead
  // of the checks because a failing ASSERT_EQ returns from the test at once.
  setAssertionReporter(nullptr);
  setDiagnosticsConsentProvider(nullptr);
  EXPECT_EQ(first, ActionConfigurability::readOnly());
  EXPECT_EQ(second, ActionConfigurability::readOnly());
  // Two equal calls leave two reports, so repeats are not filtered out. The size must hold before
  // reported[0] is read.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_TRUE(reported[0].reason.startsWith("unexpected, supposed to be converted to menuCommand: file "));
}

TEST(ActionConfigurability, EditorKindsNamesAndRawValues) {
  const auto& all = allCases<CK>();
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front(), CK::notification);
  EXPECT_EQ(all.back(), CK::getLeaderKey);
  // Names are matched by index, so this list must keep the order of allCases.
  const QStringList names{"Notification",      "Open URL",           "Open App",
                          "Open File Manager", "Open File",          "Open Folder",
                          "Run AppleScript",   "Toggle Key Bindings Window", "Run Menu Command",
                          "Switch To Recent Window", "Execute File", "Run Shell Command",
                          "Sleep",             "Simulate Keystroke", "Switch Input Method",
                          "Insert Text",       "Move/Resize Window", "Toggle Input Activity Log",
                          "Get Frontmost App", "Get Leader Key"};
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(ActionConfigurability::name(all[i]), names[static_cast<int>(i)]);
    EXPECT_EQ(fromRawValue<CK>(rawValue(all[i])), all[i]);
  }
  EXPECT_EQ(fromRawValue<CK>(QStringLiteral("menuCommand")), CK::menuCommand);
  // Raw values match exactly: another case, the legacy name or an empty text gives nullopt.
  for (const char* raw : {"menu", "MenuCommand", ""}) EXPECT_EQ(fromRawValue<CK>(QString::fromLatin1(raw)), std::nullopt);
  EXPECT_EQ(qHash(CK::sleep), qHash(QStringLiteral("sleep")));
}

}  // namespace
