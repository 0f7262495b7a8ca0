#include "cli/MCPArguments.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

#include "cli/CLIError.h"
#include "cli/MCPCatalogue.h"
#include "cli/MCPServer.h"
#include "cli/PathUtilities.h"

namespace cli {
namespace {

// Optional sign, then ASCII digits only, within the signed 64-bit range.
std::optional<qint64> parseDecimal(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate toward the negative side so that the minimum fits too.
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

enum class ActionKind { primaryValue, primaryFlag, secondaryValue, secondaryFlag };

struct ActionArgument {
  const char* argument;
  const char* option;
  ActionKind kind;
};

constexpr ActionArgument kActionArguments[] = {
    {"openApp", "--open-app", ActionKind::primaryValue},
    {"openUrl", "--open-url", ActionKind::primaryValue},
    {"notification", "--notification", ActionKind::primaryValue},
    {"keystrokeKey", "--keystroke-key", ActionKind::primaryValue},
    {"keystrokeModifiers", "--keystroke-modifiers", ActionKind::secondaryValue},
    {"menu", "--menu", ActionKind::primaryValue},
    {"openFinder", "--open-finder", ActionKind::primaryFlag},
    {"openFile", "--open-file", ActionKind::primaryValue},
    {"openFolder", "--open-folder", ActionKind::primaryValue},
    {"runAppleScript", "--run-apple-script", ActionKind::primaryValue},
    {"toggleKeyBindingsWindow", "--toggle-key-bindings-window", ActionKind::primaryFlag},
    {"executeFile", "--execute-file", ActionKind::primaryValue},
    {"runShellCommand", "--run-shell-command", ActionKind::primaryValue},
    {"windowLayout", "--window-layout", ActionKind::primaryValue},
    {"sleep", "--sleep", ActionKind::primaryFlag},
    {"switchInputMethod", "--switch-input-method", ActionKind::primaryValue},
    {"openWithApp", "--open-with-app", ActionKind::secondaryValue},
    {"notificationClickUrl", "--notification-click-url", ActionKind::secondaryValue},
    {"launchArgumentLines", "--launch-argument-lines", ActionKind::secondaryValue},
    {"hideAppIfRunning", "--hide-app-if-running", ActionKind::secondaryFlag},
    {"switchToPreviousApp", "--switch-to-previous-app", ActionKind::secondaryFlag},
    {"argumentLines", "--argument-lines", ActionKind::secondaryValue},
};

}  // namespace

bool mcpMayReadArgument(const QString& name) {
  static const QSet<QString> names = [] {
    QSet<QString> out;
    for (const QJsonValue tool : mcpTools()) {
      const QJsonObject properties =
          tool.toObject().value(QStringLiteral("inputSchema")).toObject().value(QStringLiteral("properties")).toObject();
      for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) out.insert(it.key());
    }
    for (const ActionArgument& a : kActionArguments) out.insert(QString::fromLatin1(a.argument));
    return out;
  }();
  return names.contains(name);
}

QString mcpArgumentText(const QJsonValue& value) { return QString::fromUtf8(mcpCompactJSONBytes(value)); }

std::optional<QString> mcpText(const QJsonObject& arguments, const QString& name) {
  const QJsonValue value = arguments.value(name);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  if (!value.isString()) throw CLIError::invalidValue(name, mcpArgumentText(value));
  return value.toString();
}

bool mcpSwitch(const QJsonObject& arguments, const QString& name) {
  const QJsonValue value = arguments.value(name);
  if (value.isUndefined() || value.isNull()) return false;
  if (!value.isBool()) throw CLIError::invalidValue(name, mcpArgumentText(value));
  return value.toBool();
}

QString mcpRequiredText(const QJsonObject& arguments, const QString& name) {
  const QJsonValue value = arguments.value(name);
  if (!value.isString()) throw CLIError::missingValue(name);
  return value.toString();
}

std::optional<QString> mcpLimit(const QJsonObject& arguments) {
  const QString name = QStringLiteral("limit");
  const QJsonValue value = arguments.value(name);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  if (value.isDouble()) {
    const double number = value.toDouble();
    const double whole = std::trunc(number);
    // Not finite or beyond 64 bits: no count to list, rejected like a negative one.
    if (!std::isfinite(whole) || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
      throw CLIError::invalidValue(name, mcpArgumentText(value));
    const qint64 count = static_cast<qint64>(whole);
    if (count < 0) throw CLIError::invalidValue(name, QString::number(count));
    return QString::number(count);
  }
  if (value.isString()) {
    const QString text = value.toString();
    const std::optional<qint64> count = parseDecimal(text);
    if (!count || *count < 0) throw CLIError::invalidValue(name, text);
    return text;
  }
  throw CLIError::invalidValue(name, mcpArgumentText(value));
}

std::optional<QString> mcpFields(const QJsonObject& arguments) {
  const QString name = QStringLiteral("fields");
  const QJsonValue value = arguments.value(name);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  if (value.isString()) return value.toString();
  if (value.isArray()) {
    QStringList parts;
    for (const QJsonValue element : value.toArray()) {
      if (!element.isString()) throw CLIError::invalidValue(name, mcpArgumentText(element));
      parts.append(element.toString());
    }
    return parts.join(QLatin1Char(','));
  }
  throw CLIError::invalidValue(name, mcpArgumentText(value));
}

MCPActionOptions mcpActionOptions(const QJsonObject& arguments) {
  MCPActionOptions out;
  int primaryCount = 0;
  for (const ActionArgument& a : kActionArguments) {
    const QString argument = QString::fromLatin1(a.argument);
    const QString option = QString::fromLatin1(a.option);
    switch (a.kind) {
      case ActionKind::primaryValue:
      case ActionKind::secondaryValue:
        if (const auto text = mcpText(arguments, argument)) {
          out.values.insert(option, *text);
          if (a.kind == ActionKind::primaryValue) ++primaryCount;
        }
        break;
      case ActionKind::primaryFlag:
      case ActionKind::secondaryFlag:
        if (mcpSwitch(arguments, argument)) {
          out.flags.insert(option);
          if (a.kind == ActionKind::primaryFlag) ++primaryCount;
        }
        break;
    }
  }
  if (primaryCount >= 2) throw CLIError::invalidAction();
  return out;
}

QString mcpRequiredPath(const QJsonObject& arguments, const QString& name) {
  return toolFilePath(mcpRequiredText(arguments, name), name);
}

void mcpCopyText(Options& options, const QJsonObject& arguments, const QString& argument, const QString& option) {
  if (const auto text = mcpText(arguments, argument)) options.values.insert(option, *text);
}

}  // namespace cli
