#pragma once
// The one object through which the app starts, runs and stops. It wires the
// subsystems in a fixed order (store error hooks, developer arguments,
// registered defaults, single instance, URL commands, the launch-window
// decision, diagnostics, the tool's change signal, the first load, migrations,
// the engine, activation tracking), keeps the engine's rows in step with the
// frontmost application and the configuration, and at the end waits for
// pending writes and stops the engine. Main thread only.
//
// Windows, the tray, notifications and input sources are reached through
// hooks, so the delegate is tested without a screen.
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppActivation.h"
#include "app/LaunchArguments.h"
#include "app/URLCommandQueue.h"
#include "model/Action.h"
#include "model/FlatKeysAndActionRow.h"
#include "platform/Workspace.h"
#include "store/ConfigurationErrorReporting.h"

class ConfigurationStore;
class PreferencesManager;
class InputActivityRecorder;
class NotificationCenter;
class EngineControl;
namespace common {
class Clock;
class Scheduler;
class ChangeSignalRegistration;
class SerialQueue;
}  // namespace common
namespace platform {
class UserDefaults;
}

// Where a request for notification permission comes from.
enum class NotificationAuthorizationContext { editorSave, importedBindings, externalConfigChange };

struct ShellHooks {
  enum class AlertStyle { informational, warning, critical };

