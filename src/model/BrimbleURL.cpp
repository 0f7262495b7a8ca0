/*
 * Builds web addresses that carry a tab slot and behavior in a suffix after the original text, and
 * rewrites one old form of the app's own URLs. The public overloads check their input and hand
 * text and scheme to brimbleText, which picks the suffix and checks the result. The payload type
 * supplies the JSON that is encoded into the longer suffix. Failures come back as nullopt, except
 * in payload decoding, which reports them through the decoder.
 */
#include <QHashFunctions>

#include "model/Action.h"
#include "common/JSONWriter.h"
#include "model/ModelCoding.h"

namespace {

const QString kMarker = QStringLiteral("###brimble:v1:");

std::optional<QString> brimbleText(const QString& absoluteText, const QString& scheme, const QString& slotName,
                                   std::optional<Action::Kind::OpenURLBrimbleBehavior> behavior) {
  const QString lowerScheme = scheme.toLower();
  if (lowerScheme != QLatin1String("http") && lowerScheme != QLatin1String("https")) return std::nullopt;

  const QString slot = slotName.trimmed();
  const bool replace = behavior == Action::Kind::OpenURLBrimbleBehavior::replaceCurrentTab;
  QString text;
  // The short suffix serves only when there is neither a slot name nor a request to replace the
  // current tab; a name made of spaces counts as none after trimming.
  if (slot.isEmpty() && !replace) {
    text = absoluteText + QStringLiteral("###");
  } else {
    Action::Kind::OpenURLBrimblePayload payload;
    // Without a name the address itself becomes the slot, so a replace request still has a slot to
    // write.
    payload.slot = slot.isEmpty() ? absoluteText : slot;
    payload.url = absoluteText;
    // Other behaviors are left out of the payload, so they give the same text as passing none.
    if (replace) payload.behavior = Action::Kind::OpenURLBrimbleBehavior::replaceCurrentTab;
    const QByteArray json = common::writeCompactJSON(payload.toJSON(), true);
    // The URL-safe alphabet without padding keeps '+', '/' and '=' out of the appended part.
    const QByteArray encoded =
        json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    text = absoluteText + kMarker + QString::fromLatin1(encoded);
  }
  if (!QUrl(text, QUrl::StrictMode).isValid()) return std::nullopt;
  return text;
}

}  // namespace

QJsonObject Action::Kind::OpenURLBrimblePayload::toJSON() const {
  QJsonObject object{{QStringLiteral("slot"), slot}, {QStringLiteral("url"), url}};
  if (behavior) object.insert(QStringLiteral("behavior"), rawValue(*behavior));
  return object;
}

Action::Kind::OpenURLBrimblePayload Action::Kind::OpenURLBrimblePayload::fromJSON(
    const common::JSONDecoder& decoder) {
  OpenURLBrimblePayload payload;
  payload.slot = decoder.member(QStringLiteral("slot")).decodeString();
  payload.url = decoder.member(QStringLiteral("url")).decodeString();
  if (auto member = decoder.optionalMember(QStringLiteral("behavior"))) {
    const QString raw = member->decodeString();
    payload.behavior = fromRawValue<OpenURLBrimbleBehavior>(raw);
    // An unknown behavior fails at that member's own path instead of being read as absent.
    if (!payload.behavior) {
      member->fail(QStringLiteral("Cannot initialize OpenURLBrimbleBehavior from invalid String value %1").arg(raw));
    }
  }
  return payload;
}

std::optional<QString> Action::Kind::openURLBrimbleURLString(const QUrl& url, const QString& slotName,
                                                             std::optional<OpenURLBrimbleBehavior> behavior) {
  if (!url.isValid()) return std::nullopt;
  // Works on the fully encoded form, whereas the overload for text keeps the caller's spelling and
  // uses the parsed URL only for validation and the scheme.
  return brimbleText(url.toString(QUrl::FullyEncoded), url.scheme(), slotName, behavior);
}

std::optional<QString> Action::Kind::openURLBrimbleURLString(const QString& urlText, const QString& slotName,
                                                             std::optional<OpenURLBrimbleBehavior> behavior) {
  if (urlText.isEmpty()) return std::nullopt;
  const QUrl url(urlText, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return brimbleText(urlText, url.scheme(), slotName, behavior);
}

std::optional<QUrl> Action::Kind::openURLBrimbleURL(const QUrl& url, const QString& slotName,
                                                    std::optional<OpenURLBrimbleBehavior> behavior) {
  const auto text = openURLBrimbleURLString(url, slotName, behavior);
  if (!text) return std::nullopt;
  return QUrl(*text, QUrl::StrictMode);
}

std::optional<QString> Action::Kind::migratedLegacyOrvaneURL(const QString& url) {
  // Compared on the text as written: the scheme and host must be exactly
  // "orvane" and "show-preferences-window" (URL parsers would fold their case).
  const QString prefix = QStringLiteral("orvane://");
  if (!url.startsWith(prefix)) return std::nullopt;
  if (!QUrl(url, QUrl::StrictMode).isValid()) return std::nullopt;
  // The authority ends at the first '/', '?' or '#' after the prefix, whichever comes earliest, or
  // at the end of the text.
  qsizetype authorityEnd = url.size();
  for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = url.indexOf(c, prefix.size());
    if (at >= 0 && at < authorityEnd) authorityEnd = at;
  }
  const QString authority = url.mid(prefix.size(), authorityEnd - prefix.size());
  // User info may itself contain ':', so the port's colon is looked for only after the last '@'.
  // In the authority "u@show-preferences-window:1" the host starts at 2 and ends at 25.
  const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
  const qsizetype hostStart = at < 0 ? 0 : at + 1;
  qsizetype hostEnd = authority.indexOf(QLatin1Char(':'), hostStart);
  if (hostEnd < 0) hostEnd = authority.size();
  if (authority.mid(hostStart, hostEnd - hostStart) != QLatin1String("show-preferences-window")) return std::nullopt;
  QString migrated = url;
  // Host positions count from the authority, hence the added prefix length. Only the host is
  // exchanged; user info, port, path, query and fragment stay as written.
  migrated.replace(prefix.size() + hostStart, hostEnd - hostStart, QStringLiteral("show-key-bindings-window"));
  return migrated;
}

size_t qHash(const Action::Kind::OpenURLBrimblePayload& payload, size_t seed) {
  // Whether a behavior is set is hashed as a part of its own, so its absence does not rest on the
  // placeholder text alone.
  return qHashMulti(seed, payload.slot, payload.url, payload.behavior.has_value(),
                    payload.behavior ? rawValue(*payload.behavior) : QString());
}
