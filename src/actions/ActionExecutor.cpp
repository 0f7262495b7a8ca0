/*
 * Runs an action in two stages. execute notes it and remembers the leader key, then queues run,
 * which counts the trigger, plans the effect and hands it to the coordinator. A response that
 * comes back goes to the pasteboard through writeResponse.
 */
#include "actions/ActionExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "actions/ActionExecutionCoordinator.h"
#include "actions/ActionExecutionPlanner.h"
#include "common/SerialQueue.h"
#include "model/ActionTexts.h"
#include "store/SharedHelpers.h"

namespace actions {

// The constructor is private, so each executor is owned by a shared_ptr, which shared_from_this in
// execute requires.
std::shared_ptr<ActionExecutor> ActionExecutor::create(Dependencies dependencies) {
  return std::shared_ptr<ActionExecutor>(new ActionExecutor(std::move(dependencies)));
}

ActionExecutor::ActionExecutor(Dependencies dependencies) : d(std::move(dependencies)) {
  if (!d.runOnMainThreadLater) {
    d.runOnMainThreadLater = [](std::function<void()> work) {
      QCoreApplication* app = QCoreApplication::instance();
      // Without an application object there is no event loop to queue on, so the work runs inline
      // and execute returns only after the action ran.
      if (!app) {
        work();
        return;
      }
      QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    };
  }
}

void ActionExecutor::execute(const Action& action, const std::optional<LeaderKey>& leaderKey) {
  if (d.recorder && d.recorder->enabled()) {
    d.recorder->recordActionExecuted(description(action.kind), leaderKey, {});
  }
  m_lastLeaderKey = leaderKey;
  // The task holds the executor, so it runs even when the caller lets go.
  d.runOnMainThreadLater([self = shared_from_this(), action, leaderKey] { self->run(action, leaderKey); });
}

void ActionExecutor::run(const Action& action, const std::optional<LeaderKey>& leaderKey) {
  if (d.countTrigger) d.countTrigger(action);
  // The last leader key is read now: a newer request made meanwhile wins.
  const ActionExecutionEffect effect = ActionExecutionPlanner::effect(action.kind, leaderKey, m_lastLeaderKey);
  // Counting has already happened here, so a trigger counts even when nothing can carry it out.
  // writeResponse relies on this check when it uses d.errors.
  if (!d.boundary || !d.errors) return;
  const std::optional<QString> response = ActionExecutionCoordinator::execute(effect, *d.boundary, *d.errors);
  if (response) writeResponse(action, *response);
}

void ActionExecutor::writeResponse(const Action& action, const QString& text) {
  bool written = false;
  if (d.pasteboard) {
    d.pasteboard->clearContents();
    d.pasteboard->setString(text);
    // An unreadable pasteboard compares as empty text, so it counts as a failed write unless the
    // response itself is empty.
    written = d.pasteboard->string().value_or(QString()) == text;
  }
  if (!written) d.errors->internalFailure(action.kind, QStringLiteral("writeResponseToPasteboard"));
}

void ActionExecutor::showNotification(const QString& messageText, const QString& informativeText) {
  if (d.notifier) {
    d.notifier->showNotification(messageText, informativeText, Action::Kind::NotificationClickAction::none(), nullptr);
  }
}

std::function<void(const Action&)> ActionExecutor::countTriggerInBackground(
    std::shared_ptr<platform::UserDefaults> counters) {
  static common::SerialQueue* queue = new common::SerialQueue("action-statistics");  // lives for the whole run
  return [counters = std::move(counters)](const Action& action) {
    if (!counters) return;
    // The task copies the shared pointer and the action, so both outlive the caller.
    queue->async([counters, action] { Statistic::incrementTriggerCount(action, *counters); });
  };
}

}  // namespace actions
