#include "cli/ConfigStore.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <csignal>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"
#include "cli/PathUtilities.h"
#include "common/AtomicFile.h"
#include "common/BackupFolder.h"
#include "common/BackupPolicy.h"
#include "common/InputExcerpt.h"
#include "common/Clock.h"
#include "common/Hashing.h"
#include "common/JSONScan.h"
#include "common/JSONTree.h"
#include "common/RegularFile.h"
#include "common/Paths.h"

namespace cli {

namespace {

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
// command trees are never read (they are derived from the trees), and the
// trees and their first-level nodes are parsed on several threads. Where the
// text does not have that plain shape, it is parsed whole (and any error
// reported).

// A position in a text, moved on by the shared structural scanning.
class JSONScanner {
 public:
  JSONScanner(const char* data, qsizetype size) : data(data), size(size) {}
  void skipSpace() { pos = common::skipJSONSpace(data + pos, data + size) - data; }
  bool skipString() { return moveTo(common::skipJSONString(data + pos, data + size)); }  // at the opening quote
  bool skipValue() { return moveTo(common::skipJSONValue(data + pos, data + size)); }
  bool at(char c) const { return pos < size && data[pos] == c; }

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

// An object text taken apart at one array member: the elements of that array
// (views into the text, not copies), and the rest of the object with that
// array, and the other members cut out, written as []. With a nested key,
// each element is itself taken apart at that key as it is met, so that the
// text is scanned once. Member names are matched as JSON readers read them
// (escapes decoded), and of repeated names the last counts: an earlier array
// of the name stays in the rest, where the reader of the rest passes over it.
struct ObjectSplit {
  QByteArray rest;
  std::vector<QByteArray> elements;
  // Per element with a nested key: its parts, or null for an element that
  // does not have the plain shape.
  std::vector<std::unique_ptr<ObjectSplit>> nested;
  // The elements of the second array, when it was there as an array.
  std::optional<std::vector<QByteArray>> secondElements;
};

struct SplitKeys {
  QByteArrayView array;
  QByteArrayView nested = {};       // each element of `array` taken apart at this key
  QByteArrayView secondArray = {};  // its elements kept too
  QByteArrayView dropped = {};      // its value left out
};

// The name of the member whose quoted text is `quoted`, escapes decoded;
// nullopt where the text is no JSON string.
std::optional<QByteArray> decodedName(QByteArrayView quoted) {
  QJsonParseError error;
  const QJsonDocument document = common::json::parseWithQt("[" + quoted.toByteArray() + "]", &error);
  if (error.error != QJsonParseError::NoError || document.array().size() != 1 || !document.array().at(0).isString()) {
    return std::nullopt;
  }
  return document.array().at(0).toString().toUtf8();
}

// Takes apart the object that starts at data[start]; the position past its
// closing brace, or nullopt where the text does not have the plain shape.
std::optional<qsizetype> splitObjectAt(const char* data, qsizetype size, qsizetype start, const SplitKeys& keys,
                                       ObjectSplit& split) {
  struct Range {
    qsizetype start = -1;
    qsizetype end = -1;
  };
  Range array;
  bool lastArrayIsArray = false;  // the last member named `keys.array` holds an array
  Range second;
  std::vector<Range> droppedValues;
  JSONScanner scan(data, size);
  scan.pos = start;
  if (!scan.at('{')) return std::nullopt;
  ++scan.pos;
  scan.skipSpace();
  // The elements of the array at scan.pos, each handed to `element`.
  auto readArray = [&](const auto& element) {
    ++scan.pos;
    scan.skipSpace();
    while (!scan.at(']')) {
      if (!element()) return false;
      scan.skipSpace();
      if (scan.at(',')) {
        ++scan.pos;
        scan.skipSpace();
        if (scan.at(']')) return false;
      } else if (!scan.at(']')) {
        return false;
      }
    }
    ++scan.pos;
    return true;
  };
  while (!scan.at('}')) {
    if (!scan.at('"')) return std::nullopt;
    const qsizetype keyStart = scan.pos;
    if (!scan.skipString()) return std::nullopt;
    QByteArrayView key(data + keyStart + 1, scan.pos - keyStart - 2);
    QByteArray decoded;
    if (key.contains('\\')) {
      auto name = decodedName(QByteArrayView(data + keyStart, scan.pos - keyStart));
      if (!name) return std::nullopt;
      decoded = std::move(*name);
      key = decoded;
    }
    scan.skipSpace();
    if (!scan.at(':')) return std::nullopt;
    ++scan.pos;
    scan.skipSpace();
    const qsizetype valueStart = scan.pos;
    if (key == keys.array && !scan.at('[')) {
      if (!scan.skipValue()) return std::nullopt;
      lastArrayIsArray = false;
    } else if (key == keys.array) {
      split.elements.clear();
      split.nested.clear();
      const bool read = readArray([&] {
        const qsizetype elementStart = scan.pos;
        std::unique_ptr<ObjectSplit> parts;
        if (!keys.nested.isNull()) {
          parts = std::make_unique<ObjectSplit>();
          if (const auto end = splitObjectAt(data, size, elementStart, SplitKeys{keys.nested}, *parts)) {
            scan.pos = *end;
          } else {
            parts.reset();
          }
        }
        if (!parts && !scan.skipValue()) return false;
        split.elements.push_back(QByteArray::fromRawData(data + elementStart, scan.pos - elementStart));
        if (!keys.nested.isNull()) split.nested.push_back(std::move(parts));
        return true;
      });
      if (!read) return std::nullopt;
      array = Range{valueStart, scan.pos};
      lastArrayIsArray = true;
    } else if (!keys.secondArray.isNull() && key == keys.secondArray && scan.at('[')) {
      std::vector<QByteArray> elements;
      const bool read = readArray([&] {
        const qsizetype elementStart = scan.pos;
        if (!scan.skipValue()) return false;
        elements.push_back(QByteArray::fromRawData(data + elementStart, scan.pos - elementStart));
        return true;
      });
      if (!read) return std::nullopt;
      second = Range{valueStart, scan.pos};
      split.secondElements = std::move(elements);
    } else {
      if (!scan.skipValue()) return std::nullopt;
      if (!keys.dropped.isNull() && key == keys.dropped) droppedValues.push_back(Range{valueStart, scan.pos});
      // A second array met once more, but not as an array: it counts as none.
      if (!keys.secondArray.isNull() && key == keys.secondArray && second.start >= 0) return std::nullopt;
    }
    scan.skipSpace();
    if (scan.at(',')) {
      ++scan.pos;
      scan.skipSpace();
      if (scan.at('}')) return std::nullopt;
    } else if (!scan.at('}')) {
      return std::nullopt;
    }
  }
  ++scan.pos;
  if (!lastArrayIsArray) return std::nullopt;
  std::vector<Range> cuts{array};
  if (second.start >= 0) cuts.push_back(second);
  cuts.insert(cuts.end(), droppedValues.begin(), droppedValues.end());
  std::sort(cuts.begin(), cuts.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  qsizetype from = start;
  for (const Range& cut : cuts) {
    split.rest.append(data + from, cut.start - from);
    split.rest.append("[]");
    from = cut.end;
  }
  split.rest.append(data + from, scan.pos - from);
  return scan.pos;
}

// A whole text that is one object, taken apart (white space around it is
// left out of the rest).
std::optional<ObjectSplit> splitObject(const char* data, qsizetype size, const SplitKeys& keys) {
  ObjectSplit split;
  const qsizetype start = common::skipJSONSpace(data, data + size) - data;
  const auto end = splitObjectAt(data, size, start, keys, split);
  if (!end || common::skipJSONSpace(data + *end, data + size) != data + size) return std::nullopt;
  return split;
}

std::optional<QJsonValue> parseContainer(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = common::json::parseWithQt(text, &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (document.isObject()) return QJsonValue(document.object());
  return QJsonValue(document.array());
}

// One tree: its first-level nodes apart when it has the plain shape.
struct TreeParts {
  QByteArray whole;  // when not split
  const ObjectSplit* split = nullptr;
};

// Parses the document, in parts when it has the plain shape. The parts are
// read by Qt's parser, each as a document of its own, and the flat rows not
// at all: the whole text is checked meanwhile by the app's strict reader, and
// what it does not read is parsed whole by Qt's, as the app parses it.
std::optional<QJsonValue> parseDocument(const QByteArray& bytes, QString* error) {
  if (auto document = splitObject(bytes.constData(), bytes.size(), SplitKeys{"commandTrees", "children", {}, "bindings"})) {
    std::future<bool> strict = std::async(std::launch::async, [&bytes] {
      return common::json::isStrictJSON(bytes.constData(), bytes.constData() + bytes.size());
    });
    // Every text to parse: the document's rest, then per tree its rest and its
    // first-level nodes (or the whole tree).
    std::vector<TreeParts> trees(document->elements.size());
    std::vector<const QByteArray*> texts{&document->rest};
    for (size_t t = 0; t < trees.size(); ++t) {
      const QByteArray& tree = document->elements[t];
      trees[t].split = document->nested[t].get();
      if (trees[t].split) {
        texts.push_back(&trees[t].split->rest);
        for (const QByteArray& node : trees[t].split->elements) texts.push_back(&node);
      } else {
        // Not an object of the plain shape: parsed as the one element of an array.
        trees[t].whole = "[" + tree + "]";
        texts.push_back(&trees[t].whole);
      }
    }
    std::vector<std::optional<QJsonValue>> parsed(texts.size());
    parallelFor(
        qsizetype(texts.size()),
        [&](qsizetype begin, qsizetype end) {
          for (qsizetype i = begin; i < end; ++i) parsed[size_t(i)] = parseContainer(*texts[size_t(i)]);
        },
        1);
    bool ok = std::all_of(parsed.begin(), parsed.end(), [](const auto& value) { return value.has_value(); }) &&
              parsed.front()->isObject();
    QJsonArray treeValues;
    size_t next = 1;
    for (size_t t = 0; ok && t < trees.size(); ++t) {
      const QJsonValue first = *parsed[next++];
      if (!trees[t].split) {
        ok = first.isArray() && first.toArray().size() == 1;
        if (ok) treeValues.append(first.toArray().at(0));
        continue;
      }
      QJsonArray children;
      for (size_t c = 0; c < trees[t].split->elements.size(); ++c) {
        const QJsonValue& node = *parsed[next++];
        children.append(node);
      }
      QJsonObject tree = first.toObject();
      tree.insert(QStringLiteral("children"), children);
      treeValues.append(tree);
    }
    if (ok && strict.get()) {
      QJsonObject object = parsed.front()->toObject();
      object.insert(QStringLiteral("commandTrees"), treeValues);
      return QJsonValue(object);
    }
  }
  return parseJSON(bytes, error);
}

// Whether a JSON reader reads `bytes` as one object, its containers nested
// within the depth that readers accept. The trees, their first-level nodes
// and the flat rows are checked on several threads, each at its own depth.
bool isReadableDocumentText(const QByteArray& bytes) {
  constexpr int kReaderDepth = 1024;  // as Qt's reader and the shared scanning
  struct Piece {
    const QByteArray* text;
    int depth;  // of the containers around it
  };
  const std::optional<ObjectSplit> document =
      splitObject(bytes.constData(), bytes.size(), SplitKeys{"commandTrees", "children", "bindings"});
  if (!document) {
    const char* first = common::skipJSONSpace(bytes.constData(), bytes.constData() + bytes.size());
    return first < bytes.constData() + bytes.size() && *first == '{' &&
           isJSONText(bytes.constData(), bytes.constData() + bytes.size(), kReaderDepth);
  }
  std::vector<Piece> pieces;
  pieces.push_back(Piece{&document->rest, 0});
  if (document->secondElements) {
    for (const QByteArray& row : *document->secondElements) pieces.push_back(Piece{&row, 2});
  }
  for (size_t t = 0; t < document->elements.size(); ++t) {
    const ObjectSplit* tree = document->nested[t].get();
    if (!tree) {
      pieces.push_back(Piece{&document->elements[t], 2});
      continue;
    }
    pieces.push_back(Piece{&tree->rest, 2});
    for (const QByteArray& node : tree->elements) pieces.push_back(Piece{&node, 4});
  }
  std::atomic<bool> readable{true};
  parallelFor(
      qsizetype(pieces.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end && readable; ++i) {
          const Piece& piece = pieces[size_t(i)];
          const char* text = piece.text->constData();
          if (!isJSONText(text, text + piece.text->size(), kReaderDepth - piece.depth)) readable = false;
        }
      },
      64);
  return readable;
}

}  // namespace

namespace {

// A signal that asks the tool to end (an MCP client's shutdown, Ctrl+C) while
// the file is replaced and the backup made as a second name of the old file
// is named waits until that is done: ended in between, the old content would
// be left under a temporary name until the next change. Signals that were
// ignored stay ignored.
class TerminationDeferred {
 public:
  TerminationDeferred() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = &TerminationDeferred::note;
      sigemptyset(&action.sa_mask);
      m_installed[i] = ::sigaction(kSignals[i], nullptr, &m_previous[i]) == 0 &&
                       m_previous[i].sa_handler != SIG_IGN && ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
  }
  ~TerminationDeferred() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (m_installed[i]) ::sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    if (const int signal = s_pending.exchange(0)) ::raise(signal);
  }
  TerminationDeferred(const TerminationDeferred&) = delete;
  TerminationDeferred& operator=(const TerminationDeferred&) = delete;

