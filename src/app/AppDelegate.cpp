/*
 * Ties the application's life cycle to the store, the preferences and the key event engine. The
 * constructor applies launch arguments, willFinishLaunching may refuse the run, and
 * didFinishLaunching loads the bindings, starts the engine and opens windows. Afterwards
 * preference changes, activations and released holds all meet in refreshKeyEventEngine, which
 * decides whether the engine is on and which bindings it gets. Binding builds can run on a queue
 * of their own, numbered by a shared counter so that overtaken ones are skipped. Everything
 * visible goes through the hooks in the dependencies.
 */
#include "app/AppDelegate.h"

#include <QDebug>
#include <QSet>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <utility>

#include "app/EngineControl.h"
#include "app/LaunchWindowDecision.h"
#include "app/URLCommand.h"
#include "common/ChangeSignal.h"
#include "common/Clock.h"
#include "common/Overloaded.h"
#include "common/SerialQueue.h"
#include "engine/InputActivityRecorder.h"
#include "model/Assertion.h"
#include "model/AvailableKeysFile.h"
#include "model/CommandTree.h"
#include "platform/UserDefaults.h"
#include "store/ConfigurationStore.h"
#include "editor/KeyBindingConflicts.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"
#include "store/SuggestedDisabledApplications.h"

namespace {
const QString kConfigDidChangeExternally = QStringLiteral("name.tirl.Orvane.configDidChangeExternally");
const QString& kSuppressKeyBindingsWindowOnLaunch = PreferenceKeys::SuppressKeyBindingsWindowOnLaunch.key;
const QString& kDebugInputActivityRecordingEnabled = PreferenceKeys::DebugInputActivityRecordingEnabled.key;
}  // namespace

// The missing clock, history and scheduler are filled in first because later steps copy or use
// them. The store, preferences and user defaults have no such fallback and must be supplied.
AppDelegate::AppDelegate(Dependencies dependencies, QObject* parent) : QObject(parent), d(std::move(dependencies)) {
  if (!d.clock) d.clock = common::Clock::system();
  if (!d.activationHistory) d.activationHistory = std::make_shared<actions::AppActivationHistory>();
  if (!d.scheduler) d.scheduler = std::make_shared<common::QtScheduler>();
  m_urlCommands = std::make_unique<URLCommandQueue>(URLCommandQueue::Dependencies{
      [this](const URLCommand::Command& command) { runURLCommand(command); }, d.hooks.isInsideModalLoop,
      d.scheduler});
  // From here on, configuration-store failures reach the user.
  configureStoreErrorHooks();

  LaunchArguments::configureKeyBindingsWindowVisibility(d.arguments, m_flags);
  LaunchArguments::configureDebugKeyBindingsConfig(d.arguments, m_flags, [this](const QString& path) {
    d.store->configureDebugKeyBindingsFile(path);
  });
  // Registered before the launch arguments below are applied to the same settings.
  PreferencesManager::registerDefaultPreferences(*d.userDefaults);
  LaunchArguments::configureGlobalEnabled(d.arguments, *d.userDefaults);
  LaunchArguments::configureHintSearchTrigger(d.arguments, isRunningUITests(), *d.preferences);
  LaunchArguments::configureKeyBindingFeatureFlags(d.arguments, *d.userDefaults);
  LaunchArguments::configureHintWindow(d.arguments, isRunningUITests(), m_flags);
  call(d.hooks.reloadInputSources);

  if (d.preferences->showIconInMenuBar()) {
    // Not for a run that is refused before launching finishes.
    QTimer::singleShot(0, this, [this] {
      if (!m_launchRefused) call(d.hooks.setStatusItem);
    });
  }
}

AppDelegate::~AppDelegate() {
  // The counter is shared with the queued builds, so raising it makes their numbers stale even
  // though they hold no pointer to this object.
  ++*m_bindingsRequests;  // builds still waiting are left out
  if (d.notificationCenter) {
    // The observers capture this object and must not be called once it is gone.
    for (auto id : m_observers) d.notificationCenter->removeObserver(id);
  }
}

