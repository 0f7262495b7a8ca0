#pragma once
// How often each key binding runs, per local calendar day, kept in "usage.json"
// beside the configuration. The hint window uses the recency-weighted score to
// emphasise bindings the user runs often. The file is private to the app.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "model/LeaderKey.h"

struct KeyBindingUsageDailyBucket {
  std::map<QUuid, qint64> bindingCounts;
  std::map<QString, qint64> leaderCounts;  // "hold" / "tap"
  qint64 totalTriggerCount = 0;
  bool operator==(const KeyBindingUsageDailyBucket&) const = default;
};

struct KeyBindingUsageSummary {
  qint64 totalCount = 0;
  qint64 activeDayCount = 0;
  std::optional<QString> firstUsedDay;
  std::optional<QString> lastUsedDay;
  bool operator==(const KeyBindingUsageSummary&) const = default;
};

struct KeyBindingUsageData {
  int schemaVersion = 1;
  std::map<QString, KeyBindingUsageDailyBucket> dailyBuckets;  // day text -> bucket
  std::map<QUuid, KeyBindingUsageSummary> bindingSummaries;
  bool operator==(const KeyBindingUsageData&) const = default;

  // Pretty-printed, keys sorted; UUID-keyed dictionaries are objects keyed by
  // the upper-case UUID text.
  QByteArray encode() const;
  // Throws common::DecodingError. The stored schema version is not kept.
  static KeyBindingUsageData decode(const QByteArray& bytes);
};

namespace platform {
class UserDefaults;
}

class KeyBindingUsageStore {
 public:
  struct Options {
    QString usageFile;               // empty: defaultUsageFile()
    std::optional<QTimeZone> timeZone;  // defines days; empty: the system zone at creation
    std::function<bool()> isEnabledProvider;  // empty: isEnabled(userDefaults), or on without them
    std::shared_ptr<platform::UserDefaults> userDefaults;
    std::shared_ptr<common::Clock> clock;     // empty: the system clock
  };

  KeyBindingUsageStore();
  explicit KeyBindingUsageStore(Options options);
  ~KeyBindingUsageStore();

  static QString defaultUsageFile();
  // True unless `userDefaults` hold false for "ShortcutUsageStatisticsEnabled".
  static bool isEnabled(platform::UserDefaults& userDefaults);

  // Counts one execution at `date` (seconds since 1970). Runs on the caller's thread.
  void recordExecution(const QUuid& bindingID, const LeaderKey& leaderKey, double date);
  // Counts one execution now (by the store's clock) on the store's own queue, so
  // the caller never waits for the file write.
  void recordExecutionInBackground(const QUuid& bindingID, const LeaderKey& leaderKey);
  // Waits until background recordings submitted so far are done.
  void waitUntilIdle();

  std::optional<KeyBindingUsageSummary> summary(const QUuid& bindingID) const;
  // Sum over the days the binding ran of count × 2^(−age in days / 14).
  double decayedUsageCount(const QUuid& bindingID, double date) const;

  // Day text "YYYY-MM-DD" of the moment in the store's time zone.
  QString dayString(double date) const;
  static std::optional<QDate> date(const QString& dayString);
  // Keeps the newest 400 days (plus `keepingDay`) and rebuilds the summaries.
  static KeyBindingUsageData pruned(const KeyBindingUsageData& data, const QString& keepingDay);

  const QString& usageFile() const { return m_usageFile; }

 private:
  void loadIfNeededLocked() const;
  void writeLocked(const KeyBindingUsageData& data);
  void writeFailedLocked(const std::exception& error);

  QString m_usageFile;
  QTimeZone m_timeZone;
  std::function<bool()> m_isEnabledProvider;
  std::shared_ptr<common::Clock> m_clock;
  mutable std::recursive_mutex m_lock;
  mutable std::optional<KeyBindingUsageData> m_cachedData;
  // The failure last written to the log: a write that keeps failing the same
  // way is logged once, until a write succeeds. Under m_lock.
  QString m_loggedWriteFailure;
  std::unique_ptr<common::SerialQueue> m_queue;
};
