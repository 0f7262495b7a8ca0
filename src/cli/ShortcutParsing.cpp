#include "cli/ShortcutParsing.h"

#include "cli/CLIError.h"

namespace cli {

namespace {

struct KeyTables {
  QHash<QString, int> byToken;
  QHash<int, QString> byCode;
};

const KeyTables& keyTables() {
  static const KeyTables tables = [] {
    KeyTables t;
    auto add = [&t](int code, std::initializer_list<const char*> tokens, const QString& name) {
      for (const char* token : tokens) t.byToken.insert(QString::fromUtf8(token), code);
      t.byCode.insert(code, name);
    };
    const std::pair<char, int> letters[] = {
        {'a', 0},  {'b', 11}, {'c', 8},  {'d', 2},  {'e', 14}, {'f', 3},  {'g', 5},  {'h', 4},  {'i', 34},
        {'j', 38}, {'k', 40}, {'l', 37}, {'m', 46}, {'n', 45}, {'o', 31}, {'p', 35}, {'q', 12}, {'r', 15},
        {'s', 1},  {'t', 17}, {'u', 32}, {'v', 9},  {'w', 13}, {'x', 7},  {'y', 16}, {'z', 6}};
    for (auto [letter, code] : letters) {
      t.byToken.insert(QString(QLatin1Char(letter)), code);
      t.byCode.insert(code, QString(QLatin1Char(letter)).toUpper());
    }
    const int digits[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int d = 0; d < 10; ++d) {
      t.byToken.insert(QString::number(d), digits[d]);
      t.byCode.insert(digits[d], QString::number(d));
    }
    add(49, {"space"}, QStringLiteral("Space"));
    add(48, {"tab"}, QStringLiteral("Tab"));
    add(53, {"escape", "esc"}, QStringLiteral("Escape"));
    add(36, {"return", "enter"}, QStringLiteral("Return"));
    add(51, {"delete", "backspace"}, QStringLiteral("Delete"));
    add(117, {"forward-delete"}, QStringLiteral("Forward Delete"));
    add(115, {"home"}, QStringLiteral("Home"));
    add(119, {"end"}, QStringLiteral("End"));
    add(116, {"pageup", "page-up"}, QStringLiteral("Page Up"));
    add(121, {"pagedown", "page-down"}, QStringLiteral("Page Down"));
    add(123, {"left"}, QStringLiteral("Left"));
    add(124, {"right"}, QStringLiteral("Right"));
    add(126, {"up"}, QStringLiteral("Up"));
    add(125, {"down"}, QStringLiteral("Down"));
    add(27, {"minus", "-"}, QStringLiteral("-"));
    add(24, {"equal", "equals"}, QStringLiteral("="));
    add(43, {"comma", ","}, QStringLiteral(","));
    add(47, {"period", "."}, QStringLiteral("."));
    add(44, {"slash", "/"}, QStringLiteral("/"));
    add(41, {"semicolon", ";"}, QStringLiteral(";"));
    add(39, {"quote"}, QStringLiteral("'"));
    add(42, {"backslash"}, QStringLiteral("\\"));
    add(50, {"grave", "backtick"}, QStringLiteral("`"));
    add(33, {"leftbracket", "left-bracket", "["}, QStringLiteral("["));
    add(30, {"rightbracket", "right-bracket", "]"}, QStringLiteral("]"));
    const int functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    for (int n = 0; n < 12; ++n) {
      t.byToken.insert(QStringLiteral("f%1").arg(n + 1), functionKeys[n]);
      t.byCode.insert(functionKeys[n], QStringLiteral("F%1").arg(n + 1));
    }
    return t;
  }();
  return tables;
}

QString trimmedAndLowered(const QString& text) { return text.trimmed().toLower(); }

}  // namespace

const QHash<QString, int>& KeyCodes::byToken() { return keyTables().byToken; }
const QHash<int, QString>& KeyCodes::tokenByCode() { return keyTables().byCode; }

std::optional<ModifierToken> parseModifierToken(const QString& token) {
  static const QHash<QString, ModifierToken> tokens{
      {QStringLiteral("command"), ModifierToken::command}, {QStringLiteral("cmd"), ModifierToken::command},
      {QStringLiteral("\u2318"), ModifierToken::command},  {QStringLiteral("shift"), ModifierToken::shift},
      {QStringLiteral("\u21E7"), ModifierToken::shift},    {QStringLiteral("option"), ModifierToken::option},
      {QStringLiteral("opt"), ModifierToken::option},      {QStringLiteral("alt"), ModifierToken::option},
      {QStringLiteral("\u2325"), ModifierToken::option},   {QStringLiteral("control"), ModifierToken::control},
      {QStringLiteral("ctrl"), ModifierToken::control},    {QStringLiteral("ctl"), ModifierToken::control},
      {QStringLiteral("\u2303"), ModifierToken::control}};
  auto it = tokens.constFind(token);
  if (it == tokens.constEnd()) return std::nullopt;
  return it.value();
}

std::optional<ModifierToken> modifierTokenFromRawValue(const QString& raw) {
  if (raw == QLatin1String("command")) return ModifierToken::command;
  if (raw == QLatin1String("shift")) return ModifierToken::shift;
  if (raw == QLatin1String("option")) return ModifierToken::option;
  if (raw == QLatin1String("control")) return ModifierToken::control;
  return std::nullopt;
}

QString rawValue(ModifierToken modifier) {
  switch (modifier) {
    case ModifierToken::command: return QStringLiteral("command");
    case ModifierToken::shift: return QStringLiteral("shift");
    case ModifierToken::option: return QStringLiteral("option");
    case ModifierToken::control: return QStringLiteral("control");
  }
  return {};
}

quint32 maskBit(ModifierToken modifier) {
  switch (modifier) {
    case ModifierToken::command: return 0x100;
    case ModifierToken::shift: return 0x200;
    case ModifierToken::option: return 0x800;
    case ModifierToken::control: return 0x1000;
  }
  return 0;
}

QString symbol(ModifierToken modifier) {
  switch (modifier) {
    case ModifierToken::command: return QStringLiteral("\u2318");
    case ModifierToken::shift: return QStringLiteral("\u21E7");
    case ModifierToken::option: return QStringLiteral("\u2325");
    case ModifierToken::control: return QStringLiteral("\u2303");
  }
  return {};
}

QString displayKeyCode(qint64 keyCode) {
  const auto& table = KeyCodes::tokenByCode();
  if (keyCode >= INT_MIN && keyCode <= INT_MAX) {
    auto it = table.constFind(static_cast<int>(keyCode));
    if (it != table.constEnd()) return it.value();
  }
  return QString::number(keyCode);
}

QString displayModifierSymbols(qint64 mask) {
  QString out;
  if (mask & 0x1000) out += symbol(ModifierToken::control);
  if (mask & 0x800) out += symbol(ModifierToken::option);
  if (mask & 0x200) out += symbol(ModifierToken::shift);
  if (mask & 0x100) out += symbol(ModifierToken::command);
  return out;
}

QJsonObject holdLeaderKey(int keyCode) {
  return QJsonObject{{QStringLiteral("hold"),
                      QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("keepsTapFunction"), true},
                                                                       {QStringLiteral("keyCode"), keyCode}}}}}};
}

