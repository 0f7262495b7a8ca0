#pragma once
// Key and modifier tokens, and the shortcut given as four options
// (--leader-kind, --leader-key, --leader-modifiers, --trigger-keys).
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cli/JSONValue.h"
#include "cli/Options.h"

namespace cli {

namespace KeyCodes {
// Lower-case token -> macOS virtual key code.
const QHash<QString, int>& byToken();
// Key code -> display name ("Space", "E", "F1"), for the codes that have a token.
const QHash<int, QString>& tokenByCode();
}  // namespace KeyCodes

// The stored modifier flags (their raw values name them in configuration
// files); a person reads and types them as Ctrl, Shift, Alt and Super.
enum class ModifierToken { command, shift, option, control };
// Exact match against the modifier tokens (callers lower-case first):
// ctrl/control/cmd/command, alt/option/opt, shift, super/meta/win.
std::optional<ModifierToken> parseModifierToken(const QString& token);
// The tokens of each modifier, in the desktop's order (Ctrl, Alt, Shift, Super);
// help, docs and schema list them from here.
struct ModifierSpelling {
  ModifierToken modifier;
  QStringList tokens;
};
const std::vector<ModifierSpelling>& modifierSpellings();
std::optional<ModifierToken> modifierTokenFromRawValue(const QString& rawValue);
QString rawValue(ModifierToken modifier);
quint32 maskBit(ModifierToken modifier);
// "Ctrl", "Shift", "Alt" or "Super".
QString modifierDisplayName(ModifierToken modifier);

inline const QStringList kShortcutValueOptions{"--leader-kind", "--leader-key", "--leader-modifiers",
                                               "--trigger-keys"};

struct Shortcut {
  JSONValue leaderKey;
  QList<int> keys;
  QString displayText;

  // Throws CLIError. Without any shortcut option: nullopt, or missing_value
  // for "--leader-kind" when `required`.
  static std::optional<Shortcut> parse(const Options& options, bool required);
};

bool hasShortcutOptions(const Options& options);
// Throws invalid_value for `option` with the whole text on an empty piece.
QStringList parseCommaSeparatedTokens(const QString& text, const QString& option);
QList<ModifierToken> parseModifierList(const std::optional<QString>& text, const QString& option);

QJsonObject holdLeaderKey(int keyCode);
QJsonObject singleModifierLeaderKey(ModifierToken modifier);
QJsonObject comboTapLeaderKey(int keyCode, quint32 modifiersCode);

// The key's name (common/KeyNames.h), or the decimal code without one.
QString displayKeyCode(qint64 keyCode);
// "Ctrl+Alt+K" for a stored mask and key code.
QString displayShortcut(qint64 mask, qint64 keyCode);

}  // namespace cli