bool AppDelegate::isRunningUITests() const { return LaunchArguments::isRunningUITests(d.arguments, d.environment); }

void AppDelegate::configureStoreErrorHooks() {
  // Starts from hooks that do nothing and replaces those the shell supplies, so a partial set of
  // hooks still gives a complete object to install.
  ConfigurationStoreRuntimeErrorHooks hooks = ConfigurationStoreRuntimeErrorHooks::noop();
  if (d.hooks.showNotification) hooks.showNotification = d.hooks.showNotification;
  if (d.hooks.showStoreAlert) hooks.showAlert = d.hooks.showStoreAlert;
  auto showToast = d.hooks.showToast;
  if (showToast) {
    hooks.showToast = [showToast, self = QPointer<AppDelegate>(this)](const QString& message,
                                                                    const std::optional<QString>& symbol) {
      // Queued, so the toast is shown from the receiver's event loop and not inside the store call
      // that failed. The application object stands in as receiver once the delegate is gone.
      QMetaObject::invokeMethod(
          self ? static_cast<QObject*>(self.data()) : qApp, [showToast, message, symbol] { showToast(message, 4.0, symbol); },
          Qt::QueuedConnection);
    };
  }
  auto defaults = d.userDefaults;
  auto report = d.hooks.reportStoreError;
  // Captures the defaults and the reporter, not the delegate. The preference is read at each
  // error, so turning diagnostics off takes effect for the next one.
  hooks.notifyError = [defaults, report](const ConfigurationRuntimeError& error) {
    if (!defaults->boolValue(PreferenceKeys::AutomaticallySendDiagnostics)) return;
    if (report) report(error);
  };
  ConfigurationStoreRuntimeErrorHandling::install(std::move(hooks));
}

bool AppDelegate::willFinishLaunching() {
  // Refused until proven otherwise: an alert below may run an event loop, in which the
  // constructor's zero timer would fire and show the tray icon of a run that is about to end. The
  // flag is cleared only after both checks pass.
  m_launchRefused = true;
  if (d.hasAnotherInstance && d.hasAnotherInstance()) {
    if (!LaunchArguments::contains(d.arguments, LaunchArguments::kExitOnDuplicateInstanceWithoutAlert)) {
      call(d.hooks.runAlert, ShellHooks::AlertStyle::critical,
           tr("Another instance of this application is already running."), QString(), QStringList{tr("Exit")});
    }
    return false;
  }
  if (m_flags.debugKeyBindingsConfigErrorMessage) {
    call(d.hooks.runAlert, ShellHooks::AlertStyle::critical, tr("Invalid Debug Key Bindings Config"),
         *m_flags.debugKeyBindingsConfigErrorMessage, QStringList{tr("Exit")});
    return false;
  }
  m_launchRefused = false;
  // Must come before the new launch time is stored, because the decision compares the previous
  // launch time with the boot time. The other way round, each launch would look like a second one
  // since boot.
  decideLaunchWindow();
  d.preferences->setApplicationLaunchTime(d.clock->nowDateTime());
  return true;
}

// Can only withdraw the window, apart from the developer arguments applied last: when the window
// is kept, the flag stays as it was. With no tray icon the saved launch time and the suppress
// preference are not even consulted.
void AppDelegate::decideLaunchWindow() {
  const QDateTime now = d.clock->nowDateTime();
  // Without the tray icon the window is the only way in: it always opens. A
  // desktop without a tray hides the icon as surely as the preference does.
  const bool hasTrayIcon =
      d.preferences->showIconInMenuBar() && (!d.hooks.canShowStatusItem || d.hooks.canShowStatusItem());
  const bool keeps = !hasTrayIcon ||
                     LaunchWindowDecision::keepsKeyBindingsWindow(
                         d.preferences->applicationLaunchTime(), LaunchWindowDecision::bootTime(now),
                         d.userDefaults->boolValue(kSuppressKeyBindingsWindowOnLaunch));
  if (!keeps) {
    m_flags.needsShowKeyBindingsWindow = false;
    call(d.hooks.hideKeyBindingsWindowIfLoaded);
  }
  // Developer arguments override both rules.
  LaunchArguments::configureKeyBindingsWindowVisibility(d.arguments, m_flags);
}