 private:
  static constexpr std::array<int, 4> kSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};
  static void note(int signal) { s_pending = signal; }
  static inline std::atomic<int> s_pending{0};
  std::array<struct sigaction, 4> m_previous{};
  std::array<bool, 4> m_installed{};
};

}  // namespace

// ---- Store ----------------------------------------------------------------

struct ConfigStore::LoadedFile {
  QByteArray bytes;
  common::FileIdentity identity;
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

namespace {
std::atomic<bool> g_documentsKeptUntilExit{false};
}  // namespace

void keepDocumentsUntilExit() { g_documentsKeptUntilExit = true; }
bool documentsKeptUntilExit() { return g_documentsKeptUntilExit; }

namespace {
// Makes room for reading a file of `fileSize` bytes in a one-command process:
// a block of `times` its size is taken from the heap, its pages are faulted in
// with one call, and it is given back for the command to use. Faulted in one
// by one as they are first written, the pages of a large document cost more
// than reading and parsing it.
void readyHeapForFile(qint64 fileSize, int times) {
  constexpr qint64 kWorthIt = 1024 * 1024;
  constexpr qint64 kMost = 256ll * 1024 * 1024;  // more would only be faulted in early
  if (fileSize < kWorthIt) return;
  const size_t size = size_t(std::min(fileSize * times, kMost));
  void* block = ::malloc(size);
  if (!block) return;
  const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const auto begin = (std::uintptr_t(block) + page - 1) & ~(page - 1);
  const auto end = (std::uintptr_t(block) + size) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);  // may be unsupported
#endif
  ::free(block);
}
}  // namespace

