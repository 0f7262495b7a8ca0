/*
 * Checks parsed configuration JSON and reports the first problem found, with the dotted path of
 * the value at fault. An entry point at the end passes its value to run(), which wraps it in an At
 * and calls a check; the checks walk down from document to trees or legacy rows and on to actions,
 * each step giving a new At. A failed step throws, and run() turns that into the returned Problem,
 * so the checks need no error handling of their own. The rules for typed text, UUIDs and URLs at
 * the top also work alone, and the payload checks use them.
 */
#include "common/ConfigurationRules.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <cmath>
#include <cstdint>
#include <functional>

#include "common/InputExcerpt.h"

namespace common::configurationRules {

// ---- Value rules -------------------------------------------------------------

namespace {

// What a US ANSI keyboard types with at most Shift, independent of the layout
// the user selected.
const QHash<QString, TypingKey>& typingTable() {
  // Built on the first call and shared afterwards; it is not changed once made.
  static const QHash<QString, TypingKey> table = [] {
    QHash<QString, TypingKey> t;
    struct Row {
      int keyCode;
      const char* plain;
      const char* shifted;  // nullptr: no shifted character
    };
    static const Row rows[] = {
        {0, "a", "A"},   {1, "s", "S"},   {2, "d", "D"},   {3, "f", "F"},    {4, "h", "H"},
        {5, "g", "G"},   {6, "z", "Z"},   {7, "x", "X"},   {8, "c", "C"},    {9, "v", "V"},
        {11, "b", "B"},  {12, "q", "Q"},  {13, "w", "W"},  {14, "e", "E"},   {15, "r", "R"},
        {16, "y", "Y"},  {17, "t", "T"},  {18, "1", "!"},  {19, "2", "@"},   {20, "3", "#"},
        {21, "4", "$"},  {22, "6", "^"},  {23, "5", "%"},  {24, "=", "+"},   {25, "9", "("},
        {26, "7", "&"},  {27, "-", "_"},  {28, "8", "*"},  {29, "0", ")"},   {30, "]", "}"},
        {31, "o", "O"},  {32, "u", "U"},  {33, "[", "{"},  {34, "i", "I"},   {35, "p", "P"},
        {36, "\n", nullptr}, {36, "\r", nullptr}, {37, "l", "L"}, {38, "j", "J"}, {39, "'", "\""},
        {40, "k", "K"},  {41, ";", ":"},  {42, "\\", "|"}, {43, ",", "<"},   {44, "/", "?"},
        {45, "n", "N"},  {46, "m", "M"},  {47, ".", ">"},  {48, "\t", nullptr}, {49, " ", nullptr},
        {50, "`", "~"},
    };
    for (const Row& row : rows) {
      // The flag says whether Shift is needed: "a" gives key code 0 without it, "A" key code 0
      // with it. Line feed and carriage return both lead to key code 36.
      t.insert(QString::fromLatin1(row.plain), {row.keyCode, false});
      if (row.shifted) t.insert(QString::fromLatin1(row.shifted), {row.keyCode, true});
    }
    return t;
  }();
  return table;
}

}  // namespace

// The text must equal a table entry as a whole, so an empty text or one of several characters
// gives nullopt.
std::optional<TypingKey> typingKey(const QString& character) {
  // Whole user-perceived characters only: "\r\n" or "e" with a combining
  // accent are one character each and have no key.
  const auto it = typingTable().constFind(character);
  if (it == typingTable().constEnd()) return std::nullopt;
  return *it;
}

// Walks the text by grapheme clusters and stops at the first without a key: in "aéb" the "a" is
// found, then "é" is returned. An empty text gives nullopt, as nothing in it is untypable.
std::optional<QString> firstUntypableCharacter(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = finder.toNextBoundary();
    if (end <= start) end = text.size();  // no further boundary: the rest is one character
    const QString character = text.mid(start, end - start);
    start = end;
    // A character of one UTF-16 unit that occurs in the placeholder passes without a key. The size
    // test comes first because contains() would also accept longer pieces of the placeholder.
    if (character.size() == 1 && kCursorPlaceholder.contains(character)) continue;
    if (!typingKey(character)) return character;
  }
  return std::nullopt;
}

