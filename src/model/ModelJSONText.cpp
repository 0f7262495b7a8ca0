/*
 * Writes model values as pretty JSON directly into a QByteArray. Each append function builds one
 * TextOut on the caller's buffer and passes it by reference through the nested write functions;
 * its destructor then settles the final size. Object and Array add commas, line breaks and
 * indentation but do not sort, so the write functions name their members in key order by hand.
 * FlatRowRefs works in two stages: it first collects pointers and key paths from the trees and
 * puts them in order, then writes single rows on demand.
 */
#include "model/ModelJSONText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <tuple>

#include "common/JSONWriter.h"
#include "common/Overloaded.h"
#include "model/TreeWalk.h"

namespace {

using K = Action::Kind;

// Writes into the spare capacity of a QByteArray through a plain pointer: one
// capacity check per piece instead of QByteArray's bookkeeping per append.
// The array holds scratch bytes while this lives and is cut to what was
// written when it goes (to its old size when an exception leaves).
class TextOut {
 public:
  // From here until destruction the buffer's size is not the length of the text, so nothing else
  // may read or append to the buffer meanwhile.
  explicit TextOut(QByteArray& buffer)
      : m_buffer(buffer), m_start(buffer.size()), m_exceptions(std::uncaught_exceptions()) {
    // Takes all the capacity already there, or at least 256 bytes past the old text. With size 100
    // and capacity 120 the buffer becomes 356 bytes; with capacity 1000 it becomes 1000 and
    // nothing is reallocated.
    m_buffer.resize(std::max(m_buffer.capacity(), m_start + 256));
    m_p = m_buffer.data() + m_start;
    m_end = m_buffer.data() + m_buffer.size();
  }
  // Compares with the count taken at construction instead of with zero, so a TextOut that is used
  // while some other exception is already unwinding still keeps its text when its own work
  // succeeds.
  ~TextOut() { m_buffer.resize(std::uncaught_exceptions() > m_exceptions ? m_start : m_p - m_buffer.constData()); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // May move the storage, so a pointer into the buffer must not be held across this call; only m_p
  // and m_end are renewed.
  void ensure(qsizetype n) {
    if (m_end - m_p < n) grow(n);
  }
  // Unchecked writes: call ensure first.
  void put(char c) { *m_p++ = c; }
  void put(const char* text, qsizetype size) {
    std::memcpy(m_p, text, static_cast<size_t>(size));
    m_p += size;
  }
  // As the shared writer: the indentation stops growing at its deepest level.
  void indent(int depth) {
    // Callers reserve room from the unclamped depth, which is never less than what the clamped
    // indentation fills.
    const int blanks = std::min(depth, common::kMaxJSONIndentLevel) * 2;
    std::memset(m_p, ' ', static_cast<size_t>(blanks));
    m_p += blanks;
  }

  // Checked writes.
  template <size_t N>
  void literal(const char (&text)[N]) {
    // N counts the terminating zero of the literal, which must not reach the text: "true" has N =
    // 5 and writes 4 bytes.
    ensure(N - 1);
    put(text, N - 1);
  }
  void bytes(const QByteArray& text) {
    ensure(text.size());
    put(text.constData(), text.size());
  }
  void newline(int depth) {
    // One byte for the line feed and two per level: depth 3 reserves 7 bytes.
    ensure(1 + qsizetype(depth) * 2);
    put('\n');
    indent(depth);
  }
  void string(QStringView text) {
    // writeJSONString gets no end pointer, so the whole bound has to be reserved first, including
    // the room that quotes and escapes can take. It returns the position after the last byte
    // written.
    ensure(common::maxJSONStringSize(text.size()));
    m_p = common::writeJSONString(m_p, text);
  }
  void integer(long long value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    ensure(24);
    m_p = std::to_chars(m_p, m_p + 24, value).ptr;
  }
  void number(double value) {
    // As with strings, the writer is given no end pointer and relies on this reservation.
    ensure(common::kMaxJSONNumberSize);
    m_p = common::writeJSONNumber(m_p, value);
  }
  void boolean(bool value) {
    if (value) {
      literal("true");
    } else {
      literal("false");
    }
  }
  // As uuidText(): upper-case groups 8-4-4-4-12, quoted.
  void uuid(const QUuid& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // 32 hex digits, 4 dashes and 2 quotes make 38 bytes, so the unchecked puts below need no
    // further check.
    ensure(38);
    // Uses only the low eight bits of its argument, which is why the shifted fields need no mask.
    // For data1 = 0x12345678, data1 >> 16 is 0x1234 and "34" is written.
    auto byte = [&](unsigned value) {
      put(kHex[(value >> 4) & 0xF]);
      put(kHex[value & 0xF]);
    };
    put('"');
    byte(id.data1 >> 24);
    byte(id.data1 >> 16);
    byte(id.data1 >> 8);
    byte(id.data1);
    put('-');
    byte(id.data2 >> 8);
    byte(id.data2);
    put('-');
    byte(id.data3 >> 8);
    byte(id.data3);
    put('-');
    byte(id.data4[0]);
    byte(id.data4[1]);
    put('-');
    for (int i = 2; i < 8; ++i) byte(id.data4[i]);
    put('"');
  }

 private:
  void grow(qsizetype n) {
    // The offset is taken before resizing, since the resize may move the storage and leave m_p and
    // m_end dangling.
    const qsizetype used = m_p - m_buffer.constData();
    m_buffer.resize(used + n);  // grows the capacity geometrically
    // Turns all of the new capacity into writable scratch space, so that the following pieces pass
    // ensure without growing again.
    m_buffer.resize(m_buffer.capacity());
    m_p = m_buffer.data() + used;
    m_end = m_buffer.data() + m_buffer.size();
  }

  QByteArray& m_buffer;
  // Bytes before this offset belong to the caller and are not touched; it is also the size
  // restored on failure.
  const qsizetype m_start;
  const int m_exceptions;
  // The next byte to write. It is the only record of how much text there is, so every write has to
  // advance it.
  char* m_p = nullptr;
  char* m_end = nullptr;
};

// An object being written at `depth`; members must come in sorted key order.
class Object {
 public:
  // Writes the opening brace at once. There is no destructor to write the closing one, so close()
  // must be called, and a nested object or array must be closed before its parent starts another
  // member, because all of them write at the same position.
  Object(TextOut& out, int depth) : m_out(out), m_depth(depth) { out.literal("{"); }
  // Starts the member: the value follows.
  template <size_t N>
  TextOut& member(const char (&name)[N]) {
    m_out.ensure(N + 6 + qsizetype(m_depth) * 2);
    if (!m_first) m_out.put(',');
    m_first = false;
    m_out.put('\n');
    m_out.indent(m_depth + 1);
    m_out.put('"');
    m_out.put(name, N - 1);
    m_out.put("\": ", 3);
    return m_out;
  }
  // Starts a member whose key is already quoted ("\"openURL\"").
  TextOut& quotedMember(const QByteArray& quotedName) {
    // Exact worst case: comma, line feed, two blanks for each of depth + 1 levels, the quoted
    // name, then colon and blank. At depth 0 a name of 9 bytes with its quotes needs 15.
    m_out.ensure(quotedName.size() + 6 + qsizetype(m_depth) * 2);
    if (!m_first) m_out.put(',');
    m_first = false;
    m_out.put('\n');
    m_out.indent(m_depth + 1);
    m_out.put(quotedName.constData(), quotedName.size());
    m_out.put(": ", 2);
    return m_out;
  }
  // The depth to hand to a nested Object or Array, so that its closing bracket lines up with the
  // member's key.
  int valueDepth() const { return m_depth + 1; }
  void close() {
    // An object without members skips the line break and comes out as {} on one line.
    if (!m_first) m_out.newline(m_depth);
    m_out.literal("}");
  }

