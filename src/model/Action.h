#pragma once
// What a key binding does: a kind with its parameters and an optional text the
// user attached. Plain values: copied, never shared.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/JSONDecoder.h"
#include "model/FreshId.h"
#include "model/EnumCases.h"
#include "model/Keystroke.h"

// Thrown when a value cannot be written as JSON (a delay that is not finite).
class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Action {
  struct Kind {
    // ---- Enumerations without payload (raw value = case name unless noted).

    // Raw values "return" and "replace".
    enum class OpenURLBrimbleBehavior { returnToCurrentTab, replaceCurrentTab };

    enum class WindowLayoutKind {
      leftHalf,
      rightHalf,
      topHalf,
      bottomHalf,
      maximize,
      center,
      leftThird,
      centerThird,
      rightThird,
      leftTwoThirds,
      rightTwoThirds,
    };

    enum class GetFrontmostAppKind { bundleURL, localizedName, bundleIdentifier };
    enum class GetLeaderKeyKind { displayName, keyCodeText };

    // ---- Payload records.

    // What a notification asks the app to do when the user clicks it.
    struct NotificationClickAction {
      enum class Kind { none, openURL, showKeyBindingsWindow };

      Kind kind = Kind::none;
      QString url;  // meaningful for openURL only

      static NotificationClickAction none() { return {}; }
      static NotificationClickAction openURL(QString url) { return {Kind::openURL, std::move(url)}; }
      static NotificationClickAction showKeyBindingsWindow() { return {Kind::showKeyBindingsWindow, {}}; }

      // "Open Orvane Only", "Open URL", "Show Key Bindings Window" (localized).
      static QString description(Kind kind);

      // The user info of a posted notification: "OrvaneNotificationClickActionKind"
      // and, for openURL, "OrvaneNotificationClickActionURL". Empty for none.
      QMap<QString, QString> notificationUserInfo() const;
      // Reads the user info of a clicked notification back; nothing when the kind
      // entry is missing, not a text or not an exact kind name.
      static std::optional<NotificationClickAction> fromNotificationUserInfo(const QVariantMap& userInfo);

      // {"none": {}}, {"openURL": {"url": ...}}, {"showKeyBindingsWindow": {}}.
      QJsonObject toJSON() const;
      static NotificationClickAction fromJSON(const common::JSONDecoder& decoder);

      bool operator==(const NotificationClickAction& other) const {
        return kind == other.kind && (kind != Kind::openURL || url == other.url);
      }
    };

    struct NotificationInfo {
      QString title;
      NotificationClickAction clickAction;
      QJsonObject toJSON() const;
      static NotificationInfo fromJSON(const common::JSONDecoder& decoder);
      bool operator==(const NotificationInfo&) const = default;
    };

    struct MenuCommandInfo {
      QString menuTitle;  // the menu path text
      QJsonObject toJSON() const;
      static MenuCommandInfo fromJSON(const common::JSONDecoder& decoder);
      bool operator==(const MenuCommandInfo&) const = default;
    };

    struct BrowserTabInfo {
      enum class Browser { safari, googleChrome, microsoftEdge, braveBrowser };
      enum class MatchKind { exactURL, urlContains, titleContains };

      Browser browser = Browser::safari;
      MatchKind matchKind = MatchKind::exactURL;
      QString matchValue;
      std::optional<QString> fallbackURL;

      // The fallback URL trimmed; nothing when absent or blank.
      std::optional<QString> normalizedFallbackURL() const;

      QJsonObject toJSON() const;
      static BrowserTabInfo fromJSON(const common::JSONDecoder& decoder);
      bool operator==(const BrowserTabInfo&) const = default;
    };

    struct InternalMethodInfo {
      struct SetRequireReactivateOnceParams {
        bool newValue = false;
        bool operator==(const SetRequireReactivateOnceParams&) const = default;
      };
      // The only method is setRequireReactivateOnce, with these params.
      struct MethodKind {
        SetRequireReactivateOnceParams params;
        bool operator==(const MethodKind&) const = default;
      };

      MethodKind kind;

