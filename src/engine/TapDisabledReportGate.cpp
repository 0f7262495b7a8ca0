/*
 * Decides when repeated tap disables are worth a report, using a sliding window, a threshold and a
 * cooldown, and formats the error text for it.
 */
#include "engine/TapDisabledReportGate.h"

#include <algorithm>
#include <cmath>

std::optional<TapDisabledReportGate::Report> TapDisabledReportGate::record(Reason reason, double now) {
  history.erase(std::remove_if(history.begin(), history.end(),
                               [&](const Record& r) { return r.timestamp < now - window; }),
                history.end());
  history.push_back({now, reason});
  if (static_cast<int>(history.size()) < threshold) return std::nullopt;
  // A disable within the cooldown stays in the history without a report: with the defaults,
  // disables at 0, 4 and 9 report at 9, one at 12 does not.
  if (lastReportTime && now - *lastReportTime < cooldown) return std::nullopt;
  lastReportTime = now;
  return Report{text(reason), static_cast<int>(history.size()), window};
}

QString TapDisabledRuntimeError::description() const {
  // A decimal number with a fraction: 10 gives "10.0".
  QString windowText = QString::number(window, 'g', 15);
  if (std::isfinite(window) && !windowText.contains(QLatin1Char('.')) && !windowText.contains(QLatin1Char('e'))) {
    windowText += QStringLiteral(".0");
  }
  return QStringLiteral("The X server repeatedly interrupted the keyboard grab. reason=%1, count=%2, window=%3")
      .arg(reason)
      .arg(count)
      .arg(windowText);
}
