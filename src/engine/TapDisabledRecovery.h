#pragma once
// What the engine does when its event tap is switched off (the X server
// refused a grab, or the tap let the keyboard go because the engine answered
// too late): it reports repeated disables (diagnostics at once, the user once
// the tap is back) and turns the tap on again, at once or, while another
// program holds the keyboard, as soon as that program lets go (polled with a
// growing interval). Everything runs on the engine thread; the neighbours are
// the engine's own.
#include <QString>
#include <cstdint>
#include <functional>

#include "engine/EngineNeighbours.h"
#include "engine/TapDisabledReportGate.h"

class TapDisabledRecovery {
 public:
  struct Neighbours {
    std::function<double()> now;  // monotonic seconds
    // Whether the engine means its tap to be on, and the global switch.
    std::function<bool()> shouldKeepTapEnabled;
    std::function<bool()> globalEnabled;
    std::function<bool()> diagnosticsAllowed;
    EngineDiagnostics diagnostics;
    std::function<bool()> isSecureInputEnabled;
    std::function<bool()> isTapEnabled;
    std::function<void()> enableTap;  // the engine's own enable step
    std::function<void(double delay, std::function<void()> work)> scheduleOnEngineThread;
    std::function<void(const QString& text)> note;  // the input activity log
    // Shows a notification (the engine hops to the main thread).
    std::function<void(const QString& title, const QString& text)> notify;
  };

  explicit TapDisabledRecovery(Neighbours neighbours);

  // Counts a tap-disabled notice; other event types are ignored.
  void recordDisabled(std::uint32_t type);
  // Turns the tap on again, now or once secure input has cleared.
  void reenable();
  // Once the tap is on again: tells the user of repeated disables, once.
  void postNotificationIfPending();
  // The engine stopped or was switched off: nothing is pending any more.
  void reset();

  const TapDisabledReportGate& reportGate() const { return m_reportGate; }
  bool isWaitingForSecureInputToClear() const { return m_waitingForSecureInput; }

 private:
  void pollSecureInput(double delay);

  Neighbours n;
  TapDisabledReportGate m_reportGate;
  bool m_waitingForSecureInput = false;
  bool m_notificationPending = false;
  TapDisabledReportGate::Reason m_notificationReason = TapDisabledReportGate::Reason::userInput;
};
