/*
 * Carries out planned effects through the platform services and turns refusals into reports.
 * Requests that may be slow go through requestInBackground: the worker runs them, and a failure
 * travels back through runOnMainThreadLater to the error presenter. openApp first tries to switch
 * back, hide or activate, and launches only when none of these applied. Other services may be
 * missing and are tested before use, but d.errors is used unchecked, so whoever builds the object
 * must supply it.
 */
#include "actions/DesktopActionOperations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include "actions/ActionsTranslation.h"

namespace actions {

using Case = Action::Kind::Case;

// Runners given by the caller are kept; only missing ones get a default, and the worker thread
// exists only when no background runner was given.
DesktopActionOperations::DesktopActionOperations(Dependencies dependencies) : d(std::move(dependencies)) {
  if (!d.runOnMainThreadLater) {
    d.runOnMainThreadLater = [](std::function<void()> work) {
      if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
      } else {
        work();
      }
    };
  }
  if (!d.runInBackground) {
    m_worker = std::make_unique<common::SerialQueue>("desktop-requests");
    // The default runner holds a plain pointer to the worker, so it is valid only as long as
    // m_worker is.
    d.runInBackground = [worker = m_worker.get()](std::function<void()> work) { worker->async(std::move(work)); };
  }
}

// The worker goes first, while the members in d still exist for requests that are finishing.
DesktopActionOperations::~DesktopActionOperations() { m_worker.reset(); }

// The task copies the shared pointers and the main-thread runner instead of capturing this, so a
// late failure report does not depend on this object. A missing application control counts as a
// failed request.
void DesktopActionOperations::requestInBackground(std::function<bool(platform::ApplicationControl&)> request,
                                                  Action::Kind::Case failedKind, std::function<QString()> reason) {
  d.runInBackground([applications = d.applications, errors = d.errors, back = d.runOnMainThreadLater,
                     request = std::move(request), failedKind, reason = std::move(reason)] {
    if (applications && request(*applications)) return;
    // The capture calls reason before back is entered, so the file check happens on the worker and
    // only the finished text crosses to the main thread.
    back([errors, failedKind, why = reason ? reason() : QString()] { errors->actionFailed(failedKind, why); });
  });
}

namespace {

// Why a file, folder or application at `path` did not open.
QString pathFailureReason(const QString& path) {
  // Separates a missing path, which the user can correct, from one that exists but that nothing
  // opened.
  if (!QFileInfo::exists(path)) return tr("\u201C%1\u201D does not exist.").arg(path);
  return tr("No application on this desktop opened \u201C%1\u201D.").arg(path);
}

QString urlFailureReason(const QUrl& url) {
  if (url.isLocalFile()) return pathFailureReason(url.toLocalFile());
  return tr("No application on this desktop opened \u201C%1\u201D.").arg(url.toDisplayString());
}

}  // namespace

void DesktopActionOperations::showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                                               const ClickAction& clickAction) {
  if (d.notifier) d.notifier->showNotification(messageText, informativeText, clickAction, nullptr);
}

void DesktopActionOperations::open(const QUrl& url, const std::optional<QString>& applicationPath) {
  // An empty application path is treated like none, so the URL then opens with the default
  // application.
  if (applicationPath && !applicationPath->isEmpty()) {
    // Whichever effect it was, a named application that fails reads "Open URL".
    requestInBackground([url, path = *applicationPath](platform::ApplicationControl& c) { return c.open(url, path); },
                        Case::openURL, [url, path = *applicationPath] {
                          // The application is checked before the URL, so if both are missing the
                          // message names the application.
                          if (!QFileInfo::exists(path)) return pathFailureReason(path);
                          return urlFailureReason(url);
                        });
    return;
  }
  // Only the trailing slash marks a folder; the disk is not consulted. A local "/tmp/docs/"
  // reports as openFolder, "/tmp/docs" as openFile, and a URL that is not local as openURL.
  const bool isFolder = url.isLocalFile() && url.path().endsWith(QLatin1Char('/'));
  requestInBackground([url](platform::ApplicationControl& c) { return c.open(url); },
                      isFolder ? Case::openFolder : url.isLocalFile() ? Case::openFile : Case::openURL,
                      [url] { return urlFailureReason(url); });
}

