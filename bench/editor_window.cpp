// The key-bindings window's state over 10,000 bindings: the reload that
// follows every save (one row changed), and selection changes with the
// derivations in place.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include "WindowBenchRows.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

#include "common/Clock.h"
#include "editor/window/KeyBindingsContentState.h"
#include "model/KeyCodes.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace {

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
  for (auto _ : state) window.state->mirror().recomputeDerivations();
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
  const auto& rows = *window.state->mirror().flatKeysAndActionRows();
  size_t i = 0;
  for (auto _ : state) {
    window.state->selection().setSelectedRowIDs({rows[(i++ * 7919) % rows.size()].id});
    benchmark::DoNotOptimize(window.state->selection().selectedKeyBindingForDetails());
    benchmark::DoNotOptimize(window.state->selection().selectedRows());
    benchmark::DoNotOptimize(window.state->selection().canDeleteSelectedKeyBindings());
    window.clock->runDue();
  }
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMicrosecond);

// Down arrow in the list and in the outline: the navigation entries are
// built from the derivations on every key press.
void moveDown(benchmark::State& state, editor::KeyBindingsViewMode mode) {
  Window window;
  window.state->preferences().setKeyBindingsViewMode(mode);
  for (auto _ : state) {
    window.state->navigation().moveKeyBindingSelection(editor::KeyBindingsNavigation::SelectionMove::down);
    benchmark::DoNotOptimize(window.state->selection().selectedTreeNodeForDetails());
    window.clock->runDue();
  }
}

void BM_MoveDownInList(benchmark::State& state) { moveDown(state, editor::KeyBindingsViewMode::list); }
BENCHMARK(BM_MoveDownInList)->Unit(benchmark::kMicrosecond);

void BM_MoveDownInOutline(benchmark::State& state) { moveDown(state, editor::KeyBindingsViewMode::tree); }
BENCHMARK(BM_MoveDownInOutline)->Unit(benchmark::kMicrosecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN();

// ---- Typing a description, one commit per keystroke

// Counts the replacements of config.json in its folder (the store writes the
// file atomically: a temporary file renamed over it).
class ConfigWriteCounter {
 public:
  explicit ConfigWriteCounter(const QString& folder)
      : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        m_watch(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE)) {}
  ~ConfigWriteCounter() { ::close(m_fd); }
  int take() {
    int count = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
      if (length <= 0) return count;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        if (event->len > 0 && std::strcmp(event->name, "config.json") == 0) ++count;
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int m_fd;
  int m_watch;
};

// The window observes the store's own notices here: each keystroke is the
// whole road (edit, save, reload). Counters: main-thread time per keystroke,
// and per 40-keystroke edit the config.json writes and the backups made.
void BM_TypeDescriptionCommittingEachKeystroke(benchmark::State& state) {
  Window window;
  window.state.reset();
  window.state = std::make_unique<editor::KeyBindingsContentState>(
      *window.store, window.preferences, window.storeCenter, *window.clock, window.alerts, window.host,
      editor::KeyBindingsContentState::Dependencies{});
  const QString folder = QFileInfo(window.store->configURL()).absolutePath();
  const QString backups = window.store->automaticBackupDirectoryURL();
  window.store->flushPendingWrites();
  ConfigWriteCounter writes(folder);
  writes.take();
  const auto countBackups = [&backups] { return QDir(backups).entryList(QDir::Files).size(); };
  const qsizetype backupsBefore = countBackups();
  const QString typed = QStringLiteral("Open the weekly project notes in editor.");  // 40 characters
  int edits = 0;
  int totalWrites = 0;
  for (auto _ : state) {
    const QUuid id = window.state->mirror().flatKeysAndActionRows()->at(static_cast<size_t>(edits * 97)).id;
    for (qsizetype length = 1; length <= typed.size(); ++length) {
      const QString text = typed.left(length);
      window.state->editing().updateRow(id, QStringLiteral("Edit Key Binding Description"), [&text](FlatKeysAndActionRow row) {
        row.action.actionDescription = text;
        return row;
      });
    }
    state.PauseTiming();
    window.store->flushPendingWrites();
    totalWrites += writes.take();
    ++edits;
    state.ResumeTiming();
  }
  state.counters["per_keystroke"] =
      benchmark::Counter(static_cast<double>(typed.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["config_writes_per_edit"] = static_cast<double>(totalWrites) / std::max(1, edits);
  state.counters["backups_per_edit"] = static_cast<double>(countBackups() - backupsBefore) / std::max(1, edits);
  state.counters["undo_steps_per_edit"] = static_cast<double>(window.state->editing().undoStack().count()) / std::max(1, edits);
}
BENCHMARK(BM_TypeDescriptionCommittingEachKeystroke)->Unit(benchmark::kMillisecond)->Iterations(2);