QJsonObject singleModifierLeaderKey(ModifierToken modifier) {
  const QJsonObject hotKey{
      {QStringLiteral("singleModifier"),
       QJsonObject{{QStringLiteral("info"),
                    QJsonObject{{QStringLiteral("singleTapModifier"), QJsonObject{{rawValue(modifier), QJsonObject{}}}}}}}}};
  return QJsonObject{
      {QStringLiteral("tap"), QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("hotKey"), hotKey}}}}}};
}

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

QStringList parseCommaSeparatedTokens(const QString& text, const QString& option) {
  QStringList pieces = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
  for (QString& piece : pieces) {
    piece = trimmedAndLowered(piece);
    if (piece.isEmpty()) throw CLIError::invalidValue(option, text);
  }
  return pieces;
}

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
  if (!hasShortcutOptions(options)) {
    if (required) throw CLIError::missingValue(QStringLiteral("--leader-kind"));
    return std::nullopt;
  }
  const QString kind = options.require(QStringLiteral("--leader-kind")).toLower();
  const QString leaderToken = options.require(QStringLiteral("--leader-key")).toLower();
  const QString triggerText = options.require(QStringLiteral("--trigger-keys"));

  Shortcut shortcut;
  QStringList triggerNames;
  for (const QString& token : parseCommaSeparatedTokens(triggerText, QStringLiteral("--trigger-keys"))) {
    auto it = KeyCodes::byToken().constFind(token);
    if (it == KeyCodes::byToken().constEnd()) throw CLIError::invalidValue(QStringLiteral("--trigger-keys"), token);
    shortcut.keys.append(it.value());
    triggerNames.append(displayKeyCode(it.value()));
  }
  const QString triggerDisplay = triggerNames.join(QStringLiteral(" then "));

  if (kind == QLatin1String("hold")) {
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
      if (!modifiers.isEmpty()) throw CLIError::invalidValue(QStringLiteral("--leader-modifiers"), *modifiersText);
      shortcut.leaderKey = singleModifierLeaderKey(*modifier);
      shortcut.displayText = QStringLiteral("tap ") + symbol(*modifier) + QStringLiteral(" then ") + triggerDisplay;
      return shortcut;
    }
    auto it = KeyCodes::byToken().constFind(leaderToken);
    if (it != KeyCodes::byToken().constEnd()) {
      if (modifiers.isEmpty()) throw CLIError::missingValue(QStringLiteral("--leader-modifiers"));
      quint32 mask = 0;
      for (ModifierToken m : modifiers) mask |= maskBit(m);
      shortcut.leaderKey = comboTapLeaderKey(it.value(), mask);
      shortcut.displayText = QStringLiteral("tap ") + displayModifierSymbols(mask) + displayKeyCode(it.value()) +
                             QStringLiteral(" then ") + triggerDisplay;
      return shortcut;
    }
    throw CLIError::invalidValue(QStringLiteral("--leader-key"), leaderToken);
  }
  throw CLIError::invalidValue(QStringLiteral("--leader-kind"), kind);
}

}  // namespace cli
