#pragma once
// The tool's one error type. Every failure reaches the entry point (or the MCP
// server) as a thrown CLIError; `code()` is the stable snake-case code of the
// JSON envelope and `errorDescription()` the user-facing message.
#include <QString>
#include <exception>
#include <string>

namespace cli {

class CLIError : public std::exception {
 public:
  enum class Kind {
    usage,
    unsupportedCommand,
    unsupportedOption,
    missingValue,
    invalidValue,
    invalidShortcut,
    invalidConfig,
    keyBindingNotFound,
    invalidAction,
    duplicateKeyBinding,
    // A failure of the file system or of the JSON reader, carried with its own
    // description; its code is "unknown_error".
    platform,
  };

  static CLIError usage(const QString& message) { return {Kind::usage, message}; }
  static CLIError unsupportedCommand(const QString& x) { return {Kind::unsupportedCommand, x}; }
  static CLIError unsupportedOption(const QString& x) { return {Kind::unsupportedOption, x}; }
  static CLIError missingValue(const QString& x) { return {Kind::missingValue, x}; }
  static CLIError invalidValue(const QString& option, const QString& value) {
    return {Kind::invalidValue, option, value};
  }
  static CLIError invalidShortcut(const QString& x) { return {Kind::invalidShortcut, x}; }
  static CLIError invalidConfig(const QString& x) { return {Kind::invalidConfig, x}; }
  static CLIError keyBindingNotFound(const QString& x) { return {Kind::keyBindingNotFound, x}; }
  static CLIError invalidAction() { return {Kind::invalidAction, {}}; }
  static CLIError duplicateKeyBinding() { return {Kind::duplicateKeyBinding, {}}; }
  static CLIError platform(const QString& description) { return {Kind::platform, description}; }

  Kind kind() const { return m_kind; }
  const QString& payload() const { return m_payload; }
  const QString& value() const { return m_value; }  // second text of invalidValue

  QString code() const;
  QString errorDescription() const;
  const char* what() const noexcept override;

 private:
  CLIError(Kind kind, QString payload, QString value = {})
      : m_kind(kind), m_payload(std::move(payload)), m_value(std::move(value)) {}
  Kind m_kind;
  QString m_payload;
  QString m_value;
  mutable std::string m_what;
};

// The message of "add" without exactly one action (begins with four blanks).
extern const char* const kInvalidActionMessage;

}  // namespace cli
