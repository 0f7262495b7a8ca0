// Peak memory of one large message of many small values, as the programs that
// read messages from other processes hold it: brimble-extension with one
// 64 MiB message of each shape, `orvane-cli mcp` with one 16 MB request line.
// Target: the peak above a one-value message stays within a small multiple of
// the message (reading each message's whole value took 13 to 60 times it).
//
// Counters: message_MiB, peak_MiB (resident, whole process), grown_MiB (peak
// less that of a one-value message) and grown_per_byte (grown / message).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "support/BuildPaths.h"
#include "support/PeakMemory.h"

namespace {

QByteArray frame(const QByteArray& body) {
  const auto length = static_cast<std::uint32_t>(body.size());
  return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

template <class Replied>
void measure(benchmark::State& state, const QString& program, const QStringList& arguments, const QByteArray& small,
             const QByteArray& input, qsizetype messageBytes, Replied replied) {
  testsupport::MeasuredRun base;
  testsupport::MeasuredRun run;
  for (auto _ : state) {
    base = testsupport::runMeasured(program, arguments, small, replied);
    run = testsupport::runMeasured(program, arguments, input, replied);
  }
  if (run.exitCode != 0 || base.exitCode != 0) {
    state.SkipWithError("the program failed");
    return;
  }
  const double mib = 1024.0 * 1024.0;
  const double grown = double(run.peakResidentKiB - base.peakResidentKiB) * 1024.0;
  state.counters["message_MiB"] = double(messageBytes) / mib;
  state.counters["peak_MiB"] = double(run.peakResidentKiB) * 1024.0 / mib;
  state.counters["grown_MiB"] = grown / mib;
  state.counters["grown_per_byte"] = grown / double(messageBytes);
}

// Just under the host's limit of 64 MiB, brackets included.
constexpr qsizetype kExtensionBytes = 64 * 1024 * 1024 - 64;
constexpr qsizetype kLineBytes = 16 * 1000 * 1000;

void extensionMessage(benchmark::State& state, const QByteArray& body) {
  measure(state, testsupport::builtProgram("brimble-extension"), {}, frame("0"), frame(body), body.size(),
          testsupport::hasFrame);
}

void BM_ExtensionArraysInArrays(benchmark::State& state) {
  // "[[0]],[[0]],...": many values, so refused, after a read of the whole text.
  extensionMessage(state, testsupport::repeatedValues("", "[[0]]", kExtensionBytes / 6, ""));
}

void BM_ExtensionObjects(benchmark::State& state) {
  extensionMessage(state, testsupport::repeatedValues("[", "{\"a\":0}", kExtensionBytes / 8, "]"));
}

void BM_ExtensionNumbers(benchmark::State& state) {
  extensionMessage(state, testsupport::repeatedValues("[", "0", kExtensionBytes / 2, "]"));
}

void BM_MCPLine(benchmark::State& state) {
  // A request whose arguments carry "[[0]],[[0]],..." under a name no tool reads.
  const QByteArray line =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_docs","arguments":{"padding":)" +
      testsupport::repeatedValues("[", "[[0]]", kLineBytes / 6 - 20, "]") + "}}}";
  measure(state, testsupport::builtProgram("orvane-cli"), {"mcp"}, "{\"id\":1,\"method\":\"ping\"}\n", line + "\n",
          line.size(), testsupport::hasLine);
}

}  // namespace

BENCHMARK(BM_ExtensionArraysInArrays)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionObjects)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionNumbers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MCPLine)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
