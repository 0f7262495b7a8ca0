#pragma once
// The entry through which the key event engine runs a binding's action. On
// the main thread it notes the action in the input activity log, remembers the
// leader key and returns at once; a main-thread task then counts the trigger,
// plans the effect, carries it out through the execution boundary and puts any
// response text on the pasteboard.
//
// One executor lives for the whole run; the shell makes it and hands it to the
// engine (KeyEventEngine::Dependencies::actionExecutor).
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "actions/ActionExecutionBoundary.h"
#include "platform/UserDefaults.h"
#include "actions/ActionNotifier.h"
#include "actions/RuntimeErrorPresenter.h"
#include "engine/EngineNeighbours.h"
#include "engine/InputActivityRecorder.h"
#include "model/Action.h"
#include "model/LeaderKey.h"
#include "platform/Pasteboard.h"

namespace actions {

class ActionExecutor final : public EngineActionExecutor, public std::enable_shared_from_this<ActionExecutor> {
 public:
  struct Dependencies {
    std::shared_ptr<ActionExecutionBoundary> boundary;
    // Failure reports of the coordinator and the pasteboard answer.
    std::shared_ptr<RuntimeErrorPresenter> errors;
    // Posts the engine's own notices.
    std::shared_ptr<ActionNotifier> notifier;
    std::shared_ptr<platform::Pasteboard> pasteboard;
    InputActivityRecorder* recorder = nullptr;
    // Counts the trigger in the per-action statistics; must not block.
    std::function<void(const Action&)> countTrigger;
    // Runs work on the main thread after the current work (default: a queued
    // call on the Qt application object).
    std::function<void(std::function<void()>)> runOnMainThreadLater;
  };

  static std::shared_ptr<ActionExecutor> create(Dependencies dependencies);

  // Main thread; the engine passes the leader key of the sequence.
  void execute(const Action& action, const std::optional<LeaderKey>& leaderKey) override;
  // The engine's notices: no click action, no fallback.
  void showNotification(const QString& messageText, const QString& informativeText) override;

  std::optional<LeaderKey> lastLeaderKey() const { return m_lastLeaderKey; }

  // The app's trigger counter: the per-action statistics in `counters`,
  // written on a background queue.
  static std::function<void(const Action&)> countTriggerInBackground(std::shared_ptr<platform::UserDefaults> counters);

 private:
  explicit ActionExecutor(Dependencies dependencies);
  void run(const Action& action, const std::optional<LeaderKey>& leaderKey);
  void writeResponse(const Action& action, const QString& text);

  Dependencies d;
  std::optional<LeaderKey> m_lastLeaderKey;  // main thread
};

}  // namespace actions