// Accepts 36 characters with hyphens at 8, 13, 18 and 23, which makes groups of 8-4-4-4-12, and
// hex digits of either case elsewhere. Version and variant digits are not looked at, and braces
// make the text too long.
bool isUuidText(const QString& text) {
  bool valid = text.size() == 36;
  for (qsizetype i = 0; valid && i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      valid = c == u'-';
    } else {
      valid = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
  }
  return valid;
}

// Strict mode refuses malformed text instead of repairing it. No scheme is asked for, so a
// relative reference can pass too.
bool isValidURLText(const QString& text) { return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid(); }

// Beyond being a valid http or https address, the URL must stay valid once a marker is appended to
// its text, so the joined text is parsed a second time.
bool isValidBrimbleURL(const QString& urlText, const QString& slotName, bool replacesCurrentTab) {
  if (urlText.isEmpty()) return false;
  const QUrl url(urlText, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  // The marker carries its payload in URL-safe base64, whose letters are all
  // allowed in a fragment: any payload stands for every other.
  const bool plain = slotName.trimmed().isEmpty() && !replacesCurrentTab;
  const QString marked = urlText + (plain ? QStringLiteral("###") : QStringLiteral("###brimble:v1:e30"));
  return QUrl(marked, QUrl::StrictMode).isValid();
}

// ---- Structural checks ---------------------------------------------------------

namespace {

// The names of a list, made once: the checks of a large file ask for them for
// every binding.
template <const auto& list>
const QStringList& namesOf() {
  // Each list passed as the template argument has its own instantiation and so its own static
  // copy.
  static const QStringList made = names(list);
  return made;
}

// A position in the document being checked; the first problem found ends
// the check (thrown, caught at the entry points).
struct Failure {
  Problem problem;
};

// A JSON value together with where it stands in the document. The getters either return a value of
// the asked type or throw through fail(), so calls can be chained without testing between them.
// The value and the parent's path are held as copies, so an At does not depend on the one it came
// from.
class At {
 public:
  At(const QJsonValue& value, QString path) : value(value), m_path(std::move(path)), m_joined(true) {}
  // A member (or, with a null key, the element `index`) of the value at
  // `parent`. Its path is joined only when asked for: by a failure, or for
  // its own members; most values checked have neither.
  At(const QJsonValue& value, const At& parent, QString key, qsizetype index = -1)
      : value(value), m_parent(parent.path()), m_key(std::move(key)), m_index(index) {}

  [[noreturn]] void fail(const QString& message) const { throw Failure{Problem{path(), message}}; }

  const QString& path() const {
    if (!m_joined) {
      // An element's key is its index: index 0 under "commandTrees" gives "commandTrees.0", and
      // its member "id" then gives "commandTrees.0.id". Directly below the root, whose path is
      // empty, the key stands without a dot.
      const QString key = m_index >= 0 ? QString::number(m_index) : m_key;
      m_path = m_parent.isEmpty() ? key : m_parent + QLatin1Char('.') + key;
      m_joined = true;
    }
    return m_path;
  }

  At member(const QString& key) const {
    const QJsonObject object = requireObject();
    const auto found = object.constFind(key);
    // An At is made for the absent member just to fail on it, so that the path names the missing
    // key and not the object around it. A member that is there but null gets past this and is
    // refused by the getter that reads it.
    if (found == object.constEnd()) At(QJsonValue(), *this, key).fail(QStringLiteral("is missing"));
    return At(found.value(), *this, key);
  }
  // Present and not null.
  std::optional<At> optionalMember(const QString& key) const {
    // Even for an optional member the parent has to be an object; otherwise this fails instead of
    // returning nullopt.
    const QJsonObject object = requireObject();
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return At(v, *this, key);
  }
  // True for a member that is null, unlike optionalMember(). A check that picks its branch with
  // this one goes on to refuse the null.
  bool contains(const QString& key) const { return requireObject().contains(key); }

  QJsonObject requireObject() const {
    if (!value.isObject()) fail(QStringLiteral("is not an object"));
    return value.toObject();
  }
  QJsonArray requireArray() const {
    if (!value.isArray()) fail(QStringLiteral("is not an array"));
    return value.toArray();
  }
  void forEachElement(const std::function<void(const At&)>& check) const {
    const QJsonArray array = requireArray();
    // The null key with an index makes the path use the element's position. A failing element
    // throws out of the loop, so later ones are not checked.
    for (qsizetype i = 0; i < array.size(); ++i) check(At(array.at(i), *this, QString(), i));
  }
  QString string() const {
    // Tested before the type, so a null is reported as having no value and not as having the wrong
    // type.
    requirePresent();
    if (!value.isString()) fail(QStringLiteral("is not a text"));
    return value.toString();
  }
  bool boolean() const {
    requirePresent();
    if (!value.isBool()) fail(QStringLiteral("is not true or false"));
    return value.toBool();
  }
  double number() const {
    requirePresent();
    if (!value.isDouble()) fail(QStringLiteral("is not a number"));
    return value.toDouble();
  }
  qint64 whole(double low, double high) const {
    const double d = number();
    // JSON numbers arrive as doubles: 3.0 passes as 3, while 3.5 differs from its floor and fails.
    // Both bounds are allowed values. The range is tested before the cast below, because
    // converting a double that does not fit the integer type is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high) {
      fail(QStringLiteral("is not a whole number from %1 to %2").arg(qint64(low)).arg(qint64(high)));
    }
    return qint64(d);
  }
  int int32() const { return int(whole(INT32_MIN, INT32_MAX)); }
  // Checks only; the number itself is not needed by the callers.
  void uint32() const { whole(0, UINT32_MAX); }
  QString oneOf(const QStringList& allowed) const {
    const QString raw = string();
    if (!allowed.contains(raw)) {
      fail(QStringLiteral("\"%1\" is not one of %2").arg(inputExcerpt(raw), allowed.join(QStringLiteral(", "))));
    }
    return raw;
  }
  void uuid() const {
    if (!isUuidText(string())) fail(QStringLiteral("is not a UUID"));
  }
  // Exactly one of the case names is a member (other members do not count).
  QString singleCase(const QStringList& caseNames) const {
    const QJsonObject object = requireObject();
    QString found;
    int count = 0;
    // Objects hold a member or two, the lists up to a few dozen names: the
    // members are looked up in the list.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      // With the names combo and singleModifier, an object holding combo and some unrelated member
      // counts 1 and yields combo. Holding both counts 2 and holding neither counts 0, and both of
      // those fail. A null member counts as well, so callers still check what the name holds.
      if (caseNames.contains(it.key())) {
        found = it.key();
        ++count;
      }
    }
    if (count != 1) fail(QStringLiteral("must hold exactly one of %1").arg(caseNames.join(QStringLiteral(", "))));
    return found;
  }
  std::optional<QString> optionalString(const QString& key) const {
    // Absent and null both give nullopt, but a value of another type fails.
    if (auto m = optionalMember(key)) return m->string();
    return std::nullopt;
  }

  QJsonValue value;

 private:
  void requirePresent() const {
    if (value.isNull() || value.isUndefined()) fail(QStringLiteral("has no value"));
  }
  QString m_parent;
  QString m_key;
  // Zero or more for an array element; when negative, m_key is the last part of the path.
  qsizetype m_index = -1;
  mutable QString m_path;
  // A flag of its own, since an empty m_path cannot mean "not joined yet": the root's path is
  // empty too.
  mutable bool m_joined = false;
};

