// The JSON form of actions: one member named after the kind, holding the
// payload object, plus the optional "actionDescription".
#include <QJsonArray>
#include <cmath>

#include "common/ConfigurationRules.h"
#include "common/Overloaded.h"
#include "model/Action.h"
#include "model/ModelCoding.h"

using common::DecodingError;
using common::JSONDecoder;
using modelcoding::decodeOptionalString;

namespace {

using common::Overloaded;

// The names Kind::fromJSON looks for in an action object. They are derived from allCaseValues()
// and caseName(), so a new case is recognised once those two know it.
const QStringList& caseNames() {
  static const QStringList names = [] {
    QStringList list;
    for (auto c : Action::Kind::allCaseValues()) list.append(Action::Kind::caseName(c));
    return list;
  }();
  return names;
}

// Delays must be finite to be written; for hashing they are written in any
// case (as text when not finite) so hashing never fails.
QJsonValue encodeDelay(double delay, bool strict) {
  // JSON has no number for infinity or NaN. Strict callers get an exception; the hashing path gets
  // a text such as "inf" instead, which is never meant to be stored.
  if (!std::isfinite(delay)) {
    if (strict) throw EncodingError("Unable to encode a non-finite delay in JSON.");
    return QString::number(delay);
  }
  // Adding positive zero turns -0.0 into 0.0. The two compare equal, so the kinds holding them
  // must also hash alike.
  return delay + 0.0;  // -0 and 0 are the same delay
}

// Reads a text and matches it against the raw values of E. `typeName` serves only the error
// message, so passing a wrong name would mislead the reader but not change the result.
template <class E>
E decodeRawValue(const JSONDecoder& decoder, const char* typeName) {
  const QString raw = decoder.decodeString();
  const auto value = fromRawValue<E>(raw);
  if (!value) {
    // "leftSide" as a layout gives "Cannot initialize WindowLayoutKind from invalid String value
    // leftSide". Both values go into one arg() call, so a "%1" inside the user's text is not
    // itself replaced.
    decoder.fail(QStringLiteral("Cannot initialize %1 from invalid String value %2")
                     .arg(QString::fromLatin1(typeName), raw));
  }
  // Relies on fail() not returning; otherwise an empty optional would be read here.
  return *value;
}

// An absent value leaves the member out instead of writing null. A present but empty text is still
// written, so the two stay distinct.
void insertOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value) {
  if (value) object.insert(key, *value);
}

// The coding path is empty because these rules judge the finished kind, after reading, when the
// position in the document is no longer at hand.
[[noreturn]] void failValidation(const QString& description) {
  throw DecodingError(DecodingError::Kind::DataCorrupted, {}, description);
}

namespace rules = common::configurationRules;
const QString& kTypingUnsupported = rules::kTypingUnsupported;

using K = Action::Kind;