      QJsonObject toJSON() const;
      static InternalMethodInfo fromJSON(const common::JSONDecoder& decoder);
      bool operator==(const InternalMethodInfo&) const = default;
    };

    struct InsertTextInfo {
      enum class Mode { pasting, typing };

      Mode mode = Mode::pasting;
      QString text;

      // The text that marks where the cursor goes; always accepted for typing.
      static QString cursorPlaceholder() { return QStringLiteral("{{cursor}}"); }
      // The keystroke that types one user-perceived character on a US keyboard
      // with at most Shift, or nothing.
      static std::optional<Keystroke> typingKeyStroke(const QString& character);
      // The first character of `text` that typing cannot produce, or nothing.
      static std::optional<QString> firstUnsupportedTypingCharacter(const QString& text);

      // Decoding rejects a typing-mode text that holds a character typing
      // cannot produce.
      QJsonObject toJSON() const;
      static InsertTextInfo fromJSON(const common::JSONDecoder& decoder);
      bool operator==(const InsertTextInfo&) const = default;
    };

    // What the browser extension receives inside the URL fragment.
    struct OpenURLBrimblePayload {
      QString slot;
      QString url;
      std::optional<OpenURLBrimbleBehavior> behavior;
      QJsonObject toJSON() const;
      static OpenURLBrimblePayload fromJSON(const common::JSONDecoder& decoder);
      bool operator==(const OpenURLBrimblePayload&) const = default;
    };

    // ---- The 27 cases, in declaration order (their index is the case).

    enum class Case {
      notification,
      notificationWithClick,
      openURL,
      openApp,
      openFinder,
      openFile,
      openFolder,
      runAppleScript,
      toggleConfigurationWindow,
      menu,
      menuCommand,
      switchWindow,
      executeFile,
      runShellCommand,
      sleep,
      simulateKeystroke,
      switchInputMethod,
      focusBrowserTab,
      moveResizeWindow,
      continueFromInterruption,
      stopKeySequenceAfterDelay,
      reWaitTriggerKeys,
      internalMethod,
      getFrontmostApp,
      getLeaderKey,
      insertText,
      toggleInputActivityLogWindow,
    };

    struct Notification {
      QString title;
      bool operator==(const Notification&) const = default;
    };
    struct NotificationWithClick {
      NotificationInfo info;
      bool operator==(const NotificationWithClick&) const = default;
    };
    struct OpenURL {
      QString url;
      std::optional<QString> applicationPath;
      std::optional<QString> slotName;
      std::optional<OpenURLBrimbleBehavior> brimbleBehavior;
      bool operator==(const OpenURL&) const = default;
    };
    struct OpenApp {
      QString path;
      bool hideAppIfRunning = false;
      std::optional<QString> launchArgumentsText;
      std::optional<bool> switchToPreviousApp;
      bool operator==(const OpenApp&) const = default;
    };
    struct OpenFinder {
      bool operator==(const OpenFinder&) const = default;
    };
    struct OpenFile {
      QString filePath;
      std::optional<QString> applicationPath;
      bool operator==(const OpenFile&) const = default;
    };
    struct OpenFolder {
      QString folderPath;
      std::optional<QString> applicationPath;
      bool operator==(const OpenFolder&) const = default;
    };
    struct RunAppleScript {
      QString path;
      bool operator==(const RunAppleScript&) const = default;
    };
    struct ToggleConfigurationWindow {
      bool operator==(const ToggleConfigurationWindow&) const = default;
    };
    // Older form of a menu command; decoding turns it into MenuCommand.
    struct Menu {
      QStringList menuItems;
      bool operator==(const Menu&) const = default;
    };
    struct MenuCommand {
      MenuCommandInfo info;
      bool operator==(const MenuCommand&) const = default;
    };
    struct SwitchWindow {
      bool operator==(const SwitchWindow&) const = default;
    };
    struct ExecuteFile {
      QString path;
      std::optional<QString> argumentsText;
      bool operator==(const ExecuteFile&) const = default;
    };
    struct RunShellCommand {
      QString command;
      bool operator==(const RunShellCommand&) const = default;
    };
    struct Sleep {
      bool operator==(const Sleep&) const = default;
    };
    struct SimulateKeystroke {
      Keystroke keystroke;
      bool operator==(const SimulateKeystroke&) const = default;
    };
    struct SwitchInputMethod {
      QString inputSourceID;
      bool operator==(const SwitchInputMethod&) const = default;
    };
    struct FocusBrowserTab {
      BrowserTabInfo info;
      bool operator==(const FocusBrowserTab&) const = default;
    };
    struct MoveResizeWindow {
      WindowLayoutKind layout = WindowLayoutKind::leftHalf;
      bool operator==(const MoveResizeWindow&) const = default;
    };
    struct ContinueFromInterruption {
      double delay = 0;  // seconds
      bool operator==(const ContinueFromInterruption&) const = default;
    };
    struct StopKeySequenceAfterDelay {
      double delay = 0;  // seconds
      bool operator==(const StopKeySequenceAfterDelay&) const = default;
    };
    struct ReWaitTriggerKeys {
      bool operator==(const ReWaitTriggerKeys&) const = default;
    };
    struct InternalMethod {
      InternalMethodInfo info;
      bool operator==(const InternalMethod&) const = default;
    };
    struct GetFrontmostApp {
      GetFrontmostAppKind kind = GetFrontmostAppKind::bundleURL;
      bool operator==(const GetFrontmostApp&) const = default;
    };
    struct GetLeaderKey {
      std::optional<GetLeaderKeyKind> kind;  // absent behaves as displayName
      bool operator==(const GetLeaderKey&) const = default;
    };
    struct InsertText {
      InsertTextInfo::Mode mode = InsertTextInfo::Mode::pasting;
      QString text;
      bool operator==(const InsertText&) const = default;
    };
    struct ToggleInputActivityLogWindow {
      bool operator==(const ToggleInputActivityLogWindow&) const = default;
    };

