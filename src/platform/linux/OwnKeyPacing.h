#pragma once
// The pace of the app's own keys: a text it types, a keystroke it sends.
//
// They wait here in runs, one for each character, and go out no faster than
// the event tap reads them back: at most `ahead` of them may have been read
// and not handled yet. Runs go out only once no more than a quarter of that
// is, and then as many whole runs as fit, so that few of the tap's other
// posts go between them, and a key the user types meanwhile waits behind a
// few hundred of ours at most, never behind a whole long text.
//
// Bookkeeping only: the tap says when it reads one of ours back and when it
// has handled it, reads back every key it posted before it takes more (so
// the count is exact), and guards this with a lock of its own, for runs come
// from other threads.
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace platform::linux_x11 {

template <typename Key>
class OwnKeyPacing {
 public:
  explicit OwnKeyPacing(std::size_t ahead) : m_ahead(ahead) {}

  void queue(std::vector<Key> run) {
    if (!run.empty()) m_runs.push_back(std::move(run));
  }
  bool queued() const { return !m_runs.empty(); }

  // Whether runs may go out now: the tap has caught up with most of ours.
  bool mayGo() const { return !m_runs.empty() && (m_all || m_unhandled <= m_ahead / 4); }
  // The runs that may go out, whole and in order: as long as fewer than
  // `ahead` of ours would be unhandled before each.
  std::vector<Key> take() {
    std::vector<Key> keys;
    while (!m_runs.empty() && (m_all || m_unhandled + keys.size() < m_ahead)) {
      keys.insert(keys.end(), m_runs.front().begin(), m_runs.front().end());
      m_runs.pop_front();
    }
    return keys;
  }

  // One of ours read back from the server, and later handled.
  void readBack() { ++m_unhandled; }
  void handled() {
    if (m_unhandled > 0) --m_unhandled;
  }
  std::size_t unhandled() const { return m_unhandled; }

  // Nothing will read them back (the tap is closing): every run may go.
  void letAllGo(bool all) { m_all = all; }
  // The connection is gone, and what was read with it.
  void forgetRead() { m_unhandled = 0; }

 private:
  std::size_t m_ahead;
  std::deque<std::vector<Key>> m_runs;
  std::size_t m_unhandled = 0;
  bool m_all = false;
};

// The order one run of the tap's posts goes out in. While the app's own keys
// still wait (`hold`), the user's keys the engine passed meanwhile wait in
// `behind`, so that none reaches the window inside a text; once none of the
// app's waits, they follow its keys posted now, ahead of the user's keys
// passed since. A let-go posts them first: everything goes, in the order typed.
template <typename Post>
void orderBehindOwnKeys(std::vector<Post>& posts, std::vector<Post>& behind, bool hold, bool lettingGo) {
  if (!hold && behind.empty()) return;
  if (!hold && lettingGo) {
    posts.insert(posts.begin(), behind.begin(), behind.end());
    behind.clear();
    return;
  }
  std::vector<Post> own, others;
  for (Post& post : posts) (post.own ? own : others).push_back(std::move(post));
  if (hold) {
    behind.insert(behind.end(), others.begin(), others.end());
  } else {
    own.insert(own.end(), behind.begin(), behind.end());
    own.insert(own.end(), others.begin(), others.end());
    behind.clear();
  }
  posts = std::move(own);
}

}  // namespace platform::linux_x11
