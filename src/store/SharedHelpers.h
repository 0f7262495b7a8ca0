#pragma once
// Small helpers used across the app: a two-way union, the app's general JSON
// coders, the scripts folder, the per-action trigger counters, alerts,
// relaunching, a diagnostic description of a running application, the app's
// silent print, the single-instance test and fixed URLs.
#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "common/JSONDecoder.h"
#include "platform/UserDefaults.h"
#include "model/Action.h"

// A value of one of two types, `left` first.
template <class L, class R>
struct Either {
  std::variant<L, R> value;

  static Either left(L v) { return Either{std::variant<L, R>(std::in_place_index<0>, std::move(v))}; }
  static Either right(R v) { return Either{std::variant<L, R>(std::in_place_index<1>, std::move(v))}; }
  bool isLeft() const { return value.index() == 0; }
  bool isRight() const { return value.index() == 1; }
  const L* leftValue() const { return value.index() == 0 ? &std::get<0>(value) : nullptr; }
  const R* rightValue() const { return value.index() == 1 ? &std::get<1>(value) : nullptr; }

  bool operator==(const Either& other) const { return value == other.value; }
};

// The app's general JSON encoder: pretty-printed, "/" written as "\/" as the
// original encoder did, so counter keys written earlier stay the same.
QByteArray appEncode(const QJsonValue& value);
// The app's general JSON decoder (default settings).
common::JSONDecoder appDecode(const QByteArray& bytes);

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

// What the shell's diagnostics say about one running application.
struct RunningApplicationDetails {
  QString description;
  QString debugDescription;
  bool isActive = false;
  std::optional<QString> localizedName;
  std::optional<QString> bundleIdentifier;
  qint64 executableArchitecture = 0;
  std::optional<QString> executableURL;
  std::optional<QDateTime> launchDate;
  bool isFinishedLaunching = true;
  qint64 processIdentifier = 0;
  bool ownsMenuBar = false;
};
QString customizedDescription(const RunningApplicationDetails& app);

// The app's own print: builds nothing and writes nothing, so diagnostic lines
// never reach a console.
template <class... Values>
inline void print(const Values&...) {}

struct RunningApplicationSnapshot {
  std::optional<QString> bundleIdentifier;
  qint32 processIdentifier = 0;
  bool operator==(const RunningApplicationSnapshot&) const = default;
};

struct SingleInstancePolicy {
  static bool hasAnotherInstance(const std::optional<QString>& bundleIdentifier, qint32 currentProcessIdentifier,
                                 const std::vector<RunningApplicationSnapshot>& runningApplications);
};

// A URL written in the program. A text that does not parse is a programming
// error: it is reported as a soft assertion and the root folder's URL is used.
QUrl knownValidURL(const QString& text);
