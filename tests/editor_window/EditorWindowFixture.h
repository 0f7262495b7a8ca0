#pragma once
// A key-bindings window state over a real configuration store and user
// defaults in a temporary folder, with fakes for what needs a screen or a
// person: the scheduler runs main-queue turns when the test says so, the
// alerts answer from a script, the host records what it was asked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <chrono>
#include <thread>
#include <deque>
#include <map>
#include <memory>

#include "common/Clock.h"
#include "editor/window/KeyBindingsContentState.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimClipboardCapture.h"
#include "platform/sim/SimPasteboard.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace editor_window_test {

// Main-queue turns and time, driven by hand. A turn runs what was due when
// it began; work scheduled while it runs waits for the next turn.
class TurnScheduler final : public common::Scheduler {
 public:
  TimerId schedule(double delaySeconds, std::function<void()> work) override {
    const TimerId id = m_nextId++;
    m_tasks.emplace(std::make_pair(m_now + std::max(0.0, delaySeconds), id), std::move(work));
    return id;
  }
  void cancel(TimerId id) override {
    std::erase_if(m_tasks, [id](const auto& task) { return task.first.second == id; });
  }
  void runTurn() {
    std::vector<std::function<void()>> due;
    for (auto it = m_tasks.begin(); it != m_tasks.end() && it->first.first <= m_now;) {
      due.push_back(std::move(it->second));
      it = m_tasks.erase(it);
    }
    for (auto& work : due) work();
  }
  void runTurns(int count) {
    for (int i = 0; i < count; ++i) runTurn();
  }
  // Moves time on and runs turns until nothing more is due.
  void advance(double seconds) {
    m_now += seconds;
    for (int i = 0; i < 100 && hasDueWork(); ++i) runTurn();
  }
  bool hasDueWork() const { return !m_tasks.empty() && m_tasks.begin()->first.first <= m_now; }

 private:
  double m_now = 0;
  TimerId m_nextId = 1;
  std::map<std::pair<double, TimerId>, std::function<void()>> m_tasks;
};

class ScriptedAlerts final : public editor::KeyBindingsAlertPresenter {
 public:
  std::deque<int> answers;
  std::vector<editor::KeyBindingsAlert> shown;
  // Runs while each alert is up, as other programs go on meanwhile.
  std::function<void()> whileShown;
  int runModal(const editor::KeyBindingsAlert& alert) override {
    shown.push_back(alert);
    if (whileShown) whileShown();
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected alert: " << alert.messageText.toStdString();
      return 1;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Whether the check box of each alert that has one is turned on; off when
  // the script runs out.
  std::deque<bool> checkboxes;
  std::vector<QString> checkboxTitles;
  int runModalWithCheckbox(const editor::KeyBindingsAlert& alert, const QString& checkboxTitle,
                           bool& checked) override {
    checkboxTitles.push_back(checkboxTitle);
    checked = !checkboxes.empty() && checkboxes.front();
    if (!checkboxes.empty()) checkboxes.pop_front();
    return runModal(alert);
  }
};

class RecordingHost final : public editor::KeyBindingsContentHost {
 public:
  struct Route {
    bool canDelete = false;
    std::function<void()> onDelete;
  };
  std::vector<Route> routes;
  int focusRequests = 0;
  int typeSelectResets = 0;
  void installDeleteMenuRoute(bool canDelete, std::function<void()> onDelete) override {
    routes.push_back({canDelete, std::move(onDelete)});
  }
  void focusKeyBindingsList() override { ++focusRequests; }
  void disableUnderlyingTableTypeSelect() override { ++typeSelectResets; }
  void stateDidChange() override {}
};

class EditorWindowTest : public ::testing::Test {
 protected:
  // The store starts from `initial` (as if no file existed yet).
  void start(const AppConfiguration& initial, QStringList arguments = {}) {
    m_initial = initial;
    ConfigurationStore::Options options;
    options.configURL = m_dir.path() + QStringLiteral("/Orvane/config.json");
    options.notificationCenter = &m_center;
    options.clock = m_clock;
    options.legacyConfigurationProvider = [this] { return m_initial; };
    m_store = std::make_unique<ConfigurationStore>(options);
    if (beforeFirstLoad) beforeFirstLoad(*m_store);
    m_store->configuration();  // first load, before the window opens
    editor::KeyBindingsContentState::Dependencies dependencies;
    dependencies.arguments = std::move(arguments);
    if (recordsMenuDeletions) {
      dependencies.deleteRowsAfterConfirmation = [this](const QSet<QUuid>& ids) { deleted.push_back(ids); };
    }
    dependencies.pasteboard = &pasteboard;
    dependencies.clipboardCapture = clipboardCapture;
    dependencies.clock = m_clock;
    dependencies.chooseFile = [this](const editor::KeyBindingsFilePanel& panel) {
      filePanels.push_back(panel);
      return chosenFile;
    };
    dependencies.ensureNotificationAuthorization = [this](const std::vector<FlatKeysAndActionRow>& rows,
                                                          editor::NewBindingsOrigin origin) {
      authorizationRequests.push_back({rows, origin});
    };
    state = std::make_unique<editor::KeyBindingsContentState>(*m_store, m_preferences, m_center, scheduler, alerts,
                                                              host, std::move(dependencies));
  }
  void start(const std::vector<FlatKeysAndActionRow>& rows, QStringList arguments = {}) {
    AppConfiguration configuration;
    configuration.setBindings(rows);
    start(configuration, std::move(arguments));
  }
  // Saves as the editing road does: the store publishes at once.
  void saveToStore(const AppConfiguration& configuration) {
    m_store->save(configuration, ConfigurationStore::WriteMode::asynchronous);
  }

