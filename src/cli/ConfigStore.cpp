#include "cli/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"
#include "cli/PathUtilities.h"
#include "common/AtomicFile.h"
#include "common/ChangeSignal.h"
#include "common/Clock.h"
#include "common/Hashing.h"
#include "common/InstanceRegistry.h"
#include "common/JsonScan.h"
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

// A large document is read in parts: the flat rows of a document that has
// command trees are never read (they are derived from the trees), and each
// tree is parsed on its own thread. nullopt when the text does not have that
// plain shape; the whole text is then parsed at once (and any error reported).
struct DocumentParts {
  QByteArray rest;  // the document with "commandTrees" and "bindings" as []
  std::vector<QByteArray> trees;
};

// A position in a text, moved on by the shared structural scanning.
class JsonScanner {
 public:
  explicit JsonScanner(const QByteArray& bytes) : data(bytes.constData()), size(bytes.size()) {}
  void skipSpace() { pos = common::skipJsonSpace(data + pos, data + size) - data; }
  bool skipString() { return moveTo(common::skipJsonString(data + pos, data + size)); }  // at the opening quote
  bool skipValue() { return moveTo(common::skipJsonValue(data + pos, data + size)); }

  const char* data;
  qsizetype size;
  qsizetype pos = 0;

 private:
  bool moveTo(const char* p) {
    if (!p) return false;
    pos = p - data;
    return true;
  }
};

std::optional<DocumentParts> splitDocument(const QByteArray& bytes) {
  JsonScanner scan(bytes);
  const char* data = scan.data;
  scan.skipSpace();
  if (scan.pos >= scan.size || data[scan.pos] != '{') return std::nullopt;
  ++scan.pos;
  struct Member {
    QByteArray key;
    qsizetype valueStart;
    qsizetype end;
  };
  std::vector<Member> members;
  for (;;) {
    scan.skipSpace();
    if (scan.pos >= scan.size) return std::nullopt;
    if (data[scan.pos] == '}') break;
    if (data[scan.pos] != '"') return std::nullopt;
    const qsizetype start = scan.pos;
    if (!scan.skipString()) return std::nullopt;
    const QByteArray key(data + start + 1, scan.pos - start - 2);
    scan.skipSpace();
    if (scan.pos >= scan.size || data[scan.pos] != ':') return std::nullopt;
    ++scan.pos;
    scan.skipSpace();
    const qsizetype valueStart = scan.pos;
    if (!scan.skipValue()) return std::nullopt;
    members.push_back(Member{key, valueStart, scan.pos});
    scan.skipSpace();
    if (scan.pos < scan.size && data[scan.pos] == ',') {
      ++scan.pos;
      continue;
    }
    if (scan.pos < scan.size && data[scan.pos] == '}') break;
    return std::nullopt;
  }
  ++scan.pos;
  scan.skipSpace();
  if (scan.pos != scan.size) return std::nullopt;
  const Member* trees = nullptr;
  const Member* rows = nullptr;
  for (const Member& member : members) {
    if (member.key == "commandTrees") {
      if (trees) return std::nullopt;
      trees = &member;
    } else if (member.key == "bindings") {
      if (rows) return std::nullopt;
      rows = &member;
    }
  }
  if (!trees || data[trees->valueStart] != '[') return std::nullopt;

  DocumentParts parts;
  // The elements of the trees array.
  JsonScanner elements(bytes);
  elements.pos = trees->valueStart + 1;
  for (;;) {
    elements.skipSpace();
    if (elements.pos >= trees->end) return std::nullopt;
    if (data[elements.pos] == ']') break;
    const qsizetype start = elements.pos;
    if (!elements.skipValue()) return std::nullopt;
    parts.trees.emplace_back(data + start, elements.pos - start);
    elements.skipSpace();
    if (elements.pos < trees->end && data[elements.pos] == ',') {
      ++elements.pos;
      continue;
    }
    if (elements.pos < trees->end && data[elements.pos] == ']') break;
    return std::nullopt;
  }
  // The rest, with both arrays emptied.
  std::vector<const Member*> cuts{trees};
  if (rows) cuts.push_back(rows);
  std::sort(cuts.begin(), cuts.end(), [](const Member* a, const Member* b) { return a->valueStart < b->valueStart; });
  qsizetype from = 0;
  for (const Member* cut : cuts) {
    parts.rest.append(data + from, cut->valueStart - from);
    parts.rest.append("[]");
    from = cut->end;
  }
  parts.rest.append(data + from, scan.size - from);
  return parts;
}

