#pragma once
// The one place that decides how an action's run-time failure is shown. What
// the user can fix (a wrong path, a missing application or menu item) becomes
// the "Orvane Action Failed" notification naming the kind of action; platform
// calls that should not fail become a RuntimeActionError for the crash
// reporter, and only while the user allows diagnostics. Neither stops the app
// and neither is retried. Callable from any thread; returns at once.
#include <QString>
#include <memory>
#include <optional>

#include "actions/ActionDiagnostics.h"
#include "actions/ActionNotifier.h"
#include "actions/RuntimeActionError.h"
#include <functional>

#include "model/Action.h"

namespace actions {

class RuntimeErrorPresenter {
 public:
  struct Dependencies {
    std::shared_ptr<ActionNotifier> notifier;  // null: notices are dropped
    ActionDiagnostics diagnostics;
    // Shows a failure as an alert where notifications cannot be shown.
    std::function<void(const QString& title, const QString& body)> showAlert;
  };

  explicit RuntimeErrorPresenter(Dependencies dependencies);

  void actionFailed(const Action::Kind& kind);
  void actionFailed(Action::Kind::Case kindCase);
  // With what failed and why, in one sentence ("“/x” does not exist.").
  void actionFailed(Action::Kind::Case kindCase, const QString& reason);
  void internalFailure(const Action::Kind& kind, const QString& operation, std::optional<qint64> code = std::nullopt);
  void internalFailure(Action::Kind::Case kindCase, const QString& operation,
                       std::optional<qint64> code = std::nullopt);
  // A menu walk that failed. `refusedPressError` is the Accessibility error of
  // an item that exists but refused the press; the other failures (missing
  // menu bar, submenu or item) are the user's to fix and carry none.
  void menuCommandFailed(std::optional<qint64> refusedPressError);
  void clipboardRestoreFailed();

  // The notification texts.
  static QString actionFailedTitle();
  static QString actionFailedBody(Action::Kind::Case kindCase, const QString& reason = QString());

 private:
  Dependencies d;
};

}  // namespace actions
