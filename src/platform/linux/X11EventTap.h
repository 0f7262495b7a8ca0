#pragma once
// The event tap of an X11 session.
//
// It observes every key and button through XInput2 raw events on the root
// window and holds back only what it grabs: a passive grab for each key of
// its TapGrabs (in every Caps, Num and Scroll Lock variant, on the window
// that has the keyboard focus, or on the root window of every X screen while
// none has it: X11PassiveGrabs), and an active keyboard grab while asked to
// hold the whole keyboard. An event reaches the
// callback marked as held when the server delivered it to the tap.
//
// Passing a held event means posting it again through XTest; replays are
// posted the same way. Every post is made with the keyboard let go (so the
// focused window gets it) and bracketed by two marker messages inside a
// server grab: XTest events that arrive between the markers are the app's
// own, and no other client's XTest input can fall between them. Every key the
// app posts goes this way (postOwnKeys): its own keys reach the callback
// marked, keep their own key state apart from the user's, and never let go
// of a key another XTest client (a tool typing for the user) holds.
//
// A passive grab freezes the keyboard until the tap answers its press. A
// press no raw event goes with (the server's auto-repeat of a held key sends
// none) never reaches the engine: the tap replays it to the focused window.
// The tap's own reader thread reads the connection and hands events to the
// tap's thread. The connection is shared by both threads under one lock,
// which any thread's calls take.
//
// Keys reach the focused window in the order typed: while a key one of our
// grabs took still awaits its answer, the keyboard stays grabbed, so that no
// later key overtakes it. While the app's own keys of a long text wait to go
// out, the keyboard is held too: the keys the user types meanwhile reach the
// window after the text's last key, and a lock or a layout group the user
// switches meanwhile changes none of the text's keys (each goes out under the
// group it was chosen for and with no lock on), and is theirs after it. A
// press passed on after the user let go of its key goes out with its release,
// so that it is not left down on the XTest device a typing tool may share
// with us.
//
// No grab outlasts an engine that cannot answer: when the oldest key waiting
// has waited kHoldBoundMs, whatever holds the keyboard (a freeze, the engine's
// hold during a sequence, keys waiting behind it), the reader thread lets the
// keyboard go, whatever the tap's thread is doing. The keys the engine had not
// settled go on as typed, in order: the events it may still replay, the key
// it is answering and every key waiting. A freeze counts as a key waiting
// until it ends, whether its press was answered or not. Until the engine has
// caught up with what was read before, the tap grabs nothing and the engine
// sees nothing; then it hears of it as a tap disabled by timeout, and the
// grabs come back.
//
// A grab the server refuses, because another client holds the keyboard (a
// screen locker, a menu, a password prompt), turns on secure input until a
// probe finds the keyboard free again. A key combination another client has
// grabbed is reported once and asked for again, more and more seldom, until
// the server grants it. The tap lives on the thread that creates it, with its
// own X connection.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/EventTap.h"
#include "platform/KeyObserver.h"
#include "platform/linux/OwnKeyPoster.h"

typedef struct _XDisplay Display;

namespace platform::linux_x11 {

// It is also the session's one key observer: the key-code lookup watches the
// same raw events the engine gets, on the reader thread, while the tap exists
// (enabled or not), and the app's one poster of its own keys.
class X11EventTap final : public EventTap, public KeyObserver, public OwnKeyPoster {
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
  std::optional<bool> isPointerInside(std::uintptr_t window) const override;
  int addKeyObserver(Handler handler) override;
  void removeKeyObserver(int id) override;

  // Through the installed tap (the one created last), which posts them on
  // its thread as the app's own; without a tap, straight through XTest on
  // the shared connection.
  bool postOwnKeys(const std::vector<OwnKey>& keys, std::optional<unsigned> group) override;
  // Runs `done` on the installed tap's thread, or at once without a tap.
  void whenOwnKeysPosted(std::function<void()> done) override;
  void textBegins() override;
  void textEnds() override;

  // XOpenDisplay for any other connection of this process. The tap holds the
  // X server grabbed for moments, and its Xlib calls then wait for a lock of
  // Xlib's that XOpenDisplay keeps while it waits for the server: opening a
  // connection meanwhile would freeze the whole server. This waits until the
  // installed tap is between two of its calls.
  static Display* openDisplay();

  // How long a key the tap holds back waits for the engine's answer before
  // the keyboard is let go.
  static constexpr int kHoldBoundMs = 500;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