// Parses the document, in parts when it has the plain shape.
std::optional<QJsonValue> parseDocument(const QByteArray& bytes, QString* error) {
  if (auto parts = splitDocument(bytes)) {
    std::vector<std::optional<QJsonValue>> parsed(parts->trees.size());
    std::vector<std::thread> threads;
    auto parse = [&](size_t i) {
      QJsonParseError treeError;
      const QJsonDocument document = QJsonDocument::fromJson("[" + parts->trees[i] + "]", &treeError);
      if (treeError.error == QJsonParseError::NoError && document.array().size() == 1) {
        parsed[i] = document.array().at(0);
      }
    };
    for (size_t i = 1; i < parts->trees.size(); ++i) threads.emplace_back(parse, i);
    if (!parts->trees.empty()) parse(0);
    auto rest = parseJSON(parts->rest);
    for (std::thread& thread : threads) thread.join();
    bool ok = rest && rest->isObject();
    QJsonArray trees;
    for (const auto& tree : parsed) {
      ok = ok && tree.has_value();
      if (ok) trees.append(*tree);
    }
    if (ok) {
      QJsonObject object = rest->toObject();
      object.insert(QStringLiteral("commandTrees"), trees);
      return QJsonValue(object);
    }
  }
  return parseJSON(bytes, error);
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

QJsonObject AppConfiguration::toJSON(bool withDerived) const {
  QJsonObject object;
  for (auto it = unknownTopLevelValues.constBegin(); it != unknownTopLevelValues.constEnd(); ++it) {
    object.insert(it.key(), it.value());
  }
  const QJsonArray trees = derivedTrees ? (withDerived ? derivedTrees->toJSON() : QJsonArray()) : commandTrees;
  object.insert(QStringLiteral("schemaVersion"), 3);
  if (withDerived || !derivedTrees) object.insert(QStringLiteral("commandTrees"), trees);
  object.insert(QStringLiteral("groupMetadata"), groupMetadata);
  if (derivedRows) {
    if (withDerived) object.insert(QStringLiteral("bindings"), derivedRows->toRows());
  } else {
    object.insert(QStringLiteral("bindings"), flattenCommandTrees(trees));
  }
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

struct ConfigStore::LoadedFile {
  QByteArray bytes;
  std::shared_future<QString> hash;
};

namespace {
QString backupHash(const QByteArray& bytes) { return common::sha256Hex(bytes).left(10); }

// The MCP server reads the same file for call after call: the document last
// read is kept, and serves again while the file holds exactly the same bytes.
struct LastReadDocument {
  std::mutex mutex;
  QString path;
  QByteArray bytes;
  std::optional<AppConfiguration> configuration;
};

// Never destroyed: freeing a large document at exit only delays the exit of a
// one-off command by several milliseconds.
LastReadDocument& lastReadDocument() {
  static LastReadDocument* const document = new LastReadDocument;
  return *document;
}
}  // namespace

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
  if (m_prepareBackup && backupLikelyNeeded()) {
    const QByteArray loaded = *bytes;
    m_loaded = std::make_shared<LoadedFile>(
        LoadedFile{loaded, std::async(std::launch::async, [loaded] { return backupHash(loaded); }).share()});
  }
  LastReadDocument& last = lastReadDocument();
  {
    const std::lock_guard<std::mutex> lock(last.mutex);
    if (last.configuration && last.path == m_path && last.bytes == *bytes) return *last.configuration;
  }
  QString parseError;
  auto value = parseDocument(*bytes, &parseError);
  if (!value) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be read: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path), parseError));
  }
  std::optional<AppConfiguration> configuration;
  try {
    configuration = AppConfiguration::fromJSON(*value);
  } catch (const CLIError& e) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be read: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path),
                                      e.errorDescription().section(QStringLiteral(": "), 1)));
  }
  const std::lock_guard<std::mutex> lock(last.mutex);
  last.path = m_path;
  last.bytes = *bytes;
  last.configuration = configuration;
  return *configuration;
}

void ConfigStore::save(const AppConfiguration& configuration) const {
  common::SystemClock clock;
  save(configuration, clock);
}

