#include "actions/RuntimeActionError.h"

#include <QCoreApplication>

namespace actions {

QString RuntimeActionError::errorDescription() const {
  QString text = QStringLiteral("Runtime action API failure. actionKind=") + actionKind + QStringLiteral(", operation=") +
                 operation;
  if (code) text += QStringLiteral(", code=") + QString::number(*code);
  return text;
}

QString failureDisplayName(Action::Kind::Case kindCase) {
  using C = Action::Kind::Case;
  const char* name = "Legacy Action";
  switch (kindCase) {
    case C::notification:
    case C::notificationWithClick: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Notification"); break;
    case C::openURL: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Open URL"); break;
    case C::openApp: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Open App"); break;
    case C::openFile: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Open File"); break;
    case C::openFolder: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Open Folder"); break;
    case C::runAppleScript: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "AppleScript"); break;
    case C::menu:
    case C::menuCommand: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Menu Command"); break;
    case C::executeFile: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Execute File"); break;
    case C::runShellCommand: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Shell Command"); break;
    case C::simulateKeystroke: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Simulated Keystroke"); break;
    case C::switchInputMethod: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Switch Input Method"); break;
    case C::moveResizeWindow: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Window Layout"); break;
    case C::getFrontmostApp: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Get Frontmost App"); break;
    case C::getLeaderKey: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Get Leader Key"); break;
    case C::insertText: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Insert Text"); break;
    case C::openFinder: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Open File Manager"); break;
    case C::toggleConfigurationWindow: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Key Bindings Window"); break;
    case C::switchWindow: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Switch Window"); break;
    case C::sleep: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Sleep"); break;
    case C::toggleInputActivityLogWindow: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Input Activity Log"); break;
    case C::focusBrowserTab:
    case C::continueFromInterruption:
    case C::stopKeySequenceAfterDelay:
    case C::internalMethod:
    case C::reWaitTriggerKeys: name = QT_TRANSLATE_NOOP("RuntimeErrorPresenter", "Legacy Action"); break;
  }
  return QCoreApplication::translate("RuntimeErrorPresenter", name);
}

}  // namespace actions