std::optional<platform::ApplicationInfo> DesktopActionOperations::runningApplication(const QString& path) const {
  if (!d.workspace) return std::nullopt;
  for (const platform::ApplicationInfo& app : d.workspace->runningApplications()) {
    // This app's own process is skipped, so a binding that names this app finds no running
    // instance and goes on to launch.
    if (app.processId != d.ownProcessId && d.workspace->isSame(app, path)) return app;
  }
  return std::nullopt;
}

void DesktopActionOperations::openApp(const QString& path, bool hideAppIfRunning,
                                      const std::optional<QStringList>& launchArguments,
                                      std::optional<bool> switchToPreviousApp) {
  const auto isRequested = [&](const platform::ApplicationInfo& app) {
    return d.workspace && d.workspace->isSame(app, path);
  };
  // 1. Pressed while the application is in front: back to the one used before.
  if (switchToPreviousApp.value_or(false) && d.activationHistory) {
    const auto last = d.activationHistory->snapshot().lastActiveNonThisApp;
    if (last && isRequested(*last)) {
      // With A second last and B last, a binding for B activates A and stops, whatever activate
      // answers. With no second last application, control falls through to the hide step.
      if (const auto previous = d.activationHistory->snapshot().secondLastActiveNonThisApp) {
        if (d.applications) d.applications->activate(*previous);
        return;
      }
    }
  }
  // 2. Or hide it, unless this app is the one in front.
  if (hideAppIfRunning && d.activationHistory) {
    const auto last = d.activationHistory->snapshot().lastActiveNonThisApp;
    const auto front = d.workspace ? d.workspace->frontmostApplication() : std::nullopt;
    const bool thisAppActive = front && front->processId == d.ownProcessId;
    if (last && !thisAppActive && isRequested(*last)) {
      if (d.applications) d.applications->hide(*last);
      return;
    }
  }
  // 3. Open: a running application comes forward instead of starting again.
  if (d.applications) {
    // A refused activation is not reported; it falls through to a launch. Launch arguments are
    // used only there, so an application that comes forward never receives them.
    if (const auto running = runningApplication(path); running && d.applications->activate(*running)) return;
  }
  requestInBackground([path, arguments = launchArguments.value_or(QStringList())](
                          platform::ApplicationControl& c) { return c.launch(path, arguments); },
                      Case::openApp, [path] {
                        if (!QFileInfo::exists(path)) return pathFailureReason(path);
                        return tr("\u201C%1\u201D could not be started.").arg(path);
                      });
}

void DesktopActionOperations::runAppleScript(const QString&) {
  // There are no AppleScript files to run on this desktop.
  d.errors->actionFailed(Case::runAppleScript);
}

void DesktopActionOperations::pressMenuItems(const QStringList& titles) {
  if (d.pressMenuItems) {
    // Each step of the walk waits for the application: on the worker.
    d.runInBackground([press = d.pressMenuItems, titles] { press(titles); });
  } else {
    d.errors->actionFailed(Case::menuCommand);
  }
}

void DesktopActionOperations::performExecuteFile(const QString& path, const std::optional<QStringList>& arguments) {
  if (d.processes) {
    d.processes->performExecuteFile(path, arguments.value_or(QStringList()));
  } else {
    d.errors->actionFailed(Case::executeFile);
  }
}

void DesktopActionOperations::performRunShellCommand(const QString& command) {
  if (d.processes) {
    d.processes->performRunShellCommand(command);
  } else {
    d.errors->actionFailed(Case::runShellCommand);
  }
}

bool DesktopActionOperations::postSimulatedKeystroke(const Keystroke& keystroke, bool keyDown) {
  if (!d.keyEventPoster) return false;
  return keyDown ? keystroke.keyDown(*d.keyEventPoster) : keystroke.keyUp(*d.keyEventPoster);
}

void DesktopActionOperations::performSwitchInputMethod(const QString& inputSourceID) {
  // A missing manager and a refused selection end in the same report.
  if (d.inputSources && d.inputSources->select(inputSourceID)) return;
  d.errors->internalFailure(Case::switchInputMethod, QStringLiteral("findInputSource"));
}

void DesktopActionOperations::insertText(const Action::Kind::InsertTextInfo& info) {
  if (d.insertText) {
    d.insertText(info);
  } else {
    d.errors->actionFailed(Case::insertText);
  }
}

