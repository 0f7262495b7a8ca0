/*
 * Renders an effect as text in the form name(payload), or the bare name where the case has no
 * payload, as in "sleep". Two small helpers write the optional parts so that an absent value can
 * be told from an empty one. A default-constructed effect reads "noOp".
 */
#include "actions/ActionExecutionEffect.h"

#include "common/Overloaded.h"

namespace actions {

namespace {

// The quotes separate a missing text from a present one: no value gives none, an empty text gives
// "" and the text none gives "none" in quotes.
QString optionalText(const std::optional<QString>& text) { return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("none"); }

// No list gives none and an empty list gives []; the entries -a and b give [-a, b], without
// quotes. Menu titles are a plain list that converts to a present optional, so a menu without
// titles reads menu([]).
QString optionalList(const std::optional<QStringList>& list) {
  return list ? QLatin1Char('[') + list->join(QStringLiteral(", ")) + QLatin1Char(']') : QStringLiteral("none");
}

}  // namespace

QString ActionExecutionEffect::debugDescription() const {
  using E = ActionExecutionEffect;
  // The lambdas leave their return type to deduction, and std::visit accepts them only while each
  // one yields a QString.
  return std::visit(
      common::Overloaded{
          [](const E::Notification& e) {
            // The three texts go into a single arg call, which fills all the markers in one pass,
            // so a "%2" inside a title stays as it is. The click action shows its kind, a space
            // and its URL.
            return QStringLiteral("notification(%1, %2, %3)")
                .arg(e.title, optionalText(e.informativeText), rawValue(e.clickAction.kind) + QLatin1Char(' ') + e.clickAction.url);
          },
          [](const E::OpenURL& e) { return QStringLiteral("openURL(%1, %2)").arg(e.url.toString(), optionalText(e.applicationPath)); },
          [](const E::OpenApp& e) {
            // The flags print as numbers: path /a, no hiding, no arguments and a switch set to
            // true give "openApp(/a, hide 0, none, switch 1)". An unset switch prints none, which
            // keeps it apart from 0.
            return QStringLiteral("openApp(%1, hide %2, %3, switch %4)")
                .arg(e.path)
                .arg(e.hideAppIfRunning)
                .arg(optionalList(e.launchArguments),
                     e.switchToPreviousApp ? QString::number(*e.switchToPreviousApp) : QStringLiteral("none"));
          },
          [](const E::OpenFile& e) { return QStringLiteral("openFile(%1, %2)").arg(e.url.toString(), optionalText(e.applicationPath)); },
          [](const E::OpenFolder& e) {
            return QStringLiteral("openFolder(%1, %2)").arg(e.url.toString(), optionalText(e.applicationPath));
          },
          [](const E::RunAppleScript& e) { return QStringLiteral("runAppleScript(%1)").arg(e.path); },
          [](const E::Menu& e) { return QStringLiteral("menu(%1)").arg(optionalList(e.titles)); },
          [](const E::ExecuteFile& e) { return QStringLiteral("executeFile(%1, %2)").arg(e.path, optionalList(e.arguments)); },
          [](const E::RunShellCommand& e) { return QStringLiteral("runShellCommand(%1)").arg(e.command); },
          [](const E::SimulateKeystroke& e) { return QStringLiteral("simulateKeystroke(%1)").arg(e.keystroke.description()); },
          [](const E::SwitchInputMethod& e) { return QStringLiteral("switchInputMethod(%1)").arg(e.inputSourceID); },
          [](const E::InsertText& e) { return QStringLiteral("insertText(%1, %2)").arg(rawValue(e.info.mode), e.info.text); },
          [](const E::GetFrontmostApp& e) { return QStringLiteral("getFrontmostApp(%1)").arg(rawValue(e.kind)); },
          [](const E::MoveResizeWindow& e) { return QStringLiteral("moveResizeWindow(%1)").arg(rawValue(e.layout)); },
          [](const E::CopyResponse& e) { return QStringLiteral("copyResponse(\"%1\")").arg(e.text); },
          [](const E::Alert& e) { return QStringLiteral("alert(%1, \"%2\")").arg(e.messageText, e.informativeText); },
          [](const E::OpenFinder&) { return QStringLiteral("openFinder"); },
          [](const E::ToggleConfigurationWindow&) { return QStringLiteral("toggleConfigurationWindow"); },
          [](const E::SwitchWindow&) { return QStringLiteral("switchWindow"); },
          [](const E::Sleep&) { return QStringLiteral("sleep"); },
          [](const E::ToggleInputActivityLogWindow&) { return QStringLiteral("toggleInputActivityLogWindow"); },
          [](const E::NoOp&) { return QStringLiteral("noOp"); },
      },
      value);
}

}  // namespace actions
