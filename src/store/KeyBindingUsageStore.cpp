/*
 * Counts how often bindings are triggered, per day and in total, and keeps the counts in one JSON
 * file. The file is loaded once into m_cachedData; a recording updates a copy, prunes old days,
 * puts the copy back as the cache and rewrites the whole file, all under m_lock. Background
 * recordings go through a serial queue and end in the same method. Queries read the same cache
 * under the same lock. A failed write leaves the cache ahead of the file, and the next recording
 * writes everything again.
 */
#include "store/KeyBindingUsageStore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "common/AtomicFile.h"
#include "common/JSONWriter.h"
#include "common/Paths.h"
#include "common/RegularFile.h"
#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationErrorReporting.h"

namespace {

constexpr int kMaximumDayBuckets = 400;
constexpr double kHalfLifeDays = 14.0;

// Gives the 36-character form without braces that decodeUuidKey insists on; the two must change
// together.
QString usageUuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QUuid decodeUuidKey(const common::JSONDecoder& at, const QString& text) {
  const QUuid id = QUuid::fromString(text);
  // fromString answers malformed text with the null UUID, so a null result is an error unless the
  // text spells out that UUID. The length check refuses the braced form of 38 characters, which
  // fromString would accept.
  if (text.size() != 36 || (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))) {
    at.failMember(text, QStringLiteral("Attempted to decode UUID from invalid UUID string."));
  }
  return id;
}

QJsonObject bucketToJSON(const KeyBindingUsageDailyBucket& bucket) {
  QJsonObject counts;
  for (const auto& [id, count] : bucket.bindingCounts) counts.insert(usageUuidText(id), static_cast<double>(count));
  QJsonObject leaders;
  for (const auto& [kind, count] : bucket.leaderCounts) leaders.insert(kind, static_cast<double>(count));
  return QJsonObject{{QStringLiteral("bindingCounts"), counts},
                     {QStringLiteral("leaderCounts"), leaders},
                     {QStringLiteral("totalTriggerCount"), static_cast<double>(bucket.totalTriggerCount)}};
}

KeyBindingUsageDailyBucket bucketFromJSON(const common::JSONDecoder& d) {
  KeyBindingUsageDailyBucket bucket;
  const common::JSONDecoder counts = d.member(QStringLiteral("bindingCounts"));
  counts.requireObject();
  for (const QString& key : counts.keys()) {
    // Keys that differ only in letter case name the same UUID; the one visited later replaces the
    // earlier count.
    bucket.bindingCounts[decodeUuidKey(counts, key)] = counts.member(key).decodeInt64();
  }
  const common::JSONDecoder leaders = d.member(QStringLiteral("leaderCounts"));
  leaders.requireObject();
  for (const QString& key : leaders.keys()) bucket.leaderCounts[key] = leaders.member(key).decodeInt64();
  bucket.totalTriggerCount = d.member(QStringLiteral("totalTriggerCount")).decodeInt64();
  return bucket;
}

QJsonObject summaryToJSON(const KeyBindingUsageSummary& summary) {
  QJsonObject o{{QStringLiteral("activeDayCount"), static_cast<double>(summary.activeDayCount)},
                {QStringLiteral("totalCount"), static_cast<double>(summary.totalCount)}};
  // An unset day is left out of the object, and summaryFromJSON reads the absence back as unset.
  if (summary.firstUsedDay) o.insert(QStringLiteral("firstUsedDay"), *summary.firstUsedDay);
  if (summary.lastUsedDay) o.insert(QStringLiteral("lastUsedDay"), *summary.lastUsedDay);
  return o;
}

KeyBindingUsageSummary summaryFromJSON(const common::JSONDecoder& d) {
  KeyBindingUsageSummary summary;
  summary.activeDayCount = d.member(QStringLiteral("activeDayCount")).decodeInt64();
  if (auto first = d.optionalMember(QStringLiteral("firstUsedDay"))) summary.firstUsedDay = first->decodeString();
  if (auto last = d.optionalMember(QStringLiteral("lastUsedDay"))) summary.lastUsedDay = last->decodeString();
  summary.totalCount = d.member(QStringLiteral("totalCount")).decodeInt64();
  return summary;
}

// The crash reporter hears of a failed write (the log has it too); the user
// is not told, and the counts stay in memory for the next attempt.
void reportUsageWriteFailure(const std::exception& error) {
  const auto [domain, code] = errorDomainAndCode(error);
  const ConfigurationRuntimeError report{QStringLiteral("shortcutUsageWriteFailed"), QStringLiteral("writeUsageData"),
                                         domain, code, {}};
  // Without a registered handler the report ends here.
  if (const auto notifyError = ConfigurationStoreRuntimeErrorHandling::notifyError()) notifyError(report);
}

