#pragma once
// The locks and the layout group one run of the tap's posts goes out under.
//
// A key of the user's goes out under the locks (Caps, Num, Shift Lock, a
// locked level) and the group it was typed in, a key the app types itself
// under none of the locks that change what it types, in the group chosen for
// it. The server has one state for all keyboards, so the run sets the locks
// and the locked group as each press needs them and puts the user's back
// after its last post. A lock or group a key of the user's turned as it went
// out is the run's to put back like any other; one a keyboard turned
// meanwhile (the server grab holds no device) is the user's and stays.
//
// Bookkeeping only: the tap reads the server's state and sets what this
// answers.
#include <optional>

namespace platform::linux_x11 {

class PostRunLocks {
 public:
  // The server's keyboard state, as far as the run follows it.
  struct State {
    unsigned lockedMods = 0;
    unsigned group = 0;  // the effective group
    unsigned lockedGroup = 0;
  };
  // What to set at the server now.
  struct Change {
    std::optional<unsigned> lockedMods;  // within lockMods
    std::optional<unsigned> lockedGroup;
    bool operator==(const Change&) const = default;
  };

  // `lockMods`: the modifiers the run keeps as locks; `typingLocks`: those of
  // them that change what a key types (not Num or Scroll Lock); `groups`:
  // how many layout groups the keymap has.
  PostRunLocks(const State& user, unsigned lockMods, unsigned typingLocks, unsigned groups);

  unsigned lockMods() const { return m_lockMods; }

  // Before a key goes out: `own`, a key the app types; `locked`, the locks a
  // key of the user's was typed with; `group`, the group the press goes out in.
  Change beforeKey(bool own, bool press, std::optional<unsigned> locked, std::optional<unsigned> group);
  // A key of the user's just went out and turned a lock or the group.
  void turned(const State& before, const State& after);
  // After the last post, with the server's state then: what gives the user
  // their locks and group back.
  Change afterRun(const State& now) const;
  // Whether the run changed a lock or the group (`afterRun` has something to do).
  bool changedAny() const { return m_locks != m_userLocks || m_lockedGroup != m_userLockedGroup; }

 private:
  unsigned m_lockMods;
  unsigned m_typingLocks;
  unsigned m_groups;
  unsigned m_userLocks;
  unsigned m_userLockedGroup;
  // A group the user holds or latched: added to the locked one by the server.
  unsigned m_groupHeld;
  unsigned m_locks;
  unsigned m_group;
  unsigned m_lockedGroup;
};

}  // namespace platform::linux_x11
