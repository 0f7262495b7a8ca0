/*
 * Turns action failures into a notice for the user, a diagnostic report, or both. Notices go
 * through the notifier, with an alert handed along as fallback for failed actions; reports go to
 * the crash reporter callbacks and depend on consent. The two paths are separate, so a missing
 * notifier does not hold back a report, and missing consent does not hold back a notice.
 */
#include "actions/RuntimeErrorPresenter.h"

#include <QCoreApplication>

#include "actions/ActionsTranslation.h"

namespace actions {

namespace {

// The diagnostics name of a case: the payload never matters, so any value of
// the case will do.
QString diagnosticsName(Action::Kind::Case kindCase) { return Action::Kind::caseName(kindCase); }

}  // namespace

RuntimeErrorPresenter::RuntimeErrorPresenter(Dependencies dependencies) : d(std::move(dependencies)) {}

QString RuntimeErrorPresenter::actionFailedTitle() { return tr("Orvane Action Failed"); }

QString RuntimeErrorPresenter::actionFailedBody(Action::Kind::Case kindCase, const QString& reason) {
  // Comes before the reason is looked at, so a reason given for this kind is not shown.
  if (kindCase == Action::Kind::Case::runAppleScript) {
    return tr("AppleScript cannot run on Linux. Choose another action type for this key binding in Key Bindings.");
  }
  // The reason lands in front of another sentence and needs its own full stop: "No such file."
  // gives "Open File could not complete: No such file. Check the action settings…". Passing both
  // values in one arg call keeps a "%1" inside the reason from being replaced.
  if (!reason.isEmpty()) {
    return tr("%1 could not complete: %2 Check the action settings in Key Bindings.")
        .arg(failureDisplayName(kindCase), reason);
  }
  return tr("%1 could not complete. Check the action settings in Key Bindings.").arg(failureDisplayName(kindCase));
}

void RuntimeErrorPresenter::actionFailed(const Action::Kind& kind) { actionFailed(kind.kindCase()); }

void RuntimeErrorPresenter::actionFailed(Action::Kind::Case kindCase) { actionFailed(kindCase, QString()); }

void RuntimeErrorPresenter::actionFailed(Action::Kind::Case kindCase, const QString& reason) {
  // Without a notifier no alert appears either, since the alert is only handed over as the
  // notifier's fallback.
  if (!d.notifier) return;
  const QString title = actionFailedTitle();
  const QString body = actionFailedBody(kindCase, reason);
  std::function<void()> fallback;
  // Copies the callback and both texts, so the fallback does not depend on this object still
  // existing when it runs.
  if (d.showAlert) fallback = [show = d.showAlert, title, body] { show(title, body); };
  d.notifier->showNotification(title, body, Action::Kind::NotificationClickAction::showKeyBindingsWindow(),
                               std::move(fallback));
}

void RuntimeErrorPresenter::internalFailure(const Action::Kind& kind, const QString& operation,
                                            std::optional<qint64> code) {
  internalFailure(kind.kindCase(), operation, code);
}

void RuntimeErrorPresenter::internalFailure(Action::Kind::Case kindCase, const QString& operation,
                                            std::optional<qint64> code) {
  const RuntimeActionError error{diagnosticsName(kindCase), operation, code};
  const ActionDiagnostics& diagnostics = d.diagnostics;
  // A missing consent callback counts as no consent. Consent is asked for at each failure, so a
  // change applies from the next one.
  if (!diagnostics.isConsentEnabled || !diagnostics.isConsentEnabled()) return;
  // Runs before the report so that the attributes are up to date when the error is handed over.
  if (diagnostics.refreshCrashReporterAttributes) diagnostics.refreshCrashReporterAttributes();
  if (diagnostics.notifyHandledError) diagnostics.notifyHandledError(RuntimeActionError::domain, error.errorDescription());
}

void RuntimeErrorPresenter::menuCommandFailed(std::optional<qint64> refusedPressError) {
  actionFailed(Action::Kind::Case::menuCommand);
  // The user is notified either way; only a press that was refused with a code is also reported. A
  // code of 0 would count as present.
  if (refusedPressError) {
    internalFailure(Action::Kind::Case::menuCommand, QStringLiteral("performMenuItemAction"), *refusedPressError);
  }
}

void RuntimeErrorPresenter::clipboardRestoreFailed() {
  if (d.notifier) {
    // The text did go in, so this notice has no click action and no alert fallback.
    d.notifier->showNotification(
        tr("Orvane Clipboard Restore Failed"),
        tr("Insert Text completed, but Orvane could not restore the previous clipboard contents."),
        Action::Kind::NotificationClickAction::none(), nullptr);
  }
  internalFailure(Action::Kind::Case::insertText, QStringLiteral("restorePasteboard"));
}

}  // namespace actions