// The order matters. Observers are in place before the first load, migrations read the loaded
// rows, and the engine starts only after both. Windows come last, when the bindings they may show
// are there.
void AppDelegate::didFinishLaunching() {
  if (d.userDefaults->boolValue(PreferenceKeys::AutomaticallySendDiagnostics)) call(d.hooks.startDiagnostics);
  registerExternalConfigChangeNotification();

  if (d.keyNameTableCounts) {
    const auto [current, reference] = d.keyNameTableCounts();
    if (current != reference) {
      reportSoftAssertion(QStringLiteral("key code lookup tables have inconsistent counts"), QStringLiteral(__FILE__),
                          __LINE__);
    }
  }

  if (d.notificationCenter) {
    for (const QString& name : NotificationNames::engineStateNames) {
      m_observers.push_back(d.notificationCenter->addObserver(
          name, [this, name](const QVariant&) { call(d.hooks.handleOrvaneStateChanged, name); }, this));
    }
    m_observers.push_back(d.notificationCenter->addObserver(
        NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows, [this](const QVariant&) { handlePreferencesUpdated(); },
        this));
  }

  // Written only while no value is persisted, so a choice by the user is kept. Someone who already
  // had a configuration gets 1.0, a new user 0.0.
  if (!d.preferences->persistedUserDefaultValueExists(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown)) {
    d.userDefaults->setNumber(PreferenceKeys::HintWindowDelayAfterSpaceKeyDown,
                              d.store->hasPreexistingConfiguration() ? 1.0 : 0.0);
  }

  d.store->load();  // the first load
  applyMigrations();

  if (!isRunningUITests()) {
    // Stays empty when there is no workspace, no frontmost application or no path for it.
    std::optional<QString> frontmostPath;
    if (const auto app = d.workspace ? d.workspace->frontmostApplication() : std::nullopt; app && !app->path.isEmpty()) {
      frontmostPath = app->path;
    }
    // Notes what the start will cover before it begins. If the configuration changes in between,
    // the revisions differ and the next refresh builds the bindings after all.
    m_engineStartBindings = EngineStartBindings{d.store->configurationRevision(), frontmostPath};
    d.engine->start();
  }

  d.preferences->setUserDefaultsChangeHandler([this] { userDefaultsChanged(); });
  // Called once by hand because the handler reports only later changes. This is also the first
  // engine refresh, which normally uses up the note left by the start.
  userDefaultsChanged();
  if (!d.preferences->isObservingUserDefaultsChanges()) d.preferences->startObservingUserDefaultsChanges();

  m_launchFinished = true;
  if (m_flags.needsShowKeyBindingsWindow) call(d.hooks.showKeyBindingsWindow);
  if (m_flags.needsShowSettingsWindow) call(d.hooks.showSettingsWindow, m_flags.debugSettingsPane);
  if (m_flags.needsShowHintWindowForUITesting) call(d.hooks.showHintWindowForUITesting, m_flags.debugHintWindowSearchQuery);
}

void AppDelegate::userDefaultsChanged() {
  syncRecorderFromDefaults();
  refreshKeyEventEngine(d.workspace ? d.workspace->frontmostApplication() : std::nullopt);
  call(d.hooks.updateStatusMenuPresentation);
}

void AppDelegate::syncRecorderFromDefaults() {
  if (d.recorder) d.recorder->setEnabled(d.userDefaults->boolValue(kDebugInputActivityRecordingEnabled));
}

