// The app's own keys go out no faster than the tap reads them back, in whole
// runs and in order, and the user's keys passed meanwhile go out after them.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "platform/linux/OwnKeyPacing.h"

namespace {

using platform::linux_x11::OwnKeyPacing;
using platform::linux_x11::orderBehindOwnKeys;

// `count` runs of `size` keys, numbered from 0 in the order queued.
void queueRuns(OwnKeyPacing<int>& pacing, int count, int size) {
  static int next = 0;
  for (int run = 0; run < count; ++run) {
    std::vector<int> keys(size);
    std::iota(keys.begin(), keys.end(), next);
    next += size;
    pacing.queue(std::move(keys));
  }
}

void readAndHandle(OwnKeyPacing<int>& pacing, std::size_t read, std::size_t handled) {
  for (std::size_t i = 0; i < read; ++i) pacing.readBack();
  for (std::size_t i = 0; i < handled; ++i) pacing.handled();
}

bool inOrder(const std::vector<int>& keys) { return std::is_sorted(keys.begin(), keys.end()); }

TEST(OwnKeyPacing, AtMostAheadGoOutUntilTheTapHasCaughtUpWithMostOfThem) {
  OwnKeyPacing<int> pacing(512);
  EXPECT_FALSE(pacing.mayGo()) << "nothing queued";
  queueRuns(pacing, 600, 2);  // a press and a release for each character
  ASSERT_TRUE(pacing.mayGo());
  std::vector<int> first = pacing.take();
  EXPECT_EQ(first.size(), 512u);
  // The tap reads back what it posted before it takes more.
  readAndHandle(pacing, 512, 0);
  EXPECT_FALSE(pacing.mayGo());
  EXPECT_TRUE(pacing.take().empty()) << "none may go while 512 wait for the engine";

  readAndHandle(pacing, 0, 383);  // 129 read and not handled yet
  EXPECT_FALSE(pacing.mayGo()) << "a few keys between reads would let the user's wait between ours";
  pacing.handled();
  ASSERT_TRUE(pacing.mayGo());
  std::vector<int> second = pacing.take();
  EXPECT_EQ(second.size(), 384u) << "as many as keep no more than 512 unhandled";
  readAndHandle(pacing, 384, 512);  // all of them handled
  std::vector<int> last = pacing.take();
  EXPECT_EQ(last.size(), 1200u - 512 - 384);
  EXPECT_FALSE(pacing.queued());

  first.insert(first.end(), second.begin(), second.end());
  first.insert(first.end(), last.begin(), last.end());
  EXPECT_TRUE(inOrder(first));
}

TEST(OwnKeyPacing, RunsGoWhole) {
  // A character's keys (its modifiers, its press and release) never part:
  // the last run taken may pass the bound.
  OwnKeyPacing<int> pacing(8);
  queueRuns(pacing, 4, 3);
  EXPECT_EQ(pacing.take().size(), 9u);
  readAndHandle(pacing, 9, 9);
  EXPECT_EQ(pacing.take().size(), 3u);
  pacing.queue({});
  EXPECT_FALSE(pacing.queued()) << "an empty run is no run";
}

TEST(OwnKeyPacing, EverythingGoesWhenNothingWillReadItBack) {
  OwnKeyPacing<int> pacing(4);
  queueRuns(pacing, 2, 2);
  readAndHandle(pacing, 100, 0);
  EXPECT_FALSE(pacing.mayGo());
  pacing.letAllGo(true);
  EXPECT_TRUE(pacing.mayGo());
  EXPECT_EQ(pacing.take().size(), 4u);
  pacing.letAllGo(false);

  // A new connection reads nothing of the old one's.
  pacing.forgetRead();
  EXPECT_EQ(pacing.unhandled(), 0u);
  pacing.handled();
  EXPECT_EQ(pacing.unhandled(), 0u) << "a key handled twice counts no lower than none";
  queueRuns(pacing, 1, 2);
  EXPECT_TRUE(pacing.mayGo());
}

struct Post {
  char key;
  bool own;
};

std::string keysOf(const std::vector<Post>& posts) {
  std::string keys;
  for (const Post& post : posts) keys += post.key;
  return keys;
}

TEST(OwnKeyPacing, TheUsersKeysPassedWhileTheAppsWaitFollowThemAndALetGoPostsAllInTheOrderTyped) {
  // Own keys are capitals, the user's small letters.
  std::vector<Post> behind;
  std::vector<Post> posts{{'A', true}, {'x', false}, {'B', true}};
  orderBehindOwnKeys(posts, behind, true, false);
  EXPECT_EQ(keysOf(posts), "AB");
  EXPECT_EQ(keysOf(behind), "x");
  posts = {{'y', false}, {'C', true}};
  orderBehindOwnKeys(posts, behind, true, false);
  EXPECT_EQ(keysOf(posts), "C");
  EXPECT_EQ(keysOf(behind), "xy");
  // The app's last keys go out, then the user's in the order passed.
  posts = {{'z', false}, {'D', true}};
  orderBehindOwnKeys(posts, behind, false, false);
  EXPECT_EQ(keysOf(posts), "Dxyz");
  EXPECT_TRUE(behind.empty());
  // Nothing held back: the run goes as it is.
  posts = {{'w', false}, {'E', true}};
  orderBehindOwnKeys(posts, behind, false, false);
  EXPECT_EQ(keysOf(posts), "wE");

  // A let-go: the keys held back first, then the run as the tap ordered it.
  behind = {{'x', false}};
  posts = {{'y', false}, {'F', true}, {'z', false}};
  orderBehindOwnKeys(posts, behind, false, true);
  EXPECT_EQ(keysOf(posts), "xyFz");
  EXPECT_TRUE(behind.empty());
}

}  // namespace
