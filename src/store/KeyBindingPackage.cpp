/*
 * Converts key bindings and whole configurations to and from dated JSON packages, and recognises
 * four input shapes on import. Writing goes from make(), which stamps the date and version text,
 * through toJSON() to the shared JSON writer. Reading parses the bytes once and tries each form in
 * turn on the same root. Bare rows and bare configurations are wrapped by make(), so the caller
 * receives a package in either case. Both package types share one header writer and one header
 * reader, which keeps their common members alike.
 */
#include "store/KeyBindingPackage.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include "common/ConfigurationRules.h"
#include "common/JSONWriter.h"
#include "common/RegularFile.h"
#include "common/Version.h"
#include "store/StoreTranslation.h"

// ---- Version text

QString PackageMetadata::appVersion() {
  return appVersion(QStringLiteral(ORVANE_VERSION), QStringLiteral(ORVANE_BUILD));
}

// Only absence selects a shorter form: a present but empty build still gives "1.0.0 ()".
QString PackageMetadata::appVersion(const std::optional<QString>& shortVersion,
                                          const std::optional<QString>& build) {
  if (shortVersion && build) return *shortVersion + QStringLiteral(" (") + *build + QStringLiteral(")");
  if (shortVersion) return *shortVersion;
  if (build) return QStringLiteral("build ") + *build;
  return QStringLiteral("unknown");
}

// ---- Dates

QString KeyBindingPackageCodec::encodeDate(const QDateTime& date) {
  // The conversion to UTC has to come first, because the Z is appended as plain text: 11:30 at
  // +02:00 is written as 09:30:00Z.
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QDateTime KeyBindingPackageCodec::decodeDate(const common::JSONDecoder& decoder) {
  const QString text = decoder.decodeString();
  // Qt::ISODate alone also reads texts with fractions or without a zone, and takes the latter as
  // local time. The pattern rules those out before Qt parses the text.
  static const QRegularExpression form(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|[+-]\\d{2}:\\d{2})$"));
  const QRegularExpressionMatch match = form.match(text);
  QDateTime date;
  // Shape alone is not enough: month 13 matches the pattern, but fromString gives an invalid date,
  // which fails below like a mismatch.
  if (match.hasMatch()) date = QDateTime::fromString(text, Qt::ISODate);
  if (!date.isValid()) decoder.fail(QStringLiteral("Expected date string to be ISO8601-formatted."));
  return date.toUTC();
}

namespace {

// Drops the milliseconds, which the written form cannot carry. With 09:30:00.750 kept, a package
// would no longer compare equal to itself after being written and read back.
QDateTime wholeSeconds(const QDateTime& date) {
  return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), QTimeZone::utc());
}

// The version is stored as a double, which holds whole numbers exactly up to 2^53.
QJsonObject packageHeader(const QString& format, qint64 version, const QDateTime& exportedAt,
                          const QString& appVersion) {
  return QJsonObject{{QStringLiteral("appVersion"), appVersion},
                     {QStringLiteral("exportedAt"), KeyBindingPackageCodec::encodeDate(exportedAt)},
                     {QStringLiteral("format"), format},
                     {QStringLiteral("version"), static_cast<double>(version)}};
}

// Reads the members every package starts with, in their order.
template <class Package>
void decodePackageHeader(const common::JSONDecoder& decoder, Package& package) {
  // The format text is only read here, not compared; decodePayload does that once the whole
  // package has decoded.
  decoder.requireObject();
  package.format = decoder.member(QStringLiteral("format")).decodeString();
  package.version = decoder.member(QStringLiteral("version")).decodeInt64();
  package.exportedAt = KeyBindingPackageCodec::decodeDate(decoder.member(QStringLiteral("exportedAt")));
  package.appVersion = decoder.member(QStringLiteral("appVersion")).decodeString();
}

}  // namespace

// ---- Records

KeyBindingPackage KeyBindingPackage::make(std::vector<FlatKeysAndActionRow> rows, const QDateTime& now) {
  KeyBindingPackage package;
  package.exportedAt = wholeSeconds(now);
  package.appVersion = PackageMetadata::appVersion();
  package.keyBindings = std::move(rows);
  return package;
}

// The array keeps the rows in the order of keyBindings.
QJsonObject KeyBindingPackage::toJSON() const {
  QJsonObject o = packageHeader(format, version, exportedAt, appVersion);
  QJsonArray rows;
  for (const FlatKeysAndActionRow& row : keyBindings) rows.append(row.toJSON());
  o.insert(QStringLiteral("keyBindings"), rows);
  return o;
}

// The header is read before the rows, so a bare array is turned down at once, without any row
// being decoded.
KeyBindingPackage KeyBindingPackage::fromJSON(const common::JSONDecoder& decoder) {
  KeyBindingPackage package;
  decodePackageHeader(decoder, package);
  package.keyBindings = decoder.member(QStringLiteral("keyBindings"))
                            .decodeArray<FlatKeysAndActionRow>(&FlatKeysAndActionRow::fromJSON);
  return package;
}

BackupPackage BackupPackage::make(AppConfiguration configuration, const QDateTime& now) {
  BackupPackage package;
  package.exportedAt = wholeSeconds(now);
  package.appVersion = PackageMetadata::appVersion();
  package.configuration = std::move(configuration);
  return package;
}

QJsonObject BackupPackage::toJSON() const {
  QJsonObject o = packageHeader(format, version, exportedAt, appVersion);
  o.insert(QStringLiteral("configuration"), configuration.toJSON());
  return o;
}