ConfigStore::ConfigStore(QString path) : m_path(std::move(path)), m_maximumFileSize(common::kMaximumInputFileSize) {}

QString ConfigStore::defaultPath() {
  // The data folder is $XDG_DATA_HOME, or ~/.local/share; without a home folder
  // there is none, and no other folder (such as the file-system root) is chosen.
  if (!common::paths::hasDataDirectory()) {
    throw CLIError::invalidConfig(QStringLiteral("~/.local/share. ") + common::paths::noHomeDirectoryReason());
  }
  return common::absolutePathAsOpened(common::paths::configurationFile());
}

ConfigStore ConfigStore::fromOptions(const Options& options) {
  if (auto path = options.value(QStringLiteral("--config"))) {
    const QString option = QStringLiteral("--config");
    requireNoNul(*path, option);
    if (!expandTildeInPath(*path)) throw CLIError::invalidConfig(common::inputExcerpt(*path));
    // An empty path names the current folder, which is no configuration file.
    return ConfigStore(path->isEmpty() ? QDir::currentPath() : toolFilePath(*path, option));
  }
  return ConfigStore(defaultPath());
}

QString ConfigStore::backupsDirectory() const {
  return QFileInfo(m_path).absolutePath() + QStringLiteral("/backups");
}

AppConfiguration ConfigStore::load() const {
  // A link to a file not there yet is no file either: the first change makes
  // the file it names.
  QFileInfo info(m_path);
  if (common::isMissingFile(m_path)) return AppConfiguration{};
  if (documentsKeptUntilExit()) {
    static std::once_flag readied;
    // About what reading takes; a change also encodes, checks and writes the
    // whole document again, mostly on other threads with heaps of their own
    // (a change to 10,000 bindings takes about twice the file's size here).
    std::call_once(readied, [&] { readyHeapForFile(info.size(), m_prepareBackup ? 2 : 3); });
  }
  common::RegularFileContents file = common::readRegularFile(m_path, m_maximumFileSize);
  if (!file.bytes) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be read: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path), file.error));
  }
  const std::optional<QByteArray>& bytes = file.bytes;
  if (m_prepareBackup && backupLikelyNeeded()) {
    const QByteArray loaded = *bytes;
    m_loaded = std::make_shared<LoadedFile>(
        LoadedFile{loaded, file.identity,
                   std::async(std::launch::async, [loaded] { return backupHash(loaded); }).share()});
  }
  if (documentsKeptUntilExit()) {
    // The one read of a one-command process: there is nothing to compare with
    // later, so the bytes go (their memory serves what comes next), and the
    // document is kept so that it is not freed value by value.
    const AppConfiguration configuration = readDocument(*bytes);
    static auto* const kept = new std::vector<AppConfiguration>;
    kept->push_back(configuration);
    return configuration;
  }
  LastReadDocument& last = lastReadDocument();
  {
    const std::lock_guard<std::mutex> lock(last.mutex);
    if (last.configuration && last.path == m_path && last.bytes == *bytes) return *last.configuration;
  }
  const AppConfiguration configuration = readDocument(*bytes);
  const std::lock_guard<std::mutex> lock(last.mutex);
  last.path = m_path;
  last.bytes = *bytes;
  last.configuration = configuration;
  return configuration;
}