// Needs the store to be loaded. The hint search key is written only if none is persisted and the
// decision, made from the current rows, asks for it.
void AppDelegate::applyMigrations() {
  d.preferences->migrateHoldLeaderDelayPreferencesIfNeeded();
  const bool hasPersisted = d.preferences->persistedUserDefaultValueExists(PreferenceKeys::HintSearchTriggerKeyCode);
  // The rows only matter for a first choice: flattening thousands of bindings
  // on every start would delay the engine.
  const auto rows = hasPersisted ? std::vector<FlatKeysAndActionRow>{} : currentRows();
  const auto decision = editor::HintSearchTriggerCompatibility::migrationDecision(hasPersisted, rows);
  if (decision.kind == editor::HintSearchTriggerCompatibility::MigrationDecision::Kind::storeKeyCode) {
    d.preferences->setHintSearchTriggerKeyCode(decision.keyCode);
  }
}

// The change signal goes first so that no outside change starts a reload during shutdown. Queued
// builds are outdated before their queue is dropped, then pending edits are written and the engine
// stops.
void AppDelegate::willTerminate() {
  m_changeSignal.reset();
  ++*m_bindingsRequests;  // a build still waiting is not needed any more
  m_bindingsBuilder.reset();
  d.store->flushPendingWrites();
  d.engine->stop();
}

void AppDelegate::toggleGlobalEnabled() {
  const bool wasEnabled = d.userDefaults->boolValue(PreferenceKeys::GlobalEnabled);
  d.userDefaults->setBool(PreferenceKeys::GlobalEnabled, !wasEnabled);
  // The preference flips even during a hold, but the engine stays off. With one hold and the
  // preference going from off to on, disable() is called here and the release later turns the
  // engine on.
  if (wasEnabled || m_engineHolds > 0) {
    d.engine->disable();
  } else {
    d.engine->enable();
  }
  call(d.hooks.updateStatusMenuPresentation);
}

// A visible hint window already answers the request, so the key bindings window is not opened over
// it.
void AppDelegate::reopen() {
  if (d.hooks.isHintWindowVisible && d.hooks.isHintWindowVisible()) return;
  call(d.hooks.showKeyBindingsWindow);
}

void AppDelegate::showKeyBindingsWindow() { call(d.hooks.showKeyBindingsWindow); }

std::vector<FlatKeysAndActionRow> AppDelegate::currentRows() { return d.store->bindings(); }

// ---- Engine refresh and activation.

void AppDelegate::holdKeyEventEngineOff() {
  ++m_engineHolds;
  d.engine->disable();
}

void AppDelegate::releaseKeyEventEngineHold() {
  // A release without a hold is ignored, which keeps the count from going below zero. Holds nest:
  // after two, the first release leaves 1 and changes nothing, the second reaches 0 and refreshes.
  if (m_engineHolds == 0) return;
  if (--m_engineHolds == 0) refreshKeyEventEngine(d.workspace ? d.workspace->frontmostApplication() : std::nullopt);
}

// Decides the engine's state afresh from the global switch, the holds and the disabled
// applications, in that order; the first that says off ends the work without building bindings. An
// application that is unknown or has no path cannot be on the disabled list, so the engine is
// enabled with no path.
void AppDelegate::refreshKeyEventEngine(const std::optional<platform::ApplicationInfo>& application) {
  // Done before the checks, so this configuration follows the application even while the engine is
  // off.
  d.engine->refreshDisabledOverlayDetectionConfiguration(application);
  if (!d.userDefaults->boolValue(PreferenceKeys::GlobalEnabled) || m_engineHolds > 0) {
    d.engine->disable();
    return;
  }
  std::optional<QString> path;
  if (application && !application->path.isEmpty()) {
    for (const auto& [disabledPath, matches] : disabledApplicationMatchResults(*application)) {
      if (matches) {
        d.engine->disable();
        return;
      }
    }
    path = application->path;
  }
  d.engine->enable();
  // The start reads the bindings itself (the newest ones, when it gets to
  // them): building them again for the same configuration and application
  // would only delay the first keys.
  if (const auto started = std::exchange(m_engineStartBindings, std::nullopt);
      started && started->revision && started->revision == d.store->configurationRevision() &&
      started->frontmostPath == path) {
    // Only the first refresh that gets this far can skip the build, since the exchange has emptied
    // the note whether it matched or not. If the start saw one application and another is in front
    // now, the paths differ and the bindings are built.
    return;
  }
  updateEngineBindings(path);
}

