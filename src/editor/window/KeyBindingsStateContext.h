#pragma once
// What the parts of the key-bindings window's state share: the host they
// tell about changes, the alerts they ask with, and the main-queue turns
// they defer work to. Work deferred through later() is dropped once the
// state is gone; work on other threads waiting for the main thread gives up
// once stop() was called.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "common/Clock.h"
#include "editor/window/KeyBindingsAlerts.h"
#include "editor/window/KeyBindingsContentHost.h"

namespace editor {

class KeyBindingsStateContext {
 public:
  KeyBindingsStateContext(common::Scheduler& scheduler, KeyBindingsAlertPresenter& alerts,
                          KeyBindingsContentHost& host)
      : m_scheduler(scheduler), m_alerts(alerts), m_host(host) {}
  KeyBindingsStateContext(const KeyBindingsStateContext&) = delete;
  KeyBindingsStateContext& operator=(const KeyBindingsStateContext&) = delete;

  KeyBindingsContentHost& host() const { return m_host; }
  KeyBindingsAlertPresenter& alerts() const { return m_alerts; }
  // Something the window shows changed.
  void changed() const { m_host.stateDidChange(); }
  // Runs `work` on a later turn of the main queue, unless the state is gone.
  void later(double delaySeconds, std::function<void()> work) const {
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.schedule(delaySeconds, [alive, work = std::move(work)] {
      if (alive.lock()) work();
    });
  }
  // Expires with the state.
  std::weak_ptr<bool> aliveToken() const { return m_alive; }
  // The main thread's context for observers and queued results.
  QObject* mainThread() { return &m_mainThread; }
  const std::shared_ptr<std::atomic<bool>>& stopped() const { return m_stopped; }
  void stop() { m_stopped->store(true); }

 private:
  common::Scheduler& m_scheduler;
  KeyBindingsAlertPresenter& m_alerts;
  KeyBindingsContentHost& m_host;
  QObject m_mainThread;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace editor
