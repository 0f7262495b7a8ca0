#pragma once
// A read-only JSON document held as one flat array of nodes, for JSONDecoder.
// Reading a document this way is several times faster than building Qt's JSON
// values: strings stay in the document's bytes until they are asked for, and
// containers list their children by index.
//
// The reader is strict (RFC 8259, valid UTF-8, an object or array at the top)
// and refuses anything it does not reproduce exactly as Qt's parser would read
// it (escaped surrogates that do not pair up, numbers out of range, very deep
// nesting...). Callers then let Qt's parser decide, and convert its result, so
// a document always means the same whichever way it was read.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace common::json {

enum class NodeType : std::uint8_t { Null, Bool, Number, String, Array, Object };

// Where the characters of a string or member name are.
enum class TextStore : std::uint8_t {
  Source,  // UTF-8 in the document's bytes (no escapes)
  Arena,   // UTF-8 in the tree's arena (escapes resolved)
  Owned,   // a QString of the tree's (trees made from Qt values)
};

struct Node {
  NodeType type = NodeType::Null;
  bool boolean = false;
  TextStore textStore = TextStore::Source;
  TextStore keyStore = TextStore::Source;
  std::uint32_t parent = 0;  // kNoParent for the top
  // The member name when the parent is an object.
  std::uint32_t keyOffset = 0;
  std::uint32_t keyLength = 0;
  union {
    double number;
    struct {
      std::uint32_t offset;
      std::uint32_t length;
    } text;
    struct {
      std::uint32_t first;  // into Tree::children
      std::uint32_t count;
    } children;
  } data{};
};

constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

struct Tree {
  QByteArray source;
  QByteArray arena;
  std::vector<QString> owned;
  std::vector<Node> nodes;
  std::vector<std::uint32_t> children;
  QStringList basePath;  // the coding path of the top node

  QString text(const Node& node) const;
  QString key(const Node& node) const;
  bool keyEquals(const Node& node, QStringView key) const;
  QStringList codingPath(std::uint32_t node) const;
};

// Reads bytes[begin, end) (end < 0: to the end). nullopt when the text is not
// JSON or holds something only Qt's parser can read exactly.
std::optional<std::shared_ptr<const Tree>> read(const QByteArray& bytes, QStringList basePath = {},
                                                qsizetype begin = 0, qsizetype end = -1);

// The same check without building anything.
bool isStrictJSON(const char* begin, const char* end);

// The value at `node` as Qt's parser reads its text, built only where it is
// asked for.
QJsonValue toQt(const Tree& tree, std::uint32_t node);
// The member `key` of the object at `node` (of repeated names the last, as
// with Qt's parser); nullopt when absent or `node` is no object.
std::optional<std::uint32_t> findMember(const Tree& tree, std::uint32_t node, QStringView key);
// The same for a name in ASCII.
std::optional<std::uint32_t> findMember(const Tree& tree, std::uint32_t node, std::string_view asciiKey);
// The children of the array or object at `node`, in order.
inline const std::uint32_t* childrenBegin(const Tree& tree, const Node& node) {
  return tree.children.data() + node.data.children.first;
}
inline const std::uint32_t* childrenEnd(const Tree& tree, const Node& node) {
  return childrenBegin(tree, node) + node.data.children.count;
}

// The text of a JSON string held as UTF-8 bytes. A U+FEFF at its start is a
// character of it, as anywhere else (QString::fromUtf8 would drop it as a
// byte order mark): "\ufeffchildren" is a name of its own, not "children".
QString textFromUTF8(const char* bytes, qsizetype length);

// Qt's parser on `bytes`, with every U+FEFF written raw inside a string handed
// to it as the escape \ufeff. Qt finds a member named with a raw U+FEFF by its
// whole name, but gives its name, and a text starting with one, back without
// it; escaped, it keeps it. (A byte order mark before the document stays as
// it is: Qt passes over it.)
QJsonDocument parseWithQt(const QByteArray& bytes, QJsonParseError* error = nullptr);

// A tree holding a Qt JSON value.
std::shared_ptr<const Tree> fromQt(const QJsonValue& value, QStringList basePath = {});

}  // namespace common::json
