#pragma once
// Strict typed decoding on top of QJsonDocument. A JsonDecoder is one position
// in a parsed document; it knows its coding path so that every failure can say
// where it happened. Failures are thrown as DecodingError and caught by the
// caller that decodes a whole document (see decodeJson below).
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace common {

class DecodingError : public std::exception {
 public:
  enum class Kind { TypeMismatch, KeyNotFound, ValueNotFound, DataCorrupted };

  DecodingError(Kind kind, QStringList codingPath, QString debugDescription);

  Kind kind() const { return m_kind; }
  // Path elements: member names, and "Index N" for array elements.
  const QStringList& codingPath() const { return m_codingPath; }
  // The human text of the failure ("Expected hold, tap, or legacy press leader key.").
  const QString& debugDescription() const { return m_debugDescription; }
  // The path joined with "." (empty for the top level).
  QString pathString() const { return m_codingPath.join(QLatin1Char('.')); }
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  Kind m_kind;
  QStringList m_codingPath;
  QString m_debugDescription;
  std::string m_what;
};

class JsonDecoder {
 public:
  JsonDecoder() = default;
  explicit JsonDecoder(QJsonValue value, QStringList codingPath = {});

  const QJsonValue& value() const { return m_value; }
  const QStringList& codingPath() const { return m_codingPath; }
  bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }
  bool isObject() const { return m_value.isObject(); }
  bool isArray() const { return m_value.isArray(); }
  bool isString() const { return m_value.isString(); }
  bool isNumber() const { return m_value.isDouble(); }
  bool isBool() const { return m_value.isBool(); }

  // Scalars. A null value throws ValueNotFound, another type TypeMismatch.
  QString decodeString() const;
  bool decodeBool() const;
  double decodeDouble() const;
  // A whole number that fits in 64 bits (1.5 or 1e300 throw DataCorrupted).
  qint64 decodeInt64() const;
  int decodeInt() const;

  // Objects.
  QJsonObject object() const;  // throws TypeMismatch unless an object
  bool contains(const QString& key) const;
  QStringList keys() const;
  // The member, which must be present (KeyNotFound otherwise; a null member is
  // returned as a null decoder).
  JsonDecoder member(const QString& key) const;
  // The member if present and not null.
  std::optional<JsonDecoder> optionalMember(const QString& key) const;

  // Arrays.
  QJsonArray array() const;  // throws TypeMismatch unless an array
  int count() const;
  JsonDecoder element(int index) const;
  std::vector<JsonDecoder> elements() const;
  template <class T>
  std::vector<T> decodeArray(const std::function<T(const JsonDecoder&)>& decodeElement) const {
    std::vector<T> out;
    const int n = count();
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(decodeElement(element(i)));
    return out;
  }

  // Custom failures at this position, or at a member of it.
  [[noreturn]] void fail(const QString& debugDescription) const;
  [[noreturn]] void failMember(const QString& key, const QString& debugDescription) const;
  [[noreturn]] void typeMismatch(const QString& expectedType) const;

  static QString typeName(const QJsonValue& value);

 private:
  QJsonValue m_value;
  QStringList m_codingPath;
};

// Parses `bytes` as JSON. Invalid JSON throws DataCorrupted with
// "The given data was not valid JSON." (the parser's reason is appended in
// parenthesis for logs only through `parserDetail`).
JsonDecoder parseJson(const QByteArray& bytes, QString* parserDetail = nullptr);

// Result of decoding a whole document without exceptions escaping.
template <class T>
struct Decoded {
  std::optional<T> value;
  std::optional<DecodingError> error;
  explicit operator bool() const { return value.has_value(); }
};

template <class T>
Decoded<T> decodeJson(const QByteArray& bytes, const std::function<T(const JsonDecoder&)>& decode) {
  try {
    return Decoded<T>{decode(parseJson(bytes)), std::nullopt};
  } catch (const DecodingError& e) {
    return Decoded<T>{std::nullopt, e};
  }
}

}  // namespace common