// The visitor picks the lambda written for the payload type and falls back to the generic one at
// the end. A new payload struct with fields but no lambda of its own would still compile, and its
// fields would be silently dropped as {}. Only the two delay kinds depend on `strict`.
QJsonObject encodePayload(const K::Value& value, bool strict) {
  return std::visit(
      Overloaded{
          [](const K::Notification& p) { return QJsonObject{{QStringLiteral("title"), p.title}}; },
          [](const K::NotificationWithClick& p) { return QJsonObject{{QStringLiteral("info"), p.info.toJSON()}}; },
          [](const K::OpenURL& p) {
            QJsonObject o{{QStringLiteral("url"), p.url}};
            insertOptional(o, QStringLiteral("applicationPath"), p.applicationPath);
            insertOptional(o, QStringLiteral("slotName"), p.slotName);
            // Writes the raw value "return" or "replace", not the enumerator name.
            if (p.brimbleBehavior) o.insert(QStringLiteral("brimbleBehavior"), rawValue(*p.brimbleBehavior));
            return o;
          },
          [](const K::OpenApp& p) {
            // hideAppIfRunning is written even when false because decodePayload reads it as a
            // required member. switchToPreviousApp has three states, and the absent one writes
            // nothing.
            QJsonObject o{{QStringLiteral("path"), p.path}, {QStringLiteral("hideAppIfRunning"), p.hideAppIfRunning}};
            insertOptional(o, QStringLiteral("launchArgumentsText"), p.launchArgumentsText);
            if (p.switchToPreviousApp) o.insert(QStringLiteral("switchToPreviousApp"), *p.switchToPreviousApp);
            return o;
          },
          [](const K::OpenFile& p) {
            QJsonObject o{{QStringLiteral("filePath"), p.filePath}};
            insertOptional(o, QStringLiteral("applicationPath"), p.applicationPath);
            return o;
          },
          [](const K::OpenFolder& p) {
            QJsonObject o{{QStringLiteral("folderPath"), p.folderPath}};
            insertOptional(o, QStringLiteral("applicationPath"), p.applicationPath);
            return o;
          },
          [](const K::RunAppleScript& p) { return QJsonObject{{QStringLiteral("path"), p.path}}; },
          [](const K::Menu& p) {
            // A Menu can be written in its old form, but it does not come back as one:
            // Kind::fromJSON turns it into a MenuCommand.
            return QJsonObject{{QStringLiteral("menuItems"), QJsonArray::fromStringList(p.menuItems)}};
          },
          [](const K::MenuCommand& p) { return QJsonObject{{QStringLiteral("info"), p.info.toJSON()}}; },
          [](const K::ExecuteFile& p) {
            QJsonObject o{{QStringLiteral("path"), p.path}};
            insertOptional(o, QStringLiteral("argumentsText"), p.argumentsText);
            return o;
          },
          [](const K::RunShellCommand& p) { return QJsonObject{{QStringLiteral("command"), p.command}}; },
          [](const K::SimulateKeystroke& p) { return QJsonObject{{QStringLiteral("keystroke"), p.keystroke.toJSON()}}; },
          [](const K::SwitchInputMethod& p) { return QJsonObject{{QStringLiteral("inputSourceID"), p.inputSourceID}}; },
          [](const K::FocusBrowserTab& p) { return QJsonObject{{QStringLiteral("info"), p.info.toJSON()}}; },
          [](const K::MoveResizeWindow& p) { return QJsonObject{{QStringLiteral("layout"), rawValue(p.layout)}}; },
          [strict](const K::ContinueFromInterruption& p) {
            return QJsonObject{{QStringLiteral("delay"), encodeDelay(p.delay, strict)}};
          },
          [strict](const K::StopKeySequenceAfterDelay& p) {
            return QJsonObject{{QStringLiteral("delay"), encodeDelay(p.delay, strict)}};
          },
          [](const K::InternalMethod& p) { return QJsonObject{{QStringLiteral("info"), p.info.toJSON()}}; },
          [](const K::GetFrontmostApp& p) { return QJsonObject{{QStringLiteral("kind"), rawValue(p.kind)}}; },
          [](const K::GetLeaderKey& p) {
            // Without a kind this is {}, which decodes back to an absent kind rather than to
            // displayName.
            QJsonObject o;
            if (p.kind) o.insert(QStringLiteral("kind"), rawValue(*p.kind));
            return o;
          },
          [](const K::InsertText& p) {
            return QJsonObject{{QStringLiteral("mode"), rawValue(p.mode)}, {QStringLiteral("text"), p.text}};
          },
          // Kinds without payload: an empty object.
          [](const auto&) { return QJsonObject{}; },
      },
      value);
}

