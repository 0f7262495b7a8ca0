// A key event the engine replays goes out as it was typed: its record is
// found by the event's name, in the order typed when names repeat.
#include <gtest/gtest.h>

#include "platform/linux/TypedKeyRecords.h"

namespace {

using platform::linux_x11::TypedKeyRecords;

constexpr std::uint32_t kFlagsChanged = 12;
constexpr std::uint32_t kKeyDown = 10;

TypedKeyRecords::Record record(std::uint32_t type, int keyCode, std::uint64_t time, bool press, unsigned group = 0) {
  TypedKeyRecords::Record r;
  r.type = type;
  r.keyCode = keyCode;
  r.timestampNs = time;
  r.press = press;
  r.group = group;
  return r;
}

TEST(TypedKeyRecords, AModifiersPressAndReleaseInOneMillisecondAreReplayedInTheOrderTyped) {
  TypedKeyRecords records;
  // Caps Lock tapped by a tool: press and release share the type, key and time.
  records.add(record(kFlagsChanged, 57, 5'000'000, true));
  records.add(record(kFlagsChanged, 57, 5'000'000, false));
  records.add(record(kKeyDown, 0, 5'000'000, true, 1));
  const auto* first = records.replay(kFlagsChanged, 57, 5'000'000);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->press);
  const auto* second = records.replay(kFlagsChanged, 57, 5'000'000);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->press);
  // Posted again (a let-go posts what the engine could still replay): the last of that name.
  const auto* again = records.replay(kFlagsChanged, 57, 5'000'000);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->press);

  const auto* other = records.replay(kKeyDown, 0, 5'000'000);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->group, 1u);
  EXPECT_EQ(records.replay(kKeyDown, 0, 6'000'000), nullptr) << "another time is another event";
  EXPECT_EQ(records.replay(kKeyDown, 1, 5'000'000), nullptr) << "another key";
}

TEST(TypedKeyRecords, OnlyTheLatestAreKept) {
  TypedKeyRecords records(2);
  for (std::uint64_t time = 1; time <= 3; ++time) records.add(record(kKeyDown, 0, time, true));
  EXPECT_EQ(records.replay(kKeyDown, 0, 1), nullptr);
  EXPECT_NE(records.replay(kKeyDown, 0, 2), nullptr);
  EXPECT_NE(records.replay(kKeyDown, 0, 3), nullptr);
  records.clear();
  EXPECT_EQ(records.replay(kKeyDown, 0, 3), nullptr);
}

}  // namespace