// Either builds on the calling thread, finished on return, or queues the build and returns before
// the engine has the new bindings.
void AppDelegate::updateEngineBindings(const std::optional<QString>& frontmostPath) {
  if (!d.buildsEngineBindingsAway) {
    d.engine->updateBindings(currentRows(), frontmostPath);
    return;
  }
  // Flattening and building thousands of bindings held the main thread for
  // seconds after a large paste (and at every application switch). The
  // engine takes the bindings from any thread; each build reads the store as
  // it is then, so a build overtaken by a newer request is left out.
  if (!m_bindingsBuilder) m_bindingsBuilder = std::make_unique<common::SerialQueue>("engine-bindings");
  // With requests 4 and 5 queued, the job for 4 finds 5 in the counter and returns; only 5 builds.
  // A job that has passed its check is not interrupted, but a newer one follows it on the same
  // queue.
  const std::uint64_t request = ++*m_bindingsRequests;
  m_bindingsBuilder->async(
      [store = d.store, engine = d.engine, frontmostPath, request, latest = m_bindingsRequests] {
        if (request != latest->load()) return;
        engine->updateBindings(store->bindings(), frontmostPath);
      });
}

// Pairs each disabled path with whether it denotes the given application; the comparison is left
// to the workspace, not to string equality. A workspace is required as soon as the list has an
// entry.
std::vector<std::pair<QString, bool>> AppDelegate::disabledApplicationMatchResults(
    const platform::ApplicationInfo& application) {
  std::vector<std::pair<QString, bool>> results;
  for (const QString& path : d.store->disabledApplications()) {
    results.emplace_back(path, d.workspace->isSame(application, path));
  }
  return results;
}

// Records the activation for debugging if asked, then runs the policy's operations in their listed
// order. For another application the input in progress is cancelled before the engine gets its new
// state; for Orvane itself only the refresh runs.
void AppDelegate::appActivated(const std::optional<platform::ApplicationInfo>& application,
                               std::optional<double> changedAt) {
  if (!application) {
    reportSoftAssertion(QStringLiteral("activated application notification is missing NSRunningApplication"),
                        QStringLiteral(__FILE__), __LINE__);
    return;
  }
  if (d.recorder && d.recorder->enabled()) {
    // Falls back from the name to the bundle identifier and then to a fixed word, so the record is
    // never without a label.
    QString name = application->name;
    if (name.isEmpty()) name = application->bundleIdentifier;
    if (name.isEmpty()) name = QStringLiteral("Unknown");
    d.recorder->recordAppActivation(name, application->bundleIdentifier.isEmpty()
                                              ? std::nullopt
                                              : std::optional<QString>(application->bundleIdentifier));
  }
  // A process id of 0 means that none was supplied; every activation then counts as external.
  const bool isCurrent = d.currentProcessId != 0 && application->processId == d.currentProcessId;
  for (auto operation : AppActivationPolicy::operations(isCurrent)) {
    switch (operation) {
      case AppActivationPolicy::Operation::recordExternalActivation:
        d.activationHistory->recordActivation(*application);
        if (!application->path.isEmpty()) {
          // The tool may have written the file a moment ago; pick that change up
          // first so the suggestion is not saved over it.
          d.store->reloadExternalChangesIfFileChanged();
          SuggestedDisabledApplications::addSuggestedDisabledApplicationPath(application->path, *d.store);
        }
        break;
      case AppActivationPolicy::Operation::cancelActiveInput:
        d.engine->cancelActiveInputForFrontmostApplicationChange(changedAt);
        break;
      case AppActivationPolicy::Operation::refreshKeyEventEngine:
        refreshKeyEventEngine(application);
        break;
    }
  }
}