QString DesktopActionOperations::performGetFrontmostApp(Action::Kind::GetFrontmostAppKind kind) {
  const auto front = d.workspace ? d.workspace->frontmostApplication() : std::nullopt;
  if (!front) {
    d.errors->internalFailure(Case::getFrontmostApp, QStringLiteral("frontmostApplication"));
    return frontmostAppFailureText;
  }
  // The suggestion is made before the answer is chosen, so it happens even when the requested
  // field turns out empty.
  if (!front->path.isEmpty() && d.addSuggestedDisabledApplicationPath) d.addSuggestedDisabledApplicationPath(front->path);
  QString answer;
  switch (kind) {
    case Action::Kind::GetFrontmostAppKind::bundleURL: answer = front->path; break;
    case Action::Kind::GetFrontmostAppKind::localizedName: answer = front->name; break;
    case Action::Kind::GetFrontmostAppKind::bundleIdentifier: answer = front->bundleIdentifier; break;
  }
  // The caller always gets non-empty text: an empty field yields the failure text too, though
  // without the internal report made when no application is in front.
  return answer.isEmpty() ? frontmostAppFailureText : answer;
}

void DesktopActionOperations::moveResizeFrontWindow(Action::Kind::WindowLayoutKind layout) {
  if (d.moveResizeFrontWindow) {
    d.moveResizeFrontWindow(layout);
  } else {
    d.errors->actionFailed(Case::moveResizeWindow);
  }
}

void DesktopActionOperations::showAlert(const QString& messageText, const QString& informativeText) {
  if (d.alerts) d.alerts->showCriticalAlert(messageText, informativeText);
}

void DesktopActionOperations::openFinder() {
  // No reason is passed, so a failure is reported with an empty explanation.
  requestInBackground([](platform::ApplicationControl& c) { return c.openFileManager(); }, Case::openFinder);
}

void DesktopActionOperations::performToggleConfigurationWindow() {
  if (!d.toggleKeyBindingsWindow) return;
  // Queued rather than called, so the window changes after the current action has finished.
  d.runOnMainThreadLater(d.toggleKeyBindingsWindow);
}

void DesktopActionOperations::switchWindow() {
  const auto front = d.workspace ? d.workspace->frontmostApplication() : std::nullopt;
  if (!front) {
    d.errors->internalFailure(Case::switchWindow, QStringLiteral("frontmostApplication"));
    return;
  }
  const std::vector<quint64> windows = d.applications ? d.applications->windows(*front) : std::vector<quint64>{};
  // A single window leaves nothing to switch to. A missing application control also gives an empty
  // list and returns here, so the call below can use d.applications without a test.
  if (windows.size() < 2) {
    d.errors->internalFailure(Case::switchWindow, QStringLiteral("copyWindowsAttribute"));
    return;
  }
  // Index 1 is the second window in the order the platform lists them, so the choice depends on
  // that order.
  if (!d.applications->activateWindow(windows[1])) {
    d.errors->internalFailure(Case::switchWindow, QStringLiteral("raiseWindow"));
  }
}

void DesktopActionOperations::sleep() {
  // Captures the presenter rather than this, because the answer may arrive long after the call
  // returned.
  const auto report = [errors = d.errors](platform::SystemPower::Outcome outcome) {
    switch (outcome) {
      case platform::SystemPower::Outcome::requested: return;
      case platform::SystemPower::Outcome::serviceUnavailable:
        errors->internalFailure(Case::sleep, QStringLiteral("createTargetDescriptor"));
        return;
      case platform::SystemPower::Outcome::refused:
        errors->internalFailure(Case::sleep, QStringLiteral("sendAppleEvent"));
        return;
    }
  };
  // The answer comes later: logind may take seconds, and the main thread does not wait.
  if (d.power) {
    d.power->suspend(report);
  } else {
    // Without a power service the same handler runs at once, so this case reads like an
    // unavailable service.
    report(platform::SystemPower::Outcome::serviceUnavailable);
  }
}

void DesktopActionOperations::toggleInputActivityLogWindow() {
  if (d.toggleInputActivityLogWindow) d.toggleInputActivityLogWindow();
}

}  // namespace actions