FlatRows ConfigStore::loadRows() const {
  QFileInfo info(m_path);
  if (common::isMissingFile(m_path)) return FlatRows();
  if (documentsKeptUntilExit()) {
    static std::once_flag readied;
    // What listing takes of the main heap: the text, and the part of the flat
    // trees and summaries made on this thread.
    std::call_once(readied, [&] { readyHeapForFile(info.size(), 2); });
  }
  common::RegularFileContents file = common::readRegularFile(m_path, m_maximumFileSize);
  if (!file.bytes) {
    throw CLIError::platform(QStringLiteral("The configuration file %1 could not be read: %2")
                                 .arg(common::paths::abbreviateWithTilde(m_path), file.error));
  }
  if (auto rows = readRowsFlat(*file.bytes)) return std::move(*rows);
  // Whatever the flat reading leaves (and every fault) is read as load()
  // reads it, with its messages.
  return FlatRows::fromTrees(readDocument(*file.bytes).commandTrees);
}

std::optional<AppConfiguration> ConfigStore::loadForReplacing() const {
  m_unreadable.reset();
  try {
    return load();
  } catch (const CLIError&) {
    // Read once more to tell a text that is no configuration from a file
    // that cannot be read at all (which is reported as it is).
    common::RegularFileContents file = common::readRegularFile(m_path, m_maximumFileSize);
    if (!file.bytes) throw;
    try {
      readDocument(*file.bytes);
    } catch (const CLIError& failure) {
      m_unreadable = UnreadableFile{failure.errorDescription(), damagedFileName()};
      m_unreadableBytes = std::move(*file.bytes);
      return std::nullopt;
    }
    throw;
  }
}