void AppDelegate::handlePreferencesUpdated() {
  refreshKeyEventEngine(d.workspace ? d.workspace->frontmostApplication() : std::nullopt);
  call(d.hooks.updateStatusMenuPresentation);
}

// ---- The tool's change signal and notification clicks.

void AppDelegate::registerExternalConfigChangeNotification() {
  // The listener lives as long as the returned object, which is why it is kept in a member and
  // reset in willTerminate.
  m_changeSignal = common::ChangeSignal::registerListener(
      kConfigDidChangeExternally, [this] { handleExternalConfigChange(); }, this);
  if (!m_changeSignal) {
    reportSoftAssertion(QStringLiteral("failed to register external config notification: ") + QString::number(1u),
                        QStringLiteral(__FILE__), __LINE__);
  }
}

// Finds the added bindings by comparing row ids from before and after the reload. With rows A and
// B before and A, B and C after, only C is passed on; an edited row that keeps its id does not
// count as new. The ids must be collected before the reload replaces the rows.
void AppDelegate::handleExternalConfigChange() {
  QSet<QUuid> before;
  for (const auto& row : currentRows()) before.insert(row.id);
  d.store->reloadExternalChanges();
  std::vector<FlatKeysAndActionRow> added;
  for (auto& row : currentRows()) {
    if (!before.contains(row.id)) added.push_back(std::move(row));
  }
  call(d.hooks.ensureNotificationAuthorization, added, NotificationAuthorizationContext::externalConfigChange);
}

void AppDelegate::applicationDidBecomeActive() {
  if (!d.hooks.takePendingExternalChangeCheck || !d.hooks.takePendingExternalChangeCheck()) return;
  // There is no earlier set of ids to compare with here, so all current rows are passed.
  call(d.hooks.ensureNotificationAuthorization, currentRows(), NotificationAuthorizationContext::externalConfigChange);
}

void AppDelegate::handleNotificationClickAction(const Action::Kind::NotificationClickAction& clickAction) {
  using Kind = Action::Kind::NotificationClickAction::Kind;
  switch (clickAction.kind) {
    case Kind::none:
      return;
    case Kind::showKeyBindingsWindow:
      call(d.hooks.activateApp);
      call(d.hooks.showKeyBindingsWindow);
      return;
    case Kind::openURL: {
      const QUrl url(clickAction.url, QUrl::StrictMode);
      // A scheme is required because a text such as "notes/today" parses as a valid relative URL,
      // yet names nothing that could be opened. The check comes before activation, so a bad URL
      // does not bring the app forward.
      if (clickAction.url.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        qWarning().noquote() << "Cannot open notification click URL because it is invalid:" << clickAction.url;
        return;
      }
      call(d.hooks.activateApp);
      call(d.hooks.openURL, url, std::function<void()>());
      return;
    }
  }
}

// ---- URL commands.

void AppDelegate::handleURL(const std::optional<QString>& urlText) {
  // A URL that arrives before launching finishes says what to do, so the window is not opened as
  // well. This holds even if the URL turns out to be invalid.
  m_flags.needsShowKeyBindingsWindow = false;
  const auto parsed = URLCommand::parse(urlText);
  if (parsed.failure) {
    reportSoftAssertion(URLCommand::failureMessage(*parsed.failure), QStringLiteral(__FILE__), __LINE__);
    return;
  }
  // Goes through the queue and not straight to runURLCommand, because the queue is given the means
  // to tell whether a modal loop is running.
  m_urlCommands->submit(*parsed.command);
}

