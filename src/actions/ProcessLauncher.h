#pragma once
// Starts the child processes of the Execute File and Shell Command actions
// without waiting for them. What a process writes to its standard error until
// it ends is shown in an alert; a process still running after the time-out
// (10 s) is ended and the time-out alert is shown.
//
// The executable is started directly with an argument list (never through a
// shell built from text); a shell command runs as the user's login shell with
// "-lc" and the command as one argument. Standard output goes to /dev/null, so
// a chatty process never stalls on a full pipe.
//
// Each process leads a process group of its own. The time-out and the error
// capture follow that process alone: a program it started in the background
// (`sleep 30 &`, a browser that xdg-open starts) may keep the error pipe open
// long after, and neither delays the alert nor counts as running. The ended
// process is reaped at once; what its background programs write later is read
// and dropped, so they neither block on a full pipe nor die of SIGPIPE. The
// time-out sends SIGTERM to the whole group, and SIGKILL after a grace period
// when the process still runs. The child's end is tracked, so no signal ever
// goes to a process id that has been reaped and perhaps reused. Standard error
// shown is bounded; the alert says when it was cut.
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/Clock.h"
#include "model/Action.h"

namespace actions {

class ProcessLauncher {
 public:
  struct Dependencies {
    // Shows a critical alert with one "Cancel" button; any thread, returns at once.
    std::function<void(const QString& messageText)> showAlert;
    // Runs the time-out; may fire on any thread.
    std::shared_ptr<common::Scheduler> scheduler;
    // The user's notice that the action could not run (a process that could
    // not be started at all).
    std::function<void(Action::Kind::Case kind)> actionFailed;
    double timeoutSeconds = 10;
    // Between SIGTERM and SIGKILL at the time-out.
    double terminationGraceSeconds = 3;
    qsizetype maximumShownErrorBytes = 64 * 1024;
  };

  explicit ProcessLauncher(Dependencies dependencies);
  ~ProcessLauncher();

  // `kind` is the action kind reported when the process cannot be started.
  // True when it started.
  bool launchExecutableFile(const QString& path, const QStringList& arguments, Action::Kind::Case kind);
  bool performExecuteFile(const QString& path, const QStringList& arguments) {
    return launchExecutableFile(path, arguments, Action::Kind::Case::executeFile);
  }
  bool performRunShellCommand(const QString& command) {
    return launchExecutableFile(loginShell(), {QStringLiteral("-lc"), command}, Action::Kind::Case::runShellCommand);
  }

  // The user's login shell from the password database, else /bin/sh.
  static QString loginShell();
  // The standard-error alert's text.
  static QString errorOutputMessage(const QString& output, const QString& path, const QStringList& arguments);
  static QString timeoutMessage(const QString& path);

  // Blocks until every started process has ended and its output was handled
  // (tests and shut-down). Programs they left running in the background do
  // not count.
  void waitUntilIdle();
  // Sends SIGTERM to the group of every started process still running, as
  // its time-out would; the launcher does this when it goes away (the app's
  // end), so no action's process outlives the app.
  void endRunningProcesses();

 private:
  struct Tracker;
  Dependencies d;
  std::shared_ptr<Tracker> m_tracker;
};

}  // namespace actions
