#pragma once
// The state behind the leader-key editor: the three forms a leader can take
// (hold keeping its quick tap, hold removing it, tap a hot key), seeded from a
// leader and turned back into a leader or an error after every edit. The two
// hold choices and their custom texts are kept apart, so switching forms shows
// each as it was left. Also the filters of the numeric key-code field.
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "model/HotKey.h"
#include "model/LeaderKey.h"

namespace editor {

enum class SettingError { unselectedKey, emptyCustomKeyCode, invalidCustomKeyCode, noHotKeyRecorded };

// "no key selected", "empty custom key code", "invalid custom key code",
// "no hot key recorded" (localized).
QString message(SettingError error);

class LeaderKeyEditorState {
 public:
  enum class OptionForHoldAndKeepTapFunction { space, custom };

  struct OptionForHoldAndRemoveTapFunction {
    enum class Kind { keyCode, unselected, custom };
    Kind kind = Kind::unselected;
    int keyCode = 0;  // for keyCode

    static OptionForHoldAndRemoveTapFunction key(int keyCode) { return {Kind::keyCode, keyCode}; }
    static OptionForHoldAndRemoveTapFunction unselected() { return {}; }
    static OptionForHoldAndRemoveTapFunction custom() { return {Kind::custom, 0}; }
    bool operator==(const OptionForHoldAndRemoveTapFunction& other) const {
      return kind == other.kind && (kind != Kind::keyCode || keyCode == other.keyCode);
    }
  };

  // Which of the two custom key-code texts a field or lookup writes.
  enum class HoldForm { keepsTapFunction, removesTapFunction };

  using Result = std::variant<LeaderKey, SettingError>;

  LeaderKeyEditorState() = default;
  explicit LeaderKeyEditorState(const LeaderKey& initialLeaderKey);

  // The function keys F1 to F20, in order.
  static const std::vector<int>& suggestionKeyCodes();

  LeaderKey::Kind currentKind = LeaderKey::Kind::hold;
  bool keepsTapFunctionForLeaderKeyHold = true;
  OptionForHoldAndKeepTapFunction optionForHoldAndKeepTapFunction = OptionForHoldAndKeepTapFunction::space;
  QString customKeyCodeTextForHoldAndKeepTapFunction;
  OptionForHoldAndRemoveTapFunction optionForHoldAndRemoveTapFunction;
  QString customKeyCodeTextForHoldAndRemoveTapFunction;
  std::optional<HotKey> optionForTap;

  // The leader key the current state describes, or why there is none.
  Result result() const;

  QString& customKeyCodeText(HoldForm form);
  // A code handed over by the key-code lookup: written in decimal into the
  // custom text of that form.
  void useLookedUpKeyCode(HoldForm form, int keyCode);

  // An integer key code from a custom text: optional sign, decimal digits,
  // nothing else. Any value an int holds is taken; larger ones are invalid
  // rather than silently becoming another key.
  static std::variant<int, SettingError> parseCustomKeyCode(const QString& text);
  // Only the characters "0" to "9", in order.
  static QString digitsOnly(const QString& text);
  // Whether the numeric field lets a key press through: shortcuts with Command
  // or Control, editing and navigation keys, presses without characters, and
  // digits.
  static bool shouldAllowKeyDown(bool commandOrControlHeld, bool isSpecialKey, const QString& characters);

  bool operator==(const LeaderKeyEditorState&) const = default;
};

}  // namespace editor
