#pragma once
// Small helpers used across the app: the scripts folder, the per-action
// trigger counters and relaunching.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/UserDefaults.h"
#include "model/Action.h"

struct FileHelper {
  // The folder for the user's script files, created when missing. When it
  // cannot be created the failure is reported and the path is returned anyway.
  static QString getApplicationScriptsDirectoryURL();
};

// How often each action has run, kept in the "<bundle id>.statistic.actions"
// user-defaults suite keyed by the action's JSON text. Written, never read back.
struct Statistic {
  // The counters' suite over the standard user defaults (the standard suite
  // itself, after a soft assertion, when the suite cannot be made).
  static std::shared_ptr<platform::UserDefaults> actionsUserDefaults(
      const std::shared_ptr<platform::UserDefaults>& standard);
  static void incrementTriggerCount(const Action& action, platform::UserDefaults& counters);
  // The counter key of an action, or nothing when it cannot be encoded.
  static std::optional<QString> jsonTextForAction(const Action& action);
  // The suite's name: "name.tirl.Orvane.statistic.actions".
  static QString actionsSuiteName();
};

// Ends the app and starts it again. The executable is started directly with an
// argument list, never through a shell, so its path cannot change what runs.
class ApplicationRelauncher {
 public:
  struct Options {
    QString program;          // empty: this process's executable
    QStringList arguments;    // passed unchanged to the new process
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;  // default: QProcess
    std::function<void()> terminate;          // default: quit the Qt application
    std::function<void(double seconds)> wait;  // default: sleep the thread
    bool runAtProcessExit = true;              // register runPendingRelaunch() with atexit
  };

  ApplicationRelauncher();
  explicit ApplicationRelauncher(Options options);
  ~ApplicationRelauncher();
  ApplicationRelauncher(const ApplicationRelauncher&) = delete;
  ApplicationRelauncher& operator=(const ApplicationRelauncher&) = delete;

  // Asks the app to terminate now; once it has ended (at process exit, when its
  // single-instance mark is released) waits `delaySeconds` and starts it again.
  void relaunch(double delaySeconds);
  // Waits and starts the pending relaunch; false when none was pending or the
  // start failed. Runs at most once per relaunch().
  bool runPendingRelaunch();
  bool hasPendingRelaunch() const { return m_pendingDelay.has_value(); }

 private:
  Options m_options;
  std::optional<double> m_pendingDelay;
  bool m_registeredAtExit = false;
};
