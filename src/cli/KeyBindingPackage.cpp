#include "cli/KeyBindingPackage.h"

#include "cli/PackageHeader.h"

namespace cli {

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

}  // namespace cli