// The counterpart of encodePayload: member names and types must match there, or saved actions stop
// loading. It only reads fields; rewriting older forms and checking the rules is left to
// Kind::fromJSON, so a result taken straight from here may break them.
K::Value decodePayload(K::Case c, const JSONDecoder& d) {
  switch (c) {
    case K::Case::notification: return K::Notification{d.member(QStringLiteral("title")).decodeString()};
    case K::Case::notificationWithClick:
      return K::NotificationWithClick{K::NotificationInfo::fromJSON(d.member(QStringLiteral("info")))};
    case K::Case::openURL: {
      K::OpenURL p;
      p.url = d.member(QStringLiteral("url")).decodeString();
      p.applicationPath = decodeOptionalString(d, QStringLiteral("applicationPath"));
      p.slotName = decodeOptionalString(d, QStringLiteral("slotName"));
      // An absent member leaves the behavior unset, while a present one must hold a known raw
      // value or decoding fails.
      if (auto m = d.optionalMember(QStringLiteral("brimbleBehavior"))) {
        p.brimbleBehavior = decodeRawValue<K::OpenURLBrimbleBehavior>(*m, "OpenURLBrimbleBehavior");
      }
      return p;
    }
    case K::Case::openApp: {
      K::OpenApp p;
      p.path = d.member(QStringLiteral("path")).decodeString();
      p.hideAppIfRunning = d.member(QStringLiteral("hideAppIfRunning")).decodeBool();
      p.launchArgumentsText = decodeOptionalString(d, QStringLiteral("launchArgumentsText"));
      if (auto m = d.optionalMember(QStringLiteral("switchToPreviousApp"))) p.switchToPreviousApp = m->decodeBool();
      return p;
    }
    case K::Case::openFinder: return K::OpenFinder{};
    case K::Case::openFile:
      return K::OpenFile{d.member(QStringLiteral("filePath")).decodeString(),
                         decodeOptionalString(d, QStringLiteral("applicationPath"))};
    case K::Case::openFolder:
      return K::OpenFolder{d.member(QStringLiteral("folderPath")).decodeString(),
                           decodeOptionalString(d, QStringLiteral("applicationPath"))};
    case K::Case::runAppleScript: return K::RunAppleScript{d.member(QStringLiteral("path")).decodeString()};
    case K::Case::toggleConfigurationWindow: return K::ToggleConfigurationWindow{};
    case K::Case::menu: {
      K::Menu p;
      // Items keep their order, and empty ones are kept too; Kind::fromJSON drops those when it
      // joins the path.
      for (const JSONDecoder& item : d.member(QStringLiteral("menuItems")).elements()) {
        p.menuItems.append(item.decodeString());
      }
      return p;
    }
    case K::Case::menuCommand: return K::MenuCommand{K::MenuCommandInfo::fromJSON(d.member(QStringLiteral("info")))};
    case K::Case::switchWindow: return K::SwitchWindow{};
    case K::Case::executeFile:
      return K::ExecuteFile{d.member(QStringLiteral("path")).decodeString(),
                            decodeOptionalString(d, QStringLiteral("argumentsText"))};
    case K::Case::runShellCommand: return K::RunShellCommand{d.member(QStringLiteral("command")).decodeString()};
    case K::Case::sleep: return K::Sleep{};
    case K::Case::simulateKeystroke:
      return K::SimulateKeystroke{Keystroke::fromJSON(d.member(QStringLiteral("keystroke")))};
    case K::Case::switchInputMethod:
      return K::SwitchInputMethod{d.member(QStringLiteral("inputSourceID")).decodeString()};
    case K::Case::focusBrowserTab:
      return K::FocusBrowserTab{K::BrowserTabInfo::fromJSON(d.member(QStringLiteral("info")))};
    case K::Case::moveResizeWindow:
      return K::MoveResizeWindow{
          decodeRawValue<K::WindowLayoutKind>(d.member(QStringLiteral("layout")), "WindowLayoutKind")};
    case K::Case::continueFromInterruption:
      return K::ContinueFromInterruption{d.member(QStringLiteral("delay")).decodeDouble()};
    case K::Case::stopKeySequenceAfterDelay:
      return K::StopKeySequenceAfterDelay{d.member(QStringLiteral("delay")).decodeDouble()};
    case K::Case::reWaitTriggerKeys: return K::ReWaitTriggerKeys{};
    case K::Case::internalMethod:
      return K::InternalMethod{K::InternalMethodInfo::fromJSON(d.member(QStringLiteral("info")))};
    case K::Case::getFrontmostApp:
      return K::GetFrontmostApp{
          decodeRawValue<K::GetFrontmostAppKind>(d.member(QStringLiteral("kind")), "GetFrontmostAppKind")};
    case K::Case::getLeaderKey: {
      K::GetLeaderKey p;
      if (auto m = d.optionalMember(QStringLiteral("kind"))) {
        p.kind = decodeRawValue<K::GetLeaderKeyKind>(*m, "GetLeaderKeyKind");
      }
      return p;
    }
    case K::Case::insertText: {
      K::InsertText p;
      // InsertText holds mode and text directly and does not go through InsertTextInfo::fromJSON,
      // so the check for characters that cannot be typed happens later, in
      // validateDecodedConfiguration().
      p.mode = decodeRawValue<K::InsertTextInfo::Mode>(d.member(QStringLiteral("mode")), "Mode");
      p.text = d.member(QStringLiteral("text")).decodeString();
      return p;
    }
    case K::Case::toggleInputActivityLogWindow: return K::ToggleInputActivityLogWindow{};
  }
  // Reached only for a value outside the enum. No return follows, so this too depends on fail()
  // not returning.
  d.fail(QStringLiteral("Unknown action kind."));
}

