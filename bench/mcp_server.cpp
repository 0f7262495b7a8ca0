// Round trip of one "tools/call" that lists 1,000 key bindings through a
// long-running `orvane-cli mcp` process (target: median under 15 ms).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/AtomicFile.h"
#include "common/JSONWriter.h"
#include "support/BuildPaths.h"
#include "support/PipedChild.h"

namespace {

// One server process with its two pipes.
class Server {
 public:
  explicit Server(const QString& home) {
    // setenv changes this process, and a child's environment is fixed when it starts, so these
    // calls must come before the spawn. They stay in force here afterwards.
    const std::string base = home.toStdString();
    ::setenv("HOME", base.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    const testsupport::PipedChild child = testsupport::spawnPiped(testsupport::builtProgram("orvane-cli"), {"mcp"});
    if (child.pid < 0) std::abort();
    m_pid = child.pid;
    m_in = child.input;
    m_out = child.output;
  }

  // The order matters. Closing the input first gives the server its end of input; waiting before
  // that would hang on a server still reading for the next line. The output stays open until the
  // process has gone, so a late write does not hit a closed pipe.
  ~Server() {
    ::close(m_in);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    ::close(m_out);
  }

  // Sends one line and returns the reply line (without its line feed).
  QByteArray roundTrip(const QByteArray& line) {
    // The line feed ends the request, so the line itself must not hold one.
    const QByteArray message = line + '\n';
    qsizetype written = 0;
    while (written < message.size()) {
      // A pipe may take only part of the message, so the loop goes on from the first unsent byte.
      const ssize_t n = ::write(m_in, message.constData() + written, static_cast<size_t>(message.size() - written));
      if (n <= 0) std::abort();
      written += n;
    }
    while (true) {
      // A read may end in the middle of a line or run past it. With "{a}\n{b" held, this returns
      // "{a}" and keeps "{b" for the next call.
      const qsizetype newline = m_buffer.indexOf('\n');
      if (newline >= 0) {
        QByteArray reply = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        return reply;
      }
      char chunk[1 << 16];
      const ssize_t n = ::read(m_out, chunk, sizeof chunk);
      // Zero means the server closed its output before a full line came; no reply can follow, so
      // the run stops.
      if (n <= 0) std::abort();
      m_buffer.append(chunk, n);
    }
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  QByteArray m_buffer;
};

// roundTrip pairs a reply with its request by order alone and does not compare the id, so calls
// must go out one at a time.
QByteArray toolCall(int id, const QString& name, const QJsonObject& arguments) {
  return common::writeCompactJSON(QJsonObject{
      {"jsonrpc", "2.0"},
      {"id", id},
      {"method", "tools/call"},
      {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}});
}

// 1,000 distinct hold-Space bindings, three trigger keys each.
QJsonArray thousandRows() {
  // The three decimal digits of i choose the keys: 123 gives 1, 2, 3 and 7 gives 0, 0, 7. No two
  // rows share a sequence up to i = 999; at 1000, i / 100 would index past the array.
  const int keys[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  QJsonArray rows;
  for (int i = 0; i < 1000; ++i) {
    rows.append(QJsonObject{
        {"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {"enabled", true},
        {"applicationScope", QJsonObject{{"allBut", QJsonObject{{"paths", QJsonArray{}}}}}},
        {"keys", QJsonArray{keys[i / 100], keys[(i / 10) % 10], keys[i % 10]}},
        {"action", QJsonObject{{"runShellCommand", QJsonObject{{"command", QStringLiteral("echo %1").arg(i)}}}}},
        {"leaderKey", QJsonObject{{"hold", QJsonObject{{"info", QJsonObject{{"keepsTapFunction", true},
                                                                              {"keyCode", 49}}}}}}},
    });
  }
  return rows;
}

void BM_ListThousandBindings(benchmark::State& state) {
  QTemporaryDir home;
  for (const char* sub : {"data", "config", "runtime"}) QDir(home.path()).mkpath(QString::fromLatin1(sub));
  const QString package = home.filePath("thousand.ovbindings");
  const QJsonObject document{{"format", "name.tirl.Orvane.key-bindings"},
                             {"version", 1},
                             {"exportedAt", "2026-01-01T00:00:00Z"},
                             {"appVersion", "bench"},
                             {"keyBindings", thousandRows()}};
  if (!common::writeFileAtomically(package, common::writeJSON(document), std::nullopt).ok) {
    state.SkipWithError("cannot write the package");
    return;
  }

  // Declared after home, so it is destroyed first: the process ends before its directory is
  // removed.
  Server server(home.path());
  const QJsonObject imported =
      QJsonDocument::fromJson(server.roundTrip(toolCall(1, "import_key_bindings", {{"inputPath", package}}))).object();
  const QJsonObject importResult = imported.value("result").toObject();
  // Absent fields read as an empty object, false or 0, so an error reply or one that is not JSON
  // also fails the count check.
  if (importResult.value("isError").toBool() ||
      importResult.value("structuredContent").toObject().value("currentCount").toInt() != 1000) {
    state.SkipWithError("import of 1,000 bindings failed");
    return;
  }

  const QByteArray list = toolCall(2, "list_key_bindings", {});
  qsizetype replyBytes = 0;
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const QByteArray reply = server.roundTrip(list);
    // The clock is read before push_back stores the sample, so growth of the vector stays out of
    // median_ms, though not out of the library's own time.
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    replyBytes = reply.size();
    benchmark::DoNotOptimize(reply.constData());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  // With an even number of samples this is the upper of the two middle ones: of 4, index 2.
  if (!milliseconds.empty()) state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
  // One more call, outside the timed loop, checks the content, so that parsing the reply is not
  // measured.
  const QJsonObject last = QJsonDocument::fromJson(server.roundTrip(list)).object();
  if (last.value("result").toObject().value("structuredContent").toObject().value("count").toInt() != 1000)
    state.SkipWithError("the list did not hold 1,000 bindings");
  state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}
// Each repetition runs the whole function again, with a new directory, server and import; the
// counters are aggregated over the five as well.
BENCHMARK(BM_ListThousandBindings)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
