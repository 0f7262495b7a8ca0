#pragma once
// A key-bindings window over a real configuration store and user defaults in
// a temporary folder, with scripted alerts and a simulated clipboard: what
// the window tests, the screenshot program and the benchmark share.
#include <QApplication>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "editor/window/KeyBindingsWindow.h"
#include "platform/FileUserDefaults.h"
#include "platform/sim/SimPasteboard.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace window_view_test {

class AnsweringAlerts final : public editor::KeyBindingsAlertPresenter {
 public:
  std::deque<int> answers;  // the first button when the script runs out
  std::vector<editor::KeyBindingsAlert> shown;
  int runModal(const editor::KeyBindingsAlert& alert) override {
    shown.push_back(alert);
    if (answers.empty()) return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct KeyBindingsWindowHarness {
  QTemporaryDir dir;
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path() + QStringLiteral("/prefs"), QStringLiteral("test"));
  PreferencesManager preferences{defaults};
  NotificationCenter center;
  AppConfiguration initial;
  std::unique_ptr<ConfigurationStore> store;
  AnsweringAlerts alerts;
  platform::sim::SimPasteboard pasteboard;
  std::vector<bool> engineSwitches;
  int settingsShown = 0;
  std::unique_ptr<editor::KeyBindingsWindow> window;

  // Opens the window over `configuration`; `adjust` may change the
  // dependencies first (factories, launch arguments).
  editor::KeyBindingsWindow& open(const AppConfiguration& configuration,
                                  const std::function<void(editor::KeyBindingsWindow::Dependencies&)>& adjust = {},
                                  const std::function<void(ConfigurationStore&)>& beforeFirstLoad = {}) {
    openStore(configuration, beforeFirstLoad);
    editor::KeyBindingsWindow::Dependencies d = dependencies();
    if (adjust) adjust(d);
    window = std::make_unique<editor::KeyBindingsWindow>(std::move(d));
    return *window;
  }

  // The store over `configuration`, read once as the app's start reads it.
  void openStore(const AppConfiguration& configuration,
                 const std::function<void(ConfigurationStore&)>& beforeFirstLoad = {}) {
    initial = configuration;
    ConfigurationStore::Options options;
    options.configURL = dir.path() + QStringLiteral("/Orvane/config.json");
    options.notificationCenter = &center;
    options.legacyConfigurationProvider = [this] { return initial; };
    store = std::make_unique<ConfigurationStore>(options);
    if (beforeFirstLoad) beforeFirstLoad(*store);
    store->configuration();
  }

  // What a window over that store needs: the scripted alerts, the clipboard,
  // no file chosen.
  editor::KeyBindingsWindow::Dependencies dependencies() {
    editor::KeyBindingsWindow::Dependencies d;
    d.store = store.get();
    d.preferences = &preferences;
    d.notifications = &center;
    d.alerts = &alerts;
    d.state.pasteboard = &pasteboard;
    d.state.setKeyEngineEnabled = [this](bool on) { engineSwitches.push_back(on); };
    d.state.chooseFile = [](const editor::KeyBindingsFilePanel&) { return std::optional<QString>(); };
    d.showSettings = [this] { ++settingsShown; };
    return d;
  }
  editor::KeyBindingsWindow& open(const std::vector<FlatKeysAndActionRow>& rows,
                                  const std::function<void(editor::KeyBindingsWindow::Dependencies&)>& adjust = {}) {
    AppConfiguration configuration;
    configuration.setBindings(rows);
    return open(configuration, adjust);
  }

  // Runs the queued main-queue turns (a few times, for work queued by work).
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace window_view_test
