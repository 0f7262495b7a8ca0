/*
 * Checks how the keyboard model rates a possible next key against the existing bindings, and how
 * it works out key sizes and the line between the hands. The classification runs as a table: a
 * helper builds each model from a prefix and rows, so a case states only what differs from the
 * defaults. The geometry tests use the model with its default values, and feed the size from
 * keySize into the line calculation.
 */
#include <gtest/gtest.h>

#include "editor/EditorTestRows.h"
#include "editor/recording/ShortcutAvailabilityKeyboardModel.h"

using namespace editor;
using namespace editor_test;
using Status = ShortcutKeyAvailability::Status;

namespace {

// The edited row gets no keys and shares its leader with the model, while editedEnabled changes
// that row alone. The other rows come ready made from the caller.
ShortcutAvailabilityKeyboardModel model(std::vector<int> prefix, std::vector<FlatKeysAndActionRow> rows,
                                        std::optional<int> reserved = std::nullopt, bool editedEnabled = true,
                                        LeaderKey leader = holdSpace()) {
  ShortcutAvailabilityKeyboardModel m;
  m.prefixKeys = std::move(prefix);
  m.currentRow = makeRow({}, leader, allApps(), editedEnabled);
  m.currentLeaderKey = leader;
  m.rows = std::move(rows);
  m.reservedKeyCode = reserved;
  return m;
}

}  // namespace

TEST(ShortcutAvailabilityKeyboardModel, Classification) {
  const auto as = makeRow({kA, kS});
  const auto a = makeRow({kA});
  // Has the same keys as a and differs only in the continuation, which is enough to turn S after A
  // from a conflict into an available key.
  const auto aBranch = makeRow({kA}, holdSpace(), allApps(), true, /*continuation=*/-1);
  struct Case {
    const char* name;
    ShortcutAvailabilityKeyboardModel model;
    int key;
    Status expected;
  };
  // In the last case the other row binds only D, yet A is a conflict: both rows hold Space but
  // disagree on its flag, so the keys do not matter.
  const Case cases[] = {
      {"nothing bound", model({}, {}), kS, Status::available},
      {"completes a binding", model({kA}, {as}), kS, Status::used},
      {"starts a longer binding", model({}, {as}), kA, Status::prefix},
      {"a shorter binding blocks it", model({kA}, {a}), kS, Status::conflict},
      {"a shorter branch action does not", model({kA}, {aBranch}), kS, Status::available},
      {"disabled bindings never count", model({kA}, {makeRow({kA}, holdSpace(), allApps(), false)}), kS,
       Status::available},
      {"exact wins over longer", model({}, {a, as}), kA, Status::used},
      {"search trigger", model({}, {}, kSlash), kSlash, Status::reserved},
      {"search trigger already in the prefix", model({kSlash}, {}, kSlash), kA, Status::reserved},
      {"search trigger, edited binding disabled", model({}, {}, kSlash, false), kSlash, Status::available},
      {"hold leader disagreeing about its quick tap", model({}, {makeRow({kD}, holdSpace(false))}), kA,
       Status::conflict},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.model.availability(c.key), (ShortcutKeyAvailability{c.key, c.expected}));
  }
}

TEST(ShortcutAvailabilityKeyboardModel, KeySizesFollowTheWidth) {
  const ShortcutAvailabilityKeyboardModel m;
  EXPECT_EQ(m.keySize(300).width, 18);
  // 27.9 is 18 * 1.55. At the limits that ratio does not hold: 14 * 1.55 would be 21.7 but gives
  // 23, and 22 * 1.55 would be 34.1 but gives 34.
  EXPECT_DOUBLE_EQ(m.keySize(300).wideWidth, 27.9);
  EXPECT_EQ(m.keySize(100).width, 14);
  EXPECT_EQ(m.keySize(100).wideWidth, 23);
  EXPECT_EQ(m.keySize(600).width, 22);
  EXPECT_EQ(m.keySize(600).wideWidth, 34);
}

TEST(ShortcutAvailabilityKeyboardModel, HandSplitLine) {
  ShortcutAvailabilityKeyboardModel m;
  const auto size = m.keySize(300);  // width 18, spacing 3, height 22
  const auto points = m.handSplitLinePoints(size);
  // One start point, four points for each of the three gaps between the four rows, and one end
  // point.
  ASSERT_EQ(points.size(), 1u + 4u * 3u + 1u);
  // x(0) = 6 * 21 + 0 + 6 + 4; the line steps to x(1) = 5 * 21 + 7 + 6 + 4 between rows.
  EXPECT_EQ(points[0], QPointF(136, 6));
  EXPECT_EQ(points[1], QPointF(136, 28));
  // The sideways step lies in the middle of the gap: 28 + 3 / 2 = 29.5.
  EXPECT_EQ(points[2], QPointF(136, 29.5));
  EXPECT_EQ(points[3], QPointF(122, 29.5));
  EXPECT_EQ(points[4], QPointF(122, 31));
  EXPECT_EQ(points.back(), QPointF(5 * 21 + 21 + 10, 3 * 25 + 6 + 22));

  m.splitLeftKeyCounts = {6, 5};  // rows without a count end the line
  // Two rows have one gap between them: 1 + 4 + 1 = 6 points.
  EXPECT_EQ(m.handSplitLinePoints(size).size(), 6u);
}
