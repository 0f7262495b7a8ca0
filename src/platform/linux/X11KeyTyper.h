#pragma once
#include <chrono>
#include <memory>

#include "platform/KeyTyper.h"

namespace platform::linux_x11 {

// Types characters through XTest as the current XKB layout and group produce
// them (xkbcommon), so text arrives as written on any layout. It follows
// layout and group changes through XKB events on a connection of its own.
//
// A character no key of the layout types at a level Shift or AltGr reach
// goes out, as X typing tools do it, on a spare key code (one the keymap
// leaves empty) lent that character's keysym for the moment. Applications
// read the new mapping before the key (the server sends them the change
// first), but some read it only when the key comes: so the loan is handed
// back only once typing has paused for a while, and a key code lent to one
// character is lent to another only when every spare one is taken.
// Main thread only.
class X11KeyTyper final : public KeyTyper {
 public:
  X11KeyTyper();
  ~X11KeyTyper() override;
  Result typeCharacter(const QString& character) override;
  bool pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) override;

  // How long after the last character typed on a lent key code the loans go back.
  static constexpr std::chrono::milliseconds kLoanTime{3000};

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
