#include "platform/linux/X11PassiveGrabs.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <array>

#include "platform/linux/KeyboardSnapshot.h"
#include "platform/linux/X11FocusGrabWindow.h"

namespace platform::linux_x11 {

namespace {

// Reads of the focus in one following before it is left to the next.
constexpr int kMostFocusReads = 8;

// What a passive grab of ours reports: the keys, and the raw events too,
// which the server sends the grabbing client only when its grab asks for them.
void passiveGrabEventMask(unsigned char* bits) {
  XISetMask(bits, XI_KeyPress);
  XISetMask(bits, XI_KeyRelease);
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
}

// The modifier bits a grab names: the two its leaders may hold beyond Ctrl
// and Shift, and the locks it is placed in every state of.
std::array<unsigned, 6> grabBits(const KeyboardSnapshot& keyboard) {
  return {keyboard.altMask(),     keyboard.superMask(),      keyboard.lockMask(),
          keyboard.numLockMask(), keyboard.scrollLockMask(), keyboard.lockableMask()};
}

}  // namespace

X11PassiveGrabs::X11PassiveGrabs() : m_keyboard(std::make_shared<const KeyboardSnapshot>()) {}

void X11PassiveGrabs::open(Display* display, int masterKeyboard, std::vector<Window> roots,
                           std::shared_ptr<const KeyboardSnapshot> keyboard) {
  m_display = display;
  m_masterKeyboard = masterKeyboard;
  m_roots = std::move(roots);
  m_sites = m_roots;
  m_keyboard = std::move(keyboard);
  m_held.clear();
  m_lifted.clear();
  m_watched = 0;
  m_focusMayHaveMoved = true;
  m_lost = false;
}

void X11PassiveGrabs::close() {
  m_display = nullptr;
  m_held.clear();
  m_lifted.clear();
  m_watched = 0;
}

bool X11PassiveGrabs::holdsKey(int xKeycode) const {
  return std::any_of(m_held.begin(), m_held.end(), [&](const Combination& held) { return held.first == xKeycode; });
}

X11PassiveGrabs::Answer X11PassiveGrabs::grab(const Combination& combination) {
  const Answer answer = grabOn(combination, m_sites);
  if (answer == Answer::granted) m_held.insert(combination);
  // Its window closed: the focus went elsewhere, and the grabs follow it.
  if (answer == Answer::gone) m_focusMayHaveMoved = m_lost = true;
  return answer;
}

void X11PassiveGrabs::ungrab(const Combination& combination) {
  ungrabOn(combination, m_sites);
  m_held.erase(combination);
}

void X11PassiveGrabs::ungrabAll() {
  if (!m_display) return;
  for (const Combination& combination : m_held) ungrabOn(combination, m_sites);
  m_held.clear();
  m_lifted.clear();
}

std::vector<unsigned> X11PassiveGrabs::variants(unsigned modifiers) const {
  // Whatever locks are on: Caps, Num and Scroll Lock, and any other modifier
  // a key of the keymap locks (Shift Lock locks Shift). A locked modifier the
  // combination holds anyway adds no variant.
  const KeyboardSnapshot& under = *m_keyboard;
  std::vector<unsigned> lockBits = {under.lockMask(), under.numLockMask(), under.scrollLockMask()};
  const unsigned named = under.lockMask() | under.numLockMask() | under.scrollLockMask();
  for (unsigned bit = 1; bit <= Mod5Mask; bit <<= 1) {
    if ((under.lockableMask() & bit) && !(named & bit)) lockBits.push_back(bit);
  }
  std::vector<unsigned> locks = {0};
  for (unsigned lock : lockBits) {
    if (!lock || (modifiers & lock)) continue;
    const size_t n = locks.size();
    for (size_t i = 0; i < n; ++i) locks.push_back(locks[i] | lock);
  }
  for (unsigned& lock : locks) lock |= modifiers;
  return locks;
}

void X11PassiveGrabs::lift() {
  m_lifted = m_held;
  for (const Combination& combination : m_lifted) ungrabOn(combination, m_sites);
}

bool X11PassiveGrabs::putBack() {
  bool all = true;
  for (const Combination& combination : m_lifted) {
    const Answer answer = grabOn(combination, m_sites);
    if (answer == Answer::granted) continue;
    // The focus window closed meanwhile (or another client took the
    // combination): following the focus places it again.
    m_held.erase(combination);
    m_focusMayHaveMoved = m_lost = true;
    all = false;
  }
  m_lifted.clear();
  return all;
}

void X11PassiveGrabs::forgetLifted() {
  m_lifted.clear();
  m_held.clear();
}

bool X11PassiveGrabs::keyboardChanged(std::shared_ptr<const KeyboardSnapshot> keyboard) {
  const bool moved = grabBits(*m_keyboard) != grabBits(*keyboard);
  if (moved) {
    for (const Combination& combination : m_held) ungrabOn(combination, m_sites);
    m_held.clear();
  }
  m_keyboard = std::move(keyboard);
  return moved;
}

X11PassiveGrabs::Followed X11PassiveGrabs::followFocus() {
  Followed followed;
  if (!m_display || !m_focusMayHaveMoved) return followed;
  m_focusMayHaveMoved = false;
  // A window's focus events come only once it is watched: a move made
  // between the read and the watch would come with none (the focus going on
  // from one window to another tells the roots nothing), and the grabs would
  // stay behind. So the focus is read again once it is watched, until both
  // reads agree.
  Window focus = focusedApplicationWindow(m_display);
  for (int read = 1;; ++read) {
    watch(focus);
    const Window now = focusedApplicationWindow(m_display);
    if (now == focus) break;
    focus = now;
    if (read == kMostFocusReads) {
      // Moving on all the while: the grabs go where it is now, and the
      // next call follows it again.
      watch(focus);
      m_focusMayHaveMoved = true;
      break;
    }
  }
  const bool onWindow = focus != 0;
  const std::vector<Window> before = m_sites;
  // A window that closed right after it took the focus takes none: the
  // roots hold them until the next focus change (its end is on its way).
  if (!onWindow || !moveTo({focus})) moveTo(m_roots);
  followed.moved = m_sites != before;
  followed.lost = std::exchange(m_lost, false);
  return followed;
}

X11PassiveGrabs::Answer X11PassiveGrabs::grabOn(const Combination& combination, const std::vector<Window>& sites) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  passiveGrabEventMask(bits);
  XIEventMask mask{m_masterKeyboard, sizeof bits, bits};
  std::vector<XIGrabModifiers> modifiers;
  for (unsigned variant : variants(combination.second)) modifiers.push_back({static_cast<int>(variant), 0});
  // Synchronous: the keyboard stands still from the grabbed press until the
  // tap answers, so that keys typed meanwhile keep their order whatever it
  // decides. The tap's reader bounds the wait (HeldKeyWatch).
  int failed = 0;
  for (Window site : sites) {
    failed = XIGrabKeycode(m_display, m_masterKeyboard, combination.first, site, XIGrabModeSync, XIGrabModeAsync,
                           False, &mask, static_cast<int>(modifiers.size()), modifiers.data());
    if (failed != 0) break;
  }
  if (failed == 0) return Answer::granted;
  // The server keeps the lock variants it granted. Left in place, they would
  // freeze the keyboard at presses the tap does not know it holds: the grab
  // is all or nothing.
  ungrabOn(combination, sites);
  // An error in place of the answer: the window no longer exists.
  return failed < 0 ? Answer::gone : Answer::refused;
}