QString ConfigStore::damagedFileName() const {
  return common::freeDamagedFileName(m_path, QDateTime::currentDateTime());
}

QString ConfigStore::keepUnreadableFile() const {
  // The file as it is, under a name of its own: a second name for it where
  // the file system allows, otherwise a copy of the bytes read.
  const QString kept = damagedFileName();
  if (kept.isEmpty()) {
    throw CLIError::fileSystem(QStringLiteral("The configuration file %1 could not be read, and no free name is left "
                                              "to keep it beside it before replacing it. Nothing was written.")
                                   .arg(common::paths::abbreviateWithTilde(m_path)),
                               EEXIST);
  }
  if (common::addFileName(m_path, kept)) {
    if (common::readRegularFile(kept, m_maximumFileSize).bytes == m_unreadableBytes) return kept;
    ::unlink(QFile::encodeName(kept).constData());
  }
  const auto copied = common::writeFileAtomically(kept, m_unreadableBytes, common::kPrivateFileMode);
  if (!copied) {
    throw CLIError::fileSystem(QStringLiteral("The configuration file %1 could not be read, and could not be kept "
                                              "as %2 before replacing it: %3 Nothing was written.")
                                   .arg(common::paths::abbreviateWithTilde(m_path),
                                        common::paths::abbreviateWithTilde(kept), copied.reason + QLatin1Char('.')),
                               copied.errorNumber);
  }
  return kept;
}

std::optional<FlatRows> readRowsFlat(const QByteArray& bytes) {
  // As parseDocument splits it: the flat rows are never read, the rest of the
  // document is read and checked as load() does, and each tree is read by the
  // flat reader on its own thread, while the whole text is checked by the
  // strict reader.
  const std::optional<ObjectSplit> document =
      splitObject(bytes.constData(), bytes.size(), SplitKeys{"commandTrees", {}, {}, "bindings"});
  if (!document) return std::nullopt;
  std::future<bool> strict = std::async(std::launch::async, [&bytes] {
    return common::json::isStrictJSON(bytes.constData(), bytes.constData() + bytes.size());
  });
  const std::optional<QJsonValue> rest = parseContainer(document->rest);
  if (!rest || !rest->isObject()) return std::nullopt;
  try {
    AppConfiguration::fromJSON(*rest);
  } catch (const CLIError&) {
    return std::nullopt;
  }
  std::vector<std::shared_ptr<const common::json::Tree>> trees(document->elements.size());
  std::atomic<bool> read{true};
  parallelFor(
      qsizetype(trees.size()),
      [&](qsizetype begin, qsizetype end) {
        for (qsizetype t = begin; t < end && read; ++t) {
          const QByteArray& text = document->elements[size_t(t)];
          const qsizetype at = text.constData() - bytes.constData();
          auto tree = common::json::read(bytes, {}, at, at + text.size());
          // Qt keeps a whole number beyond 2^53 exactly, the flat reader as
          // the nearest double: such a tree is left to Qt's parser.
          read = read && tree && std::none_of((*tree)->nodes.begin(), (*tree)->nodes.end(), [](const auto& node) {
                   return node.type == common::json::NodeType::Number && std::fabs(node.data.number) >= 9007199254740992.0;
                 });
          if (read) trees[size_t(t)] = std::move(*tree);
        }
      },
      1);
  if (!read || !strict.get()) return std::nullopt;
  return FlatRows::fromFlatTrees(trees);
}

