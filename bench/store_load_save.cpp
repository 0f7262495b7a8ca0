// Loading and saving a large configuration (10,000 bindings, about 16 MB of
// pretty-printed JSON) through the configuration store, with the phases
// measured one by one to show where the time goes.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "common/AtomicFile.h"
#include "common/JSONDecoder.h"
#include "store/ConfigurationStore.h"
#include "store/ConfigurationStoreCoding.h"
#include "store/NotificationNames.h"

namespace {

constexpr int kBindings = 10000;

// The result is already in normal form, so BM_PhaseNormalize times a pass over rows that have been
// normalized once before.
AppConfiguration largeConfiguration() {
  std::vector<FlatKeysAndActionRow> rows;
  rows.reserve(kBindings);
  for (int i = 0; i < kBindings; ++i) {
    FlatKeysAndActionRow row;
    // The digits of i in base 40, lowest first: 1641 gives {1, 1, 1}. Sequences stay distinct up
    // to 64,000 rows, so raising kBindings beyond that would bring duplicates.
    row.keys = {i % 40, (i / 40) % 40, (i / 1600) % 40};
    // Rows 0, 7, 14 and so on go under key 48, the rest under key 49, so the trees have two
    // leaders of unequal size.
    row.leaderKey = i % 7 == 0 ? LeaderKey::hold(48, false) : LeaderKey::hold(49, true);
    // One row in five is limited to two applications; the others keep the default scope.
    if (i % 5 == 0) {
      row.applicationScope = ApplicationScope::only(
          {QStringLiteral("/usr/share/applications/org.example.Editor%1.desktop").arg(i % 13),
           QStringLiteral("/usr/share/applications/org.example.Browser%1.desktop").arg(i % 11)});
    }
    row.holdContinuationIndexAfterAction = i % 3 == 0 ? std::optional<int>(1) : std::nullopt;
    Action::Kind::OpenURL open{QStringLiteral("https://example.org/projects/%1/issues?state=open&sort=updated&page=%2")
                                   .arg(i)
                                   .arg(i % 17),
                               QStringLiteral("/usr/share/applications/org.example.Browser%1.desktop").arg(i % 11),
                               std::nullopt, std::nullopt};
    row.action = Action(open, QStringLiteral("Open the issue list of project number %1 in the browser").arg(i));
    rows.push_back(std::move(row));
  }
  AppConfiguration configuration;
  configuration.setBindings(rows);
  configuration.disabledApplications = {QStringLiteral("/usr/share/applications/org.example.Game.desktop")};
  return ConfigurationStore::normalized(configuration);
}

// Members are initialized in the order declared: bytes needs configuration, and configPath needs
// dir. Keep that order when adding or moving fields.
struct Fixture {
  QTemporaryDir dir;
  AppConfiguration configuration = largeConfiguration();
  QByteArray bytes = configuration.encode();
  QString configPath = dir.filePath(QStringLiteral("Orvane/config.json"));
  NotificationCenter center;

