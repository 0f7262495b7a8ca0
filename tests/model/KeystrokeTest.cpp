/*
 * Checks a keystroke as text, as posted key events, as JSON and as a hash key. The posting tests
 * run keyDown() and keyUp() against a simulated poster that records events, and failures are read
 * back from the environment's soft assertion reasons. A press sends the modifiers and then the
 * main key; a release sends the main key first and then the modifiers, in the same modifier order
 * as the press.
 */
#include "model/Keystroke.h"

#include <gtest/gtest.h>

#include "ModelTestSupport.h"

namespace {

using modeltest::compact;
using modeltest::SimEnvironment;
using platform::sim::PostedKeyEvent;

// The flags are positional: command, shift, option, control. The displayed order is Ctrl, Alt,
// Shift, Super, so shift and option trade places between the two.
Keystroke stroke(int code, bool cmd, bool shift, bool option, bool control) {
  return Keystroke{code, cmd, shift, option, control};
}

TEST(Keystroke, Description) {
  SimEnvironment env;
  // Command reads as Ctrl and control as Super. A code without a table name, such as 300 or -7, is
  // written as its number.
  const std::vector<std::pair<Keystroke, QString>> cases = {
      {stroke(0, true, true, false, false), "Ctrl+Shift+A"},
      {stroke(0, true, true, true, true), "Ctrl+Alt+Shift+Super+A"},
      {stroke(36, false, false, false, true), "Super+Enter"},
      {stroke(300, false, false, false, false), "300"},
      {stroke(49, false, false, true, false), "Alt+49"},  // Space has no table name
      {stroke(-7, false, false, false, false), "-7"},
  };
  for (const auto& [keystroke, text] : cases) EXPECT_EQ(keystroke.description(), text);
}

TEST(Keystroke, PostsMarkedEventsInOrder) {
  SimEnvironment env;
  auto& poster = *env.platform.keyEventPoster;

  EXPECT_TRUE(stroke(0, false, false, false, false).keyDown(poster));
  EXPECT_TRUE(stroke(0, false, false, false, false).keyUp(poster));
  EXPECT_EQ(poster.posted(), (std::vector<PostedKeyEvent>{{0, true, 0, true}, {0, false, 0, true}}));
  poster.clear();

  // Flag bits of command, shift, option and control, 0x1E0000 together. Only the events of the
  // main key carry them; the modifiers' own events have flags 0.
  const std::uint64_t all = 0x100000 | 0x20000 | 0x80000 | 0x40000;
  const Keystroke everything = stroke(9, true, true, true, true);
  EXPECT_TRUE(everything.keyDown(poster));
  EXPECT_TRUE(everything.keyUp(poster));
  EXPECT_EQ(poster.posted(), (std::vector<PostedKeyEvent>{
                                 {55, true, 0, true}, {56, true, 0, true}, {58, true, 0, true}, {59, true, 0, true},
                                 {9, true, all, true},
                                 {9, false, all, true},
                                 {55, false, 0, true}, {56, false, 0, true}, {58, false, 0, true}, {59, false, 0, true},
                             }));
  poster.clear();

  // Command-Shift-A through another poster.
  platform::sim::SimKeyEventPoster own;
  const Keystroke cmdShiftA = stroke(0, true, true, false, false);
  EXPECT_TRUE(cmdShiftA.keyDown(own));
  EXPECT_TRUE(cmdShiftA.keyUp(own));
  // 0x120000 is command 0x100000 plus shift 0x20000.
  EXPECT_EQ(own.posted(), (std::vector<PostedKeyEvent>{{55, true, 0, true},
                                                      {56, true, 0, true},
                                                      {0, true, 0x120000, true},
                                                      {0, false, 0x120000, true},
                                                      {55, false, 0, true},
                                                      {56, false, 0, true}}));
  EXPECT_TRUE(poster.posted().empty());
  EXPECT_TRUE(env.assertionReasons().isEmpty());
}

TEST(Keystroke, FailuresReturnFalseAndRaiseSoftAssertions) {
  SimEnvironment env;
  auto& poster = *env.platform.keyEventPoster;

  poster.setFailing(true);
  // A failing modifier does not end the call: 55, 59 and the main key 3 are each tried, so this
  // one stroke adds three reasons.
  EXPECT_FALSE(stroke(3, true, false, false, true).keyDown(poster));
  EXPECT_FALSE(stroke(3, false, false, false, false).keyUp(poster));
  poster.setFailing(false);

  // Key codes beyond the 16-bit event range are never posted.
  EXPECT_FALSE(stroke(70000, true, false, false, false).keyDown(poster));
  EXPECT_FALSE(stroke(-1, false, false, false, false).keyUp(poster));
  // The 70000 stroke has command set, yet key 55 was not posted either: the code is checked before
  // any modifier goes down, so none is left pressed.
  EXPECT_TRUE(poster.posted().empty());

  QStringList messages;
  // Cuts off the file and line part, so that edits to the implementation do not change the
  // expected texts.
  for (const QString& reason : env.assertionReasons()) messages.append(reason.section(QStringLiteral(": file"), 0, 0));
  EXPECT_EQ(messages, (QStringList{"failed to create keyboard event for virtual key 55",
                                   "failed to create keyboard event for virtual key 59",
                                   "failed to create key down event for 3", "failed to create key up event for 3",
                                   "failed to create key down event for 70000", "failed to create key up event for -1"}));
  EXPECT_TRUE(env.assertionReasons().first().contains(QStringLiteral(": file Keystroke, line ")));
}

TEST(Keystroke, JSONForm) {
  EXPECT_EQ(compact(stroke(49, true, false, false, false).toJSON()),
            QByteArray(R"({"cmd":true,"control":false,"mainKeyCode":49,"option":false,"shift":false})"));
  // The extra member "x" is ignored.
  const Keystroke decoded = Keystroke::fromJSON(
      common::parseJSON(R"({"mainKeyCode":12,"cmd":false,"shift":true,"option":true,"control":false,"x":1})"));
  EXPECT_EQ(decoded, stroke(12, false, true, true, false));

  // In turn: a missing member, a null, a string in place of the number, and 1e12, which does not
  // fit a 32-bit int. No member falls back to a default.
  for (const char* bad : {R"({"mainKeyCode":49,"cmd":true,"shift":false,"option":false})",
                          R"({"mainKeyCode":49,"cmd":true,"shift":false,"option":false,"control":null})",
                          R"({"mainKeyCode":"49","cmd":true,"shift":false,"option":false,"control":false})",
                          R"({"mainKeyCode":1e12,"cmd":true,"shift":false,"option":false,"control":false})"}) {
    EXPECT_THROW(Keystroke::fromJSON(common::parseJSON(bad)), common::DecodingError) << bad;
  }
  // The loop above already shows that this input throws, so only the kind is checked here.
  try {
    Keystroke::fromJSON(common::parseJSON(R"({"mainKeyCode":49,"cmd":true,"shift":false,"option":false})"));
  } catch (const common::DecodingError& e) {
    EXPECT_EQ(e.kind(), common::DecodingError::Kind::KeyNotFound);
  }
}

TEST(Keystroke, EqualityAndHashCoverAllFields) {
  const Keystroke base = stroke(5, false, false, false, false);
  const std::vector<Keystroke> variants = {stroke(6, false, false, false, false), stroke(5, true, false, false, false),
                                           stroke(5, false, true, false, false), stroke(5, false, false, true, false),
                                           stroke(5, false, false, false, true)};
  for (const auto& v : variants) {
    EXPECT_NE(v, base);
    // Hashes of unequal values may collide in general. For these values they must differ, which
    // shows that each field enters the hash.
    EXPECT_NE(qHash(v), qHash(base));
  }
  EXPECT_EQ(qHash(base), qHash(stroke(5, false, false, false, false)));
}

}  // namespace