void AppDelegate::runURLCommand(const URLCommand::Command& command) {
  // There is no catch-all case, so a command type added to the variant does not compile until it
  // is handled here, even if only to be ignored.
  std::visit(common::Overloaded{
                 [this](const URLCommand::ShowKeyBindingsWindow&) { call(d.hooks.showKeyBindingsWindow); },
                 [this](const URLCommand::ShowLegacyPreferencesAlert&) { showLegacyShowPreferencesURLMigrationAlert(); },
                 [this](const URLCommand::ToggleKeyBindingsWindow&) { call(d.hooks.toggleKeyBindingsWindow); },
                 [this](const URLCommand::Relaunch&) { call(d.hooks.relaunch, 0.5); },
                 [this](const URLCommand::SwitchInputMethod& command) { switchInputMethod(command.inputSourceID); },
                 [](const URLCommand::AssertionFailure&) {
                   reportSoftAssertion(QStringLiteral("test assertion failure message"), QStringLiteral(__FILE__),
                                       __LINE__);
                 },
                 [this](const URLCommand::AvailableKeys&) { openAvailableKeys(); },
                 [this](const URLCommand::EnableBrimbleExtension&) { openBrimbleExtensionSettings(); },
                 [](const URLCommand::Ignore&) {},
             },
             command);
}

void AppDelegate::switchInputMethod(const QString& identifier) {
  if (identifier.isEmpty() || !d.hooks.inputSourceIDs) return;
  QStringList ids = d.hooks.inputSourceIDs();
  // An empty list is taken as not loaded yet: it is reloaded once and asked for again. An
  // identifier that is still absent is ignored without a message.
  if (ids.isEmpty()) {
    call(d.hooks.reloadInputSources);
    ids = d.hooks.inputSourceIDs();
  }
  if (ids.contains(identifier)) call(d.hooks.selectInputSource, identifier);
}

void AppDelegate::showLegacyShowPreferencesURLMigrationAlert() {
  call(d.hooks.activateApp);
  // Checked explicitly because the alert's return value decides what follows. It is the index of
  // the chosen button: 0 opens the window, and any other answer leaves things as they are.
  if (!d.hooks.runAlert) return;
  const int choice = d.hooks.runAlert(
      ShellHooks::AlertStyle::informational, tr("This Orvane URL has changed."),
      tr("Use orvane://show-key-bindings-window instead of orvane://show-preferences-window."),
      QStringList{tr("Open Key Bindings"), tr("Cancel")});
  if (choice == 0) call(d.hooks.showKeyBindingsWindow);
}

// Writes the list to a file and opens it. There are two separate failures: a file that cannot be
// written is noticed here at once, while a file that nothing can open is reported through the
// callback given to openURL.
void AppDelegate::openAvailableKeys() {
  const AvailableKeysFileResult file = writeAvailableKeysFile();
  if (file.error) {
    // The documentation page stands in for the list; the alert names both.
    const QUrl page = file.url();
    call(d.hooks.openURL, page, std::function<void()>());
    call(d.hooks.runAlert, ShellHooks::AlertStyle::warning, tr("The list of available keys could not be saved."),
         tr("%1\n\nThe key names are also listed at %2.").arg(*file.error, page.toString()), QStringList{tr("OK")});
    return;
  }
  // Where nothing opens text files (xdg-open finds no application, or one
  // that fails to start), the user is told where the list is.
  const QString path = file.path;
  // The callback may run after this method has returned, so it copies the path and checks that the
  // delegate still exists before using its hooks.
  call(d.hooks.openURL, file.url(), std::function<void()>([self = QPointer<AppDelegate>(this), path] {
         if (!self) return;
         call(self->d.hooks.runAlert, ShellHooks::AlertStyle::warning,
              tr("The list of available keys could not be opened."),
              tr("No application on this desktop opened \u201C%1\u201D. Open the file with a text editor yourself.")
                  .arg(path),
              QStringList{tr("OK")});
       }));
}

void AppDelegate::openBrimbleExtensionSettings() {
  // The extension's settings live in the browser; there is no page of ours
  // to open on this desktop, so the command only tells the user where to look.
  call(d.hooks.activateApp);
  call(d.hooks.runAlert, ShellHooks::AlertStyle::informational, tr("Brimble Extension"),
       tr("Enable the Brimble extension in your browser's extension settings."), QStringList{tr("OK")});
}
