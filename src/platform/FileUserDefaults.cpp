#include "platform/FileUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QtDebug>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "common/AtomicFile.h"
#include "common/RegularFile.h"
#include "common/JSONWriter.h"
#include "common/Paths.h"

namespace platform {

// ---- typed reads shared by every implementation ----

bool UserDefaults::isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

std::optional<bool> UserDefaults::toBool(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (isNumber(value)) return value.toDouble() != 0.0;
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("0")) return false;
  }
  return std::nullopt;
}

std::optional<double> UserDefaults::numberValue(const QString& key) const {
  const auto v = value(key);
  if (!v || !isNumber(*v)) return std::nullopt;
  return v->toDouble();
}

std::optional<double> UserDefaults::persistentNumberValue(const QString& key) const {
  const auto v = persistentValue(key);
  if (!v || !isNumber(*v)) return std::nullopt;
  return v->toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
  const auto v = value(key);
  if (!v || v->typeId() != QMetaType::QString) return std::nullopt;
  return v->toString();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
  const auto v = value(key);
  if (!v || v->typeId() != QMetaType::QByteArray) return std::nullopt;
  return v->toByteArray();
}

std::optional<QDateTime> UserDefaults::dateValue(const QString& key) const {
  const auto v = value(key);
  if (!v || v->typeId() != QMetaType::QDateTime) return std::nullopt;
  return v->toDateTime();
}

std::optional<QStringList> UserDefaults::stringArrayValue(const QString& key) const {
  const auto v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QStringList) return v->toStringList();
  if (v->typeId() != QMetaType::QVariantList) return std::nullopt;
  QStringList out;
  for (const QVariant& element : v->toList()) {
    if (element.typeId() != QMetaType::QString) return std::nullopt;
    out.append(element.toString());
  }
  return out;
}

bool UserDefaults::boolValue(const QString& key) const { return optionalBoolValue(key).value_or(false); }

std::optional<bool> UserDefaults::optionalBoolValue(const QString& key) const {
  const auto v = value(key);
  return v ? toBool(*v) : std::nullopt;
}

std::optional<bool> UserDefaults::persistentBoolValue(const QString& key) const {
  const auto v = persistentValue(key);
  return v ? toBool(*v) : std::nullopt;
}

void UserDefaults::setStringArray(const QString& key, const QStringList& value) {
  QVariantList list;
  for (const QString& s : value) list.append(s);
  setValue(key, list);
}

std::shared_ptr<UserDefaults> standardUserDefaults() {
  static const std::shared_ptr<UserDefaults> fallback = std::make_shared<FileUserDefaults>(
      common::paths::preferencesDirectory(), QString::fromLatin1(common::paths::kBundleIdentifier));
  return fallback;
}

// ---- the shared domain of one suite file ----

