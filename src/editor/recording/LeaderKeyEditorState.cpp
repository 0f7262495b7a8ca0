/*
 * Translates a leader key into the separate fields of an editor form and back. The constructor
 * fills the fields that match the given key, the form edits them, and result() builds a LeaderKey
 * or returns a SettingError, for which message() has the text. Each form keeps its own option and
 * custom text, so switching kinds loses nothing, and result() reads only the fields of the form
 * currently selected.
 */
#include "editor/recording/LeaderKeyEditorState.h"

#include <algorithm>
#include <limits>

#include "editor/EditorText.h"
#include "model/KeyCodes.h"

namespace editor {

QString message(SettingError error) {
  switch (error) {
    case SettingError::unselectedKey: return localized("no key selected");
    case SettingError::emptyCustomKeyCode: return localized("empty custom key code");
    case SettingError::invalidCustomKeyCode: return localized("invalid custom key code");
    case SettingError::noHotKeyRecorded: return localized("no hot key recorded");
  }
  return {};
}

const std::vector<int>& LeaderKeyEditorState::suggestionKeyCodes() {
  static const std::vector<int> codes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                      103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
  return codes;
}

// A key that is not a tap must carry hold info, which is dereferenced without a test. For a hold
// that drops the tap function, code 122 is in the suggestions and selects that entry, while 50 is
// not and becomes the custom option with text "50". A hold that keeps the tap function doesn't
// consult the suggestions, so there 122 becomes custom text.
LeaderKeyEditorState::LeaderKeyEditorState(const LeaderKey& initialLeaderKey) {
  if (const auto* tap = initialLeaderKey.tapInfo()) {
    currentKind = LeaderKey::Kind::tap;
    optionForTap = tap->hotKey;
    return;
  }
  const auto& hold = *initialLeaderKey.holdInfo();
  currentKind = LeaderKey::Kind::hold;
  keepsTapFunctionForLeaderKeyHold = hold.keepsTapFunction;
  if (hold.keepsTapFunction) {
    if (hold.keyCode == KeyCodes::space) {
      optionForHoldAndKeepTapFunction = OptionForHoldAndKeepTapFunction::space;
    } else {
      optionForHoldAndKeepTapFunction = OptionForHoldAndKeepTapFunction::custom;
      customKeyCodeTextForHoldAndKeepTapFunction = QString::number(hold.keyCode);
    }
    return;
  }
  const auto& suggestions = suggestionKeyCodes();
  if (std::find(suggestions.begin(), suggestions.end(), hold.keyCode) != suggestions.end()) {
    optionForHoldAndRemoveTapFunction = OptionForHoldAndRemoveTapFunction::key(hold.keyCode);
  } else {
    optionForHoldAndRemoveTapFunction = OptionForHoldAndRemoveTapFunction::custom();
    customKeyCodeTextForHoldAndRemoveTapFunction = QString::number(hold.keyCode);
  }
}

LeaderKeyEditorState::Result LeaderKeyEditorState::result() const {
  // Shared by both custom forms; a parse error is passed on unchanged as the result.
  auto holdFromText = [](const QString& text, bool keepsTapFunction) -> Result {
    auto parsed = parseCustomKeyCode(text);
    if (const auto* error = std::get_if<SettingError>(&parsed)) return *error;
    return LeaderKey::hold(std::get<int>(parsed), keepsTapFunction);
  };
  if (currentKind == LeaderKey::Kind::tap) {
    if (optionForTap) return LeaderKey::tap(*optionForTap);
    return SettingError::noHotKeyRecorded;
  }
  if (keepsTapFunctionForLeaderKeyHold) {
    if (optionForHoldAndKeepTapFunction == OptionForHoldAndKeepTapFunction::space) return LeaderKey::hold(KeyCodes::space, true);
    return holdFromText(customKeyCodeTextForHoldAndKeepTapFunction, true);
  }
  switch (optionForHoldAndRemoveTapFunction.kind) {
    case OptionForHoldAndRemoveTapFunction::Kind::keyCode:
      return LeaderKey::hold(optionForHoldAndRemoveTapFunction.keyCode, false);
    case OptionForHoldAndRemoveTapFunction::Kind::unselected: return SettingError::unselectedKey;
    case OptionForHoldAndRemoveTapFunction::Kind::custom:
      return holdFromText(customKeyCodeTextForHoldAndRemoveTapFunction, false);
  }
  return SettingError::unselectedKey;
}

// Returns a reference to the form's own field, so callers can write through it, as
// useLookedUpKeyCode() does.
QString& LeaderKeyEditorState::customKeyCodeText(HoldForm form) {
  return form == HoldForm::keepsTapFunction ? customKeyCodeTextForHoldAndKeepTapFunction
                                            : customKeyCodeTextForHoldAndRemoveTapFunction;
}

void LeaderKeyEditorState::useLookedUpKeyCode(HoldForm form, int keyCode) {
  customKeyCodeText(form) = QString::number(keyCode);
}

// Accepts an optional sign followed by ASCII digits: "+12" gives 12 and "-5" gives -5, while "+"
// and "12a" are invalid. Empty text has its own error, so the user can be told that the field is
// blank.
std::variant<int, SettingError> LeaderKeyEditorState::parseCustomKeyCode(const QString& text) {
  if (text.isEmpty()) return SettingError::emptyCustomKeyCode;
  int start = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
  if (start == text.size()) return SettingError::invalidCustomKeyCode;
  // Checked by hand because toLongLong() would also accept surrounding spaces.
  for (int i = start; i < text.size(); ++i) {
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return SettingError::invalidCustomKeyCode;
  }
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  // Parsing in 64 bits lets the range be tested before narrowing: "3000000000" parses but exceeds
  // int and is refused, and longer numbers that overflow 64 bits clear ok.
  if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return SettingError::invalidCustomKeyCode;
  }
  return static_cast<int>(value);
}

// Signs are dropped along with other characters, so "-1a2" becomes "12".
QString LeaderKeyEditorState::digitsOnly(const QString& text) {
  QString digits;
  for (QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  }
  return digits;
}

// Shortcuts, special keys and events without text pass through, so editing and navigation keep
// working. Other input must consist of digits only: "7" is allowed, "a" and "-" are not.
bool LeaderKeyEditorState::shouldAllowKeyDown(bool commandOrControlHeld, bool isSpecialKey, const QString& characters) {
  if (commandOrControlHeld || isSpecialKey || characters.isEmpty()) return true;
  return digitsOnly(characters) == characters;
}

}  // namespace editor
