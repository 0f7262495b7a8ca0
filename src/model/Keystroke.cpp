/*
 * Describes a keystroke as text, posts it as keyboard events and converts it to and from JSON.
 * Posting goes through one table of modifier keys, which supplies both the flags carried by the
 * main key event and the separate events for the modifiers themselves. keyDown() presses the
 * modifiers before the main key, and keyUp() releases them after it. A failure to post is reported
 * as a soft assertion and returned as false.
 */
#include "model/Keystroke.h"

#include <QHashFunctions>
#include <array>

#include "common/KeyNames.h"
#include "model/Assertion.h"
#include "model/KeyCodes.h"
#include "platform/KeyEventPoster.h"

namespace {

// Ties a Keystroke member to the event flag and the key code that stand for it, so that the loops
// below handle the four modifiers alike.
struct ModifierKey {
  bool Keystroke::*flag;
  std::uint64_t eventFlag;
  int keyCode;
};

// The fixed posting order: command, shift, option, control.
constexpr std::array<ModifierKey, 4> kModifierKeys = {{
    {&Keystroke::cmd, platform::kEventFlagCommand, 55},
    {&Keystroke::shift, platform::kEventFlagShift, 56},
    {&Keystroke::option, platform::kEventFlagOption, 58},
    {&Keystroke::control, platform::kEventFlagControl, 59},
}};

// Event interfaces take 16-bit key codes; anything else cannot be posted.
bool isPostableKeyCode(int keyCode) { return keyCode >= 0 && keyCode <= 0xFFFF; }

// Combines the flags of the set modifiers; 0 when none is set.
std::uint64_t modifierFlags(const Keystroke& keystroke) {
  std::uint64_t flags = 0;
  for (const auto& modifier : kModifierKeys) {
    if (keystroke.*(modifier.flag)) flags |= modifier.eventFlag;
  }
  return flags;
}

// The line is a parameter because __LINE__ written in here would name this helper instead of the
// place that failed.
void softAssert(const QString& message, int line) { reportSoftAssertion(message, QStringLiteral("Keystroke"), line); }

// One marked event for a bare key code, without flags of its own.
bool postMarkedKeyEvent(platform::KeyEventPoster& poster, int virtualKey, bool keyDown) {
  // The range check comes first, so an unpostable code never reaches the poster. Both failures
  // give the same report.
  if (!isPostableKeyCode(virtualKey) || !poster.postKeyEvent(virtualKey, keyDown, 0)) {
    softAssert(QStringLiteral("failed to create keyboard event for virtual key %1").arg(virtualKey), __LINE__);
    return false;
  }
  return true;
}

// Posts events just for the modifiers that are set. With none set it posts nothing and returns
// true.
bool postModifiers(const Keystroke& keystroke, platform::KeyEventPoster& poster, bool keyDown) {
  bool allPosted = true;
  for (const auto& modifier : kModifierKeys) {
    if (!(keystroke.*(modifier.flag))) continue;
    // A failed modifier does not stop the others.
    if (!postMarkedKeyEvent(poster, modifier.keyCode, keyDown)) allPosted = false;
  }
  return allPosted;
}

}  // namespace

// Maps the four flags to Carbon masks, as shortcutText() takes the modifiers in that form: cmd and
// shift give 0x100 | 0x200 = 0x300.
QString Keystroke::description() const {
  quint32 modifiers = 0;
  if (cmd) modifiers |= kCarbonCommandMask;
  if (shift) modifiers |= kCarbonShiftMask;
  if (option) modifiers |= kCarbonOptionMask;
  if (control) modifiers |= kCarbonControlMask;
  const auto name = keyCodeString(mainKeyCode);
  return common::shortcutText(modifiers, name ? *name : QString::number(mainKeyCode));
}

bool Keystroke::keyDown(platform::KeyEventPoster& poster) const {
  // Checked before anything is posted, so that a main key code out of range does not press the
  // modifiers first.
  if (!isPostableKeyCode(mainKeyCode)) {
    softAssert(QStringLiteral("failed to create key down event for %1").arg(mainKeyCode), __LINE__);
    return false;
  }
  // A failed modifier does not hold back the main key. It is remembered and makes the final result
  // false.
  const bool modifiersPosted = postModifiers(*this, poster, true);
  if (!poster.postKeyEvent(mainKeyCode, true, modifierFlags(*this))) {
    softAssert(QStringLiteral("failed to create key down event for %1").arg(mainKeyCode), __LINE__);
    return false;
  }
  return modifiersPosted;
}

bool Keystroke::keyUp(platform::KeyEventPoster& poster) const {
  // The main key goes up first, while the modifiers are still down, which agrees with the flags
  // its event carries.
  if (!isPostableKeyCode(mainKeyCode) || !poster.postKeyEvent(mainKeyCode, false, modifierFlags(*this))) {
    softAssert(QStringLiteral("failed to create key up event for %1").arg(mainKeyCode), __LINE__);
    return false;
  }
  return postModifiers(*this, poster, false);
}

QJsonObject Keystroke::toJSON() const {
  return QJsonObject{{QStringLiteral("mainKeyCode"), mainKeyCode},
                     {QStringLiteral("cmd"), cmd},
                     {QStringLiteral("shift"), shift},
                     {QStringLiteral("option"), option},
                     {QStringLiteral("control"), control}};
}

Keystroke Keystroke::fromJSON(const common::JSONDecoder& decoder) {
  Keystroke keystroke;
  keystroke.mainKeyCode = decoder.member(QStringLiteral("mainKeyCode")).decodeInt();
  keystroke.cmd = decoder.member(QStringLiteral("cmd")).decodeBool();
  keystroke.shift = decoder.member(QStringLiteral("shift")).decodeBool();
  keystroke.option = decoder.member(QStringLiteral("option")).decodeBool();
  keystroke.control = decoder.member(QStringLiteral("control")).decodeBool();
  return keystroke;
}

size_t qHash(const Keystroke& keystroke, size_t seed) {
  // Covers the same five members that operator== compares, so equal keystrokes hash alike. A new
  // member belongs in both JSON functions and can be added here.
  return qHashMulti(seed, keystroke.mainKeyCode, keystroke.cmd, keystroke.shift, keystroke.option, keystroke.control);
}