namespace {

struct FileStamp {
  bool exists = false;
  quint64 inode = 0;
  qint64 size = 0;
  qint64 modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path) {
  struct stat st {};
  const QByteArray name = QFile::encodeName(path);
  if (::stat(name.constData(), &st) != 0) {
    // Nothing there, or a link to a file not there yet, is no file. A link
    // that cannot be followed otherwise (a loop) is a file that cannot be
    // used: the link itself stands for it.
    if (common::isMissingFile(path) || ::lstat(name.constData(), &st) != 0) return {};
  }
  return FileStamp{true, static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
                   static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Where reports of one kind go: the handler, or the reports waiting for one.
template <class Report>
struct Reports {
  std::mutex lock;
  std::function<void(const Report&)> handler;
  std::vector<Report> waiting;

  void report(const Report& item) {
    std::function<void(const Report&)> current;
    {
      std::lock_guard guard(lock);
      if (!handler) {
        waiting.push_back(item);
        return;
      }
      current = handler;
    }
    current(item);
  }

  void setHandler(std::function<void(const Report&)> newHandler) {
    std::vector<Report> pending;
    {
      std::lock_guard guard(lock);
      handler = newHandler;
      if (newHandler) pending.swap(waiting);
    }
    for (const Report& item : pending) newHandler(item);
  }
};

Reports<FileUserDefaults::SetAsideFile>& setAsideReports() {
  static auto* reports = new Reports<FileUserDefaults::SetAsideFile>();
  return *reports;
}

Reports<FileUserDefaults::WriteFailure>& writeFailureReports() {
  static auto* reports = new Reports<FileUserDefaults::WriteFailure>();
  return *reports;
}

// What one write of a suite file has to tell.
struct WriteOutcome {
  std::optional<FileUserDefaults::SetAsideFile> setAside;
  std::optional<FileUserDefaults::WriteFailure> failure;

  void report() const {
    if (setAside) setAsideReports().report(*setAside);
    if (failure) writeFailureReports().report(*failure);
  }
};

// The writes held back (FileUserDefaults::WriteHold): how many holds live,
// and the domains with changes to write when the last one ends.
struct WriteHolds {
  std::mutex lock;
  int depth = 0;
  std::vector<std::weak_ptr<FileUserDefaultsDomain>> pending;
};

// A failed write was told, and no write of any suite went through since: the
// suites share their folder, and one notice tells of them all.
std::atomic<bool> writeFailureTold{false};

WriteHolds& writeHolds() {
  static auto* holds = new WriteHolds();
  return *holds;
}

// Moves the file at `path` aside under a name of its own beside it, without
// opening it (a FIFO would wait, a device never end). The new name; nothing
// when it could not be moved (`gone` tells that there was nothing to move).
// A symbolic link to a regular file (dotfiles) stays where it is, and the
// values are written through it: the file it names is kept under the new name
// as a second name (which the replacing write leaves its only one) or a copy;
// `throughLink` tells so.
std::optional<QString> moveAside(const QString& path, bool* gone, bool* throughLink) {
  *gone = false;
  *throughLink = false;
  const QString base =
      path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
  const QFileInfo info(path);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const QString name = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) == 0) continue;  // never over another kept file
    if (info.isSymLink() && info.isFile()) {
      if (common::addFileName(path, name) || QFile::copy(path, name)) {
        *throughLink = true;
        return name;
      }
      qWarning("user defaults: cannot keep the file %s names as %s", qPrintable(path), qPrintable(name));
      return std::nullopt;
    }
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(name).constData()) == 0) return name;
    *gone = errno == ENOENT;
    qWarning("user defaults: cannot keep %s as %s: %s", qPrintable(path), qPrintable(name), std::strerror(errno));
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void FileUserDefaults::setSetAsideFileHandler(std::function<void(const SetAsideFile&)> handler) {
  setAsideReports().setHandler(std::move(handler));
}

void FileUserDefaults::setWriteFailureHandler(std::function<void(const WriteFailure&)> handler) {
  writeFailureReports().setHandler(std::move(handler));
}

class FileUserDefaultsDomain : public std::enable_shared_from_this<FileUserDefaultsDomain> {
 public:
  explicit FileUserDefaultsDomain(QString folder, QString path) : m_folder(std::move(folder)), m_path(std::move(path)) {}
  ~FileUserDefaultsDomain() {
    if (m_watcher) m_watcher->deleteLater();
    // The last user went while writes were held: its changes are written now.
    if (m_writeHeld) writeLocked().report();
  }

  static std::shared_ptr<FileUserDefaultsDomain> forPath(const QString& folder, const QString& path) {
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<FileUserDefaultsDomain>> registry;
    std::lock_guard lock(registryMutex);
    auto& slot = registry[path];
    if (auto existing = slot.lock()) return existing;
    auto created = std::make_shared<FileUserDefaultsDomain>(folder, path);
    slot = created;
    return created;
  }

  std::optional<QVariant> value(const QString& key, bool includeRegistered) {
    std::optional<QVariant> result;
    bool changedOnDisk = false;
    {
      std::lock_guard lock(m_mutex);
      changedOnDisk = refreshLocked();
      auto it = m_values.constFind(key);
      if (it != m_values.constEnd()) {
        result = *it;
      } else if (includeRegistered) {
        auto reg = m_registered.constFind(key);
        if (reg != m_registered.constEnd()) result = *reg;
      }
    }
    // A read may be the first to see another process's change: announce it.
    if (changedOnDisk) notify();
    return result;
  }

  bool exists() {
    bool changedOnDisk = false;
    bool result = false;
    {
      std::lock_guard lock(m_mutex);
      changedOnDisk = refreshLocked();
      // Held changes make the file as surely as written ones.
      result = m_stamp.exists || m_writeHeld;
    }
    if (changedOnDisk) notify();
    return result;
  }

