/*
 * Reads a parsed JSON value through typed steps that either return the requested type or throw a
 * DecodingError. parseJson supplies the root decoder; moving to a member or element makes a new
 * decoder with its own value and a coding path one entry longer, so it does not depend on the
 * decoder it came from. The scalar and container readers check the type before converting, and
 * typeMismatch, fail and failMember attach the current path to the error.
 */
#include "common/JsonDecoder.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace common {

// The parameters have been moved from by the time the body runs, so it reads the members. The full
// text is built here because what() is noexcept and returns a pointer that must stay valid as long
// as the exception does.
DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_debugDescription(std::move(debugDescription)) {
  const QString path = pathString();
  // A path of "keys" and "Index 2" gives "keys.Index 2: " and then the description; at the top
  // level the description stands alone.
  m_what = (path.isEmpty() ? m_debugDescription : path + QStringLiteral(": ") + m_debugDescription)
               .toStdString();
}

JsonDecoder::JsonDecoder(QJsonValue value, QStringList codingPath)
    : m_value(std::move(value)), m_codingPath(std::move(codingPath)) {}

QString JsonDecoder::typeName(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("dictionary");
  }
  return QStringLiteral("unknown");
}

// Does not return, so callers use it as a guard and may rely on the type in the lines after it.
// Null is reported as a missing value, not as a wrong type.
void JsonDecoder::typeMismatch(const QString& expectedType) const {
  if (isNull()) {
    throw DecodingError(DecodingError::Kind::ValueNotFound, m_codingPath,
                        QStringLiteral("Expected %1 value but found null instead.").arg(expectedType));
  }
  throw DecodingError(DecodingError::Kind::TypeMismatch, m_codingPath,
                      QStringLiteral("Expected to decode %1 but found %2 instead.")
                          .arg(expectedType, typeName(m_value)));
}

QString JsonDecoder::decodeString() const {
  // Checked first because QJsonValue::toString returns an empty string for other types, which
  // would hide the mismatch.
  if (!m_value.isString()) typeMismatch(QStringLiteral("String"));
  return m_value.toString();
}

bool JsonDecoder::decodeBool() const {
  if (!m_value.isBool()) typeMismatch(QStringLiteral("Bool"));
  return m_value.toBool();
}

double JsonDecoder::decodeDouble() const {
  if (!m_value.isDouble()) typeMismatch(QStringLiteral("Double"));
  return m_value.toDouble();
}

qint64 JsonDecoder::decodeInt64() const {
  if (!m_value.isDouble()) typeMismatch(QStringLiteral("Int"));
  const double d = m_value.toDouble();
  // The bounds are -2^63, which fits, and 2^63, which does not, hence "<" on one side and ">=" on
  // the other. They must be tested before the cast, which is undefined for a double out of range.
  if (!std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) {
    fail(QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(d));
  }
  return static_cast<qint64>(d);
}

int JsonDecoder::decodeInt() const {
  const qint64 v = decodeInt64();
  // decodeInt64 has already refused other types and fractions, so only the narrower range is left:
  // 2147483648 passes there and fails here.
  if (v < INT32_MIN || v > INT32_MAX) {
    fail(QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(v));
  }
  return static_cast<int>(v);
}

QJsonObject JsonDecoder::object() const {
  if (!m_value.isObject()) typeMismatch(QStringLiteral("Dictionary<String, Any>"));
  return m_value.toObject();
}

// Does not throw when the value is no object. A member holding null counts as present here, while
// optionalMember treats it as absent.
bool JsonDecoder::contains(const QString& key) const {
  return m_value.isObject() && m_value.toObject().contains(key);
}

QStringList JsonDecoder::keys() const { return object().keys(); }

JsonDecoder JsonDecoder::member(const QString& key) const {
  // Kept in a local so that the iterator below stays valid while it is used.
  const QJsonObject obj = object();
  auto it = obj.constFind(key);
  if (it == obj.constEnd()) {
    // The path is that of the object searched; the absent name appears only in the message.
    throw DecodingError(DecodingError::Kind::KeyNotFound, m_codingPath,
                        QStringLiteral("No value associated with key \"%1\".").arg(key));
  }
  return JsonDecoder(it.value(), m_codingPath + QStringList{key});
}

// Absent and null give the same nullopt, but a value that is no object still throws through
// object().
std::optional<JsonDecoder> JsonDecoder::optionalMember(const QString& key) const {
  const QJsonObject obj = object();
  auto it = obj.constFind(key);
  if (it == obj.constEnd() || it.value().isNull()) return std::nullopt;
  return JsonDecoder(it.value(), m_codingPath + QStringList{key});
}

QJsonArray JsonDecoder::array() const {
  if (!m_value.isArray()) typeMismatch(QStringLiteral("Array<Any>"));
  return m_value.toArray();
}

int JsonDecoder::count() const { return static_cast<int>(array().size()); }

// A bad index is reported at the array's own path, without an "Index N" entry.
JsonDecoder JsonDecoder::element(int index) const {
  const QJsonArray arr = array();
  if (index < 0 || index >= arr.size()) {
    throw DecodingError(DecodingError::Kind::ValueNotFound, m_codingPath,
                        QStringLiteral("Unkeyed container is at end."));
  }
  return JsonDecoder(arr.at(index), m_codingPath + QStringList{QStringLiteral("Index %1").arg(index)});
}

// Fetches the array once for the whole list, where element() fetches it on each call. An empty
// array gives an empty vector.
std::vector<JsonDecoder> JsonDecoder::elements() const {
  const QJsonArray arr = array();
  std::vector<JsonDecoder> out;
  out.reserve(static_cast<size_t>(arr.size()));
  for (int i = 0; i < arr.size(); ++i) {
    out.emplace_back(arr.at(i), m_codingPath + QStringList{QStringLiteral("Index %1").arg(i)});
  }
  return out;
}

void JsonDecoder::fail(const QString& debugDescription) const {
  throw DecodingError(DecodingError::Kind::DataCorrupted, m_codingPath, debugDescription);
}

// The key is only added to the path and not looked up, so this also works for a member that is
// absent.
void JsonDecoder::failMember(const QString& key, const QString& debugDescription) const {
  throw DecodingError(DecodingError::Kind::DataCorrupted, m_codingPath + QStringList{key}, debugDescription);
}

// `parserDetail` may be null and is written only on failure, so a caller should not read it after
// success as if it had been cleared. The error thrown has an empty path.
JsonDecoder parseJson(const QByteArray& bytes, QString* parserDetail) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    if (parserDetail) *parserDetail = error.errorString() + QStringLiteral(" at offset %1").arg(error.offset);
    throw DecodingError(DecodingError::Kind::DataCorrupted, {},
                        QStringLiteral("The given data was not valid JSON."));
  }
  if (doc.isObject()) return JsonDecoder(doc.object());
  if (doc.isArray()) return JsonDecoder(doc.array());
  // QJsonDocument (Qt 6) only yields objects or arrays at the top level.
  return JsonDecoder(QJsonValue());
}

}  // namespace common
