#pragma once
// "Has this client read everything sent to it before now?" A client answers a
// ping (_NET_WM_PING, sent to one of its top-level windows) when it gets to
// it, in turn with its other events: once it answers, it has read every key
// and every notice (a keymap change) the X server sent it before the ping.
//
// The typer asks it before it gives a lent key code another symbol, and the
// paste wait asks which client the window that got Ctrl+V belongs to.
// A ping not answered is never taken for an answer: who waits bounds their
// own wait, and the ping goes on until the client answers or its window is
// gone. The X server hands the id of a window destroyed to windows made
// later, of any client: a window is known by its id and its life, which ends
// once its destruction is read, and a ping for a life that has ended finds
// its window gone, whichever window has the id now. Runs on a connection of
// its own, on the main thread.
#include <QObject>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform::linux_x11 {

class X11ClientPing final {
 public:
  enum class Answer { answered, gone };
  // A window for as long as it lives: its life changes when its id names
  // another window.
  struct WindowLife {
    std::uint32_t window = 0;
    std::uint64_t life = 0;
    auto operator<=>(const WindowLife&) const = default;
  };

  X11ClientPing();
  ~X11ClientPing();
  X11ClientPing(const X11ClientPing&) = delete;
  X11ClientPing& operator=(const X11ClientPing&) = delete;

  bool connected() const;
  // The window that has the input focus now.
  std::optional<std::uint32_t> focus();
  // The window that answers pings for `window`: itself or the nearest of its
  // ancestors that takes pings (a toolkit's top-level window); nothing when
  // none does.
  std::optional<std::uint32_t> pingWindow(std::uint32_t window);
  // pingWindow(focus()), with the last lookup kept while the focus stays,
  // watched from now on: its life ends with the window.
  std::optional<WindowLife> focusPingWindow();
  // Whether two windows belong to one client (the X server hands each client
  // a range of resource ids of its own).
  bool sameClient(std::uint32_t a, std::uint32_t b) const;
  // Pings the window (a pingWindow) now and runs `done` on the main thread
  // once its client has answered, or that life of the window has ended. Pings
  // under way end unanswered, without `done`, when this object goes.
  void ask(WindowLife window, std::function<void(Answer)> done);
  // The same for the window that has the id now.
  void ask(std::uint32_t window, std::function<void(Answer)> done);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace platform::linux_x11