  void set(const QString& key, const std::optional<QVariant>& value) {
    bool changed = false;
    WriteOutcome outcome;
    {
      std::lock_guard lock(m_mutex);
      changed = refreshLocked();
      const auto it = m_values.constFind(key);
      bool same = false;
      if (value) {
        same = it != m_values.constEnd() && *it == *value && it->typeId() == value->typeId();
        if (!same) m_values.insert(key, *value);
      } else {
        same = it == m_values.constEnd();
        if (!same) m_values.remove(key);
      }
      if (!same) {
        if (holdWriteLocked()) {
          m_heldChanges[key] = value;
        } else {
          outcome = writeLocked();
        }
        changed = true;
      }
    }
    outcome.report();
    if (changed) notify();
  }

  // Writes the changes held back by a WriteHold.
  void writeHeldChanges() {
    WriteOutcome outcome;
    {
      std::lock_guard lock(m_mutex);
      if (!m_writeHeld) return;
      m_writeHeld = false;
      m_heldChanges.clear();
      outcome = writeLocked();
    }
    outcome.report();
  }

  void registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) m_registered.insert(it.key(), it.value());
  }

  QVariantMap registered() {
    std::lock_guard lock(m_mutex);
    return m_registered;
  }

  UserDefaults::ListenerId addListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    const auto id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    if (!m_watcher && QCoreApplication::instance()) startWatchingLocked();
    return id;
  }

  void removeListener(UserDefaults::ListenerId id) {
    std::lock_guard lock(m_mutex);
    m_listeners.erase(id);
  }

  void checkForExternalChanges() {
    bool changed = false;
    {
      std::lock_guard lock(m_mutex);
      changed = refreshLocked();
      if (m_watcher && m_stamp.exists && !m_watcher->files().contains(m_path)) m_watcher->addPath(m_path);
    }
    if (changed) notify();
  }

 private:
  // Re-reads the file when it is not the one read last. True when the values changed.
  bool refreshLocked() {
    const FileStamp stamp = stampOf(m_path);
    if (m_loaded && stamp == m_stamp) return false;
    m_loaded = true;
    m_stamp = stamp;
    QVariantMap values;
    m_unusable.reset();
    if (stamp.exists) {
      // Bounded and regular files only: a FIFO or a device in the file's
      // place would block start-up or fill memory.
      common::RegularFileContents file = common::readRegularFile(m_path, FileUserDefaults::kMaximumFileSize);
      if (!file.bytes) {
        qWarning("user defaults: %s: %s", qPrintable(common::paths::abbreviateWithTilde(m_path)), qPrintable(file.error));
        // Keep what we had; the next write sets the file aside first.
        struct stat st {};
        const bool brokenLink = QFileInfo(m_path).isSymLink() && ::stat(QFile::encodeName(m_path).constData(), &st) != 0;
        m_unusable = brokenLink ? QStringLiteral("It is a symbolic link that cannot be followed: %1.").arg(file.error)
                                : file.error;
        return false;
      }
      const std::optional<QByteArray> bytes = std::move(file.bytes);
      QJsonParseError parseError{};
      const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
      if (!document.isObject()) {
        // Kept aside before the next write replaces it (an empty file holds nothing to keep).
        qWarning("user defaults: %s is not a JSON object; starting from an empty suite", qPrintable(m_path));
        if (!bytes->isEmpty()) m_unusable = QStringLiteral("It is not a JSON object.");
      } else {
        const QJsonObject object = document.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
          const QVariant decoded = FileUserDefaults::decodeValue(it.value());
          if (decoded.isValid()) values.insert(it.key(), decoded);
        }
      }
    }
    // Changes not yet written stay over what another process wrote.
    for (const auto& [key, value] : m_heldChanges) {
      if (value) {
        values.insert(key, *value);
      } else {
        values.remove(key);
      }
    }
    if (values == m_values) return false;
    m_values = values;
    return true;
  }

  // True when writes are held: this domain is written when the hold ends.
  bool holdWriteLocked() {
    WriteHolds& holds = writeHolds();
    std::lock_guard guard(holds.lock);
    if (holds.depth == 0) return false;
    if (!m_writeHeld) {
      m_writeHeld = true;
      holds.pending.push_back(weak_from_this());
    }
    return true;
  }

  // Writes the values; a file that could not be used is moved aside first,
  // as it is (never opened), and returned for the report. A failure is
  // returned once, until a write succeeds again.
  WriteOutcome writeLocked() {
    WriteOutcome outcome;
    QString error;
    errno = 0;
    if (!common::ensurePrivateDirectory(m_folder, &error)) {
      const QFileInfo folder(m_folder);
      if (folder.exists() && !folder.isDir()) {
        error += QStringLiteral(" Something that is not a folder is in its place.");
      } else if (errno != 0) {
        error = QStringLiteral("%1 %2.").arg(error, QString::fromLocal8Bit(std::strerror(errno)));
      }
      qWarning("user defaults: cannot create %s: %s", qPrintable(m_folder), qPrintable(error));
      outcome.failure = failureToTellLocked(error);
      return outcome;
    }
    std::optional<QString> keptAs;
    bool gone = false;
    bool throughLink = false;
    if (m_unusable) {
      keptAs = moveAside(m_path, &gone, &throughLink);
      // Replaced now, a file that could not be kept aside would be lost: it
      // stays until it can be kept.
      if (!keptAs && !gone) {
        outcome.failure = failureToTellLocked(
            QStringLiteral("The unusable file \"%1\" could not be set aside.").arg(m_path));
        return outcome;
      }
    }
    QJsonObject object;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
      object.insert(it.key(), FileUserDefaults::encodeValue(it.value()));
    }
    const auto result = common::writeFileAtomically(m_path, common::writeJSON(object), 0600);
    if (!result) qWarning("user defaults: cannot write %s: %s", qPrintable(m_path), qPrintable(result.error));
    if (!result && throughLink) {
      // Nothing was replaced: the file behind the link is still the one kept.
      QFile::remove(*keptAs);
      keptAs.reset();
    }
    m_stamp = stampOf(m_path);
    // Told once the file is no longer where it was: kept aside, or gone
    // meanwhile. One that is still there is tried again.
    if (m_unusable && !gone && (keptAs || result.ok)) {
      outcome.setAside = FileUserDefaults::SetAsideFile{m_path, *m_unusable, keptAs, std::nullopt};
      if (!result.ok) {
        // The report of the set-aside file says the values were not written.
        outcome.setAside->writeError = result.error;
        writeFailureTold = true;
      }
    } else if (!result.ok) {
      outcome.failure = failureToTellLocked(result.error);
    }
    if (gone || keptAs || result.ok) m_unusable.reset();
    if (result.ok) writeFailureTold = false;
    return outcome;
  }

  // A failed write to tell, unless one was told since the last write that succeeded.
  std::optional<FileUserDefaults::WriteFailure> failureToTellLocked(const QString& error) {
    if (writeFailureTold.exchange(true)) return std::nullopt;
    return FileUserDefaults::WriteFailure{m_path, error};
  }

  void notify() {
    std::vector<std::function<void()>> listeners;
    {
      std::lock_guard lock(m_mutex);
      for (const auto& [id, listener] : m_listeners) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) listener();
  }

  void startWatchingLocked() {
    // The watcher lives on the thread that installs the first listener; the
    // folder is watched because atomic replacement swaps the file's inode.
    common::ensurePrivateDirectory(m_folder);
    m_watcher = new QFileSystemWatcher();
    m_watcher->addPath(m_folder);
    if (QFile::exists(m_path)) m_watcher->addPath(m_path);
    std::weak_ptr<FileUserDefaultsDomain> weak = weak_from_this();
    auto check = [weak](const QString&) {
      if (auto self = weak.lock()) self->checkForExternalChanges();
    };
    QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watcher, check);
    QObject::connect(m_watcher, &QFileSystemWatcher::fileChanged, m_watcher, check);
  }

  const QString m_folder;
  const QString m_path;
  std::recursive_mutex m_mutex;
  bool m_loaded = false;
  // Why the file on disk could not be used; the next write sets it aside.
  std::optional<QString> m_unusable;
  // Changes held back by a WriteHold (a key's new value, or none when it was
  // removed), and whether the hold's end writes this domain.
  std::map<QString, std::optional<QVariant>> m_heldChanges;
  bool m_writeHeld = false;
  FileStamp m_stamp;
  QVariantMap m_values;
  QVariantMap m_registered;
  std::map<UserDefaults::ListenerId, std::function<void()>> m_listeners;
  UserDefaults::ListenerId m_nextListener = 1;
  QPointer<QFileSystemWatcher> m_watcher;
};

