/*
 * Checks a path that names a key binding file, works out which of two JSON formats it holds, and
 * reads and writes configurations in that format. validatedDebugKeyBindingsFile comes first: it
 * creates a starter file if there is none and returns a record with the path, the writability and
 * the format. Loading, decoding and writing then choose their route by that recorded format and do
 * not detect it again. Text to be written is first decoded in memory, so a failure there leaves
 * the file on disk as it was.
 */
#include "store/DebugKeyBindingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/JSONWriter.h"
#include "store/ConfigurationErrorReporting.h"
#include "store/ConfigurationStore.h"
#include "store/InputFile.h"
#include "store/StoreTranslation.h"

// m_what is built by calling description(), which reads m_kind and m_path. Both must therefore be
// declared before m_what in the class, since members are initialized in the order of declaration.
DebugKeyBindingsFileError::DebugKeyBindingsFileError(Kind kind, QString path)
    : m_kind(kind), m_path(std::move(path)), m_what(description().toStdString()) {}

QString DebugKeyBindingsFileError::description() const {
  const char* text = "";
  switch (m_kind) {
    case Kind::pathMustBeAbsolute:
      text = "Debug key bindings config path must be absolute: %1";
      break;
    case Kind::missingFile:
      text = "Debug key bindings config file does not exist: %1";
      break;
    case Kind::notRegularFile:
      text = "Debug key bindings config path is not a regular file: %1";
      break;
    case Kind::unreadableFile:
      text = "Debug key bindings config file is not readable: %1";
      break;
    case Kind::unsupportedFormat:
      text = "Debug key bindings config must be a JSON encoded Orvane key binding array or app configuration: %1";
      break;
  }
  // The path is filled in after the translation, so the lookup uses the fixed pattern text.
  return StoreTranslation::tr(text).arg(m_path);
}

namespace DebugKeyBindings {
namespace {

QByteArray encodeRows(const std::vector<FlatKeysAndActionRow>& rows) {
  QJsonArray array;
  for (const auto& row : rows) array.append(row.toJSON());
  return common::writeJSON(array);
}

// Callers decode the bytes before they come here; this step only turns a failed write into a
// FileError.
void writeVerifiedAtomically(const QString& path, const QByteArray& bytes) {
  const auto result = common::writeFileAtomically(path, bytes);
  if (!result) throw FileError::fromFailedWrite(result);
}

}  // namespace

// Rows carry neither group metadata nor disabled applications. The groups are therefore normalized
// from an empty list against the rows, and the other members keep their defaults.
AppConfiguration configurationFromRows(const std::vector<FlatKeysAndActionRow>& rows) {
  AppConfiguration configuration;
  configuration.schemaVersion = AppConfiguration::kCurrentSchemaVersion;
  configuration.commandTrees = CommandTree::trees(rows);
  configuration.groupMetadata = KeyBindingGroupMetadata::normalized({}, rows);
  return configuration;
}

// Also serves as a format check, where only the exception matters and the rows are dropped.
std::vector<FlatKeysAndActionRow> decodeRows(const QByteArray& bytes) {
  const common::JSONDecoder decoder = common::parseJSON(bytes);
  std::vector<FlatKeysAndActionRow> rows;
  for (const auto& element : decoder.elements()) rows.push_back(FlatKeysAndActionRow::fromJSON(element));
  return rows;
}

DebugKeyBindingsFile validatedDebugKeyBindingsFile(const QString& path, const StarterRowsProvider& starterRows) {
  using Kind = DebugKeyBindingsFileError::Kind;
  if (!path.startsWith(QLatin1Char('/'))) throw DebugKeyBindingsFileError(Kind::pathMustBeAbsolute, path);
  const QByteArray native = QFile::encodeName(path);

  struct stat st {};
  // lstat does not follow links, so a link with a missing target counts as present: no starter is
  // written through it, and stat below reports the error. Failures other than ENOENT are left to
  // stat as well.
  if (::lstat(native.constData(), &st) != 0 && errno == ENOENT) {
    const QFileInfo parent(QFileInfo(path).absolutePath());
    // Only the file itself is created, never its directory.
    if (!parent.exists() || !parent.isDir()) throw DebugKeyBindingsFileError(Kind::missingFile, path);
    // Without a provider the starter is a configuration with no rows.
    const AppConfiguration starter = configurationFromRows(starterRows ? starterRows() : std::vector<FlatKeysAndActionRow>{});
    const QByteArray bytes = starter.encode();
    const auto check = AppConfiguration::decode(bytes);
    if (!check) throw *check.error;
    writeVerifiedAtomically(path, bytes);
  }

  // Inspects the path afresh, also right after the starter was written. stat follows links, so a
  // link to a regular file is accepted.
  if (::stat(native.constData(), &st) != 0) throw FileError::fromErrno(errno, path, QStringLiteral("Cannot inspect"));
  if (!S_ISREG(st.st_mode)) throw DebugKeyBindingsFileError(Kind::notRegularFile, path);
  if (::access(native.constData(), R_OK) != 0) throw DebugKeyBindingsFileError(Kind::unreadableFile, path);

  const std::optional<QByteArray> bytes = readInputFile(path);

  DebugKeyBindingsFileFormat format;
  // The app configuration is tried first and the row array only when that fails. The decoded value
  // is dropped, as only the format is wanted.
  if (AppConfiguration::decode(*bytes)) {
    format = DebugKeyBindingsFileFormat::appConfiguration;
  } else {
    try {
      decodeRows(*bytes);
      format = DebugKeyBindingsFileFormat::bindingsArray;
    } catch (const common::DecodingError&) {
      throw DebugKeyBindingsFileError(Kind::unsupportedFormat, path);
    }
  }
  // A file that cannot be written is not an error here; the record just says so, as found at this
  // moment.
  return DebugKeyBindingsFile{path, ::access(native.constData(), W_OK) == 0, format};
}

// Shares decode with callers that already have the bytes, so both routes give the same
// configuration.
AppConfiguration load(const DebugKeyBindingsFile& file, common::FileIdentity* identity) {
  return decode(file, readInputFile(file.url, identity));
}

AppConfiguration decode(const DebugKeyBindingsFile& file, const QByteArray& bytes) {
  if (file.format == DebugKeyBindingsFileFormat::bindingsArray) return configurationFromRows(decodeRows(bytes));
  auto decoded = AppConfiguration::decode(bytes);
  if (!decoded) throw *decoded.error;
  // Only this format passes through ConfigurationStore::normalized; rows are already built into a
  // fresh configuration above.
  return ConfigurationStore::normalized(std::move(*decoded.value));
}

void writeDebugKeyBindingsConfiguration(const AppConfiguration& configuration, const DebugKeyBindingsFile& file) {
  QByteArray bytes;
  if (file.format == DebugKeyBindingsFileFormat::bindingsArray) {
    // This format keeps the rows alone. Disabled applications and group metadata are not written,
    // and the next load gives them the values set by configurationFromRows.
    bytes = encodeRows(configuration.bindings());
    decodeRows(bytes);  // throws when the rows do not read back
  } else {
    bytes = configuration.encode();
    const auto check = AppConfiguration::decode(bytes);
    if (!check) throw *check.error;
  }
  writeVerifiedAtomically(file.url, bytes);
}

}  // namespace DebugKeyBindings
