#pragma once
// The event tap of an X11 session.
//
// It observes every key and button through XInput2 raw events on the root
// window and holds back only what it grabs: a passive grab for each key of
// its TapGrabs (in every Caps, Num and Scroll Lock variant), and an active
// keyboard grab while asked to hold the whole keyboard. An event reaches the
// callback marked as held when the server delivered it to the tap.
//
// Passing a held event means posting it again through XTest; replays are
// posted the same way. Every post is made with the keyboard let go (so the
// focused window gets it) and bracketed by two marker messages inside a
// server grab: XTest events that arrive between the markers are the app's
// own, and no other client's XTest input can fall between them.
//
// A grab the server refuses, because another client holds the keyboard (a
// screen locker, a menu, a password prompt), turns on secure input until a
// probe finds the keyboard free again. The tap lives on the thread that
// creates it, with its own X connection.
#include <memory>

#include "platform/EventTap.h"

namespace platform::linux_x11 {

class X11EventTap final : public EventTap {
 public:
  X11EventTap();
  ~X11EventTap() override;

  bool create(std::uint64_t eventMask, Callback callback) override;
  void setEnabled(bool enabled) override;
  bool isEnabled() const override;
  bool exists() const override;
  void remove() override;
  bool post(const TapEvent& event) override;
  void setGrabs(const TapGrabs& grabs) override;
  bool isSecureInputEnabled() const override;
  QPointF pointerLocation() const override;

  // Posts a key event through the installed tap, from any thread, marked as
  // the app's own. False when no tap is installed.
  static bool postThroughInstalledTap(int macKeyCode, bool keyDown);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
