/*
 * Gives typed access to a read JSON document. A decoder is a shared tree plus the index of one
 * node, and stepping to a member or element yields another decoder on the same tree. Text enters
 * through parseJSON, which tries the strict reader and then Qt's parser; a Qt value is converted
 * to the same kind of tree, so later calls work alike for both. Accessors check the node's type
 * before they read its data, and a failed check throws a DecodingError with the coding path.
 */
#include "common/JSONDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

#include "common/JSONTree.h"

namespace common {

// The parameters are moved from in the initializers, so the body reads only the members. The full
// text is built here because what() is noexcept and returns a pointer into m_what. With path "a",
// "Index 2" it starts "a.Index 2: "; at the top level it is the description alone.
DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_debugDescription(std::move(debugDescription)) {
  const QString path = pathString();
  m_what = (path.isEmpty() ? m_debugDescription : path + QStringLiteral(": ") + m_debugDescription)
               .toStdString();
}

namespace {
using json::Node;
using json::NodeType;

// Stands for the node of a decoder without a tree, so the type checks need no test for one. This
// relies on a default Node having type Null.
const Node kNullNode{};
}  // namespace

JSONDecoder::JSONDecoder(const QJsonValue& value, QStringList codingPath)
    : m_tree(json::fromQt(value, std::move(codingPath))), m_node(0) {}

JSONDecoder::JSONDecoder(std::shared_ptr<const json::Tree> tree, std::uint32_t node)
    : m_tree(std::move(tree)), m_node(node) {}

// The pointer leads into the tree's node array and holds only while some decoder keeps that tree.
// m_node is not checked against the array's size.
const Node* JSONDecoder::node() const { return m_tree ? &m_tree->nodes[m_node] : &kNullNode; }

QStringList JSONDecoder::codingPath() const { return m_tree ? m_tree->codingPath(m_node) : QStringList(); }

bool JSONDecoder::isNull() const { return node()->type == NodeType::Null; }
bool JSONDecoder::isObject() const { return node()->type == NodeType::Object; }
bool JSONDecoder::isArray() const { return node()->type == NodeType::Array; }
bool JSONDecoder::isString() const { return node()->type == NodeType::String; }
bool JSONDecoder::isNumber() const { return node()->type == NodeType::Number; }
bool JSONDecoder::isBool() const { return node()->type == NodeType::Bool; }

QString JSONDecoder::typeName() const {
  switch (node()->type) {
    case NodeType::Null: return QStringLiteral("null");
    case NodeType::Bool: return QStringLiteral("bool");
    case NodeType::Number: return QStringLiteral("number");
    case NodeType::String: return QStringLiteral("string");
    case NodeType::Array: return QStringLiteral("array");
    case NodeType::Object: return QStringLiteral("dictionary");
  }
  return QStringLiteral("unknown");
}

// Null is told apart first, so a missing value and a wrong type get different kinds. Since this
// never returns, callers read the node's data right after their check.
void JSONDecoder::typeMismatch(const QString& expectedType) const {
  if (isNull()) {
    throw DecodingError(DecodingError::Kind::ValueNotFound, codingPath(),
                        QStringLiteral("Expected %1 value but found null instead.").arg(expectedType));
  }
  throw DecodingError(DecodingError::Kind::TypeMismatch, codingPath(),
                      QStringLiteral("Expected to decode %1 but found %2 instead.").arg(expectedType, typeName()));
}

QString JSONDecoder::decodeString() const {
  // This check also covers a decoder without a tree: its node is null, so it throws before m_tree
  // is used.
  if (!isString()) typeMismatch(QStringLiteral("String"));
  return m_tree->text(*node());
}

bool JSONDecoder::decodeBool() const {
  if (!isBool()) typeMismatch(QStringLiteral("Bool"));
  return node()->boolean;
}

double JSONDecoder::decodeDouble() const {
  if (!isNumber()) typeMismatch(QStringLiteral("Double"));
  return node()->data.number;
}

qint64 JSONDecoder::decodeInt64() const {
  if (!isNumber()) typeMismatch(QStringLiteral("Int"));
  const double d = node()->data.number;
  // The bound is 2^63, which a double holds exactly, while 2^63 - 1 has no double of its own.
  // Hence -2^63 passes and 2^63 does not; casting a value outside this range would be undefined.
  if (!std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) {
    fail(QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(d));
  }
  return static_cast<qint64>(d);
}

int JSONDecoder::decodeInt() const {
  const qint64 v = decodeInt64();
  // 2147483648 passes decodeInt64() but is refused here, with the same wording.
  if (v < INT32_MIN || v > INT32_MAX) {
    fail(QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(v));
  }
  return static_cast<int>(v);
}

void JSONDecoder::requireObject() const {
  if (!isObject()) typeMismatch(QStringLiteral("Dictionary<String, Any>"));
}

// Callers make sure that the node is an object first, since its children are read here without a
// check.
const Node* JSONDecoder::findMember(const QString& key) const {
  const Node* self = node();
  const auto& children = self->data.children;
  // Of repeated names the last counts, as with Qt's parser.
  for (std::uint32_t i = children.count; i-- > 0;) {
    // An object's children are a run of entries in one shared list, each an index into nodes. With
    // first 4 and count 2, entry 5 is tried before entry 4.
    const Node& child = m_tree->nodes[m_tree->children[children.first + i]];
    if (m_tree->keyEquals(child, key)) return &child;
  }
  return nullptr;
}

// A member whose value is null counts as contained, and a node that is no object gives false
// instead of throwing.
bool JSONDecoder::contains(const QString& key) const { return isObject() && findMember(key); }

QStringList JSONDecoder::keys() const {
  requireObject();
  QStringList out;
  const auto& children = node()->data.children;
  for (std::uint32_t i = 0; i < children.count; ++i) {
    out.append(m_tree->key(m_tree->nodes[m_tree->children[children.first + i]]));
  }
  out.sort();
  out.removeDuplicates();
  return out;
}

JSONDecoder JSONDecoder::member(const QString& key) const {
  requireObject();
  const Node* found = findMember(key);
  if (!found) {
    throw DecodingError(DecodingError::Kind::KeyNotFound, codingPath(),
                        QStringLiteral("No value associated with key \"%1\".").arg(key));
  }
  // The node's index is its distance from the start of the array, so `found` must point into this
  // same tree.
  return JSONDecoder(m_tree, static_cast<std::uint32_t>(found - m_tree->nodes.data()));
}

std::optional<JSONDecoder> JSONDecoder::optionalMember(const QString& key) const {
  requireObject();
  const Node* found = findMember(key);
  // An absent member and a null one look the same to the caller. One of the wrong type is still
  // returned and fails only when it is decoded.
  if (!found || found->type == NodeType::Null) return std::nullopt;
  return JSONDecoder(m_tree, static_cast<std::uint32_t>(found - m_tree->nodes.data()));
}

void JSONDecoder::requireArray() const {
  if (!isArray()) typeMismatch(QStringLiteral("Array<Any>"));
}

int JSONDecoder::count() const {
  requireArray();
  return static_cast<int>(node()->data.children.count);
}

JSONDecoder JSONDecoder::element(int index) const {
  requireArray();
  const auto& children = node()->data.children;
  if (index < 0 || static_cast<std::uint32_t>(index) >= children.count) {
    // The path reported is the array's own, without the index asked for.
    throw DecodingError(DecodingError::Kind::ValueNotFound, codingPath(),
                        QStringLiteral("Unkeyed container is at end."));
  }
  return JSONDecoder(m_tree, m_tree->children[children.first + static_cast<std::uint32_t>(index)]);
}

std::vector<JSONDecoder> JSONDecoder::elements() const {
  requireArray();
  const auto& children = node()->data.children;
  std::vector<JSONDecoder> out;
  out.reserve(children.count);
  for (std::uint32_t i = 0; i < children.count; ++i) out.emplace_back(m_tree, m_tree->children[children.first + i]);
  return out;
}

void JSONDecoder::fail(const QString& debugDescription) const {
  throw DecodingError(DecodingError::Kind::DataCorrupted, codingPath(), debugDescription);
}

// The key is added to the path without being looked up, so a member that is absent can be reported
// too.
void JSONDecoder::failMember(const QString& key, const QString& debugDescription) const {
  throw DecodingError(DecodingError::Kind::DataCorrupted, codingPath() + QStringList{key}, debugDescription);
}

std::optional<JSONDecoder> tryParseJSONStrictly(const QByteArray& bytes, QStringList codingPath, qsizetype begin,
                                                qsizetype end) {
  auto tree = json::read(bytes, std::move(codingPath), begin, end);
  // An empty result does not mean the text is invalid: parseJSON still puts it to Qt's parser.
  if (!tree) return std::nullopt;
  return JSONDecoder(std::move(*tree), 0);
}

bool isStrictJSON(const QByteArray& bytes) {
  return json::isStrictJSON(bytes.constData(), bytes.constData() + bytes.size());
}

JSONDecoder parseJSON(const QByteArray& bytes, QString* parserDetail) {
  if (auto strict = tryParseJSONStrictly(bytes)) return std::move(*strict);
  QJsonParseError error{};
  const QJsonDocument doc = json::parseWithQt(bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    // Written only on this failure, so after a successful read the caller's string keeps what it
    // held before.
    if (parserDetail) *parserDetail = error.errorString() + QStringLiteral(" at offset %1").arg(error.offset);
    throw DecodingError(DecodingError::Kind::DataCorrupted, {},
                        QStringLiteral("The given data was not valid JSON."));
  }
  if (doc.isObject()) return JSONDecoder(QJsonValue(doc.object()));
  if (doc.isArray()) return JSONDecoder(QJsonValue(doc.array()));
  // QJsonDocument (Qt 6) only yields objects or arrays at the top level.
  return JSONDecoder();
}

}  // namespace common
