#pragma once
// Everything the execution coordinator may ask of the desktop, one operation
// per effect that needs the platform. The coordinator reaches the platform
// only through this interface; the desktop implementation lives beside it and
// tests record the calls. All operations run on the main thread and return
// without waiting for the platform: failures found later are reported through
// RuntimeErrorPresenter by the implementation itself.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "model/Action.h"
#include "model/Keystroke.h"

namespace actions {

class ActionExecutionBoundary {
 public:
  using ClickAction = Action::Kind::NotificationClickAction;

  virtual ~ActionExecutionBoundary() = default;

  // Posts a user notification (no fallback).
  virtual void showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                                const ClickAction& clickAction) = 0;
  // Opens a URL, file or folder (a folder's URL ends in "/"), with the
  // application at `applicationPath` when one is given.
  virtual void open(const QUrl& url, const std::optional<QString>& applicationPath) = 0;
  virtual void openApp(const QString& path, bool hideAppIfRunning, const std::optional<QStringList>& launchArguments,
                       std::optional<bool> switchToPreviousApp) = 0;
  virtual void runAppleScript(const QString& path) = 0;
  virtual void pressMenuItems(const QStringList& titles) = 0;
  virtual void performExecuteFile(const QString& path, const std::optional<QStringList>& arguments) = 0;
  virtual void performRunShellCommand(const QString& command) = 0;
  // Posts the key-down or the key-up of a simulated keystroke as marked
  // events; false when posting failed.
  virtual bool postSimulatedKeystroke(const Keystroke& keystroke, bool keyDown) = 0;
  virtual void performSwitchInputMethod(const QString& inputSourceID) = 0;
  virtual void insertText(const Action::Kind::InsertTextInfo& info) = 0;
  // The frontmost application's detail of that kind, or "get_frontmost_app_failure".
  virtual QString performGetFrontmostApp(Action::Kind::GetFrontmostAppKind kind) = 0;
  virtual void moveResizeFrontWindow(Action::Kind::WindowLayoutKind layout) = 0;
  // A critical alert with one "Cancel" button; returns at once.
  virtual void showAlert(const QString& messageText, const QString& informativeText) = 0;
  virtual void openFinder() = 0;
  virtual void performToggleConfigurationWindow() = 0;
  virtual void switchWindow() = 0;
  virtual void sleep() = 0;
  virtual void toggleInputActivityLogWindow() = 0;
};

}  // namespace actions
