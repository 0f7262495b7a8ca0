/*
 * Runs submitted commands one after another, holding them back while a modal loop is open. Both
 * submissions and a retry timer feed the same drain loop, which does nothing when entered again
 * from a running command.
 */
#include "app/URLCommandQueue.h"

#include <algorithm>

URLCommandQueue::URLCommandQueue(Dependencies dependencies) : d(std::move(dependencies)) {}

URLCommandQueue::~URLCommandQueue() {
  *m_alive = false;
  if (m_retryScheduled && d.scheduler) d.scheduler->cancel(m_retry);
}

void URLCommandQueue::submit(const URLCommand::Command& command) {
  if (m_stopped || std::holds_alternative<URLCommand::Ignore>(command)) return;
  const std::size_t kind = command.index();
  if (m_running && m_runningKind == kind) return;  // merged into the one that runs
  const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [kind](const URLCommand::Command& other) { return other.index() == kind; });
  // The newer command takes over the waiting one's place in line, not the end.
  if (waiting != m_waiting.end()) {
    *waiting = command;
  } else {
    m_waiting.push_back(command);
  }
  drain();
}

void URLCommandQueue::stop() {
  m_stopped = true;
  m_waiting.clear();
}

void URLCommandQueue::drain() {
  // A command that runs (and perhaps shows an alert) takes the rest in turn
  // when it returns.
  if (m_running) return;
  while (!m_waiting.empty()) {
    if (d.isInsideModalLoop && d.isInsideModalLoop()) {
      retryLater();
      return;
    }
    // Copied out and removed first, because the command may submit others or stop the queue while
    // it runs.
    const URLCommand::Command command = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    m_running = true;
    m_runningKind = command.index();
    const std::shared_ptr<bool> alive = m_alive;
    if (d.run) d.run(command);
    // The command may have destroyed this queue; the local copy of the flag outlives it, and no
    // member may be touched then.
    if (!*alive) return;
    m_running = false;
  }
}

void URLCommandQueue::retryLater() {
  if (m_retryScheduled || !d.scheduler) return;
  m_retryScheduled = true;
  const std::weak_ptr<bool> alive = m_alive;
  m_retry = d.scheduler->schedule(kRetryInterval, [this, alive] {
    if (const auto living = alive.lock(); !living || !*living) return;
    // Cleared before draining, so that a modal loop still open can schedule the next retry.
    m_retryScheduled = false;
    drain();
  });
}
