#pragma once
// Hands the key code of every key pressed in the session to the handler that
// is set, whatever window is focused, never taking the key away. It watches
// through the session's one key observer (the same event source as the key
// engine), so it is ready as soon as it is made; without an observer it has
// failed. Stopping only disables it and drops the handler.
#include <atomic>
#include <functional>
#include <mutex>

namespace platform {
class KeyObserver;
}

namespace editor {

class KeyCodeRecorder {
 public:
  using Handler = std::function<void(int macKeyCode)>;

  // Starts observing through `observer`, which must outlive the recorder.
  explicit KeyCodeRecorder(platform::KeyObserver* observer);
  ~KeyCodeRecorder();
  KeyCodeRecorder(const KeyCodeRecorder&) = delete;
  KeyCodeRecorder& operator=(const KeyCodeRecorder&) = delete;

  // Called on the observer's thread; the most recent handler wins.
  void setChangeHandler(Handler handler);
  // Enables the observer once it exists.
  void enable();
  // Disables the observer and drops the handler; a soft assertion when the
  // observer was never created.
  void stop();

  bool isCreated() const { return m_observer != nullptr; }
  bool hasFailed() const { return m_observer == nullptr; }
  bool isEnabled() const { return m_enabled.load(); }
  // Whether the recorder observes keys (it is ready at once, or never).
  bool waitUntilReady(double seconds) const;

 private:
  void deliver(int macKeyCode);

  platform::KeyObserver* m_observer;
  int m_observerID = 0;
  mutable std::mutex m_mutex;
  Handler m_handler;
  std::atomic<bool> m_enabled{false};
};

}  // namespace editor
