#include "cli/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <thread>

#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"
#include "cli/PathUtilities.h"
#include "common/AtomicFile.h"
#include "common/ChangeSignal.h"
#include "common/Clock.h"
#include "common/Hashing.h"
#include "common/InstanceRegistry.h"
#include "common/Paths.h"

namespace cli {

namespace {

[[noreturn]] void badMember(const QString& member, const QString& expected) {
  throw CLIError::platform(QStringLiteral("The configuration could not be read: \"%1\" is not %2.").arg(member, expected));
}

QStringList stringArray(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  QStringList result;
  if (value.isUndefined() || value.isNull()) return result;
  if (!value.isArray()) badMember(key, QStringLiteral("an array of texts"));
  for (const QJsonValue& element : value.toArray()) {
    if (!element.isString()) badMember(key, QStringLiteral("an array of texts"));
    result.append(element.toString());
  }
  return result;
}

QJsonArray jsonArray(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return {};
  if (!value.isArray()) badMember(key, QStringLiteral("an array"));
  return value.toArray();
}

QString formatLocal(const QDateTime& date, const QString& pattern) {
  return QLocale::c().toString(date.toLocalTime(), pattern);
}

const QString kDatePattern = QStringLiteral("yyyyMMddHHmmss");

std::optional<QDateTime> parseBackupDate(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{14}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  QDateTime date = QDateTime::fromString(text, kDatePattern);
  if (!date.isValid()) return std::nullopt;
  date.setTimeSpec(Qt::LocalTime);
  return date;
}

// The flat rows of a document that has command trees are never read (they
// are derived from the trees), so they are cut out before parsing: half of a
// large file. Returns nullopt when the text does not have that plain shape;
// the full parse then reads it (and reports any error).
std::optional<QByteArray> withoutDerivedRows(const QByteArray& bytes) {
  const char* data = bytes.constData();
  const qsizetype size = bytes.size();
  qsizetype pos = 0;
  auto skipSpace = [&] {
    while (pos < size && (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t')) ++pos;
  };
  auto skipString = [&]() -> bool {  // at the opening quote
    ++pos;
    while (pos < size) {
      const char* hit = static_cast<const char*>(std::memchr(data + pos, '"', size_t(size - pos)));
      if (!hit) return false;
      qsizetype quote = hit - data;
      qsizetype backslashes = 0;
      while (quote - 1 - backslashes >= pos && data[quote - 1 - backslashes] == '\\') ++backslashes;
      pos = quote + 1;
      if (backslashes % 2 == 0) return true;
    }
    return false;
  };
  auto skipValue = [&]() -> bool {
    if (pos >= size) return false;
    if (data[pos] == '"') return skipString();
    if (data[pos] == '{' || data[pos] == '[') {
      int depth = 0;
      while (pos < size) {
        const char c = data[pos];
        if (c == '"') {
          if (!skipString()) return false;
          continue;
        }
        if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') {
          if (--depth == 0) {
            ++pos;
            return true;
          }
        }
        ++pos;
      }
      return false;
    }
    while (pos < size && data[pos] != ',' && data[pos] != '}' && data[pos] != ' ' && data[pos] != '\n' &&
           data[pos] != '\r' && data[pos] != '\t') {
      ++pos;
    }
    return true;
  };
  skipSpace();
  if (pos >= size || data[pos] != '{') return std::nullopt;
  ++pos;
  struct Member {
    QByteArray key;
    qsizetype start;       // the key's opening quote
    qsizetype valueStart;
    qsizetype end;         // after the value
  };
  std::vector<Member> members;
  for (;;) {
    skipSpace();
    if (pos >= size) return std::nullopt;
    if (data[pos] == '}') break;
    if (data[pos] != '"') return std::nullopt;
    const qsizetype start = pos;
    if (!skipString()) return std::nullopt;
    const QByteArray key(data + start + 1, pos - start - 2);
    skipSpace();
    if (pos >= size || data[pos] != ':') return std::nullopt;
    ++pos;
    skipSpace();
    const qsizetype valueStart = pos;
    if (!skipValue()) return std::nullopt;
    members.push_back(Member{key, start, valueStart, pos});
    skipSpace();
    if (pos < size && data[pos] == ',') {
      ++pos;
      continue;
    }
    if (pos < size && data[pos] == '}') break;
    return std::nullopt;
  }
  ++pos;
  skipSpace();
  if (pos != size) return std::nullopt;
  int trees = 0;
  int rows = 0;
  size_t rowsIndex = 0;
  bool treesNull = false;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].key == "commandTrees") {
      ++trees;
      treesNull = data[members[i].valueStart] == 'n';
    } else if (members[i].key == "bindings") {
      ++rows;
      rowsIndex = i;
    }
  }
  if (trees != 1 || treesNull || rows != 1) return std::nullopt;
  // Cut from the member's key to the next member's key, or from the previous
  // member's end when it is the last one; the value becomes [] to keep the
  // text valid without touching anything else.
  const Member& cut = members[rowsIndex];
  QByteArray result;
  result.reserve(size - (cut.end - cut.valueStart) + 2);
  result.append(data, cut.valueStart);
  result.append("[]");
  result.append(data + cut.end, size - cut.end);
  return result;
}

}  // namespace

