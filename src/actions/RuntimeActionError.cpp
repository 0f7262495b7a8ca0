/*
 * Builds the two texts that describe a failed action: an untranslated line for diagnostics and a
 * translated name for notices to the user. The two are independent of each other and keep no
 * state.
 */
#include "actions/RuntimeActionError.h"

#include <QCoreApplication>

#include "actions/ActionsTranslation.h"

namespace actions {

QString RuntimeActionError::errorDescription() const {
  QString text = QStringLiteral("Runtime action API failure. actionKind=") + actionKind + QStringLiteral(", operation=") +
                 operation;
  // Tests whether a code is present, not its value: a code of 0 still adds ", code=0", and without
  // a code the text ends after the operation.
  if (code) text += QStringLiteral(", code=") + QString::number(*code);
  return text;
}

QString failureDisplayName(Action::Kind::Case kindCase) {
  using C = Action::Kind::Case;
  // Stays in force for a value that matches no label. The switch has no default, so a compiler
  // that checks enum switches can point out a newly added case.
  const char* name = "Legacy Action";
  switch (kindCase) {
    case C::notification:
    case C::notificationWithClick: name = QT_TRANSLATE_NOOP("actions", "Notification"); break;
    case C::openURL: name = QT_TRANSLATE_NOOP("actions", "Open URL"); break;
    case C::openApp: name = QT_TRANSLATE_NOOP("actions", "Open App"); break;
    case C::openFile: name = QT_TRANSLATE_NOOP("actions", "Open File"); break;
    case C::openFolder: name = QT_TRANSLATE_NOOP("actions", "Open Folder"); break;
    case C::runAppleScript: name = QT_TRANSLATE_NOOP("actions", "AppleScript"); break;
    case C::menu:
    case C::menuCommand: name = QT_TRANSLATE_NOOP("actions", "Menu Command"); break;
    case C::executeFile: name = QT_TRANSLATE_NOOP("actions", "Execute File"); break;
    case C::runShellCommand: name = QT_TRANSLATE_NOOP("actions", "Shell Command"); break;
    case C::simulateKeystroke: name = QT_TRANSLATE_NOOP("actions", "Simulated Keystroke"); break;
    case C::switchInputMethod: name = QT_TRANSLATE_NOOP("actions", "Switch Input Method"); break;
    case C::moveResizeWindow: name = QT_TRANSLATE_NOOP("actions", "Window Layout"); break;
    case C::getFrontmostApp: name = QT_TRANSLATE_NOOP("actions", "Get Frontmost App"); break;
    case C::getLeaderKey: name = QT_TRANSLATE_NOOP("actions", "Get Leader Key"); break;
    case C::insertText: name = QT_TRANSLATE_NOOP("actions", "Insert Text"); break;
    case C::openFinder: name = QT_TRANSLATE_NOOP("actions", "Open File Manager"); break;
    case C::toggleConfigurationWindow: name = QT_TRANSLATE_NOOP("actions", "Key Bindings Window"); break;
    case C::switchWindow: name = QT_TRANSLATE_NOOP("actions", "Switch Window"); break;
    case C::sleep: name = QT_TRANSLATE_NOOP("actions", "Sleep"); break;
    case C::toggleInputActivityLogWindow: name = QT_TRANSLATE_NOOP("actions", "Input Activity Log"); break;
    // These kinds share one generic name, so a notice cannot tell them apart; the diagnostics line
    // carries its own kind name.
    case C::focusBrowserTab:
    case C::continueFromInterruption:
    case C::stopKeySequenceAfterDelay:
    case C::internalMethod:
    case C::reWaitTriggerKeys: name = QT_TRANSLATE_NOOP("actions", "Legacy Action"); break;
  }
  // QT_TRANSLATE_NOOP only marks a literal for extraction and returns it unchanged, so the lookup
  // has to happen here, on each call. A name left out of the marking would not be collected for
  // translation.
  return tr(name);
}

}  // namespace actions