void X11PassiveGrabs::ungrabOn(const Combination& combination, const std::vector<Window>& sites) {
  std::vector<XIGrabModifiers> modifiers;
  for (unsigned variant : variants(combination.second)) modifiers.push_back({static_cast<int>(variant), 0});
  for (Window site : sites) {
    XIUngrabKeycode(m_display, m_masterKeyboard, combination.first, site, static_cast<int>(modifiers.size()),
                    modifiers.data());
  }
}

// Places every grab held on `sites` and lets them go where they were: the new
// ones first, so that no moment goes without them. One refused there is no
// longer held. False, and nothing changed, when a window of `sites` is gone.
bool X11PassiveGrabs::moveTo(const std::vector<Window>& sites) {
  if (sites == m_sites) return true;
  std::vector<Combination> placed;
  std::vector<Combination> refused;
  for (const Combination& combination : m_held) {
    const Answer answer = grabOn(combination, sites);
    if (answer == Answer::gone) {
      for (const Combination& done : placed) ungrabOn(done, sites);
      return false;
    }
    (answer == Answer::granted ? placed : refused).push_back(combination);
  }
  for (const Combination& combination : m_held) ungrabOn(combination, m_sites);
  for (const Combination& combination : refused) m_held.erase(combination);
  if (!refused.empty()) m_lost = true;
  m_sites = sites;
  return true;
}

// Hears of the focus leaving `window` (or of the window going) from now on.
void X11PassiveGrabs::watch(Window window) {
  if (window == m_watched) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (m_watched) {
    // Gone already when it closed: the errors are ignored.
    XIEventMask none{m_masterKeyboard, sizeof bits, bits};
    XISelectEvents(m_display, m_watched, &none, 1);
    XSelectInput(m_display, m_watched, NoEventMask);
  }
  m_watched = window;
  if (!window) return;
  XISetMask(bits, XI_FocusIn);
  XISetMask(bits, XI_FocusOut);
  XIEventMask focusMask{m_masterKeyboard, sizeof bits, bits};
  XISelectEvents(m_display, window, &focusMask, 1);
  XSelectInput(m_display, window, StructureNotifyMask);
}

}  // namespace platform::linux_x11
