#pragma once
// What the keyboard is under the keymap in use, at one moment: which keys are
// Ctrl, Shift, Alt and Super, which lock a modifier, which types Escape, the
// key of no meaning, the key codes free to borrow, and which key to post for
// a modifier. A key's role is that of the layout group in effect when it is
// pressed (key 108 is Alt in one layout, AltGr in the next), so each key has
// one for every group. Every part of the app
// that asks such a question reads it here, so that a keymap option that moves
// a modifier (Caps as Ctrl, Alt and Super swapped, Escape on Caps) or adds a
// lock (Shift Lock) acts the same for the grabs, the engine and the typer.
//
// Made by one pure function over an XKB keymap and the core modifier map, so
// that it is tested over keymaps compiled from their names, without a server.
// X11KeyboardModel makes a new one whenever the keymap changes; a snapshot
// never changes once made.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

struct xkb_keymap;

namespace platform::linux_x11 {

class KeyboardSnapshot {
 public:
  // The modifier a key holds while down, as the engine names modifiers.
  // `other`: a modifier none of those four is (AltGr's level three, Hyper,
  // level five).
  enum class Modifier : std::uint8_t { none, ctrl, shift, alt, super, other };
  // What a key pressed on its own does to the modifier state.
  enum class Action : std::uint8_t { none, set, latch, lock };
  // XKB has at most four groups.
  static constexpr unsigned kGroups = 4;
  // What a key is in one group.
  struct Key {
    Action action = Action::none;
    Modifier modifier = Modifier::none;  // for set and latch
    bool right = false;                  // the right-hand one of its modifier's keys
    std::uint8_t mask = 0;               // the core modifier bits it sets, latches or locks
    std::uint32_t symbol = 0;            // the keysym of its first level
    bool escape = false;                 // types Escape there
    bool hasSymbols = false;             // in any group or level
    bool inModifierMap = false;          // named by the core modifier map
    bool operator==(const Key&) const = default;
  };
  // The core modifier map: the key codes of each of its eight rows (Shift,
  // Lock, Control, Mod1 to Mod5).
  using ModifierMap = std::array<std::vector<int>, 8>;

  KeyboardSnapshot() = default;
  // The keyboard `keymap` describes, in each of its groups, with the
  // server's core modifier map.
  static KeyboardSnapshot of(xkb_keymap* keymap, const ModifierMap& modifierMap);
  // The core modifier map the server makes of `keymap`: each key whose action
  // sets, latches or locks a modifier, in the rows of those modifiers.
  static ModifierMap modifierMapOf(xkb_keymap* keymap);

  // A key as the group in effect makes it (the server's effective group; one
  // beyond the keymap's groups wraps, as the server wraps it).
  const Key& key(int xKeycode, unsigned group = 0) const;
  unsigned groupCount() const { return m_groupCount; }

  // Core modifier masks of the keymap (the bits X events carry).
  unsigned lockMask() const { return m_lockMask; }
  unsigned altMask() const { return m_altMask; }
  unsigned superMask() const { return m_superMask; }
  unsigned numLockMask() const { return m_numLockMask; }
  unsigned scrollLockMask() const { return m_scrollLockMask; }
  unsigned levelThreeMask() const { return m_levelThreeMask; }
  // The modifiers some key of the keymap locks (Caps, Shift, Num Lock...).
  unsigned lockableMask() const { return m_lockableMask; }

  // Keys that change the modifier state (set, latch or lock one) in some
  // group, or that the core modifier map names.
  const std::set<int>& modifierKeycodes() const { return m_modifierKeycodes; }
  // Keys that lock a modifier: the server turns the lock as they are typed.
  const std::set<int>& lockKeycodes() const { return m_lockKeycodes; }
  // The Alt and Super keys (in some group): a window takes one going down
  // and up alone for a tap of its own (a menu bar, a launcher).
  const std::set<int>& loneTapKeycodes() const { return m_loneTapKeycodes; }
  // The lowest key code with no symbol that no modifier row names: posted,
  // it types nothing and means nothing. 0 when there is none.
  int keyOfNoMeaning() const { return m_keyOfNoMeaning; }
  // The key to post for a modifier: one that sets it on its own in every
  // group, the left-hand one first (under Caps as Ctrl, Ctrl is the Caps
  // key when no other key sets it). None when no key does.
  std::optional<int> keyThatSets(Modifier modifier) const;
  // A key that sets exactly the core modifier bits `mask` on its own in
  // `group` (Shift's, level three's), the left-hand one first.
  std::optional<int> keyThatSetsMask(unsigned mask, unsigned group) const;
  // The X key to post for a stored key code: a modifier's (Command = Ctrl,
  // Control = Super, Option = Alt) is a key that sets it, any other key goes
  // by its position.
  std::optional<int> keyToPost(int keyCode) const;
  // Key codes with no symbol that may be lent a symbol for a while, lowest
  // first: neither the key of no meaning nor a code of the modifier map.
  const std::vector<std::uint32_t>& borrowableKeycodes() const { return m_borrowable; }

  // The engine's view of a key pressed in a group: the stored key code it
  // goes by, and whether it changes the flags (a modifier or a lock) rather
  // than typing. Modifier keys go by the code of the modifier they hold, the
  // key that types Escape by Escape's, a lock key by Caps Lock's; any other
  // key by its position.
  std::optional<int> engineKeyCode(int xKeycode, unsigned group = 0) const;
  bool changesFlags(int xKeycode, unsigned group = 0) const;
  // The event flags a key contributes while down (0 for a key that holds no modifier).
  std::uint64_t flagsWhileDown(int xKeycode, unsigned group = 0) const;

  bool operator==(const KeyboardSnapshot&) const = default;

 private:
  std::array<std::array<Key, kGroups>, 256> m_keys{};
  unsigned m_groupCount = 1;
  unsigned m_lockMask = 1u << 1, m_altMask = 1u << 3, m_superMask = 1u << 6, m_numLockMask = 0, m_scrollLockMask = 0,
           m_levelThreeMask = 0, m_lockableMask = 0;
  std::set<int> m_modifierKeycodes, m_lockKeycodes, m_loneTapKeycodes;
  int m_keyOfNoMeaning = 0;
  std::vector<std::uint32_t> m_borrowable;
};

}  // namespace platform::linux_x11
