// The key-bindings window's state over 10,000 bindings: the reload that
// follows every save (one row changed), and selection changes with the
// derivations in place.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <QTemporaryDir>
#include <memory>

#include "common/Clock.h"
#include "editor/window/KeyBindingsContentState.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

// Four leaders; under each, 2,500 bindings of two or three keys in groups
// of forty, with a few app scopes and assorted actions.
std::vector<FlatKeysAndActionRow> windowRows() {
  const std::vector<LeaderKey> leaders{LeaderKey::hold(49, true), LeaderKey::hold(48, false),
                                       LeaderKey::tap(HotKey::combo(49, 0x100)),
                                       LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::option))};
  const auto keys = availableMainKeyCodes();
  const auto key = [&keys](int i) { return keys[static_cast<size_t>(i % 40)]; };
  std::vector<FlatKeysAndActionRow> rows;
  for (int i = 0; i < 10000; ++i) {
    FlatKeysAndActionRow row;
    row.leaderKey = leaders[static_cast<size_t>(i % 4)];
    const int n = i / 4;
    row.keys = n < 1600 ? std::vector<int>{key(n / 40), key(n)} : std::vector<int>{key(n / 1600 + 10), key(n / 40), key(n)};
    if (i % 7 == 0) row.applicationScope = ApplicationScope::only({QStringLiteral("/usr/bin/app%1").arg(i % 13)});
    if (i % 3 == 0) {
      row.action = Action(Action::Kind::RunShellCommand{QStringLiteral("echo %1").arg(i)}, QStringLiteral("echo"));
    } else {
      row.action = Action(Action::Kind::OpenURL{QStringLiteral("https://example.com/%1").arg(i), {}, {}, {}});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

class NoAlerts final : public editor::KeyBindingsAlertPresenter {
 public:
  int runModal(const editor::KeyBindingsAlert&) override { return 1; }
};

class NoHost final : public editor::KeyBindingsContentHost {
 public:
  void installDeleteMenuRoute(bool, std::function<void()>) override {}
  void focusKeyBindingsList() override {}
  void disableUnderlyingTableTypeSelect() override {}
  void stateDidChange() override {}
};

// The store announces its saves on a centre of its own, so a benchmark can
// time the window's reload apart from the save.
struct Window {
  QTemporaryDir dir;
  AppConfiguration initial;
  NotificationCenter storeCenter;
  NotificationCenter windowCenter;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  std::shared_ptr<platform::FileUserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(dir.path() + QStringLiteral("/prefs"), QStringLiteral("bench"));
  PreferencesManager preferences{defaults};
  std::unique_ptr<ConfigurationStore> store;
  NoAlerts alerts;
  NoHost host;
  std::unique_ptr<editor::KeyBindingsContentState> state;

  Window() {
    initial.setBindings(windowRows());
    ConfigurationStore::Options options;
    options.configURL = dir.path() + QStringLiteral("/config.json");
    options.notificationCenter = &storeCenter;
    options.clock = clock;
    options.legacyConfigurationProvider = [this] { return initial; };
    store = std::make_unique<ConfigurationStore>(options);
    store->configuration();
    state = std::make_unique<editor::KeyBindingsContentState>(*store, preferences, windowCenter, *clock, alerts, host,
                                                              editor::KeyBindingsContentState::Dependencies{});
  }
};

// Saves with `changedRows` rows toggled (apart from the timing), then times
// the window's reload from the store's notification.
void reloadWithChangedRows(benchmark::State& state, size_t changedRows) {
  Window window;
  AppConfiguration configuration = window.store->configuration();
  std::vector<FlatKeysAndActionRow> rows = configuration.bindings();
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t n = 0; n < changedRows; ++n) {
      FlatKeysAndActionRow& row = rows[(i++ * 7919) % rows.size()];
      row.enabled = !row.enabled;
    }
    configuration.setBindings(rows);
    window.store->save(configuration, ConfigurationStore::WriteMode::asynchronous);
    state.ResumeTiming();
    window.windowCenter.post(NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows);
  }
  window.store->flushPendingWrites();
}

// A save that changed no row (a group name, say): the rows are read and compared.
void BM_ReloadWithNothingChanged(benchmark::State& state) { reloadWithChangedRows(state, 0); }
BENCHMARK(BM_ReloadWithNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ReloadWithOneChangedRow(benchmark::State& state) { reloadWithChangedRows(state, 1); }
BENCHMARK(BM_ReloadWithOneChangedRow)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ReloadWithHundredChangedRows(benchmark::State& state) { reloadWithChangedRows(state, 100); }
BENCHMARK(BM_ReloadWithHundredChangedRows)->Unit(benchmark::kMillisecond)->Iterations(30);

// The derivation pass over all rows (the first one, and the fallback when
// rows cannot be compared one by one).
void BM_RecomputeDerivations(benchmark::State& state) {
  Window window;
  for (auto _ : state) window.state->recomputeDerivations();
}
BENCHMARK(BM_RecomputeDerivations)->Unit(benchmark::kMillisecond);

// The notification without a save in between: the store's revision shows
// that nothing is new.
void BM_NotificationWithoutSave(benchmark::State& state) {
  Window window;
  for (auto _ : state) window.windowCenter.post(NotificationNames::OrvanePreferencesUpdatedKeyAndActionRows);
}
BENCHMARK(BM_NotificationWithoutSave)->Unit(benchmark::kMicrosecond);

// A click on another row: the guard, the new selection, what the inspector
// and the delete route read of it.
void BM_SelectionChange(benchmark::State& state) {
  Window window;
  const auto& rows = *window.state->flatKeysAndActionRows();
  size_t i = 0;
  for (auto _ : state) {
    window.state->setSelectedRowIDs({rows[(i++ * 7919) % rows.size()].id});
    benchmark::DoNotOptimize(window.state->selectedKeyBindingForDetails());
    benchmark::DoNotOptimize(window.state->selectedRows());
    benchmark::DoNotOptimize(window.state->canDeleteSelectedKeyBindings());
    window.clock->runDue();
  }
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMicrosecond);

// Down arrow in the list and in the outline: the navigation entries are
// built from the derivations on every key press.
void moveDown(benchmark::State& state, editor::KeyBindingsViewMode mode) {
  Window window;
  window.state->setKeyBindingsViewMode(mode);
  for (auto _ : state) {
    window.state->moveKeyBindingSelection(editor::KeyBindingsContentState::SelectionMove::down);
    benchmark::DoNotOptimize(window.state->selectedTreeNodeForDetails());
    window.clock->runDue();
  }
}

void BM_MoveDownInList(benchmark::State& state) { moveDown(state, editor::KeyBindingsViewMode::list); }
BENCHMARK(BM_MoveDownInList)->Unit(benchmark::kMicrosecond);

void BM_MoveDownInOutline(benchmark::State& state) { moveDown(state, editor::KeyBindingsViewMode::tree); }
BENCHMARK(BM_MoveDownInOutline)->Unit(benchmark::kMicrosecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN();