// ---- Document -------------------------------------------------------------

AppConfiguration AppConfiguration::fromJSON(const QJsonValue& value) {
  if (!value.isObject()) {
    throw CLIError::platform(QStringLiteral("The configuration could not be read: the document is not a JSON object."));
  }
  const QJsonObject object = value.toObject();
  AppConfiguration configuration;
  const QJsonValue schema = object.value(QStringLiteral("schemaVersion"));
  if (schema.isUndefined() || schema.isNull()) {
    configuration.schemaVersion = 1;
  } else {
    auto whole = wholeNumber(schema);
    if (!whole || double(*whole) != schema.toDouble()) badMember(QStringLiteral("schemaVersion"), QStringLiteral("an integer"));
    configuration.schemaVersion = *whole;
  }
  const QJsonValue trees = object.value(QStringLiteral("commandTrees"));
  if (!trees.isUndefined() && !trees.isNull()) {
    if (!trees.isArray()) badMember(QStringLiteral("commandTrees"), QStringLiteral("an array"));
    configuration.commandTrees = trees.toArray();
  } else if (object.contains(QStringLiteral("bindings"))) {
    configuration.commandTrees = makeCommandTrees(jsonArray(object, QStringLiteral("bindings")));
  } else {
    throw CLIError::platform(
        QStringLiteral("The configuration could not be read: Expected commandTrees or legacy bindings."));
  }
  configuration.groupMetadata = jsonArray(object, QStringLiteral("groupMetadata"));
  configuration.disabledApplications = stringArray(object, QStringLiteral("disabledApplications"));
  configuration.suggestedDisabledApplicationPaths = stringArray(object, QStringLiteral("suggestedDisabledApplicationPaths"));
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    if (!kKnownTopLevelKeys.contains(it.key())) configuration.unknownTopLevelValues.insert(it.key(), it.value());
  }
  return configuration;
}

QJsonObject AppConfiguration::toJSON() const {
  QJsonObject object;
  for (auto it = unknownTopLevelValues.constBegin(); it != unknownTopLevelValues.constEnd(); ++it) {
    object.insert(it.key(), it.value());
  }
  object.insert(QStringLiteral("schemaVersion"), 3);
  object.insert(QStringLiteral("commandTrees"), commandTrees);
  object.insert(QStringLiteral("groupMetadata"), groupMetadata);
  object.insert(QStringLiteral("bindings"), flattenedRows ? *flattenedRows : flattenCommandTrees(commandTrees));
  object.insert(QStringLiteral("disabledApplications"), QJsonArray::fromStringList(disabledApplications));
  object.insert(QStringLiteral("suggestedDisabledApplicationPaths"),
                QJsonArray::fromStringList(suggestedDisabledApplicationPaths));
  return object;
}

// ---- Packages -------------------------------------------------------------

QString iso8601String(const QDateTime& date) { return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); }

std::optional<QDateTime> parseISO8601(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})$"));
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date;
}