AppConfiguration ConfigStore::readDocument(const QByteArray& bytes) const {
  QString parseError;
  auto value = parseDocument(bytes, &parseError);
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

void ConfigStore::save(const AppConfiguration& configuration, const std::function<void()>& beforeReplacing) const {
  common::SystemClock clock;
  save(configuration, clock, beforeReplacing);
}

void ConfigStore::save(const AppConfiguration& configuration, const common::Clock& clock,
                       const std::function<void()>& beforeReplacing) const {
  const QString folder = QFileInfo(m_path).absolutePath();
  QString error;
  if (!common::ensurePrivateDirectory(folder, &error)) {
    throw CLIError::platform(QStringLiteral("The folder %1 could not be created: %2")
                                 .arg(common::paths::abbreviateWithTilde(folder), error));
  }
  const QString shown = common::paths::abbreviateWithTilde(m_path);
  // A temporary file in the folder, renamed over the file (or, through a
  // symbolic link, over the file it names) once complete and on disk. It is
  // made first: a file this user may not replace is refused before anything
  // (a backup included) is written.
  auto cannotWrite = [&](const common::WriteResult& failure, const QString& replaced) {
    // Through a symbolic link, the file that could not be written is named.
    const bool throughLink =
        !replaced.isEmpty() && QFileInfo(replaced).absoluteFilePath() != QFileInfo(m_path).absoluteFilePath();
    const QString file =
        throughLink
            ? QStringLiteral("%1 (named by the link %2)").arg(common::paths::abbreviateWithTilde(replaced), shown)
            : shown;
    return CLIError::fileSystem(
        QStringLiteral("The configuration file %1 could not be written: %2").arg(file, failure.reason),
        failure.errorNumber);
  };
  m_backupFailure.reset();
  common::removeStaleTemporaryFiles(m_path);
  common::AtomicFile file(m_path, common::kPrivateFileMode);
  if (!file.status()) throw cannotWrite(file.status(), file.replacedPath());
  {
    // Replacing a file of another user would make it this user's.
    struct stat existing {};
    if (::stat(QFile::encodeName(file.replacedPath()).constData(), &existing) == 0 && existing.st_uid != ::geteuid()) {
      file.cancel();
      throw CLIError::platform(
          QStringLiteral("The configuration file %1 belongs to another user (user id %2); it was left as it is.")
              .arg(shown)
              .arg(existing.st_uid));
    }
  }
  // The backup of the current file (hashing a large file takes a while) is
  // made while the new document is encoded; it is complete before the file
  // is replaced. A file that could not be read is kept under a name of its
  // own instead, just before it is replaced.
  // Old backups are thinned only once the file is replaced: a save that
  // fails leaves the folder as it was.
  // Nothing at all is written for a document larger than the app and the
  // tool read, the backup included: it waits for the size to be known.
  std::promise<bool> sizeAccepted;
  std::shared_future<bool> mayWrite = sizeAccepted.get_future().share();
  std::optional<BackupThinning> thinning;
  std::thread backup([this, &clock, &thinning, mayWrite] {
    if (m_unreadable) return;
    try {
      thinning = createAutomaticBackupIfNeeded(clock, [&mayWrite] { return mayWrite.get(); });
    } catch (const CLIError& failure) {
      // A failed backup never stops the save; the command says it.
      m_backupFailure = failure.errorDescription();
    }
  });
  QByteArray bytes;
  try {
    const QJsonObject document = configuration.toJSON(false);
    // Trees and rows built for this save are written straight from their
    // parts, on several threads.
    std::vector<LazyMember> lazy;
    if (const auto trees = configuration.derivedTrees) {
      lazy.push_back(
          LazyMember{QStringLiteral("commandTrees"), [trees](int depth) { return trees->encodePieces(depth); }});
    }
    if (const auto rows = configuration.derivedRows) {
      lazy.push_back(LazyMember{QStringLiteral("bindings"), [rows](int depth) {
                                  return encodeArrayPiecesInParallel(
                                      rows->size(),
                                      std::function<void(QByteArray&, qsizetype, int)>(
                                          [rows](QByteArray& out, qsizetype i, int at) { rows->appendRowJSON(out, i, at); }),
                                      depth);
                                }});
    }
    bytes = encodeJSONObjectInParallel(document, std::move(lazy));
  } catch (...) {
    sizeAccepted.set_value(false);
    backup.join();
    throw;
  }
  sizeAccepted.set_value(bytes.size() <= m_maximumFileSize);
  if (bytes.size() > m_maximumFileSize) {
    backup.join();
    file.cancel();
    throw CLIError::platform(QStringLiteral("The change was not saved: %1 would be larger than %2, the largest "
                                            "configuration file the app and orvane-cli read. Nothing was written.")
                                 .arg(shown, common::fileSizeLimitText(m_maximumFileSize)));
  }
  // Only what reads back replaces the file, as with the app's store: the bytes
  // are read again by the rules of JSON readers (their grammar and nesting
  // depth), while the backup is finished and the new file is written beside
  // the old one.
  std::future<bool> readsBack = std::async(std::launch::async, [&bytes] { return isReadableDocumentText(bytes); });
  backup.join();
  // However the save ends from here, a backup made as a link is settled.
  bool linkedBackupSettled = !thinning || thinning->linkedAs.isEmpty();
  const auto settleBackup = [&](bool fileReplaced) {
    if (!std::exchange(linkedBackupSettled, true)) settleLinkedBackup(*thinning, fileReplaced);
  };
  const auto settleIfNotReplaced = qScopeGuard([&] { settleBackup(false); });
  // The check reads `bytes`: it ends before they go.
  auto failWriting = [&](const common::WriteResult& failure) {
    if (readsBack.valid()) readsBack.wait();
    return cannotWrite(failure, file.replacedPath());
  };
  if (!file.write(bytes)) throw failWriting(file.status());
  if (!readsBack.get()) {
    file.cancel();
    throw CLIError::platform(QStringLiteral("The configuration could not be encoded: the text written does not read back."));
  }
  if (beforeReplacing) {
    try {
      beforeReplacing();
    } catch (...) {
      file.cancel();
      throw;
    }
  }
  if (m_unreadable) {
    try {
      m_unreadable->keptAs = keepUnreadableFile();
    } catch (...) {
      file.cancel();
      throw;
    }
  }
  std::optional<TerminationDeferred> deferred;
  if (!linkedBackupSettled) deferred.emplace();
  if (const common::WriteResult written = file.commit(); !written) {
    // Nothing was replaced: a file kept aside would be a second name of the
    // file that stays.
    if (m_unreadable) ::unlink(QFile::encodeName(m_unreadable->keptAs).constData());
    throw failWriting(written);
  }
  settleBackup(true);
  deferred.reset();
  if (thinning) {
    thinning->folderUse.reset();
    if (auto lost = lostBackup(*thinning)) m_backupFailure = std::move(lost);
    try {
      cleanUpAutomaticBackups(thinning->items, thinning->now);
    } catch (const CLIError&) {
      // The file is saved; an old backup left over goes next time.
    }
  }
}

bool ConfigStore::backupLikelyNeeded() const {
  // A backup younger than the interval makes the next one unnecessary; then
  // the hash of the current file is not needed either. (The save checks again.)
  const QList<AutomaticBackupItem> items = readAutomaticBackupItems(backupsDirectory());
  const QDateTime now = QDateTime::currentDateTime();
  for (const AutomaticBackupItem& item : items) {
    const qint64 age = item.date.secsTo(now);
    if (double(age) < common::backupPolicy::kMinimumInterval - 10) return false;
  }
  return true;
}

std::optional<ConfigStore::BackupThinning> ConfigStore::createAutomaticBackupIfNeeded(
    const common::Clock& clock, const std::function<bool()>& mayWrite) const {
  if (!QFileInfo::exists(m_path)) return std::nullopt;
  QString error;
  const QString folder = backupsDirectory();
  if (!common::ensurePrivateDirectory(folder, &error)) throw CLIError::platform(error);
  common::removeStaleBackupTemporaryFiles(folder, m_path);
  QList<AutomaticBackupItem> items = readAutomaticBackupItems(folder);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(clock.now() * 1000.0));
  const AutomaticBackupItem* newest = nullptr;
  for (const AutomaticBackupItem& item : items) {
    if (!newest || item.date > newest->date) newest = &item;
  }
  // A backup younger than the interval makes another unnecessary: the file is
  // then not even read.
  if (newest && double(newest->date.msecsTo(now)) / 1000.0 < common::backupPolicy::kMinimumInterval) {
    return BackupThinning{items, now, {}, {}, {}, {}};
  }
  // The file as loaded, when it is still that file: its bytes and the hash
  // made since loading serve, and the backup can be a second name for it.
  const bool unchangedSinceLoad = m_loaded && common::fileIdentity(m_path) == m_loaded->identity;
  std::optional<QByteArray> bytes;
  if (unchangedSinceLoad) {
    bytes = m_loaded->bytes;
  } else {
    common::RegularFileContents file = common::readRegularFile(m_path, m_maximumFileSize);
    if (!file.bytes) throw CLIError::platform(file.error);
    bytes = std::move(file.bytes);
  }
  std::optional<QString> hash;
  auto currentHash = [&]() -> const QString& {
    if (!hash) hash = m_loaded && m_loaded->bytes == *bytes ? m_loaded->hash.get() : backupHash(*bytes);
    return *hash;
  };
  if (newest && newest->hash == currentHash()) return BackupThinning{items, now, {}, {}, {}, {}};
  const QString name = formatLocal(now, kDatePattern) + QLatin1Char('-') + currentHash() + QStringLiteral(".json");
  const QString path = folder + QLatin1Char('/') + name;
  if (!mayWrite()) return std::nullopt;
  // A second name shares the file's mode and owner, and is never changed: it
  // serves only for a private file of this user that has no other name (a
  // copy in a dotfiles folder, say, edited in place, would change the backup
  // too); any other is copied.
  struct stat current {};
  const bool linkable = ::stat(QFile::encodeName(m_path).constData(), &current) == 0 &&
                        current.st_uid == ::geteuid() && (current.st_mode & 077) == 0 && current.st_nlink == 1;
  std::optional<QString> linkedAs;
  QString made;
  std::shared_ptr<common::BackupFolderUse> use;
  if (!QFileInfo::exists(path)) {
    // Its temporary name is this save's own until the backup is named: a
    // writer of another configuration sharing the folder leaves it alone.
    use = std::make_shared<common::BackupFolderUse>(folder);
    if (unchangedSinceLoad && linkable) linkedAs = linkAsBackup(path, m_loaded->identity);
    if (!linkedAs) {
      const auto result = common::writeFileAtomically(path, *bytes, common::kPrivateFileMode);
      if (!result) throw CLIError::platform(result.error);
      use.reset();
    }
    made = path;
  }
  QDateTime stamped = parseBackupDate(formatLocal(now, kDatePattern)).value_or(now);
  items.prepend(AutomaticBackupItem{stamped, currentHash(), path});
  if (!linkedAs) return BackupThinning{items, now, {}, {}, made, {}};
  return BackupThinning{items, now, *linkedAs, *bytes, made, use};
}

