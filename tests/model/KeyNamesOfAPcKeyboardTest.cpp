// Every key of a standard 105-key PC keyboard that reaches the app has a name
// a person recognises: no "Unknow(...)" anywhere.
#include <gtest/gtest.h>

#include <vector>

#include "ModelTestSupport.h"
#include "model/KeyCodes.h"
#include "platform/NativeKeyCodes.h"

namespace {

using platform::macKeyCodeForEvdevCode;

// The keys of an ISO 105-key keyboard as Linux numbers them (evdev codes),
// with the names a Linux user expects for the ones that are not letters.
struct PcKey {
  int evdev;
  const char* name;  // nullptr: named by the layout
};

const std::vector<PcKey>& pcKeyboard() {
  static const std::vector<PcKey> keys = [] {
    std::vector<PcKey> k = {
        {1, "Escape"},     {14, "Backspace"},   {15, "Tab"},          {28, "Enter"},       {29, "Ctrl"},
        {42, "Shift"},     {54, "Right Shift"}, {55, "Keypad *"},     {56, "Alt"},         {57, "Space"},
        {58, "Caps Lock"}, {69, "Num Lock"},    {70, "Scroll Lock"},  {74, "Keypad -"},    {78, "Keypad +"},
        {83, "Keypad ."},  {86, nullptr},       {87, "F11"},          {88, "F12"},         {96, "Keypad Enter"},
        {97, "Right Ctrl"}, {98, "Keypad /"},   {99, "Print Screen"}, {100, "Right Alt"},  {102, "Home"},
        {103, "Up"},       {104, "Page Up"},    {105, "Left"},        {106, "Right"},      {107, "End"},
        {108, "Down"},     {109, "Page Down"},  {110, "Insert"},      {111, "Delete"},     {119, "Pause"},
        {125, "Super"},    {126, "Right Super"}, {127, "Menu"},
    };
    // Digits and punctuation of the top row, the three letter rows.
    for (int evdev = 2; evdev <= 13; ++evdev) k.push_back({evdev, nullptr});
    for (int evdev = 16; evdev <= 27; ++evdev) k.push_back({evdev, nullptr});
    for (int evdev = 30; evdev <= 41; ++evdev) k.push_back({evdev, nullptr});
    k.push_back({43, nullptr});
    for (int evdev = 44; evdev <= 53; ++evdev) k.push_back({evdev, nullptr});
    for (int n = 0; n < 10; ++n) k.push_back({59 + n, nullptr});  // F1-F10
    for (int evdev : {71, 72, 73, 75, 76, 77, 79, 80, 81, 82}) k.push_back({evdev, nullptr});  // keypad digits
    return k;
  }();
  return keys;
}

TEST(KeyNamesOfAPcKeyboard, EveryKeyThatReachesTheAppHasItsLinuxName) {
  modeltest::SimEnvironment env;
  ASSERT_EQ(pcKeyboard().size(), 105u);
  int translated = 0;
  for (const PcKey& key : pcKeyboard()) {
    const auto mac = macKeyCodeForEvdevCode(key.evdev);
    // Keys the tap has no code for (Print Screen, Scroll Lock, Pause, Menu)
    // never reach a name; every other one must have a proper one.
    if (!mac) continue;
    ++translated;
    const QString name = displayString(*mac);
    EXPECT_FALSE(name.startsWith(QStringLiteral("Unknow"))) << "evdev " << key.evdev << ": " << name.toStdString();
    EXPECT_NE(keyNameOrUnknown(*mac), QStringLiteral("Unknown")) << "evdev " << key.evdev;
    if (key.name) {
      EXPECT_EQ(name, QString::fromUtf8(key.name)) << "evdev " << key.evdev;
    }
  }
  EXPECT_GE(translated, 101);
}

}  // namespace
