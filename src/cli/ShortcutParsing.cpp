/*
 * Turns the shortcut options typed by a user into the leader-key JSON, the list of trigger key
 * codes and a display text. Shortcut::parse drives the work: it looks keys up in one table built
 * on first use, reads modifiers through the spelling list, and passes the codes to one of three
 * builders for a held key, a tapped modifier or a tapped combination. Modifiers have two
 * vocabularies, typed spellings and stored names, and the same word can mean different things in
 * each.
 */
#include "cli/ShortcutParsing.h"

#include "cli/CLIError.h"
#include "common/ConfigurationRules.h"
#include "common/KeyNames.h"

namespace cli {

namespace {

// Several tokens may share one code in byToken, while byCode keeps a single display name for each
// code.
struct KeyTables {
  QHash<QString, int> byToken;
  QHash<int, QString> byCode;
};

// The key tokens a person types; each names the key that common/KeyNames.h
// names the same way (so "delete" is Delete and "backspace" is Backspace).
const KeyTables& keyTables() {
  // Built once, on the first call; the language guards the initialization of a local static
  // between threads. Later calls only read it, so references into it stay valid.
  static const KeyTables tables = [] {
    KeyTables t;
    auto add = [&t](int code, std::initializer_list<const char*> tokens) {
      for (const char* token : tokens) t.byToken.insert(QString::fromUtf8(token), code);
      t.byCode.insert(code, displayKeyCode(code));
    };
    const std::pair<char, int> letters[] = {
        {'a', 0},  {'b', 11}, {'c', 8},  {'d', 2},  {'e', 14}, {'f', 3},  {'g', 5},  {'h', 4},  {'i', 34},
        {'j', 38}, {'k', 40}, {'l', 37}, {'m', 46}, {'n', 45}, {'o', 31}, {'p', 35}, {'q', 12}, {'r', 15},
        {'s', 1},  {'t', 17}, {'u', 32}, {'v', 9},  {'w', 13}, {'x', 7},  {'y', 16}, {'z', 6}};
    for (auto [letter, code] : letters) {
      t.byToken.insert(QString(QLatin1Char(letter)), code);
      t.byCode.insert(code, displayKeyCode(code));
    }
    // The index is the digit itself: "0" maps to 29 and "1" to 18. The codes do not rise with the
    // digits, as 5 is 23 and 6 is 22.
    const int digits[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int d = 0; d < 10; ++d) {
      t.byToken.insert(QString::number(d), digits[d]);
      t.byCode.insert(digits[d], displayKeyCode(digits[d]));
    }
    add(49, {"space"});
    add(48, {"tab"});
    add(53, {"escape", "esc"});
    add(36, {"return", "enter"});
    add(51, {"backspace"});
    add(117, {"delete", "del", "forward-delete"});
    add(114, {"insert", "ins"});
    add(115, {"home"});
    add(119, {"end"});
    add(116, {"pageup", "page-up"});
    add(121, {"pagedown", "page-down"});
    add(123, {"left"});
    add(124, {"right"});
    add(126, {"up"});
    add(125, {"down"});
    // On a command line the "-" token needs the form "--leader-key=-", because Options takes a
    // separate word beginning with "-" as a missing value.
    add(27, {"minus", "-"});
    add(24, {"equal", "equals"});
    // The "," token works only as a leader key. In "--trigger-keys" the comma separates tokens, so
    // the word "comma" is needed there.
    add(43, {"comma", ","});
    add(47, {"period", "."});
    add(44, {"slash", "/"});
    add(41, {"semicolon", ";"});
    add(39, {"quote"});
    add(42, {"backslash"});
    add(50, {"grave", "backtick"});
    add(33, {"leftbracket", "left-bracket", "["});
    add(30, {"rightbracket", "right-bracket", "]"});
    const int functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    for (int n = 0; n < 12; ++n) {
      // n counts from 0, so "f1" takes functionKeys[0], which is 122, and "f12" takes 111.
      t.byToken.insert(QStringLiteral("f%1").arg(n + 1), functionKeys[n]);
      t.byCode.insert(functionKeys[n], displayKeyCode(functionKeys[n]));
    }
    return t;
  }();
  return tables;
}

QString trimmedAndLowered(const QString& text) { return text.trimmed().toLower(); }

}  // namespace

const QHash<QString, int>& KeyCodes::byToken() { return keyTables().byToken; }
// Despite the name, the values are display names from displayKeyCode, not the tokens accepted as
// input.
const QHash<int, QString>& KeyCodes::tokenByCode() { return keyTables().byCode; }

const std::vector<ModifierSpelling>& modifierSpellings() {
  // What a Linux user means: ctrl is Ctrl (stored as the Command flag), alt is
  // Alt (Option), super/meta/win is Super (Control); the stored names cmd and
  // command stay accepted as Ctrl, option/opt as Alt.
  static const std::vector<ModifierSpelling> spellings{
      {ModifierToken::command, {"ctrl", "control", "ctl", "cmd", "command"}},
      {ModifierToken::option, {"alt", "option", "opt"}},
      {ModifierToken::shift, {"shift"}},
      {ModifierToken::control, {"super", "meta", "win"}},
  };
  return spellings;
}

// Matches exactly, so the caller must lower the case first. Typed "control" gives
// ModifierToken::command here.
std::optional<ModifierToken> parseModifierToken(const QString& token) {
  for (const ModifierSpelling& spelling : modifierSpellings()) {
    if (spelling.tokens.contains(token)) return spelling.modifier;
  }
  return std::nullopt;
}

// Reads stored names, not typed ones: "control" gives ModifierToken::control here, unlike in
// parseModifierToken. Swapping the two functions would change the modifier without any error.
std::optional<ModifierToken> modifierTokenFromRawValue(const QString& raw) {
  if (raw == QLatin1String("command")) return ModifierToken::command;
  if (raw == QLatin1String("shift")) return ModifierToken::shift;
  if (raw == QLatin1String("option")) return ModifierToken::option;
  if (raw == QLatin1String("control")) return ModifierToken::control;
  return std::nullopt;
}

// The inverse of modifierTokenFromRawValue. singleModifierLeaderKey writes this text into the JSON
// as a member name, so changing it changes the stored form.
QString rawValue(ModifierToken modifier) {
  switch (modifier) {
    case ModifierToken::command: return QStringLiteral("command");
    case ModifierToken::shift: return QStringLiteral("shift");
    case ModifierToken::option: return QStringLiteral("option");
    case ModifierToken::control: return QStringLiteral("control");
  }
  return {};
}

// Each modifier has a bit of its own, so a set of them can be joined with "|" and passed as one
// mask.
quint32 maskBit(ModifierToken modifier) {
  switch (modifier) {
    case ModifierToken::command: return 0x100;
    case ModifierToken::shift: return 0x200;
    case ModifierToken::option: return 0x800;
    case ModifierToken::control: return 0x1000;
  }
  return 0;
}

QString modifierDisplayName(ModifierToken modifier) { return common::modifierName(maskBit(modifier)); }

QString displayKeyCode(qint64 keyCode) {
  // The range test comes before the cast, which could otherwise turn a large code into that of
  // another key: 4294967296 would become 0, the code of "a". Such a code is shown as its number.
  if (keyCode >= INT_MIN && keyCode <= INT_MAX) {
    if (auto name = common::fixedKeyName(static_cast<int>(keyCode))) return *name;
  }
  return QString::number(keyCode);
}

QString displayShortcut(qint64 mask, qint64 keyCode) {
  return common::shortcutText(static_cast<quint32>(mask), displayKeyCode(keyCode));
}

// The "hold" form carries only a key code and no modifiers, which is why Shortcut::parse refuses
// "--leader-modifiers" for it.
QJsonObject holdLeaderKey(int keyCode) {
  return QJsonObject{{QStringLiteral("hold"),
                      QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("keepsTapFunction"), true},
                                                                       {QStringLiteral("keyCode"), keyCode}}}}}};
}