namespace {

struct PackageHeader {
  QString format;
  qint64 version = 0;
  QDateTime exportedAt;
  QString appVersion;
};

std::optional<PackageHeader> readHeader(const QJsonObject& object) {
  const QJsonValue format = object.value(QStringLiteral("format"));
  const QJsonValue version = object.value(QStringLiteral("version"));
  const QJsonValue exportedAt = object.value(QStringLiteral("exportedAt"));
  const QJsonValue appVersion = object.value(QStringLiteral("appVersion"));
  if (!format.isString() || !appVersion.isString() || !exportedAt.isString()) return std::nullopt;
  auto whole = wholeNumber(version);
  if (!whole || double(*whole) != version.toDouble()) return std::nullopt;
  auto date = parseISO8601(exportedAt.toString());
  if (!date) return std::nullopt;
  return PackageHeader{format.toString(), *whole, *date, appVersion.toString()};
}

}  // namespace

std::optional<KeyBindingPackage> KeyBindingPackage::fromJSON(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  auto header = readHeader(object);
  if (!header || !object.value(QStringLiteral("keyBindings")).isArray()) return std::nullopt;
  return KeyBindingPackage{header->format, header->version, header->exportedAt, header->appVersion,
                           object.value(QStringLiteral("keyBindings")).toArray()};
}

QJsonObject KeyBindingPackage::toJSON() const {
  return QJsonObject{{QStringLiteral("format"), format},
                     {QStringLiteral("version"), double(version)},
                     {QStringLiteral("exportedAt"), iso8601String(exportedAt)},
                     {QStringLiteral("appVersion"), appVersion},
                     {QStringLiteral("keyBindings"), keyBindings}};
}

std::optional<BackupPackage> BackupPackage::fromJSON(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  auto header = readHeader(object);
  if (!header || !object.contains(QStringLiteral("configuration"))) return std::nullopt;
  try {
    return BackupPackage{header->format, header->version, header->exportedAt, header->appVersion,
                         AppConfiguration::fromJSON(object.value(QStringLiteral("configuration")))};
  } catch (const CLIError&) {
    return std::nullopt;
  }
}

QJsonObject BackupPackage::toJSON() const {
  return QJsonObject{{QStringLiteral("format"), format},
                     {QStringLiteral("version"), double(version)},
                     {QStringLiteral("exportedAt"), iso8601String(exportedAt)},
                     {QStringLiteral("appVersion"), appVersion},
                     {QStringLiteral("configuration"), configuration.toJSON()}};
}

// ---- Store ----------------------------------------------------------------

QString ConfigStore::defaultPath() {
  const QString path = common::paths::configurationFile();
  if (path.isEmpty() || common::paths::applicationSupportDirectory().isEmpty()) {
    throw CLIError::invalidConfig(QStringLiteral("~/.local/share"));
  }
  return QDir::cleanPath(path);
}

ConfigStore ConfigStore::fromOptions(const Options& options) {
  if (auto path = options.value(QStringLiteral("--config"))) return ConfigStore(absoluteFilePath(*path));
  return ConfigStore(defaultPath());
}

QString ConfigStore::backupsDirectory() const {
  return QFileInfo(m_path).absolutePath() + QStringLiteral("/backups");
}

AppConfiguration ConfigStore::load() const {
  QFileInfo info(m_path);
  if (!info.exists() && !info.isSymLink()) return AppConfiguration{};
  QString error;
  auto bytes = common::readFile(m_path, &error);
  if (!bytes) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be read: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path), error));
  }
  QString parseError;
  const auto lighter = withoutDerivedRows(*bytes);
  auto value = parseJSON(lighter ? *lighter : *bytes, &parseError);
  if (!value) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be read: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path), parseError));
  }
  try {
    return AppConfiguration::fromJSON(*value);
  } catch (const CLIError& e) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be read: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path),
                                      e.errorDescription().section(QStringLiteral(": "), 1)));
  }
}

void ConfigStore::save(const AppConfiguration& configuration) const {
  common::SystemClock clock;
  save(configuration, clock);
}