  // Windows (the key-bindings window, settings, the hint window for UI tests).
  std::function<void()> showKeyBindingsWindow;
  std::function<void()> toggleKeyBindingsWindow;
  std::function<void()> hideKeyBindingsWindowIfLoaded;
  std::function<void(std::optional<settings::SettingsPane>)> showSettingsWindow;
  std::function<bool()> isHintWindowVisible;
  std::function<void(const std::optional<QString>& searchQuery)> showHintWindowForUITesting;
  // The tray icon and its menu.
  std::function<void()> setStatusItem;
  // Whether the desktop has a tray to show the icon in (none: always).
  std::function<bool()> canShowStatusItem;
  std::function<void()> updateStatusMenuPresentation;
  std::function<void(const QString& notificationName)> handleOrvaneStateChanged;
  // A modal alert; returns the index of the chosen button (-1 when the run
  // ended while it was open).
  std::function<int(AlertStyle, const QString& message, const QString& informative, const QStringList& buttons)> runAlert;
  // Whether a modal loop (an alert, a dialog, a menu) runs now: URL commands
  // wait for its end.
  std::function<bool()> isInsideModalLoop;
  std::function<void()> activateApp;
  // Opens a URL with the desktop's application for it; `failed`, when given,
  // runs later (on the main thread) when no application opened it.
  std::function<void(const QUrl&, std::function<void()> failed)> openURL;
  // Input sources: the selectable ids (loaded on first use), and selecting one.
  std::function<QStringList()> inputSourceIDs;
  std::function<void()> reloadInputSources;
  std::function<bool(const QString& id)> selectInputSource;
  // Notification permission for newly added notification rows; the pending
  // flag left when the app was not active.
  std::function<void(const std::vector<FlatKeysAndActionRow>&, NotificationAuthorizationContext)> ensureNotificationAuthorization;
  std::function<bool()> takePendingExternalChangeCheck;
  // The configuration store's runtime-error reports (installed first thing).
  ConfigurationStoreRuntimeErrorHooks::ShowNotification showNotification;
  std::function<void(const QString& message, double duration, const std::optional<QString>& symbolName)> showToast;
  // An alert that does not wait for the user (a configuration file that could not be loaded).
  ConfigurationStoreRuntimeErrorHooks::ShowAlert showStoreAlert;
  // Hands a store error to the diagnostics client (only called with consent).
  ConfigurationStoreRuntimeErrorHooks::NotifyError reportStoreError;
  // Start the diagnostics client (only called with consent).
  std::function<void()> startDiagnostics;
  // Ends the run (the event loop) and restarts the program after a delay.
  std::function<void()> terminate;
  std::function<void(double delay)> relaunch;
};

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  struct Dependencies {
    QStringList arguments;  // without the program name
    QProcessEnvironment environment;
    std::shared_ptr<platform::UserDefaults> userDefaults;
    PreferencesManager* preferences = nullptr;
    ConfigurationStore* store = nullptr;
    EngineControl* engine = nullptr;
    std::shared_ptr<platform::Workspace> workspace;
    InputActivityRecorder* recorder = nullptr;
    NotificationCenter* notificationCenter = nullptr;
    std::shared_ptr<common::Clock> clock;
    // Runs URL commands that had to wait (main thread); a QtScheduler when none.
    std::shared_ptr<common::Scheduler> scheduler;
    std::shared_ptr<actions::AppActivationHistory> activationHistory;
    // This process's own application (activations of it are not recorded).
    qint64 currentProcessId = 0;
    // Whether another live instance holds the single-instance mark.
    std::function<bool()> hasAnotherInstance;
    // Number of key names of the current layout and of the default layout.
    std::function<std::pair<int, int>()> keyNameTableCounts;
    // Whether the engine's bindings are built on a worker thread (the app);
    // otherwise each refresh builds them at once.
    bool buildsEngineBindingsAway = false;
    ShellHooks hooks;
  };

  explicit AppDelegate(Dependencies dependencies, QObject* parent = nullptr);
  ~AppDelegate() override;

  // The launch phases, in order. willFinishLaunching returns false when the
  // app must quit (another instance, an invalid debug key-bindings file).
  bool willFinishLaunching();
  void didFinishLaunching();
  void willTerminate();

  // A URL command from another program. It runs now, or once a modal loop or
  // the command before it has ended (URLCommandQueue).
  void handleURL(const std::optional<QString>& urlText);
  // Drops the URL commands still waiting and every later one (the run ends).
  void stopURLCommands() { m_urlCommands->stop(); }
  // `changedAt`: when the application came to the front, on the key events'
  // clock (ActivationMonitor); keys typed since then stay with it.
  void appActivated(const std::optional<platform::ApplicationInfo>& application,
                    std::optional<double> changedAt = std::nullopt);
  void handlePreferencesUpdated();
  void handleExternalConfigChange();
  void applicationDidBecomeActive();
  void handleNotificationClickAction(const Action::Kind::NotificationClickAction& clickAction);
  // The app started again while it runs (the applications menu): the
  // key-bindings window comes up, unless the hint window is showing.
  void reopen();
  void showKeyBindingsWindow();
  // The tray's global switch: flips "GlobalEnabled" and switches the engine.
  void toggleGlobalEnabled();

  void refreshKeyEventEngine(const std::optional<platform::ApplicationInfo>& application);
  // A recorder that takes keys holds the engine off until it lets go: while
  // any hold is on, no refresh (a preference written meanwhile, another
  // application in front, the global switch) turns the engine on.
  void holdKeyEventEngineOff();
  void releaseKeyEventEngineHold();
  std::vector<std::pair<QString, bool>> disabledApplicationMatchResults(const platform::ApplicationInfo& application);

  const LaunchFlags& launchFlags() const { return m_flags; }
  bool isRunningUITests() const;
  bool isListeningForExternalChanges() const { return m_changeSignal != nullptr; }

 private:
  void configureStoreErrorHooks();
  void decideLaunchWindow();
  void registerExternalConfigChangeNotification();
  void applyMigrations();
  void syncRecorderFromDefaults();
  void userDefaultsChanged();
  std::vector<FlatKeysAndActionRow> currentRows();
  void updateEngineBindings(const std::optional<QString>& frontmostPath);
  void showLegacyShowPreferencesURLMigrationAlert();
  void openBrimbleExtensionSettings();
  void openAvailableKeys();
  void switchInputMethod(const QString& identifier);
  void runURLCommand(const URLCommand::Command& command);
  template <class F, class... A>
  static void call(const F& hook, A&&... args) {
    if (hook) hook(std::forward<A>(args)...);
  }

  Dependencies d;
  LaunchFlags m_flags;
  bool m_launchFinished = false;
  // What the engine's start builds its bindings from: the refresh that follows
  // at once needs no second build of the same bindings.
  struct EngineStartBindings {
    std::optional<std::uint64_t> revision;
    std::optional<QString> frontmostPath;
  };
  std::optional<EngineStartBindings> m_engineStartBindings;
  int m_engineHolds = 0;
  bool m_launchRefused = false;
  std::unique_ptr<URLCommandQueue> m_urlCommands;
  std::unique_ptr<common::ChangeSignalRegistration> m_changeSignal;
  std::vector<std::uint64_t> m_observers;
  // Builds the engine's bindings when they are built away; only the newest
  // request is carried out. Declared last: stopped before the rest goes.
  std::shared_ptr<std::atomic<std::uint64_t>> m_bindingsRequests = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::unique_ptr<common::SerialQueue> m_bindingsBuilder;
};