// Shared by toJSON(), which passes strict, and by the hashing path, which does not. Apart from
// non-finite delays both get the same object, so a field added to encodePayload takes part in the
// hash as well.
QJsonObject encodeKind(const K& kind, bool strict) {
  return QJsonObject{{kind.name(), encodePayload(kind.value, strict)}};
}

}  // namespace

// ---- Payload records.

QJsonObject Action::Kind::NotificationClickAction::toJSON() const {
  // The none case leaves the switch and shares the return below, so a value outside the enum would
  // also be written as none. `url` is written for openURL only, as operator== also compares it
  // only there.
  switch (kind) {
    case Kind::openURL:
      return QJsonObject{{QStringLiteral("openURL"), QJsonObject{{QStringLiteral("url"), url}}}};
    case Kind::showKeyBindingsWindow: return QJsonObject{{QStringLiteral("showKeyBindingsWindow"), QJsonObject{}}};
    case Kind::none: break;
  }
  return QJsonObject{{QStringLiteral("none"), QJsonObject{}}};
}

Action::Kind::NotificationClickAction Action::Kind::NotificationClickAction::fromJSON(const JSONDecoder& decoder) {
  const QString name = modelcoding::singleCaseMember(
      decoder, {QStringLiteral("none"), QStringLiteral("openURL"), QStringLiteral("showKeyBindingsWindow")});
  const JSONDecoder payload = decoder.member(name);
  // Checked for the cases without data as well, so {"none": 5} is refused rather than read as
  // none.
  payload.requireObject();
  if (name == QLatin1String("openURL")) return openURL(payload.member(QStringLiteral("url")).decodeString());
  if (name == QLatin1String("showKeyBindingsWindow")) return showKeyBindingsWindow();
  // The name came from the list of three above, so only "none" is left.
  return none();
}

QJsonObject Action::Kind::NotificationInfo::toJSON() const {
  return QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("clickAction"), clickAction.toJSON()}};
}

Action::Kind::NotificationInfo Action::Kind::NotificationInfo::fromJSON(const JSONDecoder& decoder) {
  NotificationInfo info;
  info.title = decoder.member(QStringLiteral("title")).decodeString();
  // Read as a required member, which fits toJSON(): it writes clickAction even when the action is
  // none.
  info.clickAction = NotificationClickAction::fromJSON(decoder.member(QStringLiteral("clickAction")));
  return info;
}

QJsonObject Action::Kind::MenuCommandInfo::toJSON() const {
  return QJsonObject{{QStringLiteral("menuTitle"), menuTitle}};
}