void checkSingleTapModifier(const At& at) {
  const QString name = at.singleCase(namesOf<kSingleTapModifiers>());
  // The modifier is told by its name alone; its value must be an object, whose members are not
  // read.
  at.member(name).requireObject();
}

void checkHotKey(const At& at) {
  const QString name = at.singleCase({QStringLiteral("combo"), QStringLiteral("singleModifier")});
  const At info = at.member(name).member(QStringLiteral("info"));
  if (name == QLatin1String("combo")) {
    // Unsigned here, while the key code of a hold leader or of a sequence key is a signed 32-bit
    // number: -1 passes there and fails here.
    info.member(QStringLiteral("keyCode")).uint32();
    info.member(QStringLiteral("modifiersCode")).uint32();
    return;
  }
  checkSingleTapModifier(info.member(QStringLiteral("singleTapModifier")));
}

// The first of hold, tap and press that is present decides the form, and the others are then not
// looked at. Presence is enough to decide, so a null hold fails and does not fall through to tap.
void checkLeader(const At& at) {
  at.requireObject();
  if (at.contains(QStringLiteral("hold"))) {
    const At info = at.member(QStringLiteral("hold")).member(QStringLiteral("info"));
    // Either name of the flag will do, and keepsTapFunction goes first. When it is absent or null
    // the other becomes required, so with neither present the problem names keepPressFunction.
    if (auto keeps = info.optionalMember(QStringLiteral("keepsTapFunction"))) {
      keeps->boolean();
    } else {
      info.member(QStringLiteral("keepPressFunction")).boolean();
    }
    info.member(QStringLiteral("keyCode")).int32();
    return;
  }
  for (const QString& name : {QStringLiteral("tap"), QStringLiteral("press")}) {
    if (at.contains(name)) {
      checkHotKey(at.member(name).member(QStringLiteral("info")).member(QStringLiteral("hotKey")));
      return;
    }
  }
  at.fail(QStringLiteral("Expected hold, tap, or legacy press leader key."));
}

