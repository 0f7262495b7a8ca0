#pragma once
// What of a breadcrumb's metadata may leave the machine as it is: the values
// of a fixed set of keys. Every other value is replaced by "<redacted>"; the
// key stays, so a reader still sees which facts were attached.
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace DiagnosticPayload {

// The 15 keys whose values are kept; built once.
const QSet<QString>& allowedMetadataKeys();
// The metadata with every value outside the allowed keys (exact,
// case-sensitive match) replaced by "<redacted>". No key is dropped or added.
QVariantMap redactedMetadata(const QVariantMap& metadata);

}  // namespace DiagnosticPayload
