/*
 * Checks the frame computed for each window layout against a table of screens and expected
 * rectangles, then the order, titles and one id of the layouts.
 */
#include "model/WindowLayout.h"

#include <gtest/gtest.h>

namespace {

using L = WindowLayoutKind;

struct FrameCase {
  L layout;
  QRectF screen;
  QRectF expected;
};

TEST(WindowLayout, ComputesTheFramesOfEachLayout) {
  // The y axis points up: halves are 437 high (875 / 2 rounded down), so the top one starts at 25
  // + 875 - 437 = 463 and the bottom one at 25.
  const QRectF wide(0, 25, 1440, 875);
  // An odd width shows the rounding: sizes round down and right-hand frames keep to the right
  // edge, so the right half starts at 1001 - 500 = 501, one unit past the left half's end.
  const QRectF odd(0, 0, 1001, 800);
  const std::vector<FrameCase> cases = {
      {L::leftHalf, wide, {0, 25, 720, 875}},
      {L::rightHalf, wide, {720, 25, 720, 875}},
      {L::topHalf, wide, {0, 463, 1440, 437}},
      {L::bottomHalf, wide, {0, 25, 1440, 437}},
      {L::center, wide, {202, 121.5, 1036, 682}},
      {L::leftThird, wide, {0, 25, 480, 875}},
      {L::centerThird, wide, {480, 25, 480, 875}},
      {L::rightThird, wide, {960, 25, 480, 875}},
      {L::leftTwoThirds, wide, {0, 25, 960, 875}},
      {L::rightTwoThirds, wide, {480, 25, 960, 875}},
      {L::maximize, wide, wide},
      {L::leftHalf, odd, {0, 0, 500, 800}},
      {L::rightHalf, odd, {501, 0, 500, 800}},
      {L::centerThird, odd, {333, 0, 333, 800}},
      {L::rightThird, odd, {668, 0, 333, 800}},
      {L::leftTwoThirds, odd, {0, 0, 666, 800}},
      {L::rightTwoThirds, odd, {335, 0, 666, 800}},
      {L::center, odd, {140.5, 88, 720, 624}},
      // A shifted screen shifts the frame; sizes stay.
      {L::rightHalf, QRectF(1440, -300, 1001, 800), {1941, -300, 500, 800}},
      {L::topHalf, QRectF(100, 50, 801, 601), {100, 351, 801, 300}},
      {L::maximize, QRectF(-10, 5, 300, 200), {-10, 5, 300, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targetFrame(c.layout, c.screen), c.expected) << windowLayoutId(c.layout).toStdString();
  }
}

TEST(WindowLayout, TitlesAndIdentities) {
  // Listed in the order of allCases, which the loop pairs by index.
  const QStringList titles{"Left Half",  "Right Half",   "Top Half",    "Bottom Half",     "Maximize",        "Center",
                           "Left Third", "Center Third", "Right Third", "Left Two Thirds", "Right Two Thirds"};
  const auto& layouts = allCases<WindowLayoutKind>();
  // Stops the test on a mismatch, before the loop could index past the titles.
  ASSERT_EQ(layouts.size(), 11u);
  for (size_t i = 0; i < layouts.size(); ++i) EXPECT_EQ(description(layouts[i]), titles[static_cast<int>(i)]);
  EXPECT_EQ(windowLayoutId(L::centerThird), "centerThird");
}

}  // namespace
