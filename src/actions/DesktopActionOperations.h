#pragma once
// The execution boundary on the desktop: each operation of an effect through
// the platform services. Failures the user can fix become the "Orvane Action
// Failed" notice; platform calls that should not fail become consent-gated
// internal reports (RuntimeErrorPresenter). Main thread; nothing here waits
// for an opened application or a started process. Requests that may take
// their time (starting a program through the desktop, a D-Bus service) run on
// a worker, in order, and their failures come back to the main thread.
#include <QString>
#include <functional>
#include <memory>

#include "actions/ActionExecutionBoundary.h"
#include "actions/ActionNotifier.h"
#include "actions/AppActivationHistory.h"
#include "actions/InputSourceManager.h"
#include "actions/ProcessLauncher.h"
#include "actions/RuntimeErrorPresenter.h"
#include "platform/Alerts.h"
#include "platform/ApplicationControl.h"
#include "platform/KeyEventPoster.h"
#include "platform/SystemPower.h"
#include "platform/Workspace.h"
#include "common/SerialQueue.h"

namespace actions {

class DesktopActionOperations final : public ActionExecutionBoundary {
 public:
  struct Dependencies {
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<platform::ApplicationControl> applications;
    std::shared_ptr<platform::KeyEventPoster> keyEventPoster;
    std::shared_ptr<platform::Alerts> alerts;
    std::shared_ptr<platform::SystemPower> power;
    std::shared_ptr<ActionNotifier> notifier;
    std::shared_ptr<RuntimeErrorPresenter> errors;
    std::shared_ptr<ProcessLauncher> processes;
    std::shared_ptr<InputSourceManager> inputSources;
    std::shared_ptr<AppActivationHistory> activationHistory;
    // This app's process: it is never hidden, and while it is in front the
    // hide option does not apply.
    qint64 ownProcessId = 0;
    // Puts an application first among the suggested disabled applications.
    std::function<void(const QString& path)> addSuggestedDisabledApplicationPath;
    // The shell's window commands.
    std::function<void()> toggleKeyBindingsWindow;
    std::function<void()> toggleInputActivityLogWindow;
    // Effects carried out by their own components; while one is missing its
    // action fails visibly.
    std::function<void(const Action::Kind::InsertTextInfo&)> insertText;
    // Runs on the background worker (it waits for the application's answers).
    std::function<void(const QStringList& titles)> pressMenuItems;
    std::function<void(Action::Kind::WindowLayoutKind)> moveResizeFrontWindow;
    // Runs work on the main thread after the current work (default: queued on
    // the Qt application).
    std::function<void(std::function<void()>)> runOnMainThreadLater;
    // Runs a desktop request away from the main thread, in order (default: a
    // worker thread of this object's own).
    std::function<void(std::function<void()>)> runInBackground;
  };

  static inline const QString frontmostAppFailureText = QStringLiteral("get_frontmost_app_failure");

  explicit DesktopActionOperations(Dependencies dependencies);
  ~DesktopActionOperations() override;  // finishes the requests handed to the worker

  void showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                        const ClickAction& clickAction) override;
  void open(const QUrl& url, const std::optional<QString>& applicationPath) override;
  void openApp(const QString& path, bool hideAppIfRunning, const std::optional<QStringList>& launchArguments,
               std::optional<bool> switchToPreviousApp) override;
  void runAppleScript(const QString& path) override;
  void pressMenuItems(const QStringList& titles) override;
  void performExecuteFile(const QString& path, const std::optional<QStringList>& arguments) override;
  void performRunShellCommand(const QString& command) override;
  bool postSimulatedKeystroke(const Keystroke& keystroke, bool keyDown) override;
  void performSwitchInputMethod(const QString& inputSourceID) override;
  void insertText(const Action::Kind::InsertTextInfo& info) override;
  QString performGetFrontmostApp(Action::Kind::GetFrontmostAppKind kind) override;
  void moveResizeFrontWindow(Action::Kind::WindowLayoutKind layout) override;
  void showAlert(const QString& messageText, const QString& informativeText) override;
  void openFinder() override;
  void performToggleConfigurationWindow() override;
  void switchWindow() override;
  void sleep() override;
  void toggleInputActivityLogWindow() override;

 private:
  std::optional<platform::ApplicationInfo> runningApplication(const QString& path) const;
  // Runs a request in the background; when it answers false, the failure of
  // that kind is reported on the main thread.
  // Runs `request` on the worker; when it fails, reports `failedKind` with
  // what `reason` finds (on the worker, as the file system stands then).
  void requestInBackground(std::function<bool(platform::ApplicationControl&)> request, Action::Kind::Case failedKind,
                           std::function<QString()> reason = {});

  Dependencies d;
  std::unique_ptr<common::SerialQueue> m_worker;  // when no runner was given
};

}  // namespace actions
