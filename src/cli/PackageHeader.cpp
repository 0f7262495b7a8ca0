/*
 * Writes date-times as UTC text, reads them back, and takes a package's header out of its JSON
 * object.
 */
#include "cli/PackageHeader.h"

#include <QRegularExpression>

#include "cli/JSONValue.h"

namespace cli {

// Converted first because the "Z" is fixed text: 10:30 at +01:00 is written as 09:30:00Z.
QString iso8601String(const QDateTime& date) { return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); }

std::optional<QDateTime> parseISO8601(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})$"));
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
  // The pattern checks digits, not the calendar: month 13 matches it and is dropped here.
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<PackageHeader> readHeader(const QJsonObject& object) {
  const QJsonValue format = object.value(QStringLiteral("format"));
  const QJsonValue version = object.value(QStringLiteral("version"));
  const QJsonValue exportedAt = object.value(QStringLiteral("exportedAt"));
  const QJsonValue appVersion = object.value(QStringLiteral("appVersion"));
  if (!format.isString() || !appVersion.isString() || !exportedAt.isString()) return std::nullopt;
  auto whole = wholeNumber(version);
  // The integer must equal the number as read, so a version that conversion would alter is
  // refused.
  if (!whole || double(*whole) != version.toDouble()) return std::nullopt;
  auto date = parseISO8601(exportedAt.toString());
  if (!date) return std::nullopt;
  return PackageHeader{format.toString(), *whole, *date, appVersion.toString()};
}

}  // namespace cli