 private:
  TextOut& m_out;
  const int m_depth;
  bool m_first = true;
};

// An array being written at `depth`.
class Array {
 public:
  // Follows the same protocol as Object: the bracket is written here, close() is required, and
  // nested values must be finished before the next element.
  Array(TextOut& out, int depth) : m_out(out), m_depth(depth) { out.literal("["); }
  // Starts the next element: the value follows.
  TextOut& element() {
    // Comma, line feed and the indentation of the element; the value that follows does its own
    // reservation.
    m_out.ensure(2 + qsizetype(m_depth + 1) * 2);
    if (!m_first) m_out.put(',');
    m_first = false;
    m_out.put('\n');
    m_out.indent(m_depth + 1);
    return m_out;
  }
  int valueDepth() const { return m_depth + 1; }
  void close() {
    // An empty array stays [] on one line.
    if (!m_first) m_out.newline(m_depth);
    m_out.literal("]");
  }

 private:
  TextOut& m_out;
  const int m_depth;
  bool m_first = true;
};

// {"<name>": {}}, the form of cases without payload.
void writeEmptyCase(TextOut& out, const QByteArray& quotedName, int depth) {
  // The name must already carry its quotes and escapes, as the entries of the tables below do.
  Object object(out, depth);
  object.quotedMember(quotedName).literal("{}");
  object.close();
}

// The raw values of an enumeration as quoted JSON strings, indexed by the
// enumeration's value; taken once from the model's own rawValue().
template <class E>
const std::vector<QByteArray>& quotedRawValues() {
  // A function-local static is initialised once, even with several threads calling, and is read
  // only afterwards. Each enumeration type E gets its own table.
  static const std::vector<QByteArray> table = [] {
    std::vector<QByteArray> values;
    for (E value : allCases<E>()) {
      const auto index = static_cast<size_t>(value);
      // Grows on demand, so the cases may be listed in any order and their values may have gaps; a
      // gap leaves an empty entry. If the first case has value 2, the table grows to 3 entries.
      if (values.size() <= index) values.resize(index + 1);
      common::appendJSONString(values[index], rawValue(value));
    }
    return values;
  }();
  return table;
}

template <class E>
void writeRawValue(TextOut& out, E value) {
  // at() throws std::out_of_range for a value beyond the table instead of reading past its end.
  out.bytes(quotedRawValues<E>().at(static_cast<size_t>(value)));
}

// Indexed by the numeric value of K::Case, the same value writeKindMember takes from kindCase().
// Built once and with the same growth as quotedRawValues.
const std::vector<QByteArray>& quotedCaseNames() {
  static const std::vector<QByteArray> table = [] {
    std::vector<QByteArray> names;
    for (K::Case c : K::allCaseValues()) {
      const auto index = static_cast<size_t>(c);
      if (names.size() <= index) names.resize(index + 1);
      common::appendJSONString(names[index], K::caseName(c));
    }
    return names;
  }();
  return table;
}

// ---- Values

void writeStringArray(TextOut& out, const QStringList& strings, int depth) {
  Array array(out, depth);
  // Keeps the order of the list, unlike the paths in writeScope, which are sorted.
  for (const QString& s : strings) array.element().string(s);
  array.close();
}

void writeKeystroke(TextOut& out, const Keystroke& k, int depth) {
  Object o(out, depth);
  o.member("cmd").boolean(k.cmd);
  o.member("control").boolean(k.control);
  o.member("mainKeyCode").integer(k.mainKeyCode);
  o.member("option").boolean(k.option);
  o.member("shift").boolean(k.shift);
  o.close();
}

void writeHotKey(TextOut& out, const HotKey& hotKey, int depth) {
  Object o(out, depth);
  // A null comboInfo() selects the other form, and singleModifierInfo() is then dereferenced
  // without a check, so a HotKey must hold one of the two.
  if (const auto* combo = hotKey.comboInfo()) {
    Object c(o.member("combo"), o.valueDepth());
    Object info(c.member("info"), c.valueDepth());
    info.member("keyCode").integer(combo->keyCode);
    info.member("modifiersCode").integer(combo->modifiersCode);
    info.close();
    c.close();
  } else {
    Object s(o.member("singleModifier"), o.valueDepth());
    Object info(s.member("info"), s.valueDepth());
    // The modifier is written as a case name with an empty object, not as a plain string, giving
    // {"info": {"singleTapModifier": {"<name>": {}}}} inside "singleModifier".
    writeEmptyCase(info.member("singleTapModifier"),
                   quotedRawValues<SingleTapModifier>().at(static_cast<size_t>(hotKey.singleModifierInfo()->singleTapModifier)),
                   info.valueDepth());
    info.close();
    s.close();
  }
  o.close();
}

void writeLeaderKey(TextOut& out, const LeaderKey& leaderKey, int depth) {
  Object o(out, depth);
  // Same pattern as writeHotKey: no hold info means that tapInfo() must be present. The tap form
  // embeds a complete hot key object one level further in.
  if (const auto* hold = leaderKey.holdInfo()) {
    Object h(o.member("hold"), o.valueDepth());
    Object info(h.member("info"), h.valueDepth());
    info.member("keepsTapFunction").boolean(hold->keepsTapFunction);
    info.member("keyCode").integer(hold->keyCode);
    info.close();
    h.close();
  } else {
    Object t(o.member("tap"), o.valueDepth());
    Object info(t.member("info"), t.valueDepth());
    writeHotKey(info.member("hotKey"), leaderKey.tapInfo()->hotKey, info.valueDepth());
    info.close();
    t.close();
  }
  o.close();
}

void writeScope(TextOut& out, const ApplicationScope& scope, int depth) {
  Object o(out, depth);
  Object c(scope.isAllBut() ? o.member("allBut") : o.member("only"), o.valueDepth());
  Array paths(c.member("paths"), c.valueDepth());
  // Sorted, so that equal scopes give equal texts (as sortedPaths()).
  const qsizetype n = scope.paths.size();
  // One path needs no sorting, and no path at all falls through both branches and leaves an empty
  // array.
  if (n == 1) {
    paths.element().string(*scope.paths.cbegin());
  } else if (n > 1) {
    // Few paths as a rule: sorted on the stack.
    constexpr qsizetype kOnStack = 16;
    const QString* onStack[kOnStack];
    std::vector<const QString*> onHeap;
    const QString** sorted = onStack;
    // Up to 16 paths use the stack array; 17 or more switch to the vector, which is sized in full
    // here so that the pointer taken from it stays valid.
    if (n > kOnStack) {
      onHeap.resize(static_cast<size_t>(n));
      sorted = onHeap.data();
    }
    qsizetype count = 0;
    // Only pointers are collected and sorted, so no string is copied. They point into scope.paths,
    // which must not change until the loop below has written them.
    for (const QString& path : scope.paths) sorted[count++] = &path;
    std::sort(sorted, sorted + n, [](const QString* a, const QString* b) { return *a < *b; });
    for (qsizetype i = 0; i < n; ++i) paths.element().string(*sorted[i]);
  }
  paths.close();
  c.close();
  o.close();
}

double finiteDelay(double delay) {
  // Rejects NaN and both infinities, which JSON numbers cannot express. The exception passes
  // through the TextOut of the append function, which drops the text written so far.
  if (!std::isfinite(delay)) throw EncodingError("Unable to encode a non-finite delay in JSON.");
  return delay + 0.0;  // -0 and 0 are the same delay
}

void writeDelay(TextOut& out, double delay, int depth) {
  Object o(out, depth);
  // The key is already in the buffer when finiteDelay throws; the rollback in TextOut's destructor
  // removes it.
  o.member("delay").number(finiteDelay(delay));
  o.close();
}

void writePayload(TextOut& out, const K::Value& value, int depth) {
  // Overload resolution picks the lambda for the exact payload type and falls back to the generic
  // one at the end. A new kind with a payload needs a lambda of its own here; without it the code
  // still compiles and writes {}, losing the payload.
  std::visit(
      common::Overloaded{
          [&](const K::Notification& p) {
            Object o(out, depth);
            o.member("title").string(p.title);
            o.close();
          },
          [&](const K::NotificationWithClick& p) {
            Object o(out, depth);
            Object info(o.member("info"), o.valueDepth());
            {
              using Click = K::NotificationClickAction;
              Object click(info.member("clickAction"), info.valueDepth());
              // Writes exactly one member, named after the click kind; only openURL carries data,
              // the others get an empty object.
              switch (p.info.clickAction.kind) {
                case Click::Kind::openURL: {
                  Object open(click.member("openURL"), click.valueDepth());
                  open.member("url").string(p.info.clickAction.url);
                  open.close();
                  break;
                }
                case Click::Kind::showKeyBindingsWindow: click.member("showKeyBindingsWindow").literal("{}"); break;
                case Click::Kind::none: click.member("none").literal("{}"); break;
              }
              click.close();
            }
            info.member("title").string(p.info.title);
            info.close();
            o.close();
          },
          [&](const K::OpenURL& p) {
            Object o(out, depth);
            // Empty optionals are left out, not written as null. This holds for the optional
            // members of the other kinds too.
            if (p.applicationPath) o.member("applicationPath").string(*p.applicationPath);
            if (p.brimbleBehavior) writeRawValue(o.member("brimbleBehavior"), *p.brimbleBehavior);
            if (p.slotName) o.member("slotName").string(*p.slotName);
            o.member("url").string(p.url);
            o.close();
          },
          [&](const K::OpenApp& p) {
            Object o(out, depth);
            o.member("hideAppIfRunning").boolean(p.hideAppIfRunning);
            if (p.launchArgumentsText) o.member("launchArgumentsText").string(*p.launchArgumentsText);
            o.member("path").string(p.path);
            // Tests whether a value is present, not what it is: a stored false is written as
            // false, and only an absent value drops the member.
            if (p.switchToPreviousApp) o.member("switchToPreviousApp").boolean(*p.switchToPreviousApp);
            o.close();
          },
          [&](const K::OpenFile& p) {
            Object o(out, depth);
            if (p.applicationPath) o.member("applicationPath").string(*p.applicationPath);
            o.member("filePath").string(p.filePath);
            o.close();
          },
          [&](const K::OpenFolder& p) {
            Object o(out, depth);
            if (p.applicationPath) o.member("applicationPath").string(*p.applicationPath);
            o.member("folderPath").string(p.folderPath);
            o.close();
          },
          [&](const K::RunAppleScript& p) {
            Object o(out, depth);
            o.member("path").string(p.path);
            o.close();
          },
          [&](const K::Menu& p) {
            Object o(out, depth);
            // The key is written first, then the array continues at the same position, one level
            // deeper.
            writeStringArray(o.member("menuItems"), p.menuItems, o.valueDepth());
            o.close();
          },
          [&](const K::MenuCommand& p) {
            Object o(out, depth);
            Object info(o.member("info"), o.valueDepth());
            info.member("menuTitle").string(p.info.menuTitle);
            info.close();
            o.close();
          },
          [&](const K::ExecuteFile& p) {
            Object o(out, depth);
            if (p.argumentsText) o.member("argumentsText").string(*p.argumentsText);
            o.member("path").string(p.path);
            o.close();
          },
          [&](const K::RunShellCommand& p) {
            Object o(out, depth);
            o.member("command").string(p.command);
            o.close();
          },
          [&](const K::SimulateKeystroke& p) {
            Object o(out, depth);
            writeKeystroke(o.member("keystroke"), p.keystroke, o.valueDepth());
            o.close();
          },
          [&](const K::SwitchInputMethod& p) {
            Object o(out, depth);
            o.member("inputSourceID").string(p.inputSourceID);
            o.close();
          },
          [&](const K::FocusBrowserTab& p) {
            Object o(out, depth);
            Object info(o.member("info"), o.valueDepth());
            writeRawValue(info.member("browser"), p.info.browser);
            if (p.info.fallbackURL) info.member("fallbackURL").string(*p.info.fallbackURL);
            writeRawValue(info.member("matchKind"), p.info.matchKind);
            info.member("matchValue").string(p.info.matchValue);
            info.close();
            o.close();
          },
          [&](const K::MoveResizeWindow& p) {
            Object o(out, depth);
            writeRawValue(o.member("layout"), p.layout);
            o.close();
          },
          [&](const K::ContinueFromInterruption& p) { writeDelay(out, p.delay, depth); },
          [&](const K::StopKeySequenceAfterDelay& p) { writeDelay(out, p.delay, depth); },
          [&](const K::InternalMethod& p) {
            Object o(out, depth);
            Object info(o.member("info"), o.valueDepth());
            // Each level is an object with a single member, so the result reads {"info": {"kind":
            // {"setRequireReactivateOnce": {"params": {"newValue": true}}}}}. They close from the
            // innermost outwards.
            Object kind(info.member("kind"), info.valueDepth());
            Object method(kind.member("setRequireReactivateOnce"), kind.valueDepth());
            Object params(method.member("params"), method.valueDepth());
            params.member("newValue").boolean(p.info.kind.params.newValue);
            params.close();
            method.close();
            kind.close();
            info.close();
            o.close();
          },
          [&](const K::GetFrontmostApp& p) {
            Object o(out, depth);
            writeRawValue(o.member("kind"), p.kind);
            o.close();
          },
          [&](const K::GetLeaderKey& p) {
            Object o(out, depth);
            // Without a kind no member is started and the payload is {}.
            if (p.kind) writeRawValue(o.member("kind"), *p.kind);
            o.close();
          },
          [&](const K::InsertText& p) {
            Object o(out, depth);
            writeRawValue(o.member("mode"), p.mode);
            o.member("text").string(p.text);
            o.close();
          },
          // Kinds without payload: an empty object.
          [&](const auto&) { out.literal("{}"); },
      },
      value);
}

// The kind's member inside an object already open ("actionDescription" sorts
// before every case name, so it is written first by the caller).
void writeKindMember(Object& o, const K& kind) {
  // The case name is the key and the payload its value. kindCase() and the type held in kind.value
  // must agree, since the first selects the name and the second the lambda.
  writePayload(o.quotedMember(quotedCaseNames().at(static_cast<size_t>(kind.kindCase()))), kind.value, o.valueDepth());
}

void writeKind(TextOut& out, const K& kind, int depth) {
  Object o(out, depth);
  writeKindMember(o, kind);
  o.close();
}

void writeAction(TextOut& out, const Action& action, int depth) {
  Object o(out, depth);
  if (action.actionDescription) o.member("actionDescription").string(*action.actionDescription);
  writeKindMember(o, action.kind);
  o.close();
}

void writeTreeAction(TextOut& out, const CommandTreeAction& a, int depth) {
  Object o(out, depth);
  writeAction(o.member("action"), a.action, o.valueDepth());
  writeScope(o.member("applicationScope"), a.applicationScope, o.valueDepth());
  o.member("enabled").boolean(a.enabled);
  // An index of 0 is written as well, because the condition asks only whether the optional holds a
  // value.
  if (a.holdContinuationIndexAfterAction) o.member("holdContinuationIndexAfterAction").integer(*a.holdContinuationIndexAfterAction);
  o.member("id").uuid(a.id);
  o.member("order").integer(a.order);
  o.close();
}

void writeTreeActions(TextOut& out, const std::vector<CommandTreeAction>& actions, int depth) {
  Array array(out, depth);
  for (const CommandTreeAction& action : actions) writeTreeAction(array.element(), action, array.valueDepth());
  array.close();
}

void writeNode(TextOut& out, const CommandTreeNode& top, int depth) {
  // Depth first with a stack of its own: trees nest one level per key. A
  // deque, so that the open writers never move.
  struct Frame {
    // Refers to a node inside the tree being written, which must stay unchanged during the walk.
    const CommandTreeNode* node = nullptr;
    std::optional<Object> object;
    std::optional<Array> children;
    // Index of the next child to open, which lets the loop resume a parent where it left off.
    size_t next = 0;
  };
  std::deque<Frame> stack;
  const auto open = [&stack](TextOut& at, const CommandTreeNode& node, int nodeDepth) {
    // Object and Array have no default constructor and write their bracket when built, so they are
    // emplaced exactly when that bracket is due.
    Frame& frame = stack.emplace_back();
    frame.node = &node;
    frame.object.emplace(at, nodeDepth);
    writeTreeActions(frame.object->member("actions"), node.actions, frame.object->valueDepth());
    frame.children.emplace(frame.object->member("children"), frame.object->valueDepth());
  };
  open(out, top, depth);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.node->children.size()) {
      // The index advances before the child is opened, so the same child is not taken again once
      // control returns to this frame. The child then becomes the top of the stack and is finished
      // first.
      const CommandTreeNode& child = frame.node->children[frame.next++];
      open(frame.children->element(), child, frame.children->valueDepth());
      continue;
    }
    // Reached once all children are written. "id" and "key" sort after "children", so they follow
    // the whole subtree: for node 1 with child 2, the id and key of 2 come before those of 1.
    frame.children->close();
    frame.object->member("id").uuid(frame.node->id);
    frame.object->member("key").integer(frame.node->key);
    frame.object->close();
    stack.pop_back();
  }
}

