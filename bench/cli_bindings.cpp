// Times the real orvane-cli binary on a large configuration: 10,000 bindings,
// about 16 MB on disk. Targets: "bindings list --limit 1 --json" < 150 ms,
// "bindings list --json" < 250 ms, "bindings add" < 400 ms including the
// automatic backup and the atomic write.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "cli/ConfigStore.h"
#include "cli/KeyBindingModel.h"
#include "cli/ShortcutParsing.h"

namespace {

const QString kCli = QStringLiteral(ORVANE_BINARY_DIR "/orvane-cli");

struct Fixture {
  QTemporaryDir dir;
  QString config;
  Fixture() {
    config = dir.filePath("config.json");
    cli::Rows rows;
    const QString description(60, QLatin1Char('d'));
    const QJsonObject leaders[] = {cli::holdLeaderKey(49), cli::holdLeaderKey(6),
                                   cli::singleModifierLeaderKey(cli::ModifierToken::command),
                                   cli::comboTapLeaderKey(40, 256)};
    for (int i = 0; i < 10000; ++i) {
      const QJsonArray keys{i % 40, (i / 40) % 40, i / 1600};
      const QJsonObject action{
          {"openURL", QJsonObject{{"url", QStringLiteral("https://example.com/page/%1").arg(i)},
                                  {"applicationPath", QJsonValue()}}},
          {"actionDescription", description}};
      rows.append(QJsonObject{{"id", cli::newUUIDString()},
                              {"enabled", true},
                              {"applicationScope", cli::defaultApplicationScope()},
                              {"keys", keys},
                              {"action", action},
                              {"leaderKey", leaders[i % 4]}});
    }
    cli::AppConfiguration configuration;
    configuration.commandTrees = cli::makeCommandTrees(rows);
    cli::ConfigStore(config).save(configuration);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void runTool(benchmark::State& state, const QStringList& arguments) {
  QProcess process;
  process.start(kCli, arguments);
  process.waitForFinished(60000);
  if (process.exitCode() != 0) state.SkipWithError(process.readAllStandardError().constData());
}

void BM_ListLimitOne(benchmark::State& state) {
  Fixture& f = fixture();
  state.counters["configMB"] = double(QFileInfo(f.config).size()) / 1e6;
  for (auto _ : state) runTool(state, {"bindings", "list", "--limit", "1", "--json", "--config", f.config});
}

void BM_ListAll(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) runTool(state, {"bindings", "list", "--json", "--config", f.config});
}

// Adds a binding with a new shortcut on each run.
void addOne(benchmark::State& state, int n) {
  const QString triggers = QStringLiteral("f%1,f%2,f%3").arg(1 + n % 12).arg(1 + (n / 12) % 12).arg(1 + (n / 144) % 12);
  runTool(state, {"bindings", "add", "--leader-kind", "hold", "--leader-key", "q", "--trigger-keys", triggers, "--sleep",
                  "--config", fixture().config});
}

// Consecutive changes: the automatic backup is checked before each write; one
// made minutes ago makes a new one unnecessary.
void BM_Add(benchmark::State& state) {
  static int n = 0;
  for (auto _ : state) addOne(state, n++);
}

// The worst case: every timed add writes a fresh automatic backup of the
// whole 16 MB file (hashing it included).
void BM_AddWritingBackup(benchmark::State& state) {
  static int n = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(fixture().dir.filePath("backups")).removeRecursively();
    state.ResumeTiming();
    addOne(state, n++);
  }
}

BENCHMARK(BM_ListLimitOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_AddWritingBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