std::optional<QString> ConfigStore::linkAsBackup(const QString& backupPath,
                                                 const common::FileIdentity& identity) const {
  // The save replaces the file by renaming a new one over it, so the old one
  // lives on as the backup without a byte being copied. Until then the link
  // names the live file: it takes the backup's name only once the old file
  // is its alone (settleLinkedBackup). Should the file have been replaced
  // meanwhile, the link names the wrong file and goes.
  // Through a symbolic link to the file it names: the link itself would
  // follow the live file, and the backup would hold nothing of its own.
  std::optional<QString> linked = common::linkUnderTemporaryName(m_path, backupPath);
  if (!linked || common::fileIdentity(*linked) == identity) return linked;
  ::unlink(QFile::encodeName(*linked).constData());
  return std::nullopt;
}

void ConfigStore::settleLinkedBackup(const BackupThinning& backup, bool fileReplaced) {
  const QByteArray linked = QFile::encodeName(backup.linkedAs);
  const QString path = backup.items.constFirst().path;
  const QByteArray named = QFile::encodeName(path);
  if (fileReplaced) {
    // The old file has no other name now. A backup of the same name already
    // there (the same second, the same bytes) is left as it is.
    if (::link(linked.constData(), named.constData()) != 0 && errno != EEXIST) {
      ::rename(linked.constData(), named.constData());
    }
  } else if (!QFileInfo::exists(path)) {
    // The file stays: the link would be a second name of it, which an edit in
    // place changes too. The backup is a copy of the bytes instead.
    common::writeFileAtomically(path, backup.linkedBytes, common::kPrivateFileMode);
  }
  ::unlink(linked.constData());
}

std::optional<QString> ConfigStore::lostBackup(const BackupThinning& backup) {
  if (backup.made.isEmpty()) return std::nullopt;
  struct stat st {};
  if (::lstat(QFile::encodeName(backup.made).constData(), &st) == 0 || errno != ENOENT) return std::nullopt;
  // Made, and removed by another program before the save was done: the
  // replaced configuration is nowhere, which is as good as no backup.
  return QStringLiteral("the backup %1 was removed by another program while the change was saved.")
      .arg(common::paths::abbreviateWithTilde(backup.made));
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
  for (qsizetype i = 0; i < items.size() && i < common::backupPolicy::kKeepNewest; ++i) {
    retained.insert(items.at(i).path);
  }
  QSet<QString> hours;
  QSet<QString> days;
  const QDateTime weekAgo = now.addSecs(-qint64(common::backupPolicy::kHourlyWindow));
  const QDateTime ninetyDaysAgo = now.addSecs(-qint64(common::backupPolicy::kDailyWindow));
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

}  // namespace cli