    using Value = std::variant<Notification, NotificationWithClick, OpenURL, OpenApp, OpenFinder, OpenFile,
                               OpenFolder, RunAppleScript, ToggleConfigurationWindow, Menu, MenuCommand,
                               SwitchWindow, ExecuteFile, RunShellCommand, Sleep, SimulateKeystroke,
                               SwitchInputMethod, FocusBrowserTab, MoveResizeWindow, ContinueFromInterruption,
                               StopKeySequenceAfterDelay, ReWaitTriggerKeys, InternalMethod, GetFrontmostApp,
                               GetLeaderKey, InsertText, ToggleInputActivityLogWindow>;

    Value value;

    Kind() : value(OpenFinder{}) {}
    // Any payload struct converts to its kind: Action::Kind k = Action::Kind::Sleep{};
    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, Kind>>>
    Kind(T&& payload) : value(std::forward<T>(payload)) {}

    Case kindCase() const { return static_cast<Case>(value.index()); }
    // The case name, which is also its JSON member name ("openApp").
    QString name() const { return caseName(kindCase()); }
    static QString caseName(Case c);
    static std::optional<Case> caseFromName(const QString& name);
    static const std::vector<Case>& allCaseValues();

    template <class T>
    bool is() const {
      return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* getIf() const {
      return std::get_if<T>(&value);
    }
    template <class T>
    T* getIf() {
      return std::get_if<T>(&value);
    }

    // The URL to open for a reusable browser tab: the URL's text followed by
    // "###brimble:v1:" and the base64url JSON payload (or by "###" alone for an
    // empty slot without replace). Nothing unless the scheme is http or https.
    static std::optional<QUrl> openURLBrimbleURL(const QUrl& url, const QString& slotName,
                                                 std::optional<OpenURLBrimbleBehavior> behavior);
    // The same, as the exact text to open. Open this text (or the QUrl's
    // toString()): the fully encoded form of a QUrl escapes the extra number
    // signs of the marker, which the browser extension would not recognise.
    static std::optional<QString> openURLBrimbleURLString(const QUrl& url, const QString& slotName,
                                                          std::optional<OpenURLBrimbleBehavior> behavior);
    // From a URL text as stored in an action; the text is kept as written.
    static std::optional<QString> openURLBrimbleURLString(const QString& urlText, const QString& slotName,
                                                          std::optional<OpenURLBrimbleBehavior> behavior);
    // "orvane://show-preferences-window..." becomes "orvane://show-key-bindings-window...".
    static std::optional<QString> migratedLegacyOrvaneURL(const QString& url);
    // The checks run on a decoded kind; throws common::DecodingError (data
    // corrupted, empty coding path) with the rule's message.
    void validateDecodedConfiguration() const;

    // {"<case name>": {payload}}. Throws EncodingError for a non-finite delay.
    QJsonObject toJSON() const;
    // Reads the kind from an action object (members other than the case names
    // are ignored), rewrites the older forms and validates the result.
    static Kind fromJSON(const common::JSONDecoder& decoder);

    bool operator==(const Kind&) const = default;
  };

