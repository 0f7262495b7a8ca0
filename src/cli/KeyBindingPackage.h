#pragma once
// An exported set of key bindings.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace cli {

inline const QString kKeyBindingPackageFormat = QStringLiteral("name.tirl.Orvane.key-bindings");

struct KeyBindingPackage {
  QString format = kKeyBindingPackageFormat;
  qint64 version = 1;
  QDateTime exportedAt;
  QString appVersion = QStringLiteral("orvane-cli");
  QJsonArray keyBindings;

  static std::optional<KeyBindingPackage> fromJSON(const QJsonValue& value);
  QJsonObject toJSON() const;
};

}  // namespace cli
