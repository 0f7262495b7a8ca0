// Times the real orvane-cli binary on a large configuration: 10,000 bindings,
// about 16 MB on disk. Targets: "bindings list --limit 1 --json" < 150 ms,
// "bindings list --json" < 250 ms, "bindings add" < 400 ms including the
// automatic backup and the atomic write.
//
// Side by side with jq (run alternately on a copy of the same file), the
// "ratio" counters (the tool's median wall time over jq's) have the targets:
// "bindings list --limit 1 --json" < 0.2 of jq reading the file, "bindings
// add" < 0.35 of jq's read-modify-write (a filter, then a rename).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "cli/ConfigStore.h"
#include "cli/KeyBindingModel.h"
#include "cli/ShortcutParsing.h"
#include "support/BuildPaths.h"

namespace {

const QString kCli = testsupport::builtProgram("orvane-cli");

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
    jqCopy = dir.filePath("jq.json");
    QFile::copy(config, jqCopy);
  }
  QString jqCopy;  // jq's own copy, so that both work on files of the same size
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

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the tool and jq alternately, so that both meet the same machine load;
// the iteration time is the tool's.
void versusJq(benchmark::State& state, const std::function<void()>& tool, const std::function<void()>& jq) {
  if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) {
    state.SkipWithError("jq is not installed");
    return;
  }
  std::vector<double> toolTimes;
  std::vector<double> jqTimes;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    tool();
    const auto t1 = std::chrono::steady_clock::now();
    jq();
    const auto t2 = std::chrono::steady_clock::now();
    toolTimes.push_back(seconds(t1 - t0));
    jqTimes.push_back(seconds(t2 - t1));
    state.SetIterationTime(toolTimes.back());
  }
  state.counters["toolMs"] = median(toolTimes) * 1e3;
  state.counters["jqMs"] = median(jqTimes) * 1e3;
  state.counters["ratio"] = median(toolTimes) / median(jqTimes);
}

void runJq(benchmark::State& state, const QStringList& arguments, const QString& outputFile = QString()) {
  QProcess process;
  if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
  else process.setStandardOutputFile(QProcess::nullDevice());
  process.start(QStringLiteral("jq"), arguments);
  process.waitForFinished(60000);
  if (process.exitCode() != 0) state.SkipWithError(process.readAllStandardError().constData());
}

// jq reads and parses the whole file and prints the first binding.
void BM_ListLimitOneVersusJq(benchmark::State& state) {
  Fixture& f = fixture();
  versusJq(
      state, [&] { runTool(state, {"bindings", "list", "--limit", "1", "--json", "--config", f.config}); },
      [&] { runJq(state, {".bindings[:1]", f.jqCopy}); });
}

// jq's read-modify-write: the whole document filtered into a new file, which
// then replaces the old one.
void BM_AddVersusJq(benchmark::State& state) {
  static int n = 4000;
  Fixture& f = fixture();
  const QString next = f.jqCopy + QStringLiteral(".new");
  versusJq(
      state, [&] { addOne(state, n++); },
      [&] {
        runJq(state,
              {"--argjson", "row", QStringLiteral("{\"id\":\"J%1\",\"keys\":[1,2,3]}").arg(n), ".bindings += [$row]",
               f.jqCopy},
              next);
        std::rename(QFile::encodeName(next).constData(), QFile::encodeName(f.jqCopy).constData());
      });
}

BENCHMARK(BM_ListLimitOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_AddWritingBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ListLimitOneVersusJq)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_AddVersusJq)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