  QUuid id;  // fresh for every created or decoded action; never stored
  Kind kind;
  std::optional<QString> actionDescription;

  Action() : id(freshRandomUuid()) {}
  explicit Action(Kind kind, std::optional<QString> actionDescription = std::nullopt)
      : id(freshRandomUuid()), kind(std::move(kind)), actionDescription(std::move(actionDescription)) {}

  // Process arguments from a free text: one per non-empty line when the text
  // has several lines, else one per word. Nothing when no argument is left.
  static std::optional<QStringList> argumentList(const std::optional<QString>& text);
  // True when the text is not empty and parses as a URL (any scheme).
  static bool isValidOpenURLString(const QString& text);

  // The kind's member plus "actionDescription"; the id is never written.
  QJsonObject toJSON() const;
  static Action fromJSON(const common::JSONDecoder& decoder);
  // Convenience for whole documents holding one action.
  static common::Decoded<Action> fromJSONBytes(const QByteArray& bytes);

  bool operator==(const Action&) const = default;
};

// Raw values of the enumerations without payload.
QString rawValue(Action::Kind::OpenURLBrimbleBehavior value);
QString rawValue(Action::Kind::WindowLayoutKind value);
QString rawValue(Action::Kind::GetFrontmostAppKind value);
QString rawValue(Action::Kind::GetLeaderKeyKind value);
QString rawValue(Action::Kind::NotificationClickAction::Kind value);
QString rawValue(Action::Kind::BrowserTabInfo::Browser value);
QString rawValue(Action::Kind::BrowserTabInfo::MatchKind value);
QString rawValue(Action::Kind::InsertTextInfo::Mode value);

template <>
const std::vector<Action::Kind::OpenURLBrimbleBehavior>& allCases<Action::Kind::OpenURLBrimbleBehavior>();
template <>
const std::vector<Action::Kind::WindowLayoutKind>& allCases<Action::Kind::WindowLayoutKind>();
template <>
const std::vector<Action::Kind::GetFrontmostAppKind>& allCases<Action::Kind::GetFrontmostAppKind>();
template <>
const std::vector<Action::Kind::GetLeaderKeyKind>& allCases<Action::Kind::GetLeaderKeyKind>();
template <>
const std::vector<Action::Kind::NotificationClickAction::Kind>& allCases<Action::Kind::NotificationClickAction::Kind>();
template <>
const std::vector<Action::Kind::BrowserTabInfo::Browser>& allCases<Action::Kind::BrowserTabInfo::Browser>();
template <>
const std::vector<Action::Kind::BrowserTabInfo::MatchKind>& allCases<Action::Kind::BrowserTabInfo::MatchKind>();
template <>
const std::vector<Action::Kind::InsertTextInfo::Mode>& allCases<Action::Kind::InsertTextInfo::Mode>();

size_t qHash(const Action::Kind& kind, size_t seed = 0);
size_t qHash(const Action::Kind::OpenURLBrimblePayload& payload, size_t seed = 0);
size_t qHash(const Action& action, size_t seed = 0);

template <>
struct std::hash<Action::Kind> {
  size_t operator()(const Action::Kind& kind) const { return qHash(kind); }
};
template <>
struct std::hash<Action> {
  size_t operator()(const Action& action) const { return qHash(action); }
};
