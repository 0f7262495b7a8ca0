#pragma once
// The tap's passive grabs of its leader combinations, and where they sit.
//
// They sit on the window that has the keyboard focus, and move along as the
// focus moves (onto every root while the focus is on none: none, the
// pointer's root, a root). A passive grab on the focus window itself sets off
// no XInput focus change when a press activates it: toolkits that follow the
// focus through XInput (GTK) and the input methods they serve see none. One
// on the root moves the focus to the root for the press, and GTK drops what an
// input method composes. The move follows the server's notice of the focus
// change: a press in the moment between reaches the window as typed.
//
// A grab names a key code and modifier bits. It holds in every state of the
// locks of the keyboard it was placed under (Caps, Num and Scroll Lock, and
// any other modifier a key locks), and is let go with those same variants.
// All of it runs on the tap's connection, under the tap's lock.
#include <memory>
#include <set>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;
typedef unsigned long Window;

namespace platform::linux_x11 {

class KeyboardSnapshot;

class X11PassiveGrabs {
 public:
  // An X key code and core modifier bits, lock variants aside.
  using Combination = std::pair<int, unsigned>;
  // What the server answered: granted, refused (another client holds the
  // combination there), or the window is gone.
  enum class Answer { granted, refused, gone };

  X11PassiveGrabs();
  // A new connection: nothing grabbed, on the roots until the focus is read.
  void open(Display* display, int masterKeyboard, std::vector<Window> roots,
            std::shared_ptr<const KeyboardSnapshot> keyboard);
  // The connection closed (its grabs went with it).
  void close();

  // The combinations held (lifted ones among them while a post runs).
  const std::set<Combination>& held() const { return m_held; }
  bool holdsKey(int xKeycode) const;

  // Places a combination where the grabs sit; a granted one is held.
  Answer grab(const Combination& combination);
  // Lets one go and forgets it.
  void ungrab(const Combination& combination);
  void ungrabAll();
  // Its modifier bits in every lock state of the keyboard the grabs sit under.
  std::vector<unsigned> variants(unsigned modifiers) const;

  // Around the tap's own posts: every grab let go at the server (still held
  // as far as the tap's reading goes), then put back. False when one could
  // not be put back (its window closed, or another client took it): it is
  // no longer held, and `followFocus` says so. `forgetLifted` after a let-go:
  // nothing is put back, nothing is held.
  void lift();
  bool putBack();
  void forgetLifted();

  // The keyboard read anew. True when it moves a modifier bit the grabs name:
  // they were let go (with the variants they were placed with), and the
  // caller grabs again. A keymap that moves no bit (another keyboard typed,
  // key codes lent a symbol for typing) changes nothing.
  bool keyboardChanged(std::shared_ptr<const KeyboardSnapshot> keyboard);

  // The focus may have moved: a focus event of the window watched or of a
  // root, or the end of the window watched.
  void focusMayHaveMoved() { m_focusMayHaveMoved = true; }
  // The window whose focus changes and end are selected (0: none).
  Window watched() const { return m_watched; }
  struct Followed {
    bool moved = false;  // the grabs sit elsewhere now
    bool lost = false;   // one was refused or lost: the caller asks again
  };
  // Moves the grabs to where the focus is now, when it may have moved. A
  // combination another client holds on the newly focused window stays
  // theirs while it has the focus: it is refused there, as on the roots.
  Followed followFocus();

 private:
  Answer grabOn(const Combination& combination, const std::vector<Window>& sites);
  void ungrabOn(const Combination& combination, const std::vector<Window>& sites);
  bool moveTo(const std::vector<Window>& sites);
  void watch(Window window);

  Display* m_display = nullptr;
  int m_masterKeyboard = 0;
  std::vector<Window> m_roots;
  std::vector<Window> m_sites;
  std::shared_ptr<const KeyboardSnapshot> m_keyboard;
  std::set<Combination> m_held;
  std::set<Combination> m_lifted;
  Window m_watched = 0;
  bool m_focusMayHaveMoved = false;
  bool m_lost = false;
};

}  // namespace platform::linux_x11
