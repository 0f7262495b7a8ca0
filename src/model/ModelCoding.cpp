/*
 * Turns JSON members into checked model values, raising a decoding error when the shape or range
 * does not fit.
 */
#include "model/ModelCoding.h"

namespace modelcoding {

void throwInvalidNumberOfKeys(const common::JSONDecoder& decoder) {
  throw common::DecodingError(common::DecodingError::Kind::TypeMismatch, decoder.codingPath(),
                              QStringLiteral("Invalid number of keys found, expected one."));
}

QString singleCaseMember(const common::JSONDecoder& decoder, const QStringList& caseNames) {
  decoder.requireObject();
  QString found;
  int count = 0;
  for (const QString& name : caseNames) {
    // Each match adds one, so a name listed twice in caseNames would count twice and be rejected.
    if (decoder.contains(name)) {
      found = name;
      ++count;
    }
  }
  if (count != 1) throwInvalidNumberOfKeys(decoder);
  return found;
}

quint32 decodeUInt32(const common::JSONDecoder& decoder) {
  if (!decoder.isNumber()) decoder.typeMismatch(QStringLiteral("UInt32"));
  const qint64 value = decoder.decodeInt64();
  // Checked in 64 bits before the cast, because 4294967296 would otherwise wrap to 0 without
  // notice.
  if (value < 0 || value > static_cast<qint64>(UINT32_MAX)) {
    decoder.fail(QStringLiteral("Parsed JSON number <%1> does not fit in UInt32.").arg(value));
  }
  return static_cast<quint32>(value);
}

std::optional<QString> decodeOptionalString(const common::JSONDecoder& decoder, const QString& key) {
  if (auto member = decoder.optionalMember(key)) return member->decodeString();
  return std::nullopt;
}

}  // namespace modelcoding