void writeTree(TextOut& out, const CommandTree& tree, int depth) {
  Object o(out, depth);
  writeTreeActions(o.member("actions"), tree.actions, o.valueDepth());
  {
    Array children(o.member("children"), o.valueDepth());
    // Each top-level child gets a walk of its own; deeper levels are handled by the stack inside
    // writeNode.
    for (const CommandTreeNode& child : tree.children) writeNode(children.element(), child, children.valueDepth());
    children.close();
  }
  o.member("id").uuid(tree.id);
  writeLeaderKey(o.member("leaderKey"), tree.leaderKey, o.valueDepth());
  o.close();
}

// A flat row from its parts, so that rows kept inside trees are written
// without being copied out first.
void writeRow(TextOut& out, const QUuid& id, bool enabled, const ApplicationScope& scope, const int* keys,
              size_t keyCount, const Action& action, const std::optional<int>& holdContinuation,
              const LeaderKey& leaderKey, int depth) {
  // Differs from writeTreeAction in that "order" is left out and "keys" and "leaderKey" are added,
  // so a row stands without its tree.
  Object o(out, depth);
  writeAction(o.member("action"), action, o.valueDepth());
  writeScope(o.member("applicationScope"), scope, o.valueDepth());
  o.member("enabled").boolean(enabled);
  if (holdContinuation) o.member("holdContinuationIndexAfterAction").integer(*holdContinuation);
  o.member("id").uuid(id);
  {
    Array array(o.member("keys"), o.valueDepth());
    // A keyCount of 0 is valid and gives an empty array, as for actions that sit directly on a
    // tree.
    for (size_t i = 0; i < keyCount; ++i) array.element().integer(keys[i]);
    array.close();
  }
  writeLeaderKey(o.member("leaderKey"), leaderKey, o.valueDepth());
  o.close();
}

}  // namespace

