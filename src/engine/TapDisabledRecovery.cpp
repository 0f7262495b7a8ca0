/*
 * Handles an event tap that has been switched off, along two separate paths. recordDisabled()
 * passes notices to the report gate and, when the gate reports, sends diagnostics and marks a user
 * notification as pending; postNotificationIfPending() shows it once the tap is on. reenable()
 * switches the tap on at once or starts pollSecureInput(), which reschedules itself until the
 * keyboard is free or the tap is no longer wanted. reset() clears the gate and both flags.
 */
#include "engine/TapDisabledRecovery.h"

#include <algorithm>

#include "platform/EventTap.h"

namespace {

const QString kRecoveredTitle = QStringLiteral("Orvane Recovered Shortcuts");
const QString kRecoveredText = QStringLiteral(
    "The X server took Orvane's keyboard grab away several times. Orvane restored its shortcuts automatically.");
// The tap lets the keyboard go itself when the engine leaves a key unanswered
// too long.
const QString kRecoveredAfterTimeoutText = QStringLiteral(
    "The computer was too busy for Orvane to answer keys in time, so Orvane let go of the keyboard several times "
    "and the keys went on as typed. Orvane restored its shortcuts automatically.");

}  // namespace

TapDisabledRecovery::TapDisabledRecovery(Neighbours neighbours) : n(std::move(neighbours)) {}

void TapDisabledRecovery::recordDisabled(std::uint32_t type) {
  TapDisabledReportGate::Reason reason;
  if (type == platform::kTapDisabledByTimeout) {
    reason = TapDisabledReportGate::Reason::timeout;
  } else if (type == platform::kTapDisabledByUserInput) {
    reason = TapDisabledReportGate::Reason::userInput;
  } else {
    return;
  }
  const double now = n.now();
  const bool enabledGlobally = n.globalEnabled();
  const bool expectedEnabled = n.shouldKeepTapEnabled();
  const bool diagnosticsAllowed = n.diagnosticsAllowed();
  if (expectedEnabled && enabledGlobally) {
    // No report comes back below the gate's threshold or inside its cooldown, and then neither
    // diagnostics nor a notification follow.
    const auto report = m_reportGate.record(reason, now);
    if (!report) return;
    if (n.diagnostics.leaveBreadcrumb && diagnosticsAllowed) {
      n.diagnostics.leaveBreadcrumb(QStringLiteral("tapDisabledReported"),
                                    {{"reason", report->reason},
                                     {"count", report->count},
                                     {"window", report->window},
                                     {"globalEnabled", true},
                                     {"engineExpectedEnabled", true}});
    }
    if (diagnosticsAllowed) {
      if (n.diagnostics.refreshCrashReporterAttributes) n.diagnostics.refreshCrashReporterAttributes();
      if (n.diagnostics.sendHandledError) {
        n.diagnostics.sendHandledError(
            TapDisabledRuntimeError{report->reason, report->count, report->window}.description());
      }
    }
    // The user hears of it once the tap is really back (see the enable step).
    m_notificationPending = true;
    // The reason of the disable that completed the report picks the message, even if earlier ones
    // differed.
    m_notificationReason = reason;
  } else {
    // A disable while the tap is meant to be off, or the global switch is off, breaks the run:
    // counting starts again from zero and the cooldown is dropped too.
    m_reportGate.reset();
    if (n.diagnostics.leaveBreadcrumb && diagnosticsAllowed) {
      n.diagnostics.leaveBreadcrumb(QStringLiteral("tapDisabledIgnored"),
                                    {{"reason", TapDisabledReportGate::text(reason)},
                                     {"globalEnabled", enabledGlobally},
                                     {"engineExpectedEnabled", expectedEnabled}});
    }
  }
}

void TapDisabledRecovery::postNotificationIfPending() {
  // The flag stays set while the tap is off, so a later call can still notify.
  if (!m_notificationPending || !n.isTapEnabled()) return;
  m_notificationPending = false;
  n.notify(kRecoveredTitle, m_notificationReason == TapDisabledReportGate::Reason::timeout ? kRecoveredAfterTimeoutText
                                                                                        : kRecoveredText);
}

void TapDisabledRecovery::reenable() {
  if (!n.shouldKeepTapEnabled()) return;
  if (!n.isSecureInputEnabled()) {
    n.enableTap();
    return;
  }
  // One wait is enough: a second call while polling would start another chain of scheduled checks.
  if (m_waitingForSecureInput) return;
  m_waitingForSecureInput = true;
  n.note(QStringLiteral("keyboard grab restore deferred — another program holds the keyboard"));
  pollSecureInput(0.5);
}

void TapDisabledRecovery::reset() {
  m_reportGate.reset();
  m_waitingForSecureInput = false;
  m_notificationPending = false;
}

void TapDisabledRecovery::pollSecureInput(double delay) {
  n.scheduleOnEngineThread(delay, [this, delay] {
    if (!n.shouldKeepTapEnabled()) {
      m_waitingForSecureInput = false;
      return;
    }
    if (n.isSecureInputEnabled()) {
      // Starting from 0.5, the delays go 1, 2, 4 and then stay at 5.
      pollSecureInput(std::min(delay * 2, 5.0));
      return;
    }
    m_waitingForSecureInput = false;
    n.note(QStringLiteral("keyboard grab restored — the keyboard is free again"));
    n.enableTap();
  });
}
