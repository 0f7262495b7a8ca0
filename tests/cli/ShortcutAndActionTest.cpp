// Shortcut options, key tokens and actions from command-line options.
#include <gtest/gtest.h>

#include <QDir>

#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"
#include "cli/ShortcutParsing.h"

using namespace cli;

namespace {

// Options that take a value, either as the next argument or after an equals sign. The second form
// lets a case pass a value that itself begins with dashes, as in "--launch-argument-lines=--foo
// bar".
const QSet<QString> kValues{"--leader-kind", "--leader-key", "--leader-modifiers", "--trigger-keys",
                            "--open-app", "--open-url", "--notification", "--keystroke-key", "--menu", "--open-file",
                            "--open-folder", "--run-apple-script", "--execute-file", "--run-shell-command",
                            "--window-layout", "--switch-input-method", "--open-with-app", "--notification-click-url",
                            "--keystroke-modifiers", "--launch-argument-lines", "--argument-lines"};
// Options that stand alone. When one is refused for lacking its main option, the message shows
// "true" as its value, as in "Invalid value for --hide-app-if-running: true".
const QSet<QString> kFlags{"--open-finder", "--toggle-key-bindings-window", "--sleep", "--hide-app-if-running",
                           "--switch-to-previous-app"};

// Both sets have the same type, so swapping them would still compile: flags go before options with
// values.
Options options(const QStringList& arguments) { return Options(arguments, kFlags, kValues); }

// Turns a thrown CLIError into its text, so that a table of expected messages can be compared with
// plain strings. Other exception types are not caught here and end the test through gtest.
QString failure(const std::function<void()>& work) {
  try {
    work();
  } catch (const CLIError& error) {
    return error.errorDescription();
  }
  // Reached when nothing was thrown. Returning a text instead of an empty string makes a case that
  // wrongly succeeds show up clearly in the comparison.
  return QStringLiteral("no failure");
}

// The three forms are a held key, a tapped modifier alone, and a tapped key with modifiers. The
// same --leader-kind "tap" gives the last two: the leader key and the modifiers decide between
// them.
TEST(ShortcutTest, ParsesTheThreeLeaderForms) {
  struct Case {
    QStringList arguments;
    QJsonObject leader;
    // Key codes of the trigger keys in typed order: "f,a" gives 3 then 0, since the order is part
    // of the shortcut.
    QList<int> keys;
    QString display;
  };
  // Modifier flags are added up: Shift and Ctrl give 512 + 256 = 768, and the four together give
  // 4096 + 2048 + 512 + 256 = 0x1B00. The display order is Ctrl, Alt, Shift, Super, whatever order
  // was typed. Kind, key and modifiers ignore case, and spaces around a trigger key are dropped.
  // An empty --leader-modifiers beside a tapped "shift" counts as no modifiers, so the
  // single-modifier form still results.
  const Case cases[] = {
      {{"--leader-kind", "hold", "--leader-key", "z", "--trigger-keys", "e"}, holdLeaderKey(6), {14}, "hold Z then E"},
      {{"--leader-kind", "hold", "--leader-key", "space", "--trigger-keys", "f,a"},
       holdLeaderKey(49),
       {3, 0},
       "hold Space then F then A"},
      {{"--leader-kind", "tap", "--leader-key", "ctrl", "--trigger-keys", "s"},
       singleModifierLeaderKey(ModifierToken::command),
       {1},
       "tap Ctrl then S"},
      {{"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl", "--trigger-keys", "e,f"},
       comboTapLeaderKey(40, 256),
       {14, 3},
       "tap Ctrl+K then E then F"},
      {{"--leader-kind", "TAP", "--leader-key", "K", "--leader-modifiers", "Shift,CMD", "--trigger-keys", " E "},
       comboTapLeaderKey(40, 768),
       {14},
       "tap Ctrl+Shift+K then E"},
      {{"--leader-kind", "tap", "--leader-key", "f5", "--leader-modifiers", "super,shift,alt,ctrl", "--trigger-keys",
        "comma,escape,f12,grave"},
       comboTapLeaderKey(96, 0x1B00),
       {43, 53, 111, 50},
       "tap Ctrl+Alt+Shift+Super+F5 then , then Escape then F12 then `"},
      {{"--leader-kind", "tap", "--leader-key", "shift", "--leader-modifiers", "", "--trigger-keys", "enter,delete,backspace"},
       singleModifierLeaderKey(ModifierToken::shift),
       {36, 117, 51},
       "tap Shift then Enter then Delete then Backspace"},
      {{"--leader-kind", "tap", "--leader-key", "super", "--trigger-keys", "left,pagedown,insert"},
       singleModifierLeaderKey(ModifierToken::control),
       {123, 121, 114},
       "tap Super then Left then Page Down then Insert"},
  };
  for (const Case& test : cases) {
    // With true, a missing shortcut option is an error; with false, having no shortcut options
    // gives an empty result, as checked after the loop.
    const auto shortcut = Shortcut::parse(options(test.arguments), true);
    // Has to be an ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->leaderKey.toObject(), test.leader) << test.display.toStdString();
    EXPECT_EQ(shortcut->keys, test.keys);
    EXPECT_EQ(shortcut->displayText, test.display);
  }
  EXPECT_FALSE(Shortcut::parse(options({}), false));
  // The totals pin the key tables, so adding or removing an entry there means updating these
  // numbers. There are 18 more tokens than codes.
  EXPECT_EQ(KeyCodes::byToken().size(), 92);
  EXPECT_EQ(KeyCodes::tokenByCode().size(), 74);
}

// What a Linux user types means what they mean: the stored flags are Command
// (Ctrl), Option (Alt), Shift and Control (Super).
TEST(ShortcutTest, ModifierTokensMeanTheLinuxModifiers) {
  // Several spellings share one flag, so a stored shortcut does not show which was typed: "cmd"
  // and "ctrl" both end up as 0x100, "win" and "super" both as 0x1000.
  const std::pair<const char*, quint32> cases[] = {
      {"ctrl", 0x100},    {"control", 0x100}, {"ctl", 0x100},   {"cmd", 0x100},    {"command", 0x100},
      {"alt", 0x800},     {"option", 0x800},  {"opt", 0x800},   {"shift", 0x200},  {"super", 0x1000},
      {"meta", 0x1000},   {"win", 0x1000},
  };
  for (const auto& [token, mask] : cases) {
    // The key stays "k" (code 40) throughout, so a mismatch can only come from the modifier token.
    const auto shortcut = Shortcut::parse(
        options({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", token, "--trigger-keys", "e"}), true);
    ASSERT_TRUE(shortcut) << token;
    EXPECT_EQ(shortcut->leaderKey.toObject(), comboTapLeaderKey(40, mask)) << token;
  }
  // ctrl and cmd are the same modifier: naming both is a mistake.
  EXPECT_EQ(failure([] {
              // The message names the second spelling, "cmd", because "ctrl" before it was
              // acceptable by itself.
              Shortcut::parse(options({"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "ctrl,cmd",
                                       "--trigger-keys", "e"}),
                              true);
            }),
            "Invalid value for --leader-modifiers: cmd");
}

// Many cases hold more than one mistake, and the expected message shows which is reported first.
// Moving a check in the parser can therefore break a case although each check still works.
TEST(ShortcutTest, ErrorsComeInTheirOrder) {
  struct Case {
    QStringList arguments;
    QString message;
  };
  // Missing kind, key and trigger keys are reported in that order, and bad trigger keys come
  // before a bad kind: "bogus" with "e,,f" complains about --trigger-keys. An empty list item
  // quotes the whole list, an unknown token only itself, so "e,nope" reports "nope". A hold leader
  // refuses --leader-modifiers even when empty. The leader key is lowercased but not trimmed:
  // "Nope" is reported as "nope", while " z" keeps its space and is refused.
  const Case cases[] = {
      {{}, "Missing value for --leader-kind"},
      {{"--leader-modifiers", "cmd"}, "Missing value for --leader-kind"},
      {{"--leader-kind", "hold", "--trigger-keys", "x"}, "Missing value for --leader-key"},
      {{"--leader-kind", "hold", "--leader-key", "z"}, "Missing value for --trigger-keys"},
      {{"--leader-kind", "bogus", "--leader-key", "z", "--trigger-keys", "e,,f"}, "Invalid value for --trigger-keys: e,,f"},
      {{"--leader-kind", "bogus", "--leader-key", "z", "--trigger-keys", "e,"}, "Invalid value for --trigger-keys: e,"},
      {{"--leader-kind", "bogus", "--leader-key", "z", "--trigger-keys", "e,nope"}, "Invalid value for --trigger-keys: nope"},
      {{"--leader-kind", "hold", "--leader-key", "z", "--leader-modifiers=", "--trigger-keys", "e"},
       "Invalid value for --leader-modifiers: "},
      {{"--leader-kind", "hold", "--leader-key", "ctrl", "--trigger-keys", "e"}, "Invalid value for --leader-key: ctrl"},
      {{"--leader-kind", "hold", "--leader-key", " z", "--trigger-keys", "e"}, "Invalid value for --leader-key:  z"},
      {{"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "cmd,command", "--trigger-keys", "e"},
       "Invalid value for --leader-modifiers: command"},
      {{"--leader-kind", "tap", "--leader-key", "k", "--leader-modifiers", "hyper", "--trigger-keys", "e"},
       "Invalid value for --leader-modifiers: hyper"},
      {{"--leader-kind", "tap", "--leader-key", "shift", "--leader-modifiers", "command", "--trigger-keys", "e"},
       "Invalid value for --leader-modifiers: command"},
      {{"--leader-kind", "tap", "--leader-key", "k", "--trigger-keys", "e"}, "Missing value for --leader-modifiers"},
      {{"--leader-kind", "tap", "--leader-key", "Nope", "--leader-modifiers", "cmd", "--trigger-keys", "e"},
       "Invalid value for --leader-key: nope"},
      {{"--leader-kind", "Press", "--leader-key", "z", "--trigger-keys", "e"}, "Invalid value for --leader-kind: press"},
  };
  for (const Case& test : cases) {
    // The parsed result is dropped, as only the message matters; a case that parses yields "no
    // failure" and so fails the comparison.
    EXPECT_EQ(failure([&] { Shortcut::parse(options(test.arguments), true); }), test.message)
        << test.arguments.join(' ').toStdString();
  }
}

// A primary option selects the action and becomes the single outer key of the result; the other
// options only fill in fields below it.
TEST(ActionTest, EachPrimaryOptionWritesItsKind) {
  // Taken from the running user, since a leading "~" in a path is expanded to this folder before
  // it is stored.
  const QString home = QDir::homePath();
  struct Case {
    QStringList arguments;
    QJsonObject action;
  };
  // Null and false differ here: without its flag, switchToPreviousApp is null but hideAppIfRunning
  // is false. Blank launch arguments and an empty --open-with-app also become null. Argument lines
  // lose trailing spaces and end with a newline, so "a b\nc" is stored as "a b\nc\n". Menu paths
  // are stored with "->" and no surrounding spaces, whether typed with ">" or "->". The input
  // method " " is kept untrimmed. With --sleep, the bogus --keystroke-modifiers is not even looked
  // at.
  const Case cases[] = {
      {{"--open-app", "~/Apps/Mail.desktop"},
       {{"openApp", QJsonObject{{"path", home + "/Apps/Mail.desktop"}, {"hideAppIfRunning", false},
                                {"launchArgumentsText", QJsonValue()}, {"switchToPreviousApp", QJsonValue()}}}}},
      {{"--open-app", "/a", "--switch-to-previous-app", "--launch-argument-lines=--foo bar\n--baz \n"},
       {{"openApp", QJsonObject{{"path", "/a"}, {"hideAppIfRunning", false}, {"launchArgumentsText", "--foo bar\n--baz\n"},
                                {"switchToPreviousApp", true}}}}},
      {{"--open-app", "/a", "--hide-app-if-running", "--launch-argument-lines", "   "},
       {{"openApp", QJsonObject{{"path", "/a"}, {"hideAppIfRunning", true}, {"launchArgumentsText", QJsonValue()},
                                {"switchToPreviousApp", QJsonValue()}}}}},
      {{"--open-url", "not a url", "--open-with-app", ""},
       {{"openURL", QJsonObject{{"url", "not a url"}, {"applicationPath", QJsonValue()}}}}},
      {{"--notification", "Hi"}, {{"notification", QJsonObject{{"title", "Hi"}}}}},
      {{"--notification", "Hi", "--notification-click-url", "https://x"},
       {{"notificationWithClick",
         QJsonObject{{"info", QJsonObject{{"title", "Hi"},
                                          {"clickAction", QJsonObject{{"openURL", QJsonObject{{"url", "https://x"}}}}}}}}}}},
      {{"--keystroke-key", "P", "--keystroke-modifiers", "command,shift"},
       {{"simulateKeystroke",
         QJsonObject{{"keystroke", QJsonObject{{"mainKeyCode", 35}, {"cmd", true}, {"shift", true}, {"option", false},
                                               {"control", false}}}}}}},
      {{"--keystroke-key", ","},
       {{"simulateKeystroke",
         QJsonObject{{"keystroke", QJsonObject{{"mainKeyCode", 43}, {"cmd", false}, {"shift", false}, {"option", false},
                                               {"control", false}}}}}}},
      {{"--menu", " File > Export... "}, {{"menuCommand", QJsonObject{{"info", QJsonObject{{"menuTitle", "File->Export..."}}}}}}},
      {{"--menu", "Window->Minimize"}, {{"menuCommand", QJsonObject{{"info", QJsonObject{{"menuTitle", "Window->Minimize"}}}}}}},
      {{"--open-file", "/f", "--open-with-app", "~/e"},
       {{"openFile", QJsonObject{{"filePath", "/f"}, {"applicationPath", home + "/e"}}}}},
      {{"--open-folder", "/d"}, {{"openFolder", QJsonObject{{"folderPath", "/d"}, {"applicationPath", QJsonValue()}}}}},
      {{"--run-apple-script", "/s.scpt"}, {{"runAppleScript", QJsonObject{{"path", "/s.scpt"}}}}},
      {{"--execute-file", "/x", "--argument-lines", "a b\nc"},
       {{"executeFile", QJsonObject{{"path", "/x"}, {"argumentsText", "a b\nc\n"}}}}},
      {{"--run-shell-command", "  open -a Terminal \n"}, {{"runShellCommand", QJsonObject{{"command", "open -a Terminal"}}}}},
      {{"--window-layout", "leftTwoThirds"}, {{"moveResizeWindow", QJsonObject{{"layout", "leftTwoThirds"}}}}},
      {{"--switch-input-method", " "}, {{"switchInputMethod", QJsonObject{{"inputSourceID", " "}}}}},
      {{"--open-finder"}, {{"openFinder", QJsonObject{}}}},
      {{"--toggle-key-bindings-window"}, {{"toggleConfigurationWindow", QJsonObject{}}}},
      {{"--sleep", "--keystroke-modifiers", "bogus"}, {{"sleep", QJsonObject{}}}},
  };
  for (const Case& test : cases) {
    const auto action = actionFromOptions(options(test.arguments));
    // Stops before the dereference below if the options named no action.
    ASSERT_TRUE(action) << test.arguments.join(' ').toStdString();
    // Compares whole objects, so a field too many fails as much as a missing one, and null is not
    // the same as absent.
    EXPECT_EQ(*action, test.action) << test.arguments.join(' ').toStdString();
  }
  // Keystroke modifiers without a key are no action and no error, unlike --notification-click-url
  // alone, which is refused in the next test.
  EXPECT_FALSE(actionFromOptions(options({"--keystroke-modifiers", "cmd"})));
}

// Covers two primary options at once, secondary options without their primary one, and values that
// cannot be used.
TEST(ActionTest, InvalidCombinationsAndValues) {
  struct Case {
    QStringList arguments;
    QString message;
  };
  // Two primary options give the general message even when --open-with-app is misplaced too, so
  // their number is checked first. A blank line inside argument lines is refused, though a final
  // newline is fine; a carriage return is refused as well. "File >> Export" fails because a menu
  // title between the separators is empty. Layout names are case-sensitive. Messages quote the
  // value untrimmed, so the blank menu shows its two spaces.
  const Case cases[] = {
      {{"--open-finder", "--sleep"}, QString::fromUtf8(kInvalidActionMessage)},
      {{"--open-app", "/a", "--open-url", "u", "--open-with-app", "x"}, QString::fromUtf8(kInvalidActionMessage)},
      {{"--open-app", "/a", "--open-with-app", "x"}, "Invalid value for --open-with-app: x"},
      {{"--notification-click-url", "u"}, "Invalid value for --notification-click-url: u"},
      {{"--sleep", "--launch-argument-lines", "a"}, "Invalid value for --launch-argument-lines: a"},
      {{"--sleep", "--hide-app-if-running"}, "Invalid value for --hide-app-if-running: true"},
      {{"--sleep", "--switch-to-previous-app"}, "Invalid value for --switch-to-previous-app: true"},
      {{"--open-app", "/a", "--hide-app-if-running", "--switch-to-previous-app"},
       "Invalid value for --switch-to-previous-app: cannot be combined with --hide-app-if-running"},
      {{"--sleep", "--argument-lines", "a"}, "Invalid value for --argument-lines: a"},
      {{"--open-app", "/a", "--launch-argument-lines", "a\n\nb"}, "Invalid value for --launch-argument-lines: a\n\nb"},
      {{"--execute-file", "/x", "--argument-lines", "a\r\nb"}, "Invalid value for --argument-lines: a\r\nb"},
      {{"--keystroke-key", "hyper"}, "Invalid value for --keystroke-key: hyper"},
      {{"--keystroke-key", "p", "--keystroke-modifiers", "cmd,,shift"}, "Invalid value for --keystroke-modifiers: cmd,,shift"},
      {{"--menu", "File >> Export"}, "Invalid value for --menu: File >> Export"},
      {{"--menu", "  "}, "Invalid value for --menu:   "},
      {{"--run-shell-command", " \n "}, "Invalid value for --run-shell-command:  \n "},
      {{"--window-layout", "lefthalf"}, "Invalid value for --window-layout: lefthalf"},
      {{"--switch-input-method="}, "Invalid value for --switch-input-method: "},
  };
  for (const Case& test : cases) {
    // The message is compared in full, so the wording and the quoted value are both part of what
    // callers can rely on.
    EXPECT_EQ(failure([&] { actionFromOptions(options(test.arguments)); }), test.message)
        << test.arguments.join(' ').toStdString();
  }
}

}  // namespace