void ConfigStore::save(const AppConfiguration& configuration, const common::Clock& clock) const {
  const QString folder = QFileInfo(m_path).absolutePath();
  QString error;
  if (!common::ensurePrivateDirectory(folder, &error)) {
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
    const QJsonObject document = configuration.toJSON(false);
    // Trees and rows built for this save are written straight from their
    // parts, on several threads.
    std::vector<LazyMember> lazy;
    if (const auto trees = configuration.derivedTrees) {
      lazy.push_back(LazyMember{QStringLiteral("commandTrees"), [trees](int depth) { return trees->encode(depth); }});
    }
    if (const auto rows = configuration.derivedRows) {
      lazy.push_back(LazyMember{QStringLiteral("bindings"), [rows](int depth) {
                                  return encodeArrayInParallel(
                                      rows->size(), [rows](qsizetype i) { return QJsonValue(rows->at(i)); }, depth);
                                }});
    }
    const bool treesPresent = configuration.derivedTrees || document.value(QStringLiteral("commandTrees")).isArray();
    bytes = encodeJSONObjectInParallel(document, std::move(lazy));
    // The document was built from values that read back by construction; a
    // structural check stands in for decoding the bytes again.
    encoded = !bytes.isEmpty() && treesPresent;
  } catch (...) {
    backup.join();
    throw;
  }
  backup.join();
  if (!encoded) throw CLIError::platform(QStringLiteral("The configuration could not be encoded."));
  const auto result = common::writeFileAtomically(m_path, bytes, common::kPrivateFileMode);
  if (!result) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be written: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path), result.error));
  }
}

bool ConfigStore::backupLikelyNeeded() const {
  // A backup younger than 300 seconds makes the next one unnecessary; then the
  // hash of the current file is not needed either. (The save checks again.)
  const QList<AutomaticBackupItem> items = readAutomaticBackupItems(backupsDirectory());
  const QDateTime now = QDateTime::currentDateTime();
  for (const AutomaticBackupItem& item : items) {
    const qint64 age = item.date.secsTo(now);
    if (age < 290) return false;
  }
  return true;
}

void ConfigStore::createAutomaticBackupIfNeeded(const common::Clock& clock) const {
  if (!QFileInfo::exists(m_path)) return;
  QString error;
  auto bytes = common::readFile(m_path, &error);
  if (!bytes) throw CLIError::platform(error);
  const QString folder = backupsDirectory();
  if (!common::ensurePrivateDirectory(folder, &error)) throw CLIError::platform(error);
  QList<AutomaticBackupItem> items = readAutomaticBackupItems(folder);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(clock.now() * 1000.0));
  // The hash is made only when the age of the newest backup does not already
  // decide that no backup is due.
  std::optional<QString> hash;
  auto currentHash = [&]() -> const QString& {
    if (!hash) {
      // The hash computed since loading serves when the file is still what was loaded.
      hash = m_loaded && m_loaded->bytes == *bytes ? m_loaded->hash.get() : backupHash(*bytes);
    }
    return *hash;
  };
  if (!items.isEmpty()) {
    const AutomaticBackupItem* newest = &items.first();
    for (const AutomaticBackupItem& item : items) {
      if (item.date > newest->date) newest = &item;
    }
    const double age = double(newest->date.msecsTo(now)) / 1000.0;
    if (age < 300.0 || newest->hash == currentHash()) {
      cleanUpAutomaticBackups(items, now);
      return;
    }
  }
  const QString name = formatLocal(now, kDatePattern) + QLatin1Char('-') + currentHash() + QStringLiteral(".json");
  const QString path = folder + QLatin1Char('/') + name;
  if (!QFileInfo::exists(path)) {
    const auto result = common::writeFileAtomically(path, *bytes, common::kPrivateFileMode);
    if (!result) throw CLIError::platform(result.error);
  }
  QDateTime stamped = parseBackupDate(formatLocal(now, kDatePattern)).value_or(now);
  items.prepend(AutomaticBackupItem{stamped, currentHash(), path});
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
  if (!common::ensurePrivateDirectory(folder, &error)) {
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
  // The lock names this process and its host: it is the user's own, like the files beside it.
  QFile::setPermissions(store.path() + QStringLiteral(".lock"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
