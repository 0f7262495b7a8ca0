/*
 * Turns a failed menu press into the text a user reads. errorDescription picks the message for the
 * kind of failure, then adds the context's two-line summary, which in turn takes its first line
 * from appDescription. Where the accessibility bus refused the press, the numeric code goes
 * through the static description as well. The methods only read the struct's fields, so they may
 * be called in any order.
 */
#include "actions/AccessibilityMenuPressingFailure.h"

#include <QCoreApplication>

#include "actions/ActionsTranslation.h"

namespace actions {

// An empty name or identifier counts as missing: an empty name with the identifier "a.b" gives
// "Unknown application (a.b)", and a name without an identifier stands alone.
QString AccessibilityMenuPressingFailure::Context::appDescription() const {
  QString text = applicationName && !applicationName->isEmpty() ? *applicationName : tr("Unknown application");
  if (bundleIdentifier && !bundleIdentifier->isEmpty()) text += QStringLiteral(" (") + *bundleIdentifier + ')';
  return text;
}

QString AccessibilityMenuPressingFailure::Context::diagnosticDescription() const {
  const QString path = menuPath.isEmpty() ? tr("(empty)") : menuPath.join(QStringLiteral(" > "));
  return tr("App") + QStringLiteral(": ") + appDescription() + '\n' + tr("Menu path") + QStringLiteral(": ") + path;
}

QString AccessibilityMenuPressingFailure::description(int code) {
  switch (code) {
    case 0: return tr("success.");
    case -25200: return tr("failure - the accessibility bus reported a generic failure.");
    case -25201: return tr("illegalArgument - the accessibility request was malformed.");
    case -25202: return tr("invalidUIElement - the target menu item disappeared before it could be pressed.");
    case -25203: return tr("invalidUIElementObserver - the accessibility observer is no longer valid.");
    case -25204: return tr("cannotComplete - the target app did not answer the request on the accessibility bus.");
    case -25205: return tr("attributeUnsupported - the target UI element does not support the requested attribute.");
    case -25206: return tr("actionUnsupported - this item offers no press action.");
    case -25207: return tr("notificationUnsupported.");
    case -25208: return tr("notImplemented - the target app does not implement this accessibility request.");
    case -25209: return tr("notificationAlreadyRegistered.");
    case -25210: return tr("notificationNotRegistered.");
    case -25211: return tr("apiDisabled - the accessibility bus may be turned off (enable assistive technologies in the desktop settings).");
    case -25212: return tr("noValue - the requested accessibility value is unavailable.");
    case -25213:
      return tr("parameterizedAttributeUnsupported - the target UI element does not support the requested "
                "parameterized attribute.");
    case -25214: return tr("notEnoughPrecision.");
    // A code without a text of its own is shown as its bare number, so 7 gives "7" and the report
    // still carries the value.
    default: return QString::number(code);
  }
}

// The switch has no default, so a compiler can warn when a new Kind lacks a case; without one the
// text would open with an empty first part.
QString AccessibilityMenuPressingFailure::errorDescription() const {
  QString first;
  QString appended;
  switch (kind) {
    case Kind::emptyMenuPath: first = tr("The menu command is empty."); break;
    case Kind::notApplicationRole:
      first = tr("The focused accessibility element is not an application. Role: %1.")
                  .arg(role ? *role : QStringLiteral("nil"));
      break;
    case Kind::menuBarNotExist: first = tr("Orvane could not find the menu bar for the focused app."); break;
    case Kind::submenuNotExist:
      // depth counts from zero and readers count from one: a depth of 0 is shown as menu level 1.
      first = tr("Orvane found \"%1\" at menu level %2, but it does not expose a submenu.").arg(title).arg(depth + 1);
      break;
    case Kind::menuItemNotExist:
      first = tr("Orvane could not find \"%1\" at menu level %2.").arg(title).arg(depth + 1);
      // The blank line sets this hint apart as a paragraph of its own below the menu path.
      appended = QStringLiteral("\n\n") +
                 tr("Menu commands depend on the focused app, its localization, and whether the menu item is "
                    "currently available.");
      break;
    case Kind::accessibilityPerformActionFailure:
      first = tr("Orvane found the menu item but %1 refused the press action on the accessibility bus.")
                  .arg(context.appDescription());
      // A single line break here makes the code's text a third line under "App" and "Menu path".
      appended = QStringLiteral("\n") + tr("Accessibility error") + QStringLiteral(": ") + description(error);
      break;
  }
  return first + QStringLiteral("\n\n") + context.diagnosticDescription() + appended;
}

}  // namespace actions
