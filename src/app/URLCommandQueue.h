#pragma once
// URL commands come from other programs at any time and in any number (a
// script, a web page the browser lets open orvane:// links). They run on the
// main thread one at a time and never from inside a modal loop: a command that
// arrives while an alert or dialog is open, or while another command runs,
// waits until that has ended. A command of a kind that is running is merged
// into it, and one of a kind that already waits replaces the waiting one, so
// a flood shows at most one alert of a kind and keeps at most one waiting
// command per kind.
#include <functional>
#include <memory>
#include <vector>

#include "app/URLCommand.h"
#include "common/Clock.h"

class URLCommandQueue {
 public:
  struct Dependencies {
    // Runs one command; may open a modal alert and return when it is closed.
    std::function<void(const URLCommand::Command&)> run;
    // Whether a modal loop (an alert, a dialog, a menu) is running now.
    std::function<bool()> isInsideModalLoop;
    // Looks again for a modal loop's end.
    std::shared_ptr<common::Scheduler> scheduler;
  };
  // How often waiting commands look for the end of a modal loop.
  static constexpr double kRetryInterval = 0.1;

  explicit URLCommandQueue(Dependencies dependencies);
  ~URLCommandQueue();

  // Runs `command` now when nothing stands in the way, else keeps it.
  void submit(const URLCommand::Command& command);
  // Drops the waiting commands and every one submitted later: the app is
  // ending, and a command that waited behind an alert must not run as the
  // alert closes for it.
  void stop();
  std::size_t waitingCount() const { return m_waiting.size(); }

 private:
  void drain();
  void retryLater();

  Dependencies d;
  std::vector<URLCommand::Command> m_waiting;
  bool m_running = false;
  bool m_stopped = false;
  std::size_t m_runningKind = 0;
  bool m_retryScheduled = false;
  common::Scheduler::TimerId m_retry = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