Action::Kind::MenuCommandInfo Action::Kind::MenuCommandInfo::fromJSON(const JSONDecoder& decoder) {
  return MenuCommandInfo{decoder.member(QStringLiteral("menuTitle")).decodeString()};
}

QJsonObject Action::Kind::BrowserTabInfo::toJSON() const {
  QJsonObject o{{QStringLiteral("browser"), rawValue(browser)},
                {QStringLiteral("matchKind"), rawValue(matchKind)},
                {QStringLiteral("matchValue"), matchValue}};
  insertOptional(o, QStringLiteral("fallbackURL"), fallbackURL);
  return o;
}

Action::Kind::BrowserTabInfo Action::Kind::BrowserTabInfo::fromJSON(const JSONDecoder& decoder) {
  // Only the form is checked here. A blank match value or a bad fallback URL passes and is caught
  // by validateDecodedConfiguration(), so code that calls this on its own must not assume those
  // rules hold.
  BrowserTabInfo info;
  info.browser = decodeRawValue<Browser>(decoder.member(QStringLiteral("browser")), "Browser");
  info.matchKind = decodeRawValue<MatchKind>(decoder.member(QStringLiteral("matchKind")), "MatchKind");
  info.matchValue = decoder.member(QStringLiteral("matchValue")).decodeString();
  info.fallbackURL = decodeOptionalString(decoder, QStringLiteral("fallbackURL"));
  return info;
}

QJsonObject Action::Kind::InternalMethodInfo::toJSON() const {
  // Builds the nesting from the inside out: {"kind": {"setRequireReactivateOnce": {"params":
  // {"newValue": true}}}}.
  const QJsonObject params{{QStringLiteral("newValue"), kind.params.newValue}};
  const QJsonObject method{
      {QStringLiteral("setRequireReactivateOnce"), QJsonObject{{QStringLiteral("params"), params}}}};
  return QJsonObject{{QStringLiteral("kind"), method}};
}

Action::Kind::InternalMethodInfo Action::Kind::InternalMethodInfo::fromJSON(const JSONDecoder& decoder) {
  const JSONDecoder method = decoder.member(QStringLiteral("kind"));
  // The list holds the single method name, so `name` can only be that one. A second method would
  // need another entry here and a MethodKind that can tell the two apart.
  const QString name = modelcoding::singleCaseMember(method, {QStringLiteral("setRequireReactivateOnce")});
  InternalMethodInfo info;
  info.kind.params.newValue =
      method.member(name).member(QStringLiteral("params")).member(QStringLiteral("newValue")).decodeBool();
  return info;
}

QJsonObject Action::Kind::InsertTextInfo::toJSON() const {
  return QJsonObject{{QStringLiteral("mode"), rawValue(mode)}, {QStringLiteral("text"), text}};
}

Action::Kind::InsertTextInfo Action::Kind::InsertTextInfo::fromJSON(const JSONDecoder& decoder) {
  InsertTextInfo info;
  info.mode = decodeRawValue<Mode>(decoder.member(QStringLiteral("mode")), "Mode");
  info.text = decoder.member(QStringLiteral("text")).decodeString();
  // The same rule as in validateDecodedConfiguration(), but reported against the "text" member,
  // since the decoder is still available here. Pasting accepts any text.
  if (info.mode == Mode::typing && firstUnsupportedTypingCharacter(info.text)) {
    decoder.failMember(QStringLiteral("text"), kTypingUnsupported);
  }
  return info;
}

// ---- Kind.

