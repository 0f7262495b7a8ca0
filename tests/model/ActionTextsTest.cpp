/*
 * Checks the English texts made from actions, the paths that hints point to, and the rule that
 * decides whether a description is HTML. Most tests are tables of input and expected result run
 * through one loop, so new behaviour is usually covered by adding a row. Looking up a browser's
 * path also needs a workspace, which a simulated one supplies.
 */
#include "model/ActionTexts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "model/DescriptionMarkup.h"
#include "platform/sim/SimPlatform.h"

namespace {

using K = Action::Kind;

struct TextCase {
  // A payload such as K::Sleep{} converts to K implicitly, which lets a row name its payload
  // directly.
  K kind;
  // Read as UTF-8, which the ellipsis in one menu title needs, and printed as the label when the
  // row fails.
  const char* text;
};

// Absent and empty optionals are separate inputs, and kinds treat them differently. OpenURL with
// an empty application still prints " with ", whereas OpenApp and ExecuteFile drop empty
// arguments. Arguments are not trimmed: a single blank gives "with arguments " plus that blank.
// For OpenApp the first flag turns the bracketed suffix on, and the last one picks between
// switching to the previous app and hiding.
TEST(ActionTexts, OneLineTexts) {
  // A slot is trimmed for display, so " Docs " prints as "in slot Docs" and a blank slot prints
  // nothing. The tab behaviour follows a looser rule: it shows for a blank slot but not for an
  // absent one. App names are the last path component without its final suffix, so
  // org.gnome.Nautilus.desktop keeps its inner dots. In a MenuCommand each "->" becomes " > " with
  // the parts left untrimmed, hence the doubled blanks for "File -> Save". InsertText names the
  // mode and leaves out the inserted text.
  const std::vector<TextCase> cases = {
      {K::Notification{"Hi"}, "Notification (title: \"Hi\")"},
      {K::NotificationWithClick{{"Hi", K::NotificationClickAction::none()}}, "Notification (title: \"Hi\")"},
      {K::NotificationWithClick{{"Hi", K::NotificationClickAction::openURL("https://a.b")}},
       "Notification (title: \"Hi\") opens https://a.b"},
      {K::NotificationWithClick{{"Hi", K::NotificationClickAction::showKeyBindingsWindow()}},
       "Notification (title: \"Hi\") shows key bindings window"},
      {K::OpenURL{"https://a.b", std::nullopt, std::nullopt, std::nullopt}, "Open URL https://a.b"},
      {K::OpenURL{"https://a.b", "", std::nullopt, std::nullopt}, "Open URL https://a.b with "},
      {K::OpenURL{"https://a.b", "/usr/bin/firefox", " Docs ", std::nullopt},
       "Open URL https://a.b with /usr/bin/firefox in slot Docs"},
      {K::OpenURL{"https://a.b", std::nullopt, "  ", K::OpenURLBrimbleBehavior::replaceCurrentTab},
       "Open URL https://a.b (replace current slot tab)"},
      {K::OpenURL{"https://a.b", std::nullopt, "Docs", K::OpenURLBrimbleBehavior::replaceCurrentTab},
       "Open URL https://a.b in slot Docs (replace current slot tab)"},
      {K::OpenURL{"https://a.b", std::nullopt, std::nullopt, K::OpenURLBrimbleBehavior::replaceCurrentTab},
       "Open URL https://a.b"},
      {K::OpenApp{"/Applications/Safari.app", true, std::nullopt, true}, "Open App Safari (switch to previous app)"},
      {K::OpenApp{"/Applications/Safari.app", true, std::nullopt, false}, "Open App Safari (hide app if running)"},
      {K::OpenApp{"/usr/share/applications/org.gnome.Nautilus.desktop", false, " ", std::nullopt},
       "Open App org.gnome.Nautilus with arguments  "},
      {K::OpenApp{"/usr/bin/gedit", false, "", std::nullopt}, "Open App gedit"},
      {K::OpenFinder{}, "Open File Manager"},
      {K::OpenFile{"~/a.txt", std::nullopt}, "Open File ~/a.txt"},
      {K::OpenFile{"~/a.txt", "/usr/bin/gedit"}, "Open File ~/a.txt with /usr/bin/gedit"},
      {K::OpenFolder{"/tmp", "/usr/bin/nautilus"}, "Open Folder /tmp with /usr/bin/nautilus"},
      {K::RunAppleScript{"/a/b/../c.scpt"}, "Run AppleScript /a/c.scpt (cannot run on Linux)"},
      {K::ToggleConfigurationWindow{}, "Show/Hide Key Bindings Window"},
      {K::Menu{{"File", "Save"}}, "Click Menu Items: File -> Save"},
      {K::MenuCommand{{QString::fromUtf8("File->Save As…")}}, "Click Menu Items: File > Save As…"},
      {K::MenuCommand{{"File -> Save"}}, "Click Menu Items: File  >  Save"},
      {K::SwitchWindow{}, "Switch To Recent Window"},
      {K::ExecuteFile{"/bin/x", "-a"}, "Execute File /bin/x With Parameters -a"},
      {K::ExecuteFile{"/bin/x", ""}, "Execute File /bin/x"},
      {K::RunShellCommand{"ls -l"}, "Run Shell Command ls -l"},
      {K::Sleep{}, "Sleep"},
      {K::SimulateKeystroke{Keystroke{0, true, true, false, false}}, "Simulate Keystroke Ctrl+Shift+A"},
      {K::SwitchInputMethod{"us"}, "Switch Input Method To us"},
      {K::FocusBrowserTab{{K::BrowserTabInfo::Browser::googleChrome, K::BrowserTabInfo::MatchKind::urlContains,
                           "mail", "https://mail"}},
       "Focus Browser Tab mail in Google Chrome"},
      {K::MoveResizeWindow{K::WindowLayoutKind::leftTwoThirds}, "Move/Resize Window Left Two Thirds"},
      {K::ContinueFromInterruption{2}, "Continue From Interruption After 2.0 Seconds"},
      {K::StopKeySequenceAfterDelay{0.25}, "Stop Key Sequence After 0.25"},
      {K::ReWaitTriggerKeys{}, "Re-Wait Trigger Key"},
      {K::GetFrontmostApp{K::GetFrontmostAppKind::bundleIdentifier}, "Get Frontmost App's Bundle Identifier"},
      {K::GetLeaderKey{K::GetLeaderKeyKind::keyCodeText}, "Get Leader Key"},
      {K::GetLeaderKey{}, "Get Leader Key"},
      {K::InsertText{K::InsertTextInfo::Mode::typing, "secret"}, "Insert Text by Typing"},
      {K::InsertText{K::InsertTextInfo::Mode::pasting, "secret"}, "Insert Text by Pasting"},
      {K::ToggleInputActivityLogWindow{}, "Show/Hide Input Activity Log"},
  };
  for (const auto& c : cases) EXPECT_EQ(description(c.kind), QString::fromUtf8(c.text)) << c.text;

  // Checked in pieces: the opening, the method name and its value must appear, while the layout
  // between them is left open.
  const QString internal = description(K::InternalMethod{{{{true}}}});
  EXPECT_TRUE(internal.startsWith("Internal Method (")) << internal.toStdString();
  EXPECT_TRUE(internal.contains("setRequireReactivateOnce"));
  EXPECT_TRUE(internal.contains("true"));
}

TEST(ActionTexts, DelayTexts) {
  // Whole numbers keep a ".0", and other values print without rounding noise, so 0.1 stays "0.1".
  // Small values change to exponent form below 0.0001: that value is still plain, but 0.00001
  // becomes "1e-05", with at least two exponent digits. 1e16 is in exponent form too.
  const std::vector<std::pair<double, const char*>> cases = {
      {1, "1.0"}, {0.25, "0.25"}, {0.1, "0.1"}, {2.5, "2.5"}, {100, "100.0"}, {0.0001, "0.0001"},
      {0.00001, "1e-05"}, {1e16, "1e+16"}, {1.5e-7, "1.5e-07"}, {123.456, "123.456"}, {0, "0.0"}, {-3, "-3.0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(delayText(value), text) << value;
}

TEST(ActionTexts, HintTexts) {
  // The hint splits what the one-line text joins: arguments stay in the hint, and the effect on a
  // running app moves to the accessory text.
  const K app = K::OpenApp{"/Applications/Safari.app", true, "-x", true};
  EXPECT_EQ(hintDescription(app), "Open App Safari with arguments -x");
  EXPECT_EQ(hintAccessoryHelpText(app), "Switch to previous app if already running.");
  // Without a last flag the text falls back to hiding, the same as for false.
  EXPECT_EQ(hintAccessoryHelpText(K::OpenApp{"/a", true, std::nullopt, std::nullopt}), "Hide app if already running.");
  // With the first flag off nothing happens to a running app, so the last flag is ignored and
  // there is no text.
  EXPECT_EQ(hintAccessoryHelpText(K::OpenApp{"/a", false, std::nullopt, false}), std::nullopt);
  EXPECT_EQ(hintAccessoryHelpText(K::Sleep{}), std::nullopt);
  EXPECT_EQ(hintDescription(K::Sleep{}), "Sleep");

  platform::sim::SimWorkspace workspace;
  // Brave is the one installed application, so a browser action finds its path through this entry,
  // and Safari gives nullopt.
  workspace.addInstalled(platform::ApplicationInfo{"/usr/share/applications/brave.desktop", "com.brave.Browser", "Brave", 0});
  auto browser = [](K::BrowserTabInfo::Browser b) {
    return K::FocusBrowserTab{{b, K::BrowserTabInfo::MatchKind::exactURL, "x", std::nullopt}};
  };
  EXPECT_EQ(hintTargetApplicationPath(browser(K::BrowserTabInfo::Browser::braveBrowser), &workspace),
            "/usr/share/applications/brave.desktop");
  EXPECT_EQ(hintTargetApplicationPath(browser(K::BrowserTabInfo::Browser::safari), &workspace), std::nullopt);
  // An empty path counts as no target, here and for the application of OpenURL below, so callers
  // get nullopt and not an empty path.
  EXPECT_EQ(hintTargetApplicationPath(K::OpenApp{"", false, std::nullopt, std::nullopt}), std::nullopt);
  EXPECT_EQ(hintTargetApplicationPath(K::OpenApp{"/a.desktop", false, std::nullopt, std::nullopt}), "/a.desktop");
  EXPECT_EQ(hintTargetApplicationPath(K::OpenURL{"https://a", "", std::nullopt, std::nullopt}), std::nullopt);
  // The target is the application that opens the file, not the file itself.
  EXPECT_EQ(hintTargetApplicationPath(K::OpenFile{"/f", "/usr/bin/gedit"}), "/usr/bin/gedit");
  // The window belongs to the running program, so the expected path is asked from Qt at run time;
  // it differs between builds.
  EXPECT_EQ(hintTargetApplicationPath(K::ToggleConfigurationWindow{}), QCoreApplication::applicationFilePath());
  EXPECT_EQ(hintTargetApplicationPath(K::Sleep{}), std::nullopt);
}

TEST(ActionTexts, PayloadTextsAndKindNames) {
  EXPECT_EQ(description(K::BrowserTabInfo::MatchKind::exactURL), "Exact URL");
  EXPECT_EQ(description(K::BrowserTabInfo::MatchKind::urlContains), "URL Contains");
  EXPECT_EQ(description(K::BrowserTabInfo::MatchKind::titleContains), "Title Contains");
  EXPECT_EQ(description(K::GetFrontmostAppKind::bundleURL), "Bundle URL");
  EXPECT_EQ(description(K::GetFrontmostAppKind::localizedName), "Localized Name");
  EXPECT_EQ(description(K::GetLeaderKeyKind::displayName), "Display Name");
  EXPECT_EQ(description(K::GetLeaderKeyKind::keyCodeText), "Key Code Text");
  // The diagnostics name is the bare case name, so no payload, such as the path given here, gets
  // into it.
  EXPECT_EQ(diagnosticsKindName(K::OpenApp{"/a", false, std::nullopt, std::nullopt}), "openApp");
  EXPECT_EQ(diagnosticsKindName(K::ToggleInputActivityLogWindow{}), "toggleInputActivityLogWindow");
}

// One gate for every view of a description: only a recognised tag, with
// blanks allowed inside the angle brackets, makes a description HTML.
TEST(DescriptionMarkup, RecognisedTagsMakeHtml) {
  struct Case {
    const char* text;
    bool html;
  };
  // Case is ignored, attributes are allowed, and one tag is enough even if it is never closed, as
  // in "<STRONG>x". The whole tag name has to match: "<bold>" and "<bdi>" begin with b but do not
  // count as b. Real HTML elements outside the recognised set, such as table and img, leave the
  // description plain, and so does a lone "<".
  const Case cases[] = {
      {"say <b>hi</b>", true},
      {"<STRONG>x", true},
      {"end</ em>", true},
      {"< br/>", true},
      {"< b >Bold</ b > tail", true},
      {"<SPAN style=\"color:red\">x</span>", true},
      {"line<br/>break", true},
      {"a < b", false},
      {"<table>x</table>", false},
      {"<bdi>x", false},
      {"<h7>x</h7>", false},
      {"<bold>", false},
      {"<img src=\"http://example.com/x.png\">", false},
      {"", false},
      {"Starter: Open Files", false},
  };
  for (const auto& c : cases) {
    // A mismatch between two booleans would not tell which row failed, so the trace adds the input
    // text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DescriptionMarkup::containsRecognizedHtmlTag(QString::fromUtf8(c.text)), c.html);
  }
}

}  // namespace
