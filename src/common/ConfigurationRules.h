#pragma once
// What a configuration document (config.json) must hold for the app to load
// it: the one set of rules that the app's loader and the command-line tool
// both apply, so that the tool never writes a document the app refuses. The
// app decodes into its typed model and takes its value rules (the names of
// enumerations, the characters typing mode can type, the URL checks) from
// here; the tool, which keeps the document untyped, checks every binding it
// writes with the structural checks below, which mirror the app's decoding.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <iterator>
#include <optional>

namespace common::configurationRules {

// ---- Value rules -----------------------------------------------------------

// Raw values of the enumerations stored as text, in declaration order.
inline constexpr const char* kWindowLayoutIds[] = {"leftHalf",   "rightHalf",     "topHalf",       "bottomHalf",
                                                   "maximize",   "center",        "leftThird",     "centerThird",
                                                   "rightThird", "leftTwoThirds", "rightTwoThirds"};
inline constexpr const char* kFrontmostAppKinds[] = {"bundleURL", "localizedName", "bundleIdentifier"};
inline constexpr const char* kLeaderKeyInfoKinds[] = {"displayName", "keyCodeText"};
inline constexpr const char* kNotificationClickKinds[] = {"none", "openURL", "showKeyBindingsWindow"};
inline constexpr const char* kBrowsers[] = {"safari", "googleChrome", "microsoftEdge", "braveBrowser"};
inline constexpr const char* kTabMatchKinds[] = {"exactURL", "urlContains", "titleContains"};
inline constexpr const char* kInsertTextModes[] = {"pasting", "typing"};
inline constexpr const char* kBrimbleBehaviors[] = {"return", "replace"};
inline constexpr const char* kSingleTapModifiers[] = {"command", "shift", "option", "control"};
// The action kinds, in declaration order: one member of an action object.
inline constexpr const char* kActionKinds[] = {
    "notification",      "notificationWithClick",     "openURL",
    "openApp",           "openFinder",                "openFile",
    "openFolder",        "runAppleScript",            "toggleConfigurationWindow",
    "menu",              "menuCommand",               "switchWindow",
    "executeFile",       "runShellCommand",           "sleep",
    "simulateKeystroke", "switchInputMethod",         "focusBrowserTab",
    "moveResizeWindow",  "continueFromInterruption",  "stopKeySequenceAfterDelay",
    "reWaitTriggerKeys", "internalMethod",            "getFrontmostApp",
    "getLeaderKey",      "insertText",                "toggleInputActivityLogWindow"};

template <size_t N>
QStringList names(const char* const (&list)[N]) {
  QStringList out;
  for (const char* name : list) out.append(QString::fromLatin1(name));
  return out;
}

// The key that types one user-perceived character in typing mode on the
// reference US layout (a stored virtual key code), and whether Shift is held.
struct TypingKey {
  int keyCode = 0;
  bool shift = false;
};
std::optional<TypingKey> typingKey(const QString& character);
// The first character of `text` that typing mode cannot type (characters of
// the cursor placeholder are skipped); nothing when it can type all of it.
std::optional<QString> firstUntypableCharacter(const QString& text);
inline const QString kCursorPlaceholder = QStringLiteral("{{cursor}}");

// The longest key sequence a binding may have, counted in keys after the
// leader. Real sequences are a handful of keys; the limit keeps every stored
// tree well inside the nesting depth JSON readers accept (the tree nests two
// levels per key) and every tree walk cheap.
inline constexpr int kMaxSequenceLength = 100;
inline const QString kSequenceTooLong =
    QStringLiteral("A key sequence can have at most %1 keys.").arg(kMaxSequenceLength);

// UUID text as stored: hexadecimal groups of 8, 4, 4, 4 and 12 digits joined by hyphens.
bool isUuidText(const QString& text);

// A URL text that the app opens: not empty and a valid URL (any scheme).
bool isValidURLText(const QString& text);
// Whether an Open URL action with a browser-extension slot can be opened:
// an http or https URL that stays valid with the slot marker appended.
bool isValidBrimbleURL(const QString& urlText, const QString& slotName, bool replacesCurrentTab);

// The texts the app's loader fails with, shared so both say the same.
inline const QString kTypingUnsupported =
    QStringLiteral("Insert Text typing mode only supports ASCII letters, digits, whitespace, and common symbols.");
inline const QString kEmptyMatchValue = QStringLiteral("Focus Browser Tab requires a non-empty match value.");
inline const QString kInvalidFallbackURL = QStringLiteral("Focus Browser Tab fallback URL must be a valid URL.");
inline const QString kInvalidBrimbleURL = QStringLiteral("Open URL Brimble requires a valid http or https URL.");

// ---- Structural checks of the stored JSON ------------------------------------

struct Problem {
  QString path;     // "action.insertText.text"; empty for the value itself
  QString message;
  QString text() const { return path.isEmpty() ? message : QStringLiteral("\"%1\": %2").arg(path, message); }
};

std::optional<Problem> checkAction(const QJsonValue& action);
std::optional<Problem> checkLeaderKey(const QJsonValue& leaderKey);
// A trigger key as stored (a tree node's "key", an element of a flat row's
// "keys"): a whole number in the signed 32-bit range.
bool isKeyCode(const QJsonValue& key);
// A binding as stored in a command tree: "id", "enabled", "applicationScope",
// "action", "order" and an optional "holdContinuationIndexAfterAction".
std::optional<Problem> checkTreeAction(const QJsonValue& entry);
// A binding in flat form (the legacy "bindings" list, packages).
std::optional<Problem> checkRow(const QJsonValue& row);
std::optional<Problem> checkCommandTree(const QJsonValue& tree);
std::optional<Problem> checkGroupMetadata(const QJsonValue& entry);
// The whole document as the app loads it.
std::optional<Problem> checkDocument(const QJsonValue& document);

}  // namespace common::configurationRules
