#pragma once
// The two JSON formats that carry key bindings out of the app and back in:
// the key-bindings package (".ovbindings", and the pasteboard) and the backup
// package (".ovbackup", a whole configuration). The reader recognises either,
// a bare array of rows and a bare configuration document.
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

#include "common/Clock.h"
#include "common/JSONDecoder.h"
#include "common/RegularFile.h"
#include "model/AppConfiguration.h"
#include "model/FlatKeysAndActionRow.h"

struct PackageMetadata {
  // The version text stamped into packages: "1.0.0 (1)".
  static QString appVersion();
  // "short (build)", "short", "build <build>" or "unknown".
  static QString appVersion(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
};

struct KeyBindingPackage {
  static inline const QString formatIdentifier = QStringLiteral("name.tirl.Orvane.key-bindings");
  // The pasteboard (MIME) type and the document type share the identifier.
  static inline const QString pasteboardType = formatIdentifier;
  static inline const QString contentType = formatIdentifier;
  static inline const QString fileExtension = QStringLiteral("ovbindings");

  QString format = formatIdentifier;
  qint64 version = 1;
  QDateTime exportedAt;
  QString appVersion;
  std::vector<FlatKeysAndActionRow> keyBindings;

  // A package as the app writes it: version 1, the app's version text, and the
  // export time in whole seconds (the written form has no fractions).
  static KeyBindingPackage make(std::vector<FlatKeysAndActionRow> rows, const QDateTime& now);

  QJsonObject toJSON() const;
  // All five members are required; unknown members are ignored.
  static KeyBindingPackage fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const KeyBindingPackage&) const = default;
};

struct BackupPackage {
  static inline const QString formatIdentifier = QStringLiteral("name.tirl.Orvane.backup");
  static inline const QString contentType = formatIdentifier;
  static inline const QString fileExtension = QStringLiteral("ovbackup");

  QString format = formatIdentifier;
  qint64 version = 1;
  QDateTime exportedAt;
  QString appVersion;
  AppConfiguration configuration;

  static BackupPackage make(AppConfiguration configuration, const QDateTime& now);

  QJsonObject toJSON() const;
  static BackupPackage fromJSON(const common::JSONDecoder& decoder);

  bool operator==(const BackupPackage&) const = default;
};

// What an import holds.
struct KeyBindingImportPayload {
  std::variant<KeyBindingPackage, BackupPackage> value;

  bool isKeyBindings() const { return value.index() == 0; }
  bool isBackup() const { return value.index() == 1; }
  const KeyBindingPackage* keyBindings() const { return std::get_if<KeyBindingPackage>(&value); }
  const BackupPackage* backup() const { return std::get_if<BackupPackage>(&value); }
  bool operator==(const KeyBindingImportPayload&) const = default;
};

// An import that cannot be used. The description is the user-facing text.
class KeyBindingPackageError : public std::exception {
 public:
  // unsupportedPasteboardFormat: what the clipboard holds is not a package
  // (the clipboard's unsupportedFormat).
  enum class Kind { unsupportedFormat, pasteboardDoesNotContainKeyBindings, sequenceTooLong, unsupportedPasteboardFormat };

  explicit KeyBindingPackageError(Kind kind);
  Kind kind() const { return m_kind; }
  // "The selected file is not a supported Orvane key bindings or backup package." /
  // "The clipboard does not contain Orvane key bindings." /
  // "A key sequence can have at most 100 keys." /
  // "The clipboard content is not a supported Orvane key bindings or backup package." (localized)
  QString description() const;
  const char* what() const noexcept override;

 private:
  Kind m_kind;
  QByteArray m_what;
};

struct KeyBindingPackageCodec {
  // Inputs above this size are refused without being parsed.
  static constexpr qint64 kMaximumInputSize = common::kMaximumInputFileSize;

  // Pretty-printed, keys sorted, dates as 2025-05-01T09:30:00Z. Throws
  // EncodingError when a row or the configuration cannot be encoded.
  static QByteArray encode(const KeyBindingPackage& package);
  static QByteArray encode(const BackupPackage& package);

  // Recognises, in this order: a key-bindings package, a backup package, a
  // bare array of rows, a bare configuration document. Anything else throws
  // KeyBindingPackageError(unsupportedFormat). `clock` stamps wrapped inputs.
  static KeyBindingImportPayload decodePayload(const QByteArray& bytes);
  static KeyBindingImportPayload decodePayload(const QByteArray& bytes, const common::Clock& clock);
  // Reads an import file and decodes it. A file larger than the limit is
  // refused before it is read; a file that cannot be read counts as unusable.
  static KeyBindingImportPayload decodePayloadFromFile(const QString& path);
  static KeyBindingImportPayload decodePayloadFromFile(const QString& path, const common::Clock& clock);

  // The date form of packages: internet date-time in UTC, no fractional seconds.
  static QString encodeDate(const QDateTime& date);
  // Reads that form (a numeric offset instead of "Z" is accepted); throws
  // DataCorrupted for anything else, fractional seconds included.
  static QDateTime decodeDate(const common::JSONDecoder& decoder);
};
