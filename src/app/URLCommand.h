#pragma once
// The commands other programs send the running app as "orvane://<host>"
// URLs. Hosts match exactly and case-sensitively; anything else does nothing.
// No host runs a bound action.
#include <QString>
#include <optional>
#include <variant>

namespace URLCommand {

struct ShowKeyBindingsWindow {};
struct ShowLegacyPreferencesAlert {};
struct ToggleKeyBindingsWindow {};
struct Relaunch {};
struct SwitchInputMethod {
  QString inputSourceID;  // empty: nothing to do
};
struct AssertionFailure {};
struct AvailableKeys {};
struct EnableBrimbleExtension {};
struct Ignore {};

using Command = std::variant<ShowKeyBindingsWindow, ShowLegacyPreferencesAlert, ToggleKeyBindingsWindow, Relaunch,
                             SwitchInputMethod, AssertionFailure, AvailableKeys, EnableBrimbleExtension, Ignore>;

// Why a URL text was refused before its host was looked at.
enum class ParseFailure { missingText, invalidURL };

struct Parsed {
  std::optional<Command> command;         // none with a failure
  std::optional<ParseFailure> failure;
};

Parsed parse(const std::optional<QString>& urlText);

// The soft-assertion texts of the failures.
QString failureMessage(ParseFailure failure);

}  // namespace URLCommand