// Checks the members that belong to one action kind; extra members are ignored. The caller has
// already made sure that `p` is an object, which lets kinds without a branch here pass with
// whatever it holds.
void checkPayload(const QString& kind, const At& p) {
  // Both helpers throw on a bad member, so calling them is the check, and most branches drop the
  // result.
  const auto str = [&](const char* key) { return p.member(QString::fromLatin1(key)).string(); };
  const auto optStr = [&](const char* key) { return p.optionalString(QString::fromLatin1(key)); };
  if (kind == QLatin1String("notification")) {
    str("title");
  } else if (kind == QLatin1String("notificationWithClick")) {
    const At info = p.member(QStringLiteral("info"));
    info.member(QStringLiteral("title")).string();
    const At click = info.member(QStringLiteral("clickAction"));
    const QString name = click.singleCase(namesOf<kNotificationClickKinds>());
    const At payload = click.member(name);
    payload.requireObject();
    // Of the click actions this one alone has a member to check; the others need just an object.
    if (name == QLatin1String("openURL")) payload.member(QStringLiteral("url")).string();
  } else if (kind == QLatin1String("openURL")) {
    const QString url = str("url");
    optStr("applicationPath");
    const auto slot = optStr("slotName");
    std::optional<QString> behavior;
    if (auto m = p.optionalMember(QStringLiteral("brimbleBehavior"))) behavior = m->oneOf(namesOf<kBrimbleBehaviors>());
    // The presence of slotName turns the URL rule on, even when it is blank; without it any text
    // passes as the url. An absent behavior compares unequal to "replace", so it counts as no
    // replacement. The problem is reported at the payload, since it comes from several members
    // together.
    if (slot && !isValidBrimbleURL(url, slot->trimmed(), behavior == QLatin1String("replace"))) {
      p.fail(kInvalidBrimbleURL);
    }
  } else if (kind == QLatin1String("openApp")) {
    str("path");
    p.member(QStringLiteral("hideAppIfRunning")).boolean();
    optStr("launchArgumentsText");
    if (auto m = p.optionalMember(QStringLiteral("switchToPreviousApp"))) m->boolean();
  } else if (kind == QLatin1String("openFile")) {
    str("filePath");
    optStr("applicationPath");
  } else if (kind == QLatin1String("openFolder")) {
    str("folderPath");
    optStr("applicationPath");
  } else if (kind == QLatin1String("runAppleScript")) {
    str("path");
  } else if (kind == QLatin1String("menu")) {
    p.member(QStringLiteral("menuItems")).forEachElement([](const At& item) { item.string(); });
  } else if (kind == QLatin1String("menuCommand")) {
    p.member(QStringLiteral("info")).member(QStringLiteral("menuTitle")).string();
  } else if (kind == QLatin1String("executeFile")) {
    str("path");
    optStr("argumentsText");
  } else if (kind == QLatin1String("runShellCommand")) {
    str("command");
  } else if (kind == QLatin1String("simulateKeystroke")) {
    const At keystroke = p.member(QStringLiteral("keystroke"));
    keystroke.member(QStringLiteral("mainKeyCode")).int32();
    // All four flags must be present; a missing one is not read as false.
    for (const char* flag : {"cmd", "shift", "option", "control"}) keystroke.member(QString::fromLatin1(flag)).boolean();
  } else if (kind == QLatin1String("switchInputMethod")) {
    str("inputSourceID");
  } else if (kind == QLatin1String("focusBrowserTab")) {
    const At info = p.member(QStringLiteral("info"));
    info.member(QStringLiteral("browser")).oneOf(namesOf<kBrowsers>());
    info.member(QStringLiteral("matchKind")).oneOf(namesOf<kTabMatchKinds>());
    const QString matchValue = info.member(QStringLiteral("matchValue")).string();
    const auto fallback = info.optionalString(QStringLiteral("fallbackURL"));
    // These rules on content come after the type checks of all members. Blanks alone count as an
    // empty matchValue, which fails, but as no fallbackURL, which is allowed.
    if (matchValue.trimmed().isEmpty()) info.fail(kEmptyMatchValue);
    if (fallback && !fallback->trimmed().isEmpty() && !isValidURLText(fallback->trimmed())) {
      info.fail(kInvalidFallbackURL);
    }
  } else if (kind == QLatin1String("moveResizeWindow")) {
    p.member(QStringLiteral("layout")).oneOf(namesOf<kWindowLayoutIds>());
  } else if (kind == QLatin1String("continueFromInterruption") || kind == QLatin1String("stopKeySequenceAfterDelay")) {
    p.member(QStringLiteral("delay")).number();
  } else if (kind == QLatin1String("internalMethod")) {
    const At method = p.member(QStringLiteral("info")).member(QStringLiteral("kind"));
    const QString name = method.singleCase({QStringLiteral("setRequireReactivateOnce")});
    method.member(name).member(QStringLiteral("params")).member(QStringLiteral("newValue")).boolean();
  } else if (kind == QLatin1String("getFrontmostApp")) {
    p.member(QStringLiteral("kind")).oneOf(namesOf<kFrontmostAppKinds>());
  } else if (kind == QLatin1String("getLeaderKey")) {
    // The kind may be left out here, whereas getFrontmostApp requires it.
    if (auto m = p.optionalMember(QStringLiteral("kind"))) m->oneOf(namesOf<kLeaderKeyInfoKinds>());
  } else if (kind == QLatin1String("insertText")) {
    const QString mode = p.member(QStringLiteral("mode")).oneOf(namesOf<kInsertTextModes>());
    const At text = p.member(QStringLiteral("text"));
    const QString value = text.string();
    // Only typing depends on the keyboard table: a text with "é" fails in this mode and passes in
    // the others.
    if (mode == QLatin1String("typing") && firstUntypableCharacter(value)) text.fail(kTypingUnsupported);
  }
  // The other kinds have no payload members.
}

