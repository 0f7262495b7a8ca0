#pragma once
// How long keys the event tap holds back may wait for the key engine's
// answer, and what the tap may grab after that ran out.
//
// A key one of the tap's grabs took reaches nobody until the engine answers
// it, and while it waits the keyboard stays grabbed, whichever grab holds it:
// a passive grab frozen on a leader's press, the engine's own hold during a
// sequence, or the hold that keeps later keys behind unanswered ones. The
// bound counts from the oldest key still waiting. An answer to it starts the
// count afresh from the next one, but answers to keys behind it do not: an
// engine that answers a key now and then behind a growing queue cannot keep
// the keyboard any longer than one that does not answer at all.
//
// When the bound runs out the tap lets the keyboard go and hands the waiting
// keys on itself; until the engine has caught up with everything read before
// that (it is told in the stream of events), the tap takes no grab at all.
//
// Bookkeeping only: the tap reads the time and passes it in.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform::linux_x11 {

class HeldKeyWatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit HeldKeyWatch(std::chrono::milliseconds bound) : m_bound(bound) {}

  // A key event of the user's that a grab of ours took, read at `at`, in the
  // order read; returns the number the other calls know it by (never 0).
  std::uint64_t taken(TimePoint at);
  // The engine answered it, or the tap handed it on unanswered.
  void answered(std::uint64_t key);
  bool isWaiting(std::uint64_t key) const;
  bool anyWaiting() const { return !m_waiting.empty(); }

  // When the keyboard must be let go unless the oldest key waiting is
  // answered first; none while no key waits (the engine's hold during a
  // sequence nobody types into is the user's to end).
  std::optional<TimePoint> letGoAt() const;
  bool mustLetGo(TimePoint now) const;

  // The keyboard is let go: returns the keys that were waiting, oldest first,
  // which are the tap's to hand on now. None of them waits any more, and no
  // grab may be taken until caughtUp().
  std::vector<std::uint64_t> letGo();
  // The engine has been told of the let-go, behind every event read before it.
  void caughtUp() { m_letGo = false; }
  bool mayGrab() const { return !m_letGo; }

  void reset();

 private:
  std::chrono::milliseconds m_bound;
  std::uint64_t m_next = 1;
  std::map<std::uint64_t, TimePoint> m_waiting;
  bool m_letGo = false;
};

}  // namespace platform::linux_x11
