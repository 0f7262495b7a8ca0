#pragma once
// The tool's one error type. Every failure reaches the entry point (or the MCP
// server) as a thrown CLIError; `code()` is the stable snake-case code of the
// JSON envelope and `errorDescription()` the user-facing message.
#include <QString>
#include <cerrno>
#include <exception>
#include <string>

#include "common/InputExcerpt.h"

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
    // A write that found no room (a full disk or an exhausted quota), with its
    // own description: "disk_full", worth retrying once there is room.
    diskFull,
  };

  // What the user typed or sent (a command, an option, a value, an id) is
  // repeated as its start only (common::inputExcerpt): a 40,000-character
  // value gives a message of a line, not of 40 KB.
  static CLIError usage(const QString& message) { return {Kind::usage, message}; }
  static CLIError unsupportedCommand(const QString& x) { return {Kind::unsupportedCommand, common::inputExcerpt(x)}; }
  static CLIError unsupportedOption(const QString& x) { return {Kind::unsupportedOption, common::inputExcerpt(x)}; }
  static CLIError missingValue(const QString& x) { return {Kind::missingValue, common::inputExcerpt(x)}; }
  static CLIError invalidValue(const QString& option, const QString& value) {
    return {Kind::invalidValue, common::inputExcerpt(option), common::inputExcerpt(value)};
  }
  static CLIError invalidShortcut(const QString& x) { return {Kind::invalidShortcut, x}; }
  // `x`: the path given, or a message that repeats its own input cut.
  static CLIError invalidConfig(const QString& x) { return {Kind::invalidConfig, x}; }
  static CLIError keyBindingNotFound(const QString& x) { return {Kind::keyBindingNotFound, common::inputExcerpt(x)}; }
  static CLIError invalidAction() { return {Kind::invalidAction, {}}; }
  static CLIError duplicateKeyBinding() { return {Kind::duplicateKeyBinding, {}}; }
  static CLIError platform(const QString& description) { return {Kind::platform, description}; }
  // A failed file-system call: diskFull for a lack of room, platform otherwise.
  static CLIError fileSystem(const QString& description, int errorNumber);

  Kind kind() const { return m_kind; }
  const QString& payload() const { return m_payload; }
  const QString& value() const { return m_value; }  // second text of invalidValue

  QString code() const;
  // Whether the same request may succeed later without any other change.
  bool retryable() const { return m_kind == Kind::diskFull; }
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