void appendJSONText(QByteArray& out, const FlatKeysAndActionRow& row, int depth) {
  // The text is complete in `out` only after this object is destroyed at the end of the function.
  // The overloads below follow the same pattern.
  TextOut text(out);
  writeRow(text, row.id, row.enabled, row.applicationScope, row.keys.data(), row.keys.size(), row.action,
           row.holdContinuationIndexAfterAction, row.leaderKey, depth);
}

void appendJSONText(QByteArray& out, const CommandTree& tree, int depth) {
  TextOut text(out);
  writeTree(text, tree, depth);
}

void appendJSONText(QByteArray& out, const CommandTreeNode& node, int depth) {
  TextOut text(out);
  writeNode(text, node, depth);
}

void appendJSONText(QByteArray& out, const CommandTreeAction& action, int depth) {
  TextOut text(out);
  writeTreeAction(text, action, depth);
}

void appendJSONText(QByteArray& out, const std::vector<CommandTreeAction>& actions, int depth) {
  TextOut text(out);
  writeTreeActions(text, actions, depth);
}

void appendJSONText(QByteArray& out, const Action& action, int depth) {
  TextOut text(out);
  writeAction(text, action, depth);
}

void appendJSONText(QByteArray& out, const Action::Kind& kind, int depth) {
  TextOut text(out);
  writeKind(text, kind, depth);
}