// The modifier is stored as a member name with an empty object as its value, not as a string.
QJsonObject singleModifierLeaderKey(ModifierToken modifier) {
  const QJsonObject hotKey{
      {QStringLiteral("singleModifier"),
       QJsonObject{{QStringLiteral("info"),
                    QJsonObject{{QStringLiteral("singleTapModifier"), QJsonObject{{rawValue(modifier), QJsonObject{}}}}}}}}};
  return QJsonObject{
      {QStringLiteral("tap"), QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("hotKey"), hotKey}}}}}};
}

// Shares the outer "tap" layers with singleModifierLeaderKey; only the "hotKey" member differs.
// The mask is cast to double because QJsonValue has no constructor for an unsigned int.
QJsonObject comboTapLeaderKey(int keyCode, quint32 modifiersCode) {
  const QJsonObject hotKey{
      {QStringLiteral("combo"),
       QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("keyCode"), keyCode},
                                                        {QStringLiteral("modifiersCode"), double(modifiersCode)}}}}}};
  return QJsonObject{
      {QStringLiteral("tap"), QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("hotKey"), hotKey}}}}}};
}

bool hasShortcutOptions(const Options& options) {
  for (const QString& name : kShortcutValueOptions) {
    if (options.hasValue(name)) return true;
  }
  return false;
}

// Empty pieces are kept by the split so that they can be refused: "K, j" gives "k" and "j", while
// "k,,j" or a trailing comma throws with the whole text.
QStringList parseCommaSeparatedTokens(const QString& text, const QString& option) {
  QStringList pieces = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
  for (QString& piece : pieces) {
    piece = trimmedAndLowered(piece);
    if (piece.isEmpty()) throw CLIError::invalidValue(option, text);
  }
  return pieces;
}

