/*
 * Keeps two pictures of the keyboard, the user's at the start and the run's own, and answers only
 * with differences between them. beforeKey records its answer as already in effect, so the caller
 * must apply each one before the next call. turned folds in what a sent key changed, and afterRun
 * weighs both pictures against the live state.
 */
#include "platform/linux/PostRunLocks.h"

#include <algorithm>

namespace platform::linux_x11 {

PostRunLocks::PostRunLocks(const State& user, unsigned lockMods, unsigned typingLocks, unsigned groups)
    : m_lockMods(lockMods),
      m_typingLocks(typingLocks & lockMods),
      m_groups(std::max(1u, groups)),
      m_userLocks(user.lockedMods & lockMods),
      m_userLockedGroup(user.lockedGroup),
      m_groupHeld((user.group + m_groups - user.lockedGroup % m_groups) % m_groups),
      m_locks(m_userLocks),
      m_group(user.group),
      m_lockedGroup(user.lockedGroup) {}

PostRunLocks::Change PostRunLocks::beforeKey(bool own, bool press, std::optional<unsigned> locked,
                                             std::optional<unsigned> group) {
  Change change;
  if (!press) return change;
  if (own) locked = m_locks & ~m_typingLocks;
  if (locked && (*locked & m_lockMods) != m_locks) {
    m_locks = *locked & m_lockMods;
    change.lockedMods = m_locks;
  }
  if (group && *group % m_groups != m_group) {
    m_group = *group % m_groups;
    // The server adds the held group back: with 4 groups, user group 2 and locked group 1, 1 is
    // held, so reaching group 0 means locking 3.
    m_lockedGroup = (m_group + m_groups - m_groupHeld) % m_groups;
    change.lockedGroup = m_lockedGroup;
  }
  return change;
}

void PostRunLocks::turned(const State& before, const State& after) {
  m_locks ^= (before.lockedMods ^ after.lockedMods) & m_lockMods;
  if (after.lockedGroup != before.lockedGroup) {
    m_lockedGroup = after.lockedGroup;
    m_group = after.group;
  }
}

PostRunLocks::Change PostRunLocks::afterRun(const State& now) const {
  Change change;
  if (m_locks != m_userLocks) {
    // Bits that differ from the run's own were turned by someone else; flipping them in the user's
    // locks keeps both. User 2, run 0, now 16: restores 18.
    const unsigned changedMeanwhile = (now.lockedMods & m_lockMods) ^ m_locks;
    change.lockedMods = m_userLocks ^ changedMeanwhile;
  }
  // A locked group other than the run's was chosen meanwhile, so it stays.
  if (m_lockedGroup != m_userLockedGroup && now.lockedGroup == m_lockedGroup) change.lockedGroup = m_userLockedGroup;
  return change;
}

}  // namespace platform::linux_x11