FileError fileErrorFromErrno(const QString& path, const QString& action, const QString& fallbackReason) {
  // errno is copied before any other call can change it. The caller has to set it to 0 before the
  // step that may fail, since 0 is how a failure without a system error is told apart; that case
  // becomes EIO with the fallback text.
  const int number = errno;
  if (number != 0) return FileError::fromErrno(number, path, action);
  return FileError(QStringLiteral("posix"), EIO, fallbackReason);
}

}  // namespace

QByteArray KeyBindingUsageData::encode() const {
  QJsonObject buckets;
  for (const auto& [day, bucket] : dailyBuckets) buckets.insert(day, bucketToJSON(bucket));
  QJsonObject summaries;
  for (const auto& [id, summary] : bindingSummaries) summaries.insert(usageUuidText(id), summaryToJSON(summary));
  const QJsonObject root{{QStringLiteral("bindingSummaries"), summaries},
                         {QStringLiteral("dailyBuckets"), buckets},
                         {QStringLiteral("schemaVersion"), 1}};
  return common::writeJSON(root);
}

KeyBindingUsageData KeyBindingUsageData::decode(const QByteArray& bytes) {
  const common::JSONDecoder root = common::parseJSON(bytes);
  root.requireObject();
  KeyBindingUsageData data;
  const common::JSONDecoder summaries = root.member(QStringLiteral("bindingSummaries"));
  summaries.requireObject();
  for (const QString& key : summaries.keys()) {
    data.bindingSummaries[decodeUuidKey(summaries, key)] = summaryFromJSON(summaries.member(key));
  }
  const common::JSONDecoder buckets = root.member(QStringLiteral("dailyBuckets"));
  buckets.requireObject();
  for (const QString& day : buckets.keys()) data.dailyBuckets[day] = bucketFromJSON(buckets.member(day));
  // The member must be present and an integer, but its value does not influence how the rest is
  // read.
  root.member(QStringLiteral("schemaVersion")).decodeInt();
  data.schemaVersion = 1;
  return data;
}

KeyBindingUsageStore::KeyBindingUsageStore() : KeyBindingUsageStore(Options{}) {}

KeyBindingUsageStore::KeyBindingUsageStore(Options options)
    : m_usageFile(options.usageFile.isEmpty() ? defaultUsageFile() : options.usageFile),
      m_timeZone(options.timeZone ? *options.timeZone : QTimeZone::systemTimeZone()),
      m_isEnabledProvider(options.isEnabledProvider),
      m_clock(options.clock ? options.clock : common::Clock::system()),
      m_queue(std::make_unique<common::SerialQueue>("name.tirl.Orvane.usage-recording")) {
  // The default provider asks the preferences on each call, so a changed setting applies from the
  // next recording on. Without preferences, recording is on.
  if (!m_isEnabledProvider) {
    m_isEnabledProvider = [defaults = options.userDefaults] { return !defaults || isEnabled(*defaults); };
  }
}

KeyBindingUsageStore::~KeyBindingUsageStore() {
  // Finish queued recordings while the members they use still exist.
  m_queue.reset();
}

QString KeyBindingUsageStore::defaultUsageFile() { return common::paths::usageFile(); }

// A setting that was never stored means on, while a stored value that cannot be read as a boolean
// means off.
bool KeyBindingUsageStore::isEnabled(platform::UserDefaults& defaults) {
  const auto value = defaults.value(PreferenceKeys::ShortcutUsageStatisticsEnabled);
  if (!value) return true;
  return platform::UserDefaults::toBool(*value).value_or(false);
}

// Takes seconds since the epoch and names the calendar day in m_timeZone. Rounding down keeps the
// last instant of a day in that day: in UTC, 86399.9995 s becomes 86399999 ms, still 1970-01-01.
// The zero padding matters, because pruning and the first and last day comparisons rely on text
// order being date order.
QString KeyBindingUsageStore::dayString(double date) const {
  const QDate day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date * 1000.0)), m_timeZone).date();
  const int year = day.isValid() ? day.year() : 1970;
  const int month = day.isValid() ? day.month() : 1;
  const int dayOfMonth = day.isValid() ? day.day() : 1;
  return QString::asprintf("%04d-%02d-%02d", year, month, dayOfMonth);
}