// Absent and empty text both give an empty list. Repeats are found by meaning, not spelling, so
// "ctrl,cmd" is refused: both are ModifierToken::command.
QList<ModifierToken> parseModifierList(const std::optional<QString>& text, const QString& option) {
  QList<ModifierToken> result;
  if (!text || text->isEmpty()) return result;
  for (const QString& token : parseCommaSeparatedTokens(*text, option)) {
    auto modifier = parseModifierToken(token);
    if (!modifier || result.contains(*modifier)) throw CLIError::invalidValue(option, token);
    result.append(*modifier);
  }
  return result;
}

std::optional<Shortcut> Shortcut::parse(const Options& options, bool required) {
  // One shortcut option is enough to ask for a whole shortcut; the require calls below then throw
  // for the first of the three that is absent or empty.
  if (!hasShortcutOptions(options)) {
    if (required) throw CLIError::missingValue(QStringLiteral("--leader-kind"));
    return std::nullopt;
  }
  const QString kind = options.require(QStringLiteral("--leader-kind")).toLower();
  const QString leaderToken = options.require(QStringLiteral("--leader-key")).toLower();
  const QString triggerText = options.require(QStringLiteral("--trigger-keys"));

  Shortcut shortcut;
  QStringList triggerNames;
  const QStringList triggerTokens = parseCommaSeparatedTokens(triggerText, QStringLiteral("--trigger-keys"));
  // Checked before any token is looked up, so an overlong sequence gets this error even if it also
  // holds an unknown key.
  if (triggerTokens.size() > common::configurationRules::kMaxSequenceLength) {
    throw CLIError::invalidShortcut(common::configurationRules::kSequenceTooLong);
  }
  for (const QString& token : triggerTokens) {
    auto it = KeyCodes::byToken().constFind(token);
    if (it == KeyCodes::byToken().constEnd()) throw CLIError::invalidValue(QStringLiteral("--trigger-keys"), token);
    shortcut.keys.append(it.value());
    triggerNames.append(displayKeyCode(it.value()));
  }
  const QString triggerDisplay = triggerNames.join(QStringLiteral(" then "));

  if (kind == QLatin1String("hold")) {
    // Mere presence is refused here, even with an empty value, whereas "tap" treats an empty value
    // as no modifiers.
    if (auto modifiers = options.value(QStringLiteral("--leader-modifiers"))) {
      throw CLIError::invalidValue(QStringLiteral("--leader-modifiers"), *modifiers);
    }
    auto it = KeyCodes::byToken().constFind(leaderToken);
    if (it == KeyCodes::byToken().constEnd()) throw CLIError::invalidValue(QStringLiteral("--leader-key"), leaderToken);
    shortcut.leaderKey = holdLeaderKey(it.value());
    shortcut.displayText = QStringLiteral("hold ") + displayKeyCode(it.value()) + QStringLiteral(" then ") + triggerDisplay;
    return shortcut;
  }
  if (kind == QLatin1String("tap")) {
    const auto modifiersText = options.value(QStringLiteral("--leader-modifiers"));
    const QList<ModifierToken> modifiers = parseModifierList(modifiersText, QStringLiteral("--leader-modifiers"));
    if (auto modifier = parseModifierToken(leaderToken)) {
      // The text can be dereferenced because a list with entries only comes from text that was
      // given.
      if (!modifiers.isEmpty()) throw CLIError::invalidValue(QStringLiteral("--leader-modifiers"), *modifiersText);
      shortcut.leaderKey = singleModifierLeaderKey(*modifier);
      shortcut.displayText =
          QStringLiteral("tap ") + modifierDisplayName(*modifier) + QStringLiteral(" then ") + triggerDisplay;
      return shortcut;
    }
    auto it = KeyCodes::byToken().constFind(leaderToken);
    if (it != KeyCodes::byToken().constEnd()) {
      // An ordinary key cannot be tapped alone as leader: "--leader-key k" without modifiers ends
      // here.
      if (modifiers.isEmpty()) throw CLIError::missingValue(QStringLiteral("--leader-modifiers"));
      quint32 mask = 0;
      // For "ctrl,shift" this joins 0x100 and 0x200 to 0x300, stored as modifiersCode 768.
      for (ModifierToken m : modifiers) mask |= maskBit(m);
      shortcut.leaderKey = comboTapLeaderKey(it.value(), mask);
      shortcut.displayText =
          QStringLiteral("tap ") + displayShortcut(mask, it.value()) + QStringLiteral(" then ") + triggerDisplay;
      return shortcut;
    }
    throw CLIError::invalidValue(QStringLiteral("--leader-key"), leaderToken);
  }
  throw CLIError::invalidValue(QStringLiteral("--leader-kind"), kind);
}

}  // namespace cli