void checkActionAt(const At& at) {
  // The kind is the name of the one member that matches the list, so an action with two kinds
  // fails before either payload is read.
  const QString kind = at.singleCase(namesOf<kActionKinds>());
  const At payload = at.member(kind);
  // Kinds without payload members still need an object, such as {}, as their value.
  payload.requireObject();
  checkPayload(kind, payload);
  // Called for its type check; the description may be absent or null.
  at.optionalString(QStringLiteral("actionDescription"));
}

void checkScope(const At& at) {
  at.requireObject();
  const bool allBut = at.contains(QStringLiteral("allBut"));
  const bool only = at.contains(QStringLiteral("only"));
  // The two are equal when both are present and when both are absent, and either case is refused.
  // An empty list of paths is accepted.
  if (allBut == only) at.fail(QStringLiteral("must hold exactly one of allBut, only"));
  at.member(allBut ? QStringLiteral("allBut") : QStringLiteral("only"))
      .member(QStringLiteral("paths"))
      .forEachElement([](const At& path) { path.string(); });
}

void checkTreeActionAt(const At& at) {
  at.member(QStringLiteral("id")).uuid();
  at.member(QStringLiteral("enabled")).boolean();
  checkScope(at.member(QStringLiteral("applicationScope")));
  checkActionAt(at.member(QStringLiteral("action")));
  // Apart from this index, the members of a tree action read here are all required; the legacy
  // rows are more lenient about id, enabled and applicationScope.
  if (auto m = at.optionalMember(QStringLiteral("holdContinuationIndexAfterAction"))) m->int32();
  at.member(QStringLiteral("order")).int32();
}