  // Handles this thread's events while `busy` holds, for work the state runs
  // on a thread of its own and hands back here. False when it never ended.
  template <typename Busy>
  static bool processEventsWhile(Busy busy) {
    QDeadlineTimer deadline(std::chrono::seconds(60));
    while (busy() && !deadline.hasExpired()) {
      QCoreApplication::processEvents();
      std::this_thread::yield();
    }
    return !busy();
  }
  // Lets the state's paste or import run until its package was read (on the
  // state's reader thread) and handled here.
  void finishPackageReading() {
    EXPECT_TRUE(processEventsWhile([&] { return state->editing().isReadingPackage(); })) << "the package was never read";
  }
  void pasteKeyBindings() {
    state->editing().pasteKeyBindings();
    finishPackageReading();
  }
  void importKeyBindings() {
    state->editing().importKeyBindings();
    finishPackageReading();
  }

  platform::UserDefaults& defaults() { return *m_defaults; }
  ConfigurationStore& store() { return *m_store; }
  NotificationCenter& center() { return m_center; }

  QTemporaryDir m_dir;
  std::shared_ptr<common::ManualClock> m_clock = std::make_shared<common::ManualClock>();
  std::shared_ptr<platform::FileUserDefaults> m_defaults =
      std::make_shared<platform::FileUserDefaults>(m_dir.path() + QStringLiteral("/prefs"), QStringLiteral("test"));
  PreferencesManager m_preferences{m_defaults};
  NotificationCenter m_center;
  AppConfiguration m_initial;
  std::unique_ptr<ConfigurationStore> m_store;
  TurnScheduler scheduler;
  ScriptedAlerts alerts;
  RecordingHost host;
  std::vector<QSet<QUuid>> deleted;
  // The Edit menu's Delete only records its ids unless this is turned off.
  bool recordsMenuDeletions = true;
  platform::sim::SimPasteboard pasteboard;
  platform::sim::SimClipboardCapture pasteboardCapture{pasteboard};
  // What a paste reads the clipboard through (the pasteboard, at once, unless changed before start).
  platform::ClipboardCapture* clipboardCapture = &pasteboardCapture;
  std::optional<QString> chosenFile;  // what every file panel answers
  std::vector<editor::KeyBindingsFilePanel> filePanels;
  std::vector<std::pair<std::vector<FlatKeysAndActionRow>, editor::NewBindingsOrigin>> authorizationRequests;
  // Runs on the new store before it first loads (a debug key-bindings file).
  std::function<void(ConfigurationStore&)> beforeFirstLoad;
  std::unique_ptr<editor::KeyBindingsContentState> state;
};

}  // namespace editor_window_test
