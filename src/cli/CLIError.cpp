/*
 * Turns the kind of an error and its one or two texts into a fixed code for programs and a
 * sentence for people. Both come from a switch over the same Kind, so a new kind needs a case in
 * each.
 */
#include "cli/CLIError.h"

namespace cli {

// The names are listed by hand, so a primary action added to the option lists has to be added here
// too.
const char* const kInvalidActionMessage =
    "    Specify exactly one action: --open-app, --open-url, --notification, --keystroke-key, --menu, "
    "--open-finder, --open-file, --open-folder, --run-apple-script, --toggle-key-bindings-window, "
    "--execute-file, --run-shell-command, --window-layout, --sleep, or --switch-input-method.";

// Only these two error numbers give the kind that retryable() accepts; the description is the same
// either way.
CLIError CLIError::fileSystem(const QString& description, int errorNumber) {
  if (errorNumber == ENOSPC || errorNumber == EDQUOT) return {Kind::diskFull, description};
  return platform(description);
}

QString CLIError::code() const {
  switch (m_kind) {
    case Kind::usage: return QStringLiteral("usage");
    case Kind::unsupportedCommand: return QStringLiteral("unsupported_command");
    case Kind::unsupportedOption: return QStringLiteral("unsupported_option");
    case Kind::missingValue: return QStringLiteral("missing_value");
    case Kind::invalidValue: return QStringLiteral("invalid_value");
    case Kind::invalidShortcut: return QStringLiteral("invalid_shortcut");
    case Kind::invalidConfig: return QStringLiteral("invalid_config");
    case Kind::keyBindingNotFound: return QStringLiteral("key_binding_not_found");
    case Kind::invalidAction: return QStringLiteral("invalid_action");
    case Kind::duplicateKeyBinding: return QStringLiteral("duplicate_key_binding");
    case Kind::platform: return QStringLiteral("unknown_error");
    case Kind::diskFull: return QStringLiteral("disk_full");
  }
  // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
  // when a kind has no case.
  return QStringLiteral("unknown_error");
}

QString CLIError::errorDescription() const {
  switch (m_kind) {
    case Kind::usage: return m_payload;
    case Kind::unsupportedCommand: return QStringLiteral("Unsupported command: ") + m_payload;
    case Kind::unsupportedOption: return QStringLiteral("Unsupported option: ") + m_payload;
    case Kind::missingValue: return QStringLiteral("Missing value for ") + m_payload;
    // The two-argument arg() fills both places in one pass. With two chained calls a "%2" typed by
    // the user in the first text would be replaced as well.
    case Kind::invalidValue: return QStringLiteral("Invalid value for %1: %2").arg(m_payload, m_value);
    case Kind::invalidShortcut: return QStringLiteral("Invalid shortcut: ") + m_payload;
    case Kind::invalidConfig: return QStringLiteral("Invalid Orvane config: ") + m_payload;
    case Kind::keyBindingNotFound: return QStringLiteral("Key binding not found: ") + m_payload;
    case Kind::invalidAction: return QString::fromUtf8(kInvalidActionMessage);
    case Kind::duplicateKeyBinding:
      return QStringLiteral("A key binding with the same shortcut and scope already exists.");
    case Kind::platform: return m_payload;
    case Kind::diskFull: return m_payload;
  }
  return m_payload;
}

const char* CLIError::what() const noexcept {
  // The returned pointer must outlive this call, so the text is kept in the mutable m_what. The
  // pointer holds until what() is called again on this object or the object is destroyed.
  m_what = errorDescription().toStdString();
  return m_what.c_str();
}

}  // namespace cli
