#pragma once
// A plain X11 window that takes the focus and records every key event it
// receives, on a connection and thread of its own.
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct _XDisplay;

struct ReceivedKey {
  bool press = false;
  int xKeycode = 0;
  unsigned state = 0;  // X modifier state at the event
  QString text;        // what the key types under that state
  unsigned long time = 0;  // the server's time of the event, in milliseconds
};

class TargetWindow {
 public:
  // Opens the window and gives it the focus; false when the server refused.
  bool open();
  ~TargetWindow();

  std::vector<ReceivedKey> received() const;
  // The text of the key presses received so far.
  QString typedText() const;
  void clear();
  // The times XInput told the window it lost the focus (to a window outside
  // it: toolkits ignore a move to a window inside), as GTK follows the focus.
  int focusLosses() const { return m_focusLosses; }

 private:
  void run();
  _XDisplay* m_display = nullptr;
  unsigned long m_window = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_focusLosses{0};
  int m_xiOpcode = 0;
  mutable std::mutex m_mutex;
  std::vector<ReceivedKey> m_received;
};
