#pragma once
// Observes every key press and release of the X session on a thread of its
// own (XInput2 raw events, so it sees keys whatever window is focused and
// never takes them away) and hands each key's mac key code to the handler
// that is set. Created on the first lookup and kept for the process; stopping
// only disables it and drops the handler.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace editor {

class KeyCodeRecorder {
 public:
  using Handler = std::function<void(int macKeyCode)>;

  // Starts the observer thread.
  KeyCodeRecorder();
  ~KeyCodeRecorder();
  KeyCodeRecorder(const KeyCodeRecorder&) = delete;
  KeyCodeRecorder& operator=(const KeyCodeRecorder&) = delete;

  // Called on the observer thread; the most recent handler wins.
  void setChangeHandler(Handler handler);
  // Enables the observer once it exists.
  void enable();
  // Disables the observer and drops the handler; a soft assertion when the
  // observer was never created.
  void stop();

  bool isCreated() const { return m_created.load(); }
  bool hasFailed() const { return m_failed.load(); }
  bool isEnabled() const { return m_enabled.load(); }
  // Blocks until the observer thread has created (or failed to create) its
  // observer, at most `seconds`. For tests and the first lookup's callers.
  bool waitUntilReady(double seconds) const;

 private:
  void run();
  void deliver(int macKeyCode);

  mutable std::mutex m_mutex;
  Handler m_handler;
  std::atomic<bool> m_created{false};
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

}  // namespace editor
