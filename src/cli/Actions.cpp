// Actions built from the command-line action options.
#include <QRegularExpression>

#include "cli/CLIError.h"
#include "cli/KeyBindingModel.h"
#include "cli/PathUtilities.h"
#include "cli/ShortcutParsing.h"
#include "common/ConfigurationRules.h"

namespace cli {

namespace {

// The layouts the app knows: the shared rule, so that no other id is written.
const QStringList kWindowLayouts = common::configurationRules::names(common::configurationRules::kWindowLayoutIds);

// White space and line breaks at both ends.
QString trimmed(const QString& text) { return text.trimmed(); }

// A path stored in an action, tilde expanded; without a home folder "~" has
// nothing to stand for, and the value is refused.
QString storedPath(const QString& text, const QString& option) {
  // Only the expansion is checked; whether anything exists at the path is not looked at here, so
  // an action may name a file that is created later.
  const auto expanded = expandTildeInPath(text);
  if (!expanded) throw CLIError::invalidValue(option, text);
  return *expanded;
}

// A missing and an empty text both become JSON null, so the option given as "" is stored like the
// option left out. Other text goes through storedPath, which throws when the tilde cannot be
// expanded.
QJsonValue normalizedOptionalPath(const std::optional<QString>& text, const QString& option) {
  if (!text || text->isEmpty()) return QJsonValue(QJsonValue::Null);
  return storedPath(*text, option);
}

// Gives the lines in one stored form: outer white space removed and exactly one line feed at the
// end, so "-a\n-b\n\n" becomes "-a\n-b\n". White space alone gives nullopt, which
// actionFromOptions stores as null.
std::optional<QString> storedArgumentLines(const std::optional<QString>& text, const QString& option) {
  if (!text) return std::nullopt;
  const QString t = trimmed(*text);
  if (t.isEmpty()) return std::nullopt;
  // The trim has already taken a carriage return off either end, so this refuses only one inside
  // the text: "a\r\n" passes as "a", while "a\r\nb" throws.
  if (t.contains(QLatin1Char('\r'))) throw CLIError::invalidValue(option, *text);
  if (t.contains(QLatin1Char('\n'))) {
    // An empty line between two others is refused: "a\n\nb" splits into "a", "" and "b". The lines
    // are not trimmed one by one, so a line made of blanks passes.
    for (const QString& line : t.split(QLatin1Char('\n'))) {
      if (line.isEmpty()) throw CLIError::invalidValue(option, *text);
    }
  }
  return t + QLatin1Char('\n');
}

// The key is looked up in lower case, so the case typed does not matter. An unknown key throws
// with the text as it was given.
QJsonObject parseKeystroke(const QString& keyText, const std::optional<QString>& modifiersText) {
  auto it = KeyCodes::byToken().constFind(keyText.toLower());
  if (it == KeyCodes::byToken().constEnd()) throw CLIError::invalidValue(QStringLiteral("--keystroke-key"), keyText);
  const QList<ModifierToken> modifiers = parseModifierList(modifiersText, QStringLiteral("--keystroke-modifiers"));
  // All four modifiers are written, those not given as false, so the object has the same five
  // members for every keystroke.
  const QJsonObject keystroke{{QStringLiteral("mainKeyCode"), it.value()},
                              {QStringLiteral("cmd"), modifiers.contains(ModifierToken::command)},
                              {QStringLiteral("shift"), modifiers.contains(ModifierToken::shift)},
                              {QStringLiteral("option"), modifiers.contains(ModifierToken::option)},
                              {QStringLiteral("control"), modifiers.contains(ModifierToken::control)}};
  return QJsonObject{{QStringLiteral("simulateKeystroke"), QJsonObject{{QStringLiteral("keystroke"), keystroke}}}};
}

// Takes "->" and ">" alike as separators and stores "->": "File > Open->Recent" is split into
// three trimmed titles and joined as "File->Open->Recent".
QJsonObject parseMenuCommand(const QString& text) {
  QString path = text;
  // Arrows become ">" first, so that one split serves both spellings. Without this step
  // "File->Open" would leave the dash on the first title.
  path.replace(QStringLiteral("->"), QStringLiteral(">"));
  // Empty parts are kept so that the check in the loop sees them: "File->" gives "File" and "",
  // and is refused. Dropping them here would quietly accept it as "File".
  QStringList pieces = path.split(QLatin1Char('>'), Qt::KeepEmptyParts);
  for (QString& piece : pieces) {
    piece = trimmed(piece);
    if (piece.isEmpty()) throw CLIError::invalidValue(QStringLiteral("--menu"), text);
  }
  return QJsonObject{
      {QStringLiteral("menuCommand"),
       QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("menuTitle"), pieces.join(QStringLiteral("->"))}}}}}};
}

}  // namespace

