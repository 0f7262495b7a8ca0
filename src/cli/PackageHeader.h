#pragma once
// The members every exported package starts with, and the date-time texts
// they are written with.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace cli {

struct PackageHeader {
  QString format;
  qint64 version = 0;
  QDateTime exportedAt;
  QString appVersion;
};

// Nothing unless format, version, exportedAt and appVersion are all there and well formed.
std::optional<PackageHeader> readHeader(const QJsonObject& object);

// "2025-01-31T09:30:00Z"; nullopt for text that is not an ISO-8601 date-time.
QString iso8601String(const QDateTime& date);
std::optional<QDateTime> parseISO8601(const QString& text);

}  // namespace cli