// ---- FileUserDefaults ----

FileUserDefaults::WriteHold::WriteHold() {
  WriteHolds& holds = writeHolds();
  std::lock_guard guard(holds.lock);
  ++holds.depth;
}

FileUserDefaults::WriteHold::~WriteHold() {
  std::vector<std::weak_ptr<FileUserDefaultsDomain>> pending;
  {
    WriteHolds& holds = writeHolds();
    std::lock_guard guard(holds.lock);
    if (--holds.depth > 0) return;
    pending.swap(holds.pending);
  }
  for (const auto& weak : pending) {
    if (auto domain = weak.lock()) domain->writeHeldChanges();
  }
}

FileUserDefaults::FileUserDefaults(const QString& folder, const QString& suiteName)
    : m_folder(folder), m_suiteName(suiteName) {
  m_domain = FileUserDefaultsDomain::forPath(folder, filePath());
}

FileUserDefaults::~FileUserDefaults() = default;

QString FileUserDefaults::suiteName() const { return m_suiteName; }
QString FileUserDefaults::filePath() const { return m_folder + QLatin1Char('/') + m_suiteName + QStringLiteral(".json"); }

std::optional<QVariant> FileUserDefaults::value(const QString& key) const { return m_domain->value(key, true); }
std::optional<QVariant> FileUserDefaults::persistentValue(const QString& key) const { return m_domain->value(key, false); }
bool FileUserDefaults::hasPersistentDomain() const { return m_domain->exists(); }

