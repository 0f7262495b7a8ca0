#pragma once
#include <QString>
#include <chrono>
#include <memory>

#include "platform/KeyTyper.h"
#include "platform/linux/KeyboardSnapshot.h"
#include "platform/linux/OwnKeyPoster.h"

namespace platform::linux_x11 {

class X11ClientPing;

// Types characters as the current XKB layout and group produce them
// (xkbcommon), so text arrives as written on any layout; the keys go out as
// the app's own (OwnKeyPoster). It follows layout and group changes through
// XKB events on a connection of its own.
//
// A character no key of the layout types at a level Shift or AltGr reach
// goes out, as X typing tools do it, on a spare key code (one the keymap
// leaves empty) lent that character's keysym for the moment. The lowest spare
// key code is never lent: the event tap types it as its key of no meaning.
// Each keymap change costs every client (and the window manager) a fresh
// read of the keymap, so one change lends many: every spare key code at once,
// each with a keysym on each of its levels (Shift and AltGr reach four), in
// the order the text borrows them; and once none is spare, the key codes
// whose keysyms the text needs again last are lent again, again at once.
//
// An application reads a key with the keymap it knows when it gets to the
// key, which toolkits fetch anew when they reach the notice of a change: a
// key code lent to another keysym while an application has not yet read the
// keys typed on it would turn them into the new character. So each key typed
// on a lent key code notes the window that had the focus, and the key code
// keeps its keysym until every such window has answered a ping sent behind
// those keys (X11ClientPing), or is gone: however long that takes, also
// after the typing gave up waiting. A window that cannot be pinged gets only
// the texts that fit the spare key codes. The loans go back once typing has
// paused for a while and the windows have read them; those left out by a
// process that ended without returning them are returned at the next start,
// from a file in the runtime folder (TypingLoansFile).
// Main thread only.
class X11KeyTyper final : public KeyTyper {
 public:
  // `loansFolder` holds the loans file; empty: none is kept.
  X11KeyTyper(X11ClientPing& ping, OwnKeyPoster& keys, const QString& loansFolder);
  ~X11KeyTyper() override;
  Result typeCharacter(const QString& character) override;
  qsizetype typeableLength(const QStringList& characters) override;
  void willType(const QStringList& characters) override;
  void didType() override;
  void whenReady(std::function<void(bool ready)> done) override;
  bool pressShortcut(const QString& character, std::uint64_t modifierFlags, int fallbackMacKeyCode) override;
  // The keyboard as the keymap in use makes it now, as this typer reads it
  // (the keys to post for modifiers); none when it cannot be read.
  std::shared_ptr<const KeyboardSnapshot> keyboard();

  // How long after the last character typed on a lent key code the loans go back.
  static constexpr std::chrono::milliseconds kLoanTime{3000};
  // How long typing waits for the windows to answer a ping before it gives up.
  static constexpr std::chrono::milliseconds kPingBound{5000};
  // A text's first key goes out alone; the rest follows once the window has
  // read it (or after kFirstKeyBound without an answer), and an input method
  // has had kInputMethodMoment more to answer it.
  static constexpr std::chrono::milliseconds kFirstKeyBound{1000};
  static constexpr std::chrono::milliseconds kInputMethodMoment{50};

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