  Fixture() {
    // The subdirectory must exist before the file is written into it; BM_PhaseAtomicWrite relies
    // on it too.
    common::ensureDirectory(dir.filePath(QStringLiteral("Orvane")));
    common::writeFileAtomically(configPath, bytes);
  }
  // Each call makes a new store on the same file. The store is given a pointer to center, so it
  // must not outlive the fixture.
  std::unique_ptr<ConfigurationStore> store() {
    ConfigurationStore::Options options;
    options.configURL = configPath;
    options.notificationCenter = &center;
    options.legacyConfigurationProvider = [] { return AppConfiguration(); };
    return std::make_unique<ConfigurationStore>(options);
  }
};

// Built on the first call and then shared by all benchmarks here. Each one fetches it before its
// loop, so building the 10,000 rows is never timed.
Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

// The whole first load: read, parse, decode, normal form.
void BM_Load(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto store = f.store();
    // Construction and the first request for the configuration are both inside the timed part, so
    // the load counts whichever of them does the work.
    benchmark::DoNotOptimize(store->configuration());
    // Freeing the loaded configuration is not part of loading it.
    state.PauseTiming();
    // The explicit reset is needed: left to the end of the scope, the destructor would run after
    // timing has resumed.
    store.reset();
    state.ResumeTiming();
  }
  // Decimal megabytes of the encoded text held in memory, not the size of the file on disk.
  state.counters["MB"] = f.bytes.size() / 1e6;
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// A save: normal form, backup decision, encoding, check by decoding, atomic write.
void BM_Save(benchmark::State& state) {
  auto& f = fixture();
  auto store = f.store();
  // Asked for before the loop, so that any loading it sets off is not counted as saving.
  store->configuration();
  store->save(f.configuration, ConfigurationStore::WriteMode::synchronous);  // the first save makes the backup
  for (auto _ : state) store->save(f.configuration, ConfigurationStore::WriteMode::synchronous);
}
// Wall time is used, so waiting for the disk counts, which CPU time would leave out.
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// ---- phases ----

void BM_PhaseRead(benchmark::State& state) {
  auto& f = fixture();
  // The returned temporary is destroyed within the iteration, so freeing the result is part of the
  // time in these phases, unlike in BM_Load. The file is the one BM_Save writes to when it has run
  // earlier.
  for (auto _ : state) benchmark::DoNotOptimize(common::readFile(f.configPath));
}
BENCHMARK(BM_PhaseRead)->Unit(benchmark::kMillisecond);

// Qt's generic parser alone, with no typed configuration built: a yardstick for the two decoders,
// which get the same bytes.
void BM_PhaseParse(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(f.bytes));
}
BENCHMARK(BM_PhaseParse)->Unit(benchmark::kMillisecond);

void BM_PhaseParseAndDecode(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(AppConfiguration::decode(f.bytes));
}
BENCHMARK(BM_PhaseParseAndDecode)->Unit(benchmark::kMillisecond);

void BM_PhaseNormalize(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(ConfigurationStore::normalized(f.configuration));
}
BENCHMARK(BM_PhaseNormalize)->Unit(benchmark::kMillisecond);

void BM_PhaseEncode(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.configuration.encode());
}
BENCHMARK(BM_PhaseEncode)->Unit(benchmark::kMillisecond);

// Takes the same configuration as BM_PhaseEncode, so the two can be compared directly. That one
// reports CPU time by default; compare the wall-time columns.
void BM_PhaseFastEncode(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(ConfigurationStoreCoding::encode(f.configuration));
}
BENCHMARK(BM_PhaseFastEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhaseFastDecode(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(ConfigurationStoreCoding::decode(f.bytes));
}
BENCHMARK(BM_PhaseFastDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhaseFlattenRows(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.configuration.bindings());
}
BENCHMARK(BM_PhaseFlattenRows)->Unit(benchmark::kMillisecond);

void BM_PhaseSyntaxCheck(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(common::isStrictJSON(f.bytes));
}
BENCHMARK(BM_PhaseSyntaxCheck)->Unit(benchmark::kMillisecond);

void BM_PhaseEncodeVerified(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(ConfigurationStore::encodeVerified(f.configuration));
}
BENCHMARK(BM_PhaseEncodeVerified)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhaseAtomicWrite(benchmark::State& state) {
  auto& f = fixture();
  // A separate file, so config.json stays as the load and read benchmarks expect it. The first
  // write creates it, and later ones replace it.
  const QString path = f.dir.filePath(QStringLiteral("Orvane/write-test.json"));
  for (auto _ : state) benchmark::DoNotOptimize(common::writeFileAtomically(path, f.bytes));
}
BENCHMARK(BM_PhaseAtomicWrite)->Unit(benchmark::kMillisecond);

}  // namespace

ORVANE_QT_BENCHMARK_MAIN()