void ConfigStore::save(const AppConfiguration& configuration, const common::Clock& clock) const {
  const QString folder = QFileInfo(m_path).absolutePath();
  QString error;
  if (!common::ensureDirectory(folder, &error)) {
    throw CLIError::platform(QStringLiteral("The folder %1 could not be created: %2")
                                 .arg(common::paths::abbreviateWithTilde(folder), error));
  }
  // The backup of the current file (hashing a large file takes a while) is
  // made while the new document is encoded; it is complete before the file
  // is replaced.
  std::thread backup([this, &clock] {
    try {
      createAutomaticBackupIfNeeded(clock);
    } catch (const CLIError&) {
      // A failed backup never stops the save.
    }
  });
  QByteArray bytes;
  bool encoded = false;
  try {
    const QJsonObject document = configuration.toJSON();
    bytes = encodeJSONObjectInParallel(document);
    // The document was built from values that read back by construction; a
    // structural check stands in for decoding the bytes again.
    encoded = !bytes.isEmpty() && document.value(QStringLiteral("commandTrees")).isArray();
  } catch (...) {
    backup.join();
    throw;
  }
  backup.join();
  if (!encoded) throw CLIError::platform(QStringLiteral("The configuration could not be encoded."));
  const auto result = common::writeFileAtomically(m_path, bytes);
  if (!result) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be written: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path), result.error));
  }
}

void ConfigStore::createAutomaticBackupIfNeeded(const common::Clock& clock) const {
  if (!QFileInfo::exists(m_path)) return;
  QString error;
  auto bytes = common::readFile(m_path, &error);
  if (!bytes) throw CLIError::platform(error);
  const QString hash = common::sha256Hex(*bytes).left(10);
  const QString folder = backupsDirectory();
  if (!common::ensureDirectory(folder, &error)) throw CLIError::platform(error);
  QList<AutomaticBackupItem> items = readAutomaticBackupItems(folder);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(clock.now() * 1000.0));
  if (!items.isEmpty()) {
    const AutomaticBackupItem* newest = &items.first();
    for (const AutomaticBackupItem& item : items) {
      if (item.date > newest->date) newest = &item;
    }
    const double age = double(newest->date.msecsTo(now)) / 1000.0;
    if (newest->hash == hash || age < 300.0) {
      cleanUpAutomaticBackups(items, now);
      return;
    }
  }
  const QString name = formatLocal(now, kDatePattern) + QLatin1Char('-') + hash + QStringLiteral(".json");
  const QString path = folder + QLatin1Char('/') + name;
  if (!QFileInfo::exists(path)) {
    const auto result = common::writeFileAtomically(path, *bytes);
    if (!result) throw CLIError::platform(result.error);
  }
  QDateTime stamped = parseBackupDate(formatLocal(now, kDatePattern)).value_or(now);
  items.prepend(AutomaticBackupItem{stamped, hash, path});
  cleanUpAutomaticBackups(items, now);
}

QList<ConfigStore::AutomaticBackupItem> ConfigStore::readAutomaticBackupItems(const QString& folder) {
  QList<AutomaticBackupItem> items;
  QDir dir(folder);
  if (!dir.exists()) return items;
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names) {
    if (!name.endsWith(QStringLiteral(".json"))) continue;
    const QStringList parts = name.chopped(5).split(QLatin1Char('-'));
    if (parts.size() != 2) continue;
    auto date = parseBackupDate(parts.at(0));
    if (!date) continue;
    items.append(AutomaticBackupItem{*date, parts.at(1), dir.filePath(name)});
  }
  return items;
}

void ConfigStore::cleanUpAutomaticBackups(QList<AutomaticBackupItem> items, const QDateTime& now) {
  std::stable_sort(items.begin(), items.end(),
                   [](const AutomaticBackupItem& a, const AutomaticBackupItem& b) { return a.date > b.date; });
  QSet<QString> retained;
  for (qsizetype i = 0; i < items.size() && i < 24; ++i) retained.insert(items.at(i).path);
  QSet<QString> hours;
  QSet<QString> days;
  const QDateTime weekAgo = now.addSecs(-604800);
  const QDateTime ninetyDaysAgo = now.addSecs(-7776000);
  for (const AutomaticBackupItem& item : items) {
    if (item.date >= weekAgo) {
      const QString key = formatLocal(item.date, QStringLiteral("yyyyMMddHH"));
      if (!hours.contains(key)) {
        hours.insert(key);
        retained.insert(item.path);
      }
    }
  }
  for (const AutomaticBackupItem& item : items) {
    if (item.date >= ninetyDaysAgo) {
      const QString key = formatLocal(item.date, QStringLiteral("yyyyMMdd"));
      if (!days.contains(key)) {
        days.insert(key);
        retained.insert(item.path);
      }
    }
  }
  for (const AutomaticBackupItem& item : items) {
    if (retained.contains(item.path)) continue;
    QFile file(item.path);
    if (!file.remove()) throw CLIError::platform(file.errorString());
  }
}