void FileUserDefaults::setValue(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    removeValue(key);
    return;
  }
  m_domain->set(key, value);
}

void FileUserDefaults::removeValue(const QString& key) { m_domain->set(key, std::nullopt); }
void FileUserDefaults::registerDefaults(const QVariantMap& defaults) { m_domain->registerDefaults(defaults); }
QVariantMap FileUserDefaults::registeredDefaults() const { return m_domain->registered(); }

std::shared_ptr<UserDefaults> FileUserDefaults::suite(const QString& name) const {
  // A suite name becomes a file name: no folders, no hidden or empty names.
  if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
      name.contains(QChar(0))) {
    return nullptr;
  }
  if (name == m_suiteName) return std::make_shared<FileUserDefaults>(m_folder, m_suiteName);
  return std::make_shared<FileUserDefaults>(m_folder, name);
}

UserDefaults::ListenerId FileUserDefaults::addChangeListener(std::function<void()> listener) {
  return m_domain->addListener(std::move(listener));
}

void FileUserDefaults::removeChangeListener(ListenerId id) { m_domain->removeListener(id); }

void FileUserDefaults::checkForExternalChanges() { m_domain->checkForExternalChanges(); }

QJsonValue FileUserDefaults::encodeValue(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (isNumber(value)) return value.toDouble();
  switch (value.typeId()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::QByteArray:
      return QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
      return QJsonObject{
          {QStringLiteral("$date"), value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      QJsonArray array;
      for (const QVariant& element : value.toList()) array.append(encodeValue(element));
      return array;
    }
    case QMetaType::QVariantMap: {
      QJsonObject object;
      const QVariantMap map = value.toMap();
      for (auto it = map.constBegin(); it != map.constEnd(); ++it) object.insert(it.key(), encodeValue(it.value()));
      return object;
    }
    default:
      return QJsonValue::fromVariant(value);
  }
}

QVariant FileUserDefaults::decodeValue(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Bool:
      return value.toBool();
    case QJsonValue::Double:
      return value.toDouble();
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Array: {
      QVariantList list;
      for (const QJsonValue& element : value.toArray()) list.append(decodeValue(element));
      return list;
    }
    case QJsonValue::Object: {
      const QJsonObject object = value.toObject();
      if (object.size() == 1 && object.value(QStringLiteral("$data")).isString()) {
        return QByteArray::fromBase64(object.value(QStringLiteral("$data")).toString().toLatin1());
      }
      if (object.size() == 1 && object.value(QStringLiteral("$date")).isString()) {
        const QDateTime date = QDateTime::fromString(object.value(QStringLiteral("$date")).toString(), Qt::ISODateWithMs);
        if (date.isValid()) return date;
      }
      QVariantMap map;
      for (auto it = object.constBegin(); it != object.constEnd(); ++it) map.insert(it.key(), decodeValue(it.value()));
      return map;
    }
    default:
      return {};
  }
}

}  // namespace platform