// A node `depth` keys below its tree: a node deeper than the longest
// sequence allowed is refused before anything of it is read, as the app does.
void checkNode(const At& at, int depth) {
  // Testing the depth first also bounds the recursion below, so a deeply nested document cannot
  // use up the stack through this function.
  if (depth > kMaxSequenceLength) at.fail(kSequenceTooLong);
  at.member(QStringLiteral("id")).uuid();
  at.member(QStringLiteral("key")).int32();
  at.member(QStringLiteral("actions")).forEachElement(checkTreeActionAt);
  at.member(QStringLiteral("children")).forEachElement([depth](const At& child) { checkNode(child, depth + 1); });
}

void checkTree(const At& at) {
  at.member(QStringLiteral("id")).uuid();
  checkLeader(at.member(QStringLiteral("leaderKey")));
  at.member(QStringLiteral("actions")).forEachElement(checkTreeActionAt);
  // Counting starts at 1 for the tree's direct children, so a node's depth equals the number of
  // keys that lead to it from the tree. Actions on the tree itself need no key.
  at.member(QStringLiteral("children")).forEachElement([](const At& child) { checkNode(child, 1); });
}

void checkSpaceOrCommand(const At& at) {
  at.requireObject();
  const bool space = at.contains(QStringLiteral("space"));
  const bool command = at.contains(QStringLiteral("command"));
  if (space == command) at.fail(QStringLiteral("must hold exactly one of space, command"));
  at.member(space ? QStringLiteral("space") : QStringLiteral("command")).requireObject();
}

// A legacy row spells out its whole key sequence, where a tree spreads it over nested nodes. Its
// action follows the same rules as one in a tree.
void checkRowAt(const At& at) {
  at.requireObject();
  if (auto m = at.optionalMember(QStringLiteral("id"))) m->uuid();
  if (auto m = at.optionalMember(QStringLiteral("enabled"))) m->boolean();
  if (auto m = at.optionalMember(QStringLiteral("applicationScope"))) checkScope(*m);
  const At keys = at.member(QStringLiteral("keys"));
  // The same limit as for the depth of nodes, since a row of n keys corresponds to a node n levels
  // down. The length is tested before any key is read.
  if (keys.requireArray().size() > kMaxSequenceLength) keys.fail(kSequenceTooLong);
  keys.forEachElement([](const At& key) { key.int32(); });
  checkActionAt(at.member(QStringLiteral("action")));
  if (auto m = at.optionalMember(QStringLiteral("holdContinuationIndexAfterAction"))) m->int32();
  // A leaderKey that is present and not null wins, and spaceOrCommand is then not checked. A row
  // with neither is accepted.
  if (auto m = at.optionalMember(QStringLiteral("leaderKey"))) {
    checkLeader(*m);
  } else if (auto legacy = at.optionalMember(QStringLiteral("spaceOrCommand"))) {
    checkSpaceOrCommand(*legacy);
  }
}