// Finds the one primary action, checks secondary options against it and builds an object whose
// single key names the kind of action. No primary action gives nullopt; more than one, or a
// refused value, throws.
std::optional<QJsonObject> actionFromOptions(const Options& options) {
  QStringList present;
  for (const QString& name : kPrimaryActionValueOptions) {
    if (options.hasValue(name)) present.append(name);
  }
  for (const QString& name : kPrimaryActionFlagOptions) {
    if (options.hasFlag(name)) present.append(name);
  }
  const QString primary = present.isEmpty() ? QString() : present.first();

  // With two actions `primary` would depend on the order of the option lists, so this is settled
  // before `primary` is used for anything.
  if (present.size() > 1) throw CLIError::invalidAction();
  // Without a primary action `primary` is empty and in none of the lists, so a secondary option on
  // its own throws here instead of reaching the nullopt return further down.
  auto requireWith = [&](const QString& secondary, const QStringList& allowed) {
    if (auto value = options.value(secondary); value && !allowed.contains(primary)) {
      throw CLIError::invalidValue(secondary, *value);
    }
  };
  requireWith(QStringLiteral("--open-with-app"), {"--open-url", "--open-file", "--open-folder"});
  requireWith(QStringLiteral("--notification-click-url"), {"--notification"});
  requireWith(QStringLiteral("--launch-argument-lines"), {"--open-app"});
  const bool hide = options.hasFlag(QStringLiteral("--hide-app-if-running"));
  const bool switchBack = options.hasFlag(QStringLiteral("--switch-to-previous-app"));
  // A flag carries no value to quote in the message, hence the text "true".
  if (hide && primary != QLatin1String("--open-app")) {
    throw CLIError::invalidValue(QStringLiteral("--hide-app-if-running"), QStringLiteral("true"));
  }
  if (switchBack && primary != QLatin1String("--open-app")) {
    throw CLIError::invalidValue(QStringLiteral("--switch-to-previous-app"), QStringLiteral("true"));
  }
  // Both flags are known to go with --open-app by now, so only their conflict with each other is
  // left. The explanation takes the place of the value in the message.
  if (hide && switchBack) {
    throw CLIError::invalidValue(QStringLiteral("--switch-to-previous-app"),
                                 QStringLiteral("cannot be combined with --hide-app-if-running"));
  }
  requireWith(QStringLiteral("--argument-lines"), {"--execute-file"});
  // This has to follow the secondary checks: returning earlier would silently drop an
  // --argument-lines given without its action.
  if (primary.isEmpty()) return std::nullopt;

  // The last three kinds in this function take no value and do not read this text; a missing value
  // becomes an empty one.
  const QString value = options.value(primary).value_or(QString());
  // Worked out once for the three kinds that store an application. For the others requireWith has
  // already thrown if the option was given, so this is null.
  const QJsonValue openWith =
      normalizedOptionalPath(options.value(QStringLiteral("--open-with-app")), QStringLiteral("--open-with-app"));
  auto kind = [](const char* name, const QJsonObject& payload) {
    return QJsonObject{{QString::fromLatin1(name), payload}};
  };

  if (primary == QLatin1String("--open-app")) {
    const auto lines = storedArgumentLines(options.value(QStringLiteral("--launch-argument-lines")),
                                           QStringLiteral("--launch-argument-lines"));
    // Two ways of storing "off" meet here: hideAppIfRunning is a plain true or false, while
    // switchToPreviousApp is true or null and never false. launchArgumentsText is null when there
    // are no lines.
    return kind("openApp", QJsonObject{{QStringLiteral("path"), storedPath(value, primary)},
                                       {QStringLiteral("hideAppIfRunning"), hide},
                                       {QStringLiteral("launchArgumentsText"), lines ? QJsonValue(*lines) : QJsonValue()},
                                       {QStringLiteral("switchToPreviousApp"), switchBack ? QJsonValue(true) : QJsonValue()}});
  }
  if (primary == QLatin1String("--open-url")) {
    return kind("openURL", QJsonObject{{QStringLiteral("url"), value}, {QStringLiteral("applicationPath"), openWith}});
  }
  if (primary == QLatin1String("--notification")) {
    // A click URL changes the kind of the action, not only its members: the title moves into
    // "info", beside a nested openURL action that holds just the URL.
    if (auto clickURL = options.value(QStringLiteral("--notification-click-url"))) {
      const QJsonObject click{{QStringLiteral("openURL"), QJsonObject{{QStringLiteral("url"), *clickURL}}}};
      return kind("notificationWithClick",
                  QJsonObject{{QStringLiteral("info"),
                               QJsonObject{{QStringLiteral("title"), value}, {QStringLiteral("clickAction"), click}}}});
    }
    return kind("notification", QJsonObject{{QStringLiteral("title"), value}});
  }
  if (primary == QLatin1String("--keystroke-key")) {
    return parseKeystroke(value, options.value(QStringLiteral("--keystroke-modifiers")));
  }
  if (primary == QLatin1String("--menu")) return parseMenuCommand(value);
  if (primary == QLatin1String("--open-file")) {
    return kind("openFile", QJsonObject{{QStringLiteral("filePath"), storedPath(value, primary)}, {QStringLiteral("applicationPath"), openWith}});
  }
  if (primary == QLatin1String("--open-folder")) {
    return kind("openFolder",
                QJsonObject{{QStringLiteral("folderPath"), storedPath(value, primary)}, {QStringLiteral("applicationPath"), openWith}});
  }
  if (primary == QLatin1String("--run-apple-script")) {
    return kind("runAppleScript", QJsonObject{{QStringLiteral("path"), storedPath(value, primary)}});
  }
  if (primary == QLatin1String("--execute-file")) {
    const auto lines =
        storedArgumentLines(options.value(QStringLiteral("--argument-lines")), QStringLiteral("--argument-lines"));
    return kind("executeFile", QJsonObject{{QStringLiteral("path"), storedPath(value, primary)},
                                           {QStringLiteral("argumentsText"), lines ? QJsonValue(*lines) : QJsonValue()}});
  }
  if (primary == QLatin1String("--run-shell-command")) {
    const QString command = trimmed(value);
    // The check follows the trim, so a command of blanks is refused. The trimmed text is stored,
    // but the error quotes the value as given.
    if (command.isEmpty()) throw CLIError::invalidValue(primary, value);
    return kind("runShellCommand", QJsonObject{{QStringLiteral("command"), command}});
  }
  if (primary == QLatin1String("--window-layout")) {
    // The id must match exactly, since neither case nor surrounding blanks are adjusted before the
    // comparison.
    if (!kWindowLayouts.contains(value)) throw CLIError::invalidValue(primary, value);
    return kind("moveResizeWindow", QJsonObject{{QStringLiteral("layout"), value}});
  }
  if (primary == QLatin1String("--switch-input-method")) {
    // Only an empty id is refused; whether such an input source exists is not checked here.
    if (value.isEmpty()) throw CLIError::invalidValue(primary, value);
    return kind("switchInputMethod", QJsonObject{{QStringLiteral("inputSourceID"), value}});
  }
  if (primary == QLatin1String("--open-finder")) return kind("openFinder", {});
  if (primary == QLatin1String("--toggle-key-bindings-window")) return kind("toggleConfigurationWindow", {});
  // Whatever matched no branch above is stored as sleep, so an option added to the primary lists
  // needs its own branch before this line.
  return kind("sleep", {});
}

}  // namespace cli