// Empty and non-numeric parts are skipped, and exactly three numbers must remain. "2025-05-01"
// gives 2025, 5 and 1; "2025-02-30" also has three numbers but is no calendar day and gives
// nullopt.
std::optional<QDate> KeyBindingUsageStore::date(const QString& dayString) {
  std::vector<int> numbers;
  for (const QString& part : dayString.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = part.toInt(&ok, 10);
    if (ok) numbers.push_back(n);
  }
  if (numbers.size() != 3) return std::nullopt;
  const QDate d(numbers[0], numbers[1], numbers[2]);
  if (!d.isValid()) return std::nullopt;
  return d;
}

// Once more than 400 days are held, the oldest are dropped and the summaries are rebuilt from the
// days that remain. Totals then cover those days only, and a binding used on none of them loses
// its summary. Up to the limit the data comes back unchanged.
KeyBindingUsageData KeyBindingUsageStore::pruned(const KeyBindingUsageData& data, const QString& keepingDay) {
  // std::map already iterates day texts in ascending text order.
  if (data.dailyBuckets.size() <= static_cast<size_t>(kMaximumDayBuckets)) return data;

  KeyBindingUsageData result;
  result.schemaVersion = 1;
  const size_t dropCount = data.dailyBuckets.size() - kMaximumDayBuckets;
  size_t index = 0;
  for (const auto& [day, bucket] : data.dailyBuckets) {
    // With 401 days dropCount is 1, so index 0 goes and 1 to 400 stay. If index 0 is keepingDay it
    // stays too, and 401 days remain.
    if (index++ >= dropCount || day == keepingDay) result.dailyBuckets[day] = bucket;
  }
  for (const auto& [day, bucket] : result.dailyBuckets) {
    for (const auto& [id, count] : bucket.bindingCounts) {
      KeyBindingUsageSummary& summary = result.bindingSummaries[id];
      summary.totalCount += count;
      summary.activeDayCount += 1;
      // Days arrive in ascending order, so the first visit fixes firstUsedDay and the last visit
      // leaves the right lastUsedDay.
      if (!summary.firstUsedDay) summary.firstUsedDay = day;
      summary.lastUsedDay = day;
    }
  }
  return result;
}

// The caller must hold m_lock. The file is read at most once per store, so changes made to it on
// disk afterwards are not seen and are overwritten by the next successful write.
void KeyBindingUsageStore::loadIfNeededLocked() const {
  if (m_cachedData) return;
  KeyBindingUsageData data;
  std::optional<QByteArray> bytes;
  {
    // A missing, unreadable or refused file (not a regular file, too large)
    // gives empty statistics, like a damaged one.
    const common::RegularFileContents file = common::readRegularFile(m_usageFile, common::kMaximumInputFileSize);
    bytes = file.bytes;
  }
  if (bytes) {
    try {
      data = KeyBindingUsageData::decode(*bytes);
    } catch (const common::DecodingError&) {
      // A damaged file gives empty statistics; the next recording replaces it.
      data = KeyBindingUsageData{};
    }
  }
  data.schemaVersion = 1;
  m_cachedData = std::move(data);
}

void KeyBindingUsageStore::recordExecution(const QUuid& bindingID, const LeaderKey& leaderKey, double date) {
  // Checked before anything is loaded, so with statistics off the file is neither read nor
  // written.
  if (!m_isEnabledProvider()) return;
  std::lock_guard lock(m_lock);
  loadIfNeededLocked();
  KeyBindingUsageData data = *m_cachedData;

  const QString day = dayString(date);
  const QString leaderKind = leaderKey.isTap() ? QStringLiteral("tap") : QStringLiteral("hold");
  KeyBindingUsageDailyBucket bucket = data.dailyBuckets.count(day) ? data.dailyBuckets[day] : KeyBindingUsageDailyBucket{};
  const auto existingCount = bucket.bindingCounts.find(bindingID);
  // This has to be settled before the increment below, which creates the entry. It decides whether
  // activeDayCount grows, so three uses on one day add 3 to totalCount but only 1 to
  // activeDayCount.
  const bool firstOfDay = existingCount == bucket.bindingCounts.end() || existingCount->second <= 0;
  bucket.bindingCounts[bindingID] += 1;
  bucket.leaderCounts[leaderKind] += 1;
  bucket.totalTriggerCount += 1;
  data.dailyBuckets[day] = bucket;

  auto summaryIt = data.bindingSummaries.find(bindingID);
  if (summaryIt != data.bindingSummaries.end()) {
    KeyBindingUsageSummary& s = summaryIt->second;
    s.totalCount += 1;
    if (firstOfDay) s.activeDayCount += 1;
    // Days can arrive out of order, for instance after the system clock was set back. Taking the
    // minimum and maximum widens the range instead of moving it.
    s.firstUsedDay = s.firstUsedDay ? std::min(*s.firstUsedDay, day) : day;
    s.lastUsedDay = s.lastUsedDay ? std::max(*s.lastUsedDay, day) : day;
  } else {
    data.bindingSummaries[bindingID] = KeyBindingUsageSummary{1, firstOfDay ? 1 : 0, day, day};
  }

  // Passing the day protects the bucket just updated, even when it is the oldest one.
  data = pruned(data, day);
  // The cache is replaced before writing, so a failed write does not lose this recording in
  // memory.
  m_cachedData = data;
  writeLocked(data);
}