void checkGroupAt(const At& at) {
  // Required here, and no legacy member can stand in for it as in a row.
  checkLeader(at.member(QStringLiteral("leaderKey")));
  at.member(QStringLiteral("keys")).forEachElement([](const At& key) { key.int32(); });
  at.member(QStringLiteral("name")).string();
}

void checkDocumentAt(const At& at) {
  at.requireObject();
  if (auto m = at.optionalMember(QStringLiteral("schemaVersion"))) m->int32();
  // Trees take precedence: where commandTrees is present and not null, bindings are not checked at
  // all. A null commandTrees counts as absent and leads on to bindings.
  if (auto trees = at.optionalMember(QStringLiteral("commandTrees"))) {
    trees->forEachElement(checkTree);
  } else if (at.contains(QStringLiteral("bindings"))) {
    // A null bindings member is accepted and means no rows; only when the member is absent too
    // does the document fail below.
    if (auto rows = at.optionalMember(QStringLiteral("bindings"))) rows->forEachElement(checkRowAt);
  } else {
    // The path is given by hand, so that the problem points at the expected member and not at the
    // root, whose path is empty.
    At(QJsonValue(), QStringLiteral("commandTrees")).fail(QStringLiteral("Expected commandTrees or legacy bindings."));
  }
  if (auto m = at.optionalMember(QStringLiteral("groupMetadata"))) m->forEachElement(checkGroupAt);
  for (const char* key : {"disabledApplications", "suggestedDisabledApplicationPaths"}) {
    if (auto m = at.optionalMember(QString::fromLatin1(key))) m->forEachElement([](const At& path) { path.string(); });
  }
}

// The root gets an empty path, so paths are relative to the value passed in: a bad id is reported
// as "id" by checkRow() but as "bindings.0.id" by checkDocument(). Only Failure is caught; other
// exceptions reach the caller. The check is a plain function pointer, so a lambda given here must
// capture nothing.
std::optional<Problem> run(const QJsonValue& value, void (*check)(const At&)) {
  try {
    check(At(value, QString()));
    return std::nullopt;
  } catch (const Failure& failure) {
    return failure.problem;
  }
}

}  // namespace

// For this and the entry points below, nullopt means that no problem was found.
std::optional<Problem> checkAction(const QJsonValue& action) { return run(action, checkActionAt); }
std::optional<Problem> checkLeaderKey(const QJsonValue& leaderKey) { return run(leaderKey, checkLeader); }
bool isKeyCode(const QJsonValue& key) {
  // True for whole numbers in the signed 32-bit range: 36 passes, while 36.5, the text "36" and
  // null do not.
  return !run(key, [](const At& at) { at.int32(); });
}
std::optional<Problem> checkTreeAction(const QJsonValue& entry) { return run(entry, checkTreeActionAt); }
std::optional<Problem> checkRow(const QJsonValue& row) { return run(row, checkRowAt); }
std::optional<Problem> checkCommandTree(const QJsonValue& tree) { return run(tree, checkTree); }
std::optional<Problem> checkGroupMetadata(const QJsonValue& entry) { return run(entry, checkGroupAt); }
std::optional<Problem> checkDocument(const QJsonValue& document) { return run(document, checkDocumentAt); }

}  // namespace common::configurationRules