void appendJSONText(QByteArray& out, const ApplicationScope& scope, int depth) {
  TextOut text(out);
  writeScope(text, scope, depth);
}

void appendJSONText(QByteArray& out, const LeaderKey& leaderKey, int depth) {
  TextOut text(out);
  writeLeaderKey(text, leaderKey, depth);
}

void appendJSONText(QByteArray& out, const HotKey& hotKey, int depth) {
  TextOut text(out);
  writeHotKey(text, hotKey, depth);
}

void appendJSONText(QByteArray& out, const Keystroke& keystroke, int depth) {
  TextOut text(out);
  writeKeystroke(text, keystroke, depth);
}

// Takes no depth because the text is a single line.
void appendUuidJSONText(QByteArray& out, const QUuid& id) {
  TextOut text(out);
  text.uuid(id);
}

// ---- Flat rows of trees

namespace {

using CollectedRow = std::tuple<const CommandTreeAction*, const LeaderKey*, size_t, size_t>;

// Appends to all three vectors, with orders and rows growing in step so that one index serves
// both. Rows hold offsets into keys, not pointers, because keys may reallocate as it grows.
void collectRows(const CommandTree& tree, std::vector<int>& keys, std::vector<int>& orders,
                 std::vector<CollectedRow>& rows) {
  std::vector<int> path;
  model::walkDepthFirst(
      tree.children, [](const CommandTreeNode& node) -> const auto& { return node.children; },
      [&](const CommandTreeNode& node) {
        // path holds the keys from the top level down to the current node. This needs the walk to
        // call this function before a node's children and the last one after them, so that each
        // push meets its pop.
        path.push_back(node.key);
        for (const CommandTreeAction& action : node.actions) {
          // keys.size() is read before the insert and so marks where this row's keys begin. Node 4
          // with two actions and a child 7 with one give keys 4, 4, 4, 7 and the ranges (0, 1),
          // (1, 1) and (2, 2).
          rows.emplace_back(&action, &tree.leaderKey, keys.size(), path.size());
          keys.insert(keys.end(), path.begin(), path.end());
          orders.push_back(action.order);
        }
      },
      [&](const CommandTreeNode&) { path.pop_back(); });
}

}  // namespace