void KeyBindingUsageStore::recordExecutionInBackground(const QUuid& bindingID, const LeaderKey& leaderKey) {
  // The time is taken now and not when the queue gets to the task, so a use just before midnight
  // counts for its own day. The task refers to this store, which is why the destructor drops the
  // queue first.
  const double now = m_clock->now();
  m_queue->async([this, bindingID, leaderKey, now] { recordExecution(bindingID, leaderKey, now); });
}

void KeyBindingUsageStore::waitUntilIdle() { m_queue->waitUntilIdle(); }

void KeyBindingUsageStore::writeLocked(const KeyBindingUsageData& data) {
  const QString folder = QFileInfo(m_usageFile).absolutePath();
  QString error;
  // Cleared so that a value left by some earlier call is not reported as the reason the folder
  // could not be created.
  errno = 0;
  if (!common::ensurePrivateDirectory(folder, &error)) {
    writeFailedLocked(fileErrorFromErrno(folder, QStringLiteral("create folder"), error));
    return;
  }
  const QByteArray bytes = data.encode();
  // The bytes are decoded again before the file is touched, so text that could not be read back
  // never replaces the existing statistics.
  try {
    (void)KeyBindingUsageData::decode(bytes);
  } catch (const common::DecodingError& e) {
    writeFailedLocked(e);
    return;
  }
  const common::WriteResult result = common::writeFileAtomically(m_usageFile, bytes, common::kPrivateFileMode);
  if (!result) {
    writeFailedLocked(FileError::fromErrno(result.errorNumber, m_usageFile, QStringLiteral("write")));
    return;
  }
  // After a success the same reason counts as new and is logged again if it returns.
  m_loggedWriteFailure.clear();
}

void KeyBindingUsageStore::writeFailedLocked(const std::exception& error) {
  const QString reason = QString::fromUtf8(error.what());
  // Repeats of one reason are logged once but reported each time: fifty recordings that fail alike
  // give one log line and fifty reports.
  if (reason != m_loggedWriteFailure) {
    qWarning().noquote() << QStringLiteral("Usage statistics not saved: %1").arg(reason);
    m_loggedWriteFailure = reason;
  }
  reportUsageWriteFailure(error);
}

// Returns nullopt when the statistics have no entry for the binding.
std::optional<KeyBindingUsageSummary> KeyBindingUsageStore::summary(const QUuid& bindingID) const {
  std::lock_guard lock(m_lock);
  loadIfNeededLocked();
  const auto it = m_cachedData->bindingSummaries.find(bindingID);
  if (it == m_cachedData->bindingSummaries.end()) return std::nullopt;
  return it->second;
}

double KeyBindingUsageStore::decayedUsageCount(const QUuid& bindingID, double date) const {
  const QString today = dayString(date);
  std::map<QString, KeyBindingUsageDailyBucket> buckets;
  {
    // The buckets are copied so that the lock is released before the scoring loop and recordings
    // need not wait for it.
    std::lock_guard lock(m_lock);
    loadIfNeededLocked();
    buckets = m_cachedData->dailyBuckets;
  }
  const std::optional<QDate> todayDate = KeyBindingUsageStore::date(today);
  double score = 0;
  for (const auto& [day, bucket] : buckets) {
    const auto it = bucket.bindingCounts.find(bindingID);
    if (it == bucket.bindingCounts.end() || it->second <= 0) continue;
    const std::optional<QDate> bucketDate = KeyBindingUsageStore::date(day);
    // Decoding accepts any text as a day key, so a key that is no date is passed over here.
    if (!bucketDate || !todayDate) continue;
    // The age is a difference of calendar days, not of 24-hour spans, so daylight saving changes
    // do not shift it.
    const qint64 age = bucketDate->daysTo(*todayDate);
    // A day after the given date is ignored; a negative age would weigh more than a use today.
    if (age < 0) continue;
    // Weights halve every 14 days. Four uses today, four 14 days ago and four 28 days ago add 4, 2
    // and 1, a score of 7.
    score += static_cast<double>(it->second) * std::exp2(-static_cast<double>(age) / kHalfLifeDays);
  }
  return score;
}
