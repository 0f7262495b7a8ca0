#include "model/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "ModelTestSupport.h"

namespace {

using modeltest::SimEnvironment;

TEST(KeyCodes, NamesOfKeysInTheUSLayout) {
  SimEnvironment env;
  struct Case {
    int keyCode;
    QString display;
    std::optional<QString> name;
  };
  const std::vector<Case> cases = {
      {0, "A", "A"},
      {46, "M", "M"},
      {29, "0", "0"},
      {42, "\\", "\\"},
      {50, "`", "`"},
      {49, "Space", std::nullopt},
      {53, "Escape", "Escape"},
      {36, "Enter", "Enter"},
      {51, "Backspace", "Backspace"},
      {117, "Delete", "Delete"},
      {114, "Insert", "Insert"},
      {71, "Num Lock", "Num Lock"},
      {76, "Keypad Enter", "Keypad Enter"},
      {90, "F20", "F20"},
      {126, "Up", "Up"},
      // Keys that are no trigger keys still have their names.
      {57, "Caps Lock", std::nullopt},
      {55, "Ctrl", std::nullopt},
      {61, "Right Alt", std::nullopt},
      {59, "Super", std::nullopt},
      {10, "<", std::nullopt},
      {110, "Menu", std::nullopt},
      // A code no keyboard sends.
      {200, "Unknow(200)", std::nullopt},
      {-1, "Unknow(-1)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayString(c.keyCode), c.display) << c.keyCode;
    EXPECT_EQ(keyCodeString(c.keyCode), c.name) << c.keyCode;
  }
  EXPECT_EQ(keyNameOrUnknown(57), "Caps Lock");
  EXPECT_EQ(keyNameOrUnknown(200), "Unknown");
  EXPECT_EQ(stringsByKeyCode().size(), 101);
  EXPECT_EQ(stringsByKeyCode(), stringsInDefaultLayoutByKeyCode());
  EXPECT_TRUE(env.assertionReasons().isEmpty());
}

TEST(KeyCodes, ModifiersInTheDesktopsOrder) {
  // Stored flags: Command 0x100 is Ctrl, Option 0x800 Alt, Shift 0x200, Control 0x1000 Super.
  const std::vector<std::tuple<quint32, int, QString>> cases = {
      {0x1B00, 49, "Ctrl+Alt+Shift+Super+Space"},
      {0x900, 49, "Ctrl+Alt+Space"},
      {0x100, 40, "Ctrl+K"},
      {0x1200, 0, "Shift+Super+A"},
      {0, 40, "K"},
      {0xFFFFE0FF, 40, "K"},  // no modifier bits
      {0x100, 57, "Ctrl+Caps Lock"},
  };
  for (const auto& [mask, code, text] : cases) EXPECT_EQ(comboDisplayString(mask, code), text) << mask;
  EXPECT_EQ(modifiersDisplayString(0xFFFFFFFF), "Ctrl+Alt+Shift+Super");
  EXPECT_EQ(modifiersDisplayString(0), QString());
}

TEST(KeyCodes, TablesHaveTheirFixedShape) {
  SimEnvironment env;
  const auto reference = availableMainKeyCodesForStandardLayout();
  ASSERT_EQ(reference.size(), 100u);
  EXPECT_EQ(std::count(reference.begin(), reference.end(), 49), 0);
  EXPECT_EQ(std::count(reference.begin(), reference.end(), 53), 0);
  EXPECT_EQ(layoutDependentKeyCodes(), std::vector<int>(reference.begin(), reference.begin() + 47));
  EXPECT_EQ(stringsInDefaultLayoutByKeyCode().size(), 101);
  for (int code : reference) EXPECT_TRUE(stringsInDefaultLayoutByKeyCode().contains(code)) << code;

  // Names equal to the default table keep the reference order.
  const auto main = availableMainKeyCodes();
  EXPECT_EQ(main, reference);
  EXPECT_EQ(std::vector<int>(main.begin(), main.begin() + 5), (std::vector<int>{0, 11, 8, 2, 14}));
  EXPECT_EQ(std::vector<int>(main.end() - 4, main.end()), (std::vector<int>{123, 124, 125, 126}));

  const auto trigger = availableHintSearchTriggerKeyCodes();
  EXPECT_EQ(trigger.size(), 95u);
  for (int reserved : {51, 123, 124, 125, 126}) {
    EXPECT_EQ(std::count(trigger.begin(), trigger.end(), reserved), 0) << reserved;
  }
  EXPECT_NE(std::find(trigger.begin(), trigger.end(), 44), trigger.end());
}

TEST(KeyCodes, NamesFollowTheLayoutAtFirstUse) {
  SimEnvironment env;
  auto& layout = *env.platform.keyboardLayout;
  layout.setTranslation(14, {0, QStringLiteral("é")});    // one letter: upper-cased
  layout.setTranslation(0, {0, QStringLiteral("ab")});    // two characters: unchanged
  layout.setTranslation(1, {-50, QString()});             // failure: default name kept
  layout.setTranslation(2, {0, QString()});               // no text: default name kept
  layout.setTranslation(4, {0, QStringLiteral(" ")});     // nothing visible: default name kept
  layout.setTranslation(5, {0, QStringLiteral("\x7f")});  // a control character: default name kept
  layout.setTranslation(3, {0, QStringLiteral("ß")});     // upper-cases like the platform
  layout.setTranslation(29, {0, QStringLiteral("à")});    // a digit key producing a letter
  layout.setTranslation(42, {0, QStringLiteral("e\u0301")});  // one character, two scalars

  EXPECT_EQ(displayString(14), QStringLiteral("É"));
  EXPECT_EQ(displayString(0), QStringLiteral("ab"));
  EXPECT_EQ(displayString(1), QStringLiteral("S"));
  EXPECT_EQ(keyCodeString(2), QStringLiteral("D"));
  EXPECT_EQ(keyCodeString(4), QStringLiteral("H"));
  EXPECT_EQ(keyCodeString(5), QStringLiteral("G"));
  EXPECT_EQ(displayString(3), QStringLiteral("SS"));
  EXPECT_EQ(displayString(29), QStringLiteral("À"));
  EXPECT_EQ(displayString(42), QStringLiteral("E\u0301"));
  EXPECT_EQ(stringsByKeyCode().size(), 101);
  ASSERT_EQ(env.assertionReasons().size(), 1);
  EXPECT_TRUE(env.assertionReasons().first().startsWith(
      QStringLiteral("failed to get the name of 1, osStatus: -50: file KeyCodes, line ")))
      << env.assertionReasons().first().toStdString();

  // Computed once: a later layout change does not rename keys.
  layout.setTranslation(14, {0, QStringLiteral("x")});
  EXPECT_EQ(displayString(14), QStringLiteral("É"));
  resetKeyNameTablesForTesting();
  EXPECT_EQ(displayString(14), QStringLiteral("X"));
}

TEST(KeyCodes, TriggerKeysPutLetterNamesFirst) {
  SimEnvironment env;
  // The A key types a digit and the ` key a letter.
  env.platform.keyboardLayout->setTranslation(0, {0, QStringLiteral("1")});
  env.platform.keyboardLayout->setTranslation(50, {0, QStringLiteral("q")});
  const auto main = availableMainKeyCodes();
  ASSERT_EQ(main.size(), 100u);
  QStringList firstNames;
  for (int i = 0; i < 26; ++i) firstNames.append(displayString(main[static_cast<size_t>(i)]));
  // Letters alphabetically (two keys named Q now); key 0 leads the others.
  EXPECT_EQ(firstNames.join(QString()), QStringLiteral("BCDEFGHIJKLMNOPQQRSTUVWXYZ"));
  EXPECT_EQ(main[15], 12);  // the Q key before the ` key: reference order on a tie
  EXPECT_EQ(main[16], 50);
  EXPECT_EQ(main[26], 0);
  EXPECT_EQ(main[27], 29);
  EXPECT_EQ(std::vector<int>(main.end() - 4, main.end()), (std::vector<int>{123, 124, 125, 126}));
}

TEST(KeyCodes, DefaultNamesWithoutLayoutData) {
  {
    SimEnvironment env;
    env.platform.keyboardLayout->setHasLayoutData(false);
    env.platform.keyboardLayout->setTranslation(0, {0, QStringLiteral("z")});
    EXPECT_EQ(displayString(0), QStringLiteral("A"));
    EXPECT_TRUE(env.assertionReasons().isEmpty());
  }
  {
    SimEnvironment env;
    setKeyNameLayout(nullptr);  // no input source at all
    EXPECT_EQ(stringsByKeyCode(), stringsInDefaultLayoutByKeyCode());
    EXPECT_EQ(availableMainKeyCodes(), availableMainKeyCodesForStandardLayout());
  }
}

// Each named code is the key its name says: a wrong number would make the
// engine, the recorder or the editor react to another key.
TEST(KeyCodes, NamedCodesAreTheKeysTheyName) {
  SimEnvironment env;
  setKeyNameLayout(nullptr);  // the fixed names
  const std::vector<std::pair<int, QString>> cases = {
      {KeyCodes::a, "A"},          {KeyCodes::s, "S"},           {KeyCodes::d, "D"},
      {KeyCodes::h, "H"},          {KeyCodes::g, "G"},           {KeyCodes::x, "X"},
      {KeyCodes::c, "C"},          {KeyCodes::v, "V"},           {KeyCodes::w, "W"},
      {KeyCodes::l, "L"},          {KeyCodes::j, "J"},           {KeyCodes::k, "K"},
      {KeyCodes::n, "N"},          {KeyCodes::digit1, "1"},      {KeyCodes::slash, "/"},
      {KeyCodes::iso, "<"},        {KeyCodes::returnKey, "Enter"}, {KeyCodes::tab, "Tab"},
      {KeyCodes::space, "Space"},  {KeyCodes::deleteKey, "Backspace"}, {KeyCodes::escape, "Escape"},
      {KeyCodes::forwardDelete, "Delete"}, {KeyCodes::shift, "Shift"}, {KeyCodes::capsLock, "Caps Lock"},
      {KeyCodes::leftArrow, "Left"}, {KeyCodes::rightArrow, "Right"}, {KeyCodes::downArrow, "Down"},
      {KeyCodes::upArrow, "Up"}, {KeyCodes::keypadEnter, "Keypad Enter"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(displayString(code), name) << code;
}

}  // namespace