void Action::Kind::validateDecodedConfiguration() const {
  // A kind holds one payload, so at most one branch applies, and kinds other than these three pass
  // unchecked.
  if (const auto* insert = getIf<InsertText>()) {
    if (insert->mode == InsertTextInfo::Mode::typing && InsertTextInfo::firstUnsupportedTypingCharacter(insert->text)) {
      failValidation(kTypingUnsupported);
    }
  } else if (const auto* focus = getIf<FocusBrowserTab>()) {
    // The value is trimmed for the test only: "  " is rejected, while " news " passes and keeps
    // its spaces.
    if (focus->info.matchValue.trimmed().isEmpty()) failValidation(rules::kEmptyMatchValue);
    // An absent or blank fallback is normalized to nothing and passes; only a text with content
    // has to be a valid URL.
    if (const auto fallback = focus->info.normalizedFallbackURL(); fallback && !rules::isValidURLText(*fallback)) {
      failValidation(rules::kInvalidFallbackURL);
    }
  } else if (const auto* open = getIf<OpenURL>()) {
    // The slot name decides whether the URL is checked at all: without one, any url text is
    // accepted. An empty slot name still counts as present. An unset behavior compares unequal to
    // replaceCurrentTab and so is checked as no replace.
    if (open->slotName &&
        !rules::isValidBrimbleURL(open->url, open->slotName->trimmed(),
                                  open->brimbleBehavior == OpenURLBrimbleBehavior::replaceCurrentTab)) {
      failValidation(rules::kInvalidBrimbleURL);
    }
  }
}

QJsonObject Action::Kind::toJSON() const { return encodeKind(*this, true); }

Action::Kind Action::Kind::fromJSON(const JSONDecoder& decoder) {
  const QString name = modelcoding::singleCaseMember(decoder, caseNames());
  const JSONDecoder payload = decoder.member(name);
  payload.requireObject();  // the payload is always an object, even an empty one
  // The optional is read without a test because `name` comes from caseNames(); caseFromName() must
  // therefore know each name that caseName() gives.
  Kind kind(decodePayload(*caseFromName(name), payload));

  // Older forms, rewritten on reading.
  if (const auto* menu = kind.getIf<Menu>()) {
    // Empty items are left out before joining, so ["File", "", "Save"] becomes "File->Save" with
    // no doubled arrow. With no items left, the title is empty.
    QStringList items;
    for (const QString& item : menu->menuItems) {
      if (!item.isEmpty()) items.append(item);
    }
    // The assignment destroys the Menu that `menu` points to. The items were copied out
    // beforehand, and `menu` must not be used after this line.
    kind = Kind(MenuCommand{MenuCommandInfo{items.join(QStringLiteral("->"))}});
  } else if (auto* open = kind.getIf<OpenURL>()) {
    // Changes the URL inside `kind` itself; when there is nothing to migrate, the text stays as it
    // was read.
    if (auto migrated = migratedLegacyOrvaneURL(open->url)) open->url = *migrated;
  }

  // Runs after the rewriting so that the rules judge the form that is returned, not the one that
  // was stored.
  kind.validateDecodedConfiguration();
  return kind;
}

// ---- Action.

QJsonObject Action::toJSON() const {
  // The description sits beside the case member, not inside its payload. Kind::fromJSON ignores it
  // there, and Action::fromJSON reads it from the same object.
  QJsonObject object = kind.toJSON();
  if (actionDescription) object.insert(QStringLiteral("actionDescription"), *actionDescription);
  return object;
}

Action Action::fromJSON(const JSONDecoder& decoder) {
  // The kind starts as OpenFinder and is replaced on the next line; if decoding throws, no partly
  // read action reaches the caller. As operator== includes the id, decoding the same text twice
  // gives two actions that compare unequal, so compare `kind` and `actionDescription` to test for
  // the same content.
  Action action;  // fresh id
  action.kind = Kind::fromJSON(decoder);
  action.actionDescription = decodeOptionalString(decoder, QStringLiteral("actionDescription"));
  return action;
}

common::Decoded<Action> Action::fromJSONBytes(const QByteArray& bytes) {
  return common::decodeJSON<Action>(bytes, [](const JSONDecoder& decoder) { return Action::fromJSON(decoder); });
}

// Used by qHash: never throws, and equal kinds give equal objects.
QJsonObject hashableKindJSON(const Action::Kind& kind) { return encodeKind(kind, false); }
