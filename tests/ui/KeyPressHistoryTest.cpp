// Which X server presses began a press of their key and which repeated a
// key held down, as the history heard them.
#include <gtest/gtest.h>

#include "ui/KeyPressHistory.h"

namespace {

constexpr quint32 kX = 53, kJ = 44;

struct Step {
  enum Kind { press, release, focusLeft, readAgain } kind;
  quint32 keycode = 0;
  quint32 time = 0;
};

struct HistoryCase {
  const char* name;
  std::vector<Step> steps;
  // Each press of the steps, in order: whether it began a press.
  std::vector<bool> began;
};

class KeyPressHistoryCases : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(KeyPressHistoryCases, TellsPressesFromRepeats) {
  ui::KeyPressHistory history;
  std::vector<bool> began;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::press:
        history.pressed(step.keycode, step.time);
        began.push_back(history.beganPress(step.keycode, step.time).value());
        break;
      case Step::release: history.released(step.keycode, step.time); break;
      case Step::focusLeft: history.forgetHeldKeys(); break;
      case Step::readAgain: {
        // The server has `keycode` down (none when 0).
        std::bitset<256> held;
        if (step.keycode) held.set(step.keycode);
        history.keysReadAgain(held);
        break;
      }
    }
  }
  EXPECT_EQ(began, GetParam().began);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyPressHistoryCases,
    ::testing::Values(
        // The X server repeats with a release and a press at one time.
        HistoryCase{"ServerRepeat",
                    {{Step::press, kX, 100}, {Step::release, kX, 760}, {Step::press, kX, 760},
                     {Step::release, kX, 800}, {Step::press, kX, 800}, {Step::release, kX, 900}},
                    {true, false, false}},
        // Keys posted under a grab repeat as presses alone.
        HistoryCase{"PressesAlone", {{Step::press, kX, 100}, {Step::press, kX, 760}, {Step::press, kX, 800}},
                    {true, false, false}},
        HistoryCase{"QuickTaps",
                    {{Step::press, kX, 100}, {Step::release, kX, 102}, {Step::press, kX, 105}, {Step::release, kX, 107},
                     {Step::press, kJ, 108}},
                    {true, true, true}},
        // Another key between the repeats keeps the held one held.
        HistoryCase{"TwoKeysHeld",
                    {{Step::press, kX, 100}, {Step::press, kJ, 300}, {Step::press, kX, 760}, {Step::release, kJ, 770},
                     {Step::press, kJ, 780}},
                    {true, true, false, true}},
        // Let go while another client had the focus: the next press begins.
        HistoryCase{"ReleasedElsewhere", {{Step::press, kX, 100}, {Step::focusLeft}, {Step::press, kX, 5000}},
                    {true, true}},
        // Let go under a grab (the release went to its owner): read again
        // as the focus came back, the next press begins.
        HistoryCase{"ReleasedUnderAGrab", {{Step::press, kX, 100}, {Step::readAgain, 0}, {Step::press, kX, 5000}},
                    {true, true}},
        // Still held when read again: its presses go on repeating.
        HistoryCase{"StillHeldAfterAGrab",
                    {{Step::press, kX, 100}, {Step::press, kJ, 200}, {Step::readAgain, kX}, {Step::press, kX, 900},
                     {Step::press, kJ, 950}},
                    {true, true, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyPressHistory, PressesItDidNotHearAreUnknown) {
  ui::KeyPressHistory history;
  history.pressed(kX, 100);
  EXPECT_EQ(history.beganPress(kX, 101), std::nullopt);
  EXPECT_EQ(history.beganPress(kJ, 100), std::nullopt);
  EXPECT_EQ(history.beganPress(kX, 100), true);
}

}  // namespace
