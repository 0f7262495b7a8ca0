/*
 * Checks the texts and look derived from a leader key and the keys pressed after it. A table pairs
 * leaders and key codes with the exact help sentence, and one loop compares them; the checks after
 * it cover the space symbol, the opacity and the joined key names.
 */
#include <gtest/gtest.h>

#include "ui/KeyBindingShortcutCapsuleText.h"

using ui::KeyBindingShortcutCapsuleText;

TEST(KeyBindingShortcutCapsuleText, HelpSentences) {
  struct Case {
    LeaderKey leader;
    std::vector<int> keys;
    const char* expected;
  };
  // Codes 49, 31 and 1 read as Space, O and S. Two trigger keys add "in sequence", and hold's
  // second argument picks the ending: tap for Space, or original function removed.
  const Case cases[] = {
      {LeaderKey::hold(49, true), {31, 1},
       "Hold Space and press O, S in sequence to trigger the action; tap it quickly to input Space"},
      {LeaderKey::hold(49, false), {31},
       "Hold Space and press O to trigger the action; the key's original function is removed."},
      {LeaderKey::hold(49, true), {}, "Hold Space and press  to trigger the action; tap it quickly to input Space"},
      {LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option)), {31},
       "Tap Alt quickly and then press O to trigger the action; hold Alt and press other keys to trigger "
       "its original function."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(KeyBindingShortcutCapsuleText::leaderKeyAndTriggerKeysHelpText(c.leader, c.keys),
              QString::fromUtf8(c.expected));
  }
  EXPECT_TRUE(KeyBindingShortcutCapsuleText::leaderShowsSpaceSymbol(LeaderKey::hold(49, false)));
  EXPECT_FALSE(KeyBindingShortcutCapsuleText::leaderShowsSpaceSymbol(
      LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::command))));
  EXPECT_EQ(KeyBindingShortcutCapsuleText::leaderOpacity(LeaderKey::hold(49, false)), 0.7);
  EXPECT_EQ(KeyBindingShortcutCapsuleText::triggerText({31, 1}), "O S");
}
