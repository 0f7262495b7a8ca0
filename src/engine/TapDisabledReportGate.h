#pragma once
// Counts the times the system switched the event tap off and decides when that
// has happened often enough to tell the user (and, with consent, the crash
// reporter): three times within ten seconds, at most once a minute.
#include <QString>
#include <optional>
#include <vector>

struct TapDisabledReportGate {
  enum class Reason { timeout, userInput };
  static QString text(Reason reason) {
    return reason == Reason::timeout ? QStringLiteral("timeout") : QStringLiteral("userInput");
  }

  struct Record {
    double timestamp = 0;  // seconds of uptime
    Reason reason = Reason::timeout;
  };

  struct Report {
    QString reason;
    int count = 0;
    double window = 0;
    bool operator==(const Report&) const = default;
  };

  std::vector<Record> history;
  std::optional<double> lastReportTime;
  double window = 10.0;
  int threshold = 3;
  double cooldown = 60.0;

  // Adds one disable at `now`; a report when it should be told.
  std::optional<Report> record(Reason reason, double now);
  // Forgets the history and the last report.
  void reset() {
    history.clear();
    lastReportTime.reset();
  }
};

// The handled error sent to the crash reporter for a report.
struct TapDisabledRuntimeError {
  QString reason;
  int count = 0;
  double window = 0;
  // "Repeated event tap disabled. reason=timeout, count=3, window=10.0"
  QString description() const;
};