// Errors from the configuration's own decoder pass through unchanged, which lets decodePayload see
// why it failed.
BackupPackage BackupPackage::fromJSON(const common::JSONDecoder& decoder) {
  BackupPackage package;
  decodePackageHeader(decoder, package);
  package.configuration = AppConfiguration::fromJSON(decoder.member(QStringLiteral("configuration")));
  return package;
}

// ---- Errors

KeyBindingPackageError::KeyBindingPackageError(Kind kind) : m_kind(kind) {
  // The English texts set here are also the lookup keys that description() hands to the
  // translation. Changing one changes the key, and its translations have to follow.
  switch (kind) {
    case Kind::unsupportedFormat:
      m_what = QByteArrayLiteral("The selected file is not a supported Orvane key bindings or backup package.");
      break;
    case Kind::pasteboardDoesNotContainKeyBindings:
      m_what = QByteArrayLiteral("The clipboard does not contain Orvane key bindings.");
      break;
    case Kind::unsupportedPasteboardFormat:
      m_what = QByteArrayLiteral("The clipboard content is not a supported Orvane key bindings or backup package.");
      break;
    case Kind::sequenceTooLong: m_what = common::configurationRules::kSequenceTooLong.toUtf8(); break;
  }
}

QString KeyBindingPackageError::description() const {
  // This text comes from the shared rule itself and skips the lookup, so it matches what the row
  // decoding reports.
  if (m_kind == Kind::sequenceTooLong) return common::configurationRules::kSequenceTooLong;
  return StoreTranslation::tr(m_what.constData());
}

// The pointer refers to m_what and is valid only as long as this exception object lives.
const char* KeyBindingPackageError::what() const noexcept { return m_what.constData(); }

// ---- Codec

QByteArray KeyBindingPackageCodec::encode(const KeyBindingPackage& package) {
  return common::writeJSON(package.toJSON());
}

QByteArray KeyBindingPackageCodec::encode(const BackupPackage& package) {
  return common::writeJSON(package.toJSON());
}

KeyBindingImportPayload KeyBindingPackageCodec::decodePayload(const QByteArray& bytes) {
  return decodePayload(bytes, *common::Clock::system());
}

KeyBindingImportPayload KeyBindingPackageCodec::decodePayloadFromFile(const QString& path) {
  return decodePayloadFromFile(path, *common::Clock::system());
}

// The size limit is applied by the reader. Its reason for a failure is dropped: a missing file and
// an oversized one both surface as unsupportedFormat.
KeyBindingImportPayload KeyBindingPackageCodec::decodePayloadFromFile(const QString& path, const common::Clock& clock) {
  const common::RegularFileContents file = common::readRegularFile(path, kMaximumInputSize);
  if (!file.bytes) throw KeyBindingPackageError(KeyBindingPackageError::Kind::unsupportedFormat);
  return decodePayload(*file.bytes, clock);
}

KeyBindingImportPayload KeyBindingPackageCodec::decodePayload(const QByteArray& bytes, const common::Clock& clock) {
  // Bytes passed in directly have not gone through the file reader's limit, so it is checked again
  // here. Input of exactly the limit is accepted.
  if (bytes.size() > kMaximumInputSize) throw KeyBindingPackageError(KeyBindingPackageError::Kind::unsupportedFormat);

  // Optional so that the decoder can be assigned inside the try block and still be used by the
  // attempts after it.
  std::optional<common::JSONDecoder> root;
  try {
    root = common::parseJSON(bytes);
  } catch (const common::DecodingError&) {
    throw KeyBindingPackageError(KeyBindingPackageError::Kind::unsupportedFormat);
  }

  // Each attempt's decoding error is dropped and the next form is tried; a
  // sequence over the limit is named when no form reads.
  bool sequenceTooLong = false;
  // The rule is recognised by its text, so the flag is set only when a decoder fails with this
  // very constant. The flag is never cleared by a later attempt.
  const auto note = [&](const common::DecodingError& error) {
    if (error.debugDescription() == common::configurationRules::kSequenceTooLong) sequenceTooLong = true;
  };
  try {
    KeyBindingPackage package = KeyBindingPackage::fromJSON(*root);
    // A document that decodes but names another format raises no error; it simply falls through to
    // the next form.
    if (package.format == KeyBindingPackage::formatIdentifier) return KeyBindingImportPayload{std::move(package)};
  } catch (const common::DecodingError& error) {
    note(error);
  } catch (const std::exception&) {
  }
  try {
    BackupPackage package = BackupPackage::fromJSON(*root);
    if (package.format == BackupPackage::formatIdentifier) return KeyBindingImportPayload{std::move(package)};
  } catch (const common::DecodingError& error) {
    note(error);
  } catch (const std::exception&) {
  }
  // Read once, so that whichever bare form matches is stamped with the same moment.
  const QDateTime now = clock.nowDateTime();
  try {
    std::vector<FlatKeysAndActionRow> rows = root->decodeArray<FlatKeysAndActionRow>(&FlatKeysAndActionRow::fromJSON);
    return KeyBindingImportPayload{KeyBindingPackage::make(std::move(rows), now)};
  } catch (const common::DecodingError& error) {
    note(error);
  } catch (const std::exception&) {
  }
  try {
    AppConfiguration configuration = AppConfiguration::fromJSON(*root);
    return KeyBindingImportPayload{BackupPackage::make(std::move(configuration), now)};
  } catch (const common::DecodingError& error) {
    note(error);
  } catch (const std::exception&) {
  }
  // Suppose a key-bindings package holds one sequence over the limit. The first attempt sets the
  // flag, the other three fail for reasons of their own, and the user still hears about the long
  // sequence instead of an unsupported file.
  throw KeyBindingPackageError(sequenceTooLong ? KeyBindingPackageError::Kind::sequenceTooLong
                                               : KeyBindingPackageError::Kind::unsupportedFormat);
}
