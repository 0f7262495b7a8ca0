#include "common/ConfigurationRules.h"
#include "model/Action.h"

// The characters typing mode types, and their keys, are one of the rules the
// command-line tool applies too: they live with the shared configuration rules.

std::optional<Keystroke> Action::Kind::InsertTextInfo::typingKeyStroke(const QString& character) {
  const auto key = common::configurationRules::typingKey(character);
  if (!key) return std::nullopt;
  Keystroke keystroke;
  keystroke.mainKeyCode = key->keyCode;
  keystroke.shift = key->shift;
  return keystroke;
}

std::optional<QString> Action::Kind::InsertTextInfo::firstUnsupportedTypingCharacter(const QString& text) {
  return common::configurationRules::firstUntypableCharacter(text);
}