FlatRowRefs::FlatRowRefs(const std::vector<CommandTree>& trees) {
  // Depth-first, as CommandTree::bindings collects them.
  std::vector<int> orders;  // of each collected row
  std::vector<CollectedRow> collected;
  for (const CommandTree& tree : trees) {
    for (const CommandTreeAction& action : tree.actions) {
      // Actions directly on the tree have no keys: the range has length 0 and nothing is added to
      // m_keys.
      collected.emplace_back(&action, &tree.leaderKey, m_keys.size(), 0);
      orders.push_back(action.order);
    }
    collectRows(tree, m_keys, orders, collected);
  }
  const size_t n = collected.size();
  // Must run after all trees are collected, since the spans point into m_keys and further growth
  // could move it.
  const std::vector<size_t> slot = CommandTree::flatOrder(
      n, [&](size_t i) { return orders[i]; },
      [&](size_t i) { return std::span<const int>(m_keys.data() + std::get<2>(collected[i]), std::get<3>(collected[i])); });
  m_rows.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // slot[i] is the collected index of the row that goes to place i: with slot 2, 0, 1 the third
    // collected row comes first.
    const auto& [action, leader, begin, count] = collected[slot[i]];
    m_rows.push_back(Row{action, leader, begin, count});
  }
}

void FlatRowRefs::appendJSONText(QByteArray& out, std::size_t index, int depth) const {
  // An index out of range throws here, before a TextOut exists, so `out` is not touched. The row's
  // pointers lead into the trees' own vectors, so adding or removing actions after construction
  // can leave them dangling.
  const Row& row = m_rows.at(index);
  const CommandTreeAction& a = *row.action;
  TextOut text(out);
  writeRow(text, a.id, a.enabled, a.applicationScope, m_keys.data() + row.keysBegin, row.keysCount, a.action,
           a.holdContinuationIndexAfterAction, *row.leaderKey, depth);
}
