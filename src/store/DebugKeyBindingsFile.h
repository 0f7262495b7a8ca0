#pragma once
// A developer's key-bindings file that replaces config.json for one run
// ("--debug-key-bindings-config <absolute path>"). It holds either a whole
// configuration document or a bare JSON array of key-binding rows; changes are
// written back in the same shape, or not at all when the file is read-only.
#include <QString>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "common/RegularFile.h"
#include "model/AppConfiguration.h"
#include "model/FlatKeysAndActionRow.h"

enum class DebugKeyBindingsFileFormat { appConfiguration, bindingsArray };

struct DebugKeyBindingsFile {
  QString url;  // absolute local path
  bool isWritable = false;
  DebugKeyBindingsFileFormat format = DebugKeyBindingsFileFormat::appConfiguration;
  bool operator==(const DebugKeyBindingsFile&) const = default;
};

struct DebugKeyBindingsFileStatus {
  QString url;
  bool isWritable = false;
  bool operator==(const DebugKeyBindingsFileStatus&) const = default;
};

// Why a debug key-bindings file could not be configured.
class DebugKeyBindingsFileError : public std::exception {
 public:
  enum class Kind { pathMustBeAbsolute, missingFile, notRegularFile, unreadableFile, unsupportedFormat };
  DebugKeyBindingsFileError(Kind kind, QString path);
  Kind kind() const { return m_kind; }
  const QString& path() const { return m_path; }
  // The localized text with the path filled in.
  QString description() const;
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  Kind m_kind;
  QString m_path;
  std::string m_what;
};

namespace DebugKeyBindings {

using StarterRowsProvider = std::function<std::vector<FlatKeysAndActionRow>()>;

// Checks the path and decides the format once. A missing file in an existing
// folder is created with the starter bindings as a configuration document.
// Throws DebugKeyBindingsFileError, or FileError when the file system fails.
DebugKeyBindingsFile validatedDebugKeyBindingsFile(const QString& path, const StarterRowsProvider& starterRows);

// Reads the file by its configured format: a document in the store's normal
// form, or rows as a configuration without group names or application lists.
// Throws common::DecodingError or FileError. `identity`, when given, receives
// the identity of the file that was read.
AppConfiguration load(const DebugKeyBindingsFile& file, common::FileIdentity* identity = nullptr);
// The same for the file's bytes, read already.
AppConfiguration decode(const DebugKeyBindingsFile& file, const QByteArray& bytes);

// Writes the configuration in the file's format, atomically, after checking
// that the bytes decode again. Throws on failure.
void writeDebugKeyBindingsConfiguration(const AppConfiguration& configuration, const DebugKeyBindingsFile& file);

// A configuration made of rows alone (schema 3, trees from the rows, no names,
// no application lists).
AppConfiguration configurationFromRows(const std::vector<FlatKeysAndActionRow>& rows);
// Rows of a JSON array document. Throws common::DecodingError.
std::vector<FlatKeysAndActionRow> decodeRows(const QByteArray& bytes);

}  // namespace DebugKeyBindings
