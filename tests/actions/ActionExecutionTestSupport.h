/*
 * Gives the action tests an error presenter that keeps everything it is told: notifications go to
 * a recording notifier, and diagnostics are appended in order to one list of texts.
 */
#pragma once
// A presenter whose notifications and crash reports are recorded.
#include <QStringList>
#include <memory>

#include "actions/RuntimeErrorPresenter.h"
#include "support/RecordingActionBoundary.h"

struct RecordedFailures {
  std::shared_ptr<testing_support::RecordingActionNotifier> notifier =
      std::make_shared<testing_support::RecordingActionNotifier>();
  bool consent = true;
  QStringList reports;  // "attributes", then "<domain>: <description>"

  // The callbacks hold this struct's address, so it has to outlive the presenter and stay in
  // place. Consent is read at each call, which lets a test change it after the presenter was
  // built.
  std::shared_ptr<actions::RuntimeErrorPresenter> presenter() {
    actions::ActionDiagnostics diagnostics;
    diagnostics.isConsentEnabled = [this] { return consent; };
    diagnostics.refreshCrashReporterAttributes = [this] { reports << "attributes"; };
    diagnostics.notifyHandledError = [this](const QString& domain, const QString& text) { reports << domain + ": " + text; };
    return std::make_shared<actions::RuntimeErrorPresenter>(actions::RuntimeErrorPresenter::Dependencies{notifier, diagnostics, {}});
  }
  // An absent body is written as a dash, so a title T without a body reads "T | -".
  QStringList notificationBodies() const {
    QStringList out;
    for (const auto& posted : notifier->posted()) out << posted.title + " | " + posted.body.value_or("-");
    return out;
  }
};
