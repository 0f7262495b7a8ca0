// Reading one "tools/call" line whose arguments hold N members that no tool
// reads, in descending key order (the order that made each member move all
// the others when kept in sorted place). Target: time proportional to the
// line, so 160,000 members take about 8 times what 20,000 take, not 64.
//
// Counters: line_MiB and s_per_1000_members; the BigO row fits N.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include <optional>

#include "cli/MCPServer.h"

namespace {

// The call fails on its missing "id" once its arguments are read, before
// any file is touched: what is timed is the reading.
QByteArray descendingArguments(int members) {
  QByteArray line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"delete_key_binding","arguments":{)";
  line.reserve(line.size() + qsizetype(members) * 16 + 8);
  for (int i = members; i > 0; --i) {
    line += "\"k" + QByteArray::number(i).rightJustified(7, '0') + "\":";
    line += i % 2 == 0 ? QByteArray::number(i) : QByteArrayLiteral("\"v\"");
    if (i > 1) line += ',';
  }
  line += "}}}";
  return line;
}

void BM_DescendingArguments(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  const QByteArray line = descendingArguments(members);
  std::optional<QByteArray> reply;
  for (auto _ : state) {
    reply = cli::mcpHandleLine(line);
    benchmark::DoNotOptimize(reply);
  }
  if (!reply || !reply->contains("Missing value for id")) state.SkipWithError("the call was not answered as expected");
  state.SetComplexityN(members);
  state.counters["line_MiB"] = double(line.size()) / (1024.0 * 1024.0);
  state.counters["s_per_1000_members"] =
      benchmark::Counter(double(members) / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DescendingArguments)
    ->Arg(20000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