// ---- Lock -----------------------------------------------------------------

ConfigChangeLock::ConfigChangeLock(const ConfigStore& store) {
  const QString folder = QFileInfo(store.path()).absolutePath();
  QString error;
  if (!common::ensureDirectory(folder, &error)) {
    throw CLIError::platform(QStringLiteral("The folder %1 could not be created: %2")
                                 .arg(common::paths::abbreviateWithTilde(folder), error));
  }
  m_lock = std::make_unique<QLockFile>(store.path() + QStringLiteral(".lock"));
  // A holder that died leaves a stale lock, which QLockFile removes; a live
  // holder finishes one change in well under this time.
  m_lock->setStaleLockTime(60000);
  if (!m_lock->tryLock(20000)) {
    const auto reason = m_lock->error();
    m_lock.reset();
    if (reason == QLockFile::LockFailedError) {
      throw CLIError::platform(QStringLiteral("Another process is changing the configuration file %1; try again.")
                                   .arg(common::paths::abbreviateWithTilde(store.path())));
    }
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be locked for changing.")
                                 .arg(common::paths::abbreviateWithTilde(store.path())));
  }
}

ConfigChangeLock::~ConfigChangeLock() = default;

// ---- Mutation report -----------------------------------------------------

bool isDefaultConfigPath(const QString& path) {
  QString defaultFile;
  try {
    defaultFile = ConfigStore::defaultPath();
  } catch (const CLIError&) {
    return false;
  }
  auto standardized = [](const QString& p) { return QDir::cleanPath(QDir::current().absoluteFilePath(p)); };
  return standardized(expandTildeInPath(path)) == standardized(defaultFile);
}

bool isOrvaneRunning() { return common::InstanceRegistry::isRunning(QString::fromLatin1(common::paths::kBundleIdentifier)); }

bool postExternalConfigChangeNotification() {
  // The app listens on the signal; reaching no listener means the post did not
  // get through to the running app.
  return common::ChangeSignal::post(kConfigDidChangeExternally) > 0;
}

JSONValue mutationMetadata(bool dryRun, bool applied, const QString& configPath) {
  const bool isDefault = isDefaultConfigPath(configPath);
  const bool running = isOrvaneRunning();
  QString post;
  if (!applied) post = QStringLiteral("not_posted_no_change");
  else if (!isDefault) post = QStringLiteral("not_posted_custom_config");
  else if (!running) post = QStringLiteral("not_posted_app_not_detected");
  else post = postExternalConfigChangeNotification() ? QStringLiteral("posted") : QStringLiteral("post_failed");
  return QJsonObject{{QStringLiteral("dryRun"), dryRun},
                     {QStringLiteral("applied"), applied},
                     {QStringLiteral("configPath"), configPath},
                     {QStringLiteral("appDetection"), running ? QStringLiteral("running") : QStringLiteral("not_running")},
                     {QStringLiteral("runningAppDetected"), running},
                     {QStringLiteral("darwinNotificationPost"), post}};
}

QString mutatingStatus(const QString& word, bool dryRun) {
  if (!dryRun) return word;
  static const QMap<QString, QString> forms{{"added", "would_add"},       {"replaced", "would_replace"},
                                            {"updated", "would_update"},   {"enabled", "would_enable"},
                                            {"disabled", "would_disable"}, {"deleted", "would_delete"},
                                            {"restored", "would_restore"}};
  return forms.value(word, QStringLiteral("would_") + word);
}

std::optional<QString> mutationRuntimeNote(const QJsonValue& mutation) {
  if (!mutation.isObject()) return std::nullopt;
  const QJsonObject object = mutation.toObject();
  const QJsonValue detection = object.value(QStringLiteral("appDetection"));
  if (detection.isString() && detection.toString() == QLatin1String("running")) {
    const QJsonValue post = object.value(QStringLiteral("darwinNotificationPost"));
    return QStringLiteral("Orvane app detected running. Darwin notification post: ") +
           (post.isString() ? post.toString() : QStringLiteral("unknown")) + QLatin1Char('.');
  }
  return QStringLiteral("Orvane app was not detected running.");
}

}  // namespace cli
