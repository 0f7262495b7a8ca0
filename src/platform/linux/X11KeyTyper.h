#pragma once
#include <memory>

#include "platform/KeyTyper.h"

namespace platform::linux_x11 {

// Types characters through XTest as the current XKB layout and group produce
// them (xkbcommon), so text arrives as written on any layout. It follows
// layout and group changes through XKB events on a connection of its own.
// Main thread only.
class X11KeyTyper final : public KeyTyper {
 public:
  X11KeyTyper();
  ~X11KeyTyper() override;
  bool typeCharacter(const QString& character, int fallbackMacKeyCode, std::uint64_t fallbackFlags) override;
  bool pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
