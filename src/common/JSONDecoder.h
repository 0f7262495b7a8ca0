#pragma once
// Strict typed decoding of JSON documents. A JSONDecoder is one position in a
// read document (see JSONTree.h); it can tell its coding path so that every
// failure says where it happened. Failures are thrown as DecodingError and
// caught by the caller that decodes a whole document (see decodeJSON below).
// Copies are cheap: they share the document.
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace common {
namespace json {
struct Tree;
struct Node;
}  // namespace json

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

class JSONDecoder {
 public:
  // A null value at the top.
  JSONDecoder() = default;
  // A position holding a copy of a Qt JSON value, whose own path is `codingPath`.
  explicit JSONDecoder(const QJsonValue& value, QStringList codingPath = {});
  JSONDecoder(std::shared_ptr<const json::Tree> tree, std::uint32_t node);

  QStringList codingPath() const;
  bool isNull() const;
  bool isObject() const;
  bool isArray() const;
  bool isString() const;
  bool isNumber() const;
  bool isBool() const;

  // Scalars. A null value throws ValueNotFound, another type TypeMismatch.
  QString decodeString() const;
  bool decodeBool() const;
  double decodeDouble() const;
  // A whole number that fits in 64 bits (1.5 or 1e300 throw DataCorrupted).
  qint64 decodeInt64() const;
  int decodeInt() const;

  // Objects.
  void requireObject() const;  // throws TypeMismatch unless an object
  bool contains(const QString& key) const;
  QStringList keys() const;  // each name once, sorted
  // The member, which must be present (KeyNotFound otherwise; a null member is
  // returned as a null decoder). Of repeated names the last counts.
  JSONDecoder member(const QString& key) const;
  // The member if present and not null.
  std::optional<JSONDecoder> optionalMember(const QString& key) const;

  // Arrays.
  void requireArray() const;  // throws TypeMismatch unless an array
  int count() const;
  JSONDecoder element(int index) const;
  std::vector<JSONDecoder> elements() const;
  template <class T>
  std::vector<T> decodeArray(const std::function<T(const JSONDecoder&)>& decodeElement) const {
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

 private:
  const json::Node* node() const;
  const json::Node* findMember(const QString& key) const;
  QString typeName() const;

  std::shared_ptr<const json::Tree> m_tree;
  std::uint32_t m_node = 0;
};

// Reads `bytes` as JSON. Invalid JSON throws DataCorrupted with
// "The given data was not valid JSON." (`parserDetail` receives Qt's reason,
// for logs only). The strict reader reads nearly every document; the rest
// (and every invalid one) goes through Qt's parser, so both give one meaning.
JSONDecoder parseJSON(const QByteArray& bytes, QString* parserDetail = nullptr);

// The strict reader alone, over bytes[begin, end), with `codingPath` as the
// path of the value read; nullopt where it does not read the text.
std::optional<JSONDecoder> tryParseJSONStrictly(const QByteArray& bytes, QStringList codingPath = {},
                                                qsizetype begin = 0, qsizetype end = -1);

// Whether the text is strict JSON (RFC 8259, valid UTF-8, an object or array
// at the top) that the strict reader reads.
bool isStrictJSON(const QByteArray& bytes);

// Result of decoding a whole document without exceptions escaping.
template <class T>
struct Decoded {
  std::optional<T> value;
  std::optional<DecodingError> error;
  explicit operator bool() const { return value.has_value(); }
};

template <class T>
Decoded<T> decodeJSON(const QByteArray& bytes, const std::function<T(const JSONDecoder&)>& decode) {
  try {
    return Decoded<T>{decode(parseJSON(bytes)), std::nullopt};
  } catch (const DecodingError& e) {
    return Decoded<T>{std::nullopt, e};
  }
}

}  // namespace common
