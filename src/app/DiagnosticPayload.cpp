/*
 * Replaces metadata values by a marker unless their key is in a fixed set, so a key that nobody
 * has listed is hidden by default.
 */
#include "app/DiagnosticPayload.h"

namespace DiagnosticPayload {

const QSet<QString>& allowedMetadataKeys() {
  static const QSet<QString> keys{
      QStringLiteral("actionKind"),    QStringLiteral("count"),           QStringLiteral("debug"),
      QStringLiteral("engineExpectedEnabled"), QStringLiteral("errorCode"), QStringLiteral("errorDomain"),
      QStringLiteral("eventName"),     QStringLiteral("globalEnabled"),   QStringLiteral("leaderKey"),
      QStringLiteral("leaderKind"),    QStringLiteral("now"),             QStringLiteral("reason"),
      QStringLiteral("triggerKeyCount"), QStringLiteral("triggerKeys"),   QStringLiteral("window"),
  };
  return keys;
}

QVariantMap redactedMetadata(const QVariantMap& metadata) {
  const QSet<QString>& allowed = allowedMetadataKeys();
  QVariantMap result;
  for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it) {
    // The key goes in either way, and an allowed value keeps its type: count 3 with path "/a"
    // becomes count 3 with path "<redacted>".
    result.insert(it.key(), allowed.contains(it.key()) ? it.value() : QVariant(QStringLiteral("<redacted>")));
  }
  return result;
}

}  // namespace DiagnosticPayload
