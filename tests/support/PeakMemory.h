#pragma once
// Runs a built program on an input and reports the most memory it held
// resident (the high-water mark of its own memory since it started), for
// tests and benchmarks that bound what one message may cost. The mark is read
// while the program waits for more input after its reply, since the kernel's
// figure for an ended child also counts the parent's memory at the start.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "support/PipedChild.h"

namespace testsupport {

struct MeasuredRun {
  int exitCode = -1;         // -1 when it did not end normally
  long peakResidentKiB = 0;  // VmHWM of the process once it replied
  QByteArray output;         // its standard output
};

// Writes `input` to the program's standard input, reads its standard output
// until `replied(output)` holds, takes the mark, then ends its input.
template <class Replied>
MeasuredRun runMeasured(const QString& program, const QStringList& arguments, const QByteArray& input,
                        Replied replied) {
  MeasuredRun run;
  const PipedChild child = spawnPiped(program, arguments);
  if (child.pid < 0) return run;
  const pid_t pid = child.pid;
  // The input first: the programs read a whole message before they answer.
  for (qsizetype written = 0; written < input.size();) {
    const ssize_t n = ::write(child.input, input.constData() + written, static_cast<size_t>(input.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += n;
  }
  char chunk[65536];
  while (!replied(run.output)) {
    const ssize_t n = ::read(child.output, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(chunk, n);
  }
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmHWM:")) run.peakResidentKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
  }
  ::close(child.input);
  for (;;) {
    const ssize_t n = ::read(child.output, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(chunk, n);
  }
  ::close(child.output);
  int status_ = 0;
  while (::waitpid(pid, &status_, 0) < 0) {
    if (errno != EINTR) return run;
  }
  if (WIFEXITED(status_)) run.exitCode = WEXITSTATUS(status_);
  return run;
}

// A reply of orvane-cli mcp: one line.
inline bool hasLine(const QByteArray& output) { return output.contains('\n'); }
// A reply of brimble-extension: one whole frame.
inline bool hasFrame(const QByteArray& output) {
  if (output.size() < 4) return false;
  std::uint32_t length = 0;
  std::memcpy(&length, output.constData(), 4);
  return output.size() >= qsizetype(4 + length);
}

// `count` copies of `item` joined by commas, between `open` and `close`:
// the message shapes of many small values.
inline QByteArray repeatedValues(const QByteArray& open, const QByteArray& item, qsizetype count,
                                 const QByteArray& close) {
  QByteArray out;
  out.reserve(open.size() + count * (item.size() + 1) + close.size());
  out.append(open);
  for (qsizetype i = 0; i < count; ++i) {
    if (i) out.append(',');
    out.append(item);
  }
  out.append(close);
  return out;
}

}  // namespace testsupport
