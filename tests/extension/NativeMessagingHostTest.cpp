#include <gtest/gtest.h>

#include <QProcess>
#include <cstring>

#include "extension/NativeMessagingHost.h"
#include "support/BuildPaths.h"

namespace {

QByteArray frame(const QByteArray& body) {
  const std::uint32_t length = static_cast<std::uint32_t>(body.size());
  return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

QByteArray frameWithLength(std::uint32_t length, const QByteArray& body) {
  return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

struct HostRun {
  extension::HostResult result;
  QByteArray output;
};

HostRun runOn(const QByteArray& input) {
  HostRun run;
  qsizetype position = 0;
  auto read = [&](char* buffer, std::size_t size) {
    const std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(input.size() - position));
    std::memcpy(buffer, input.constData() + position, n);
    position += static_cast<qsizetype>(n);
    return n;
  };
  auto write = [&](const char* data, std::size_t size) {
    run.output.append(data, static_cast<qsizetype>(size));
    return true;
  };
  run.result = extension::runNativeMessagingHost(read, write);
  return run;
}

}  // namespace

TEST(NativeMessagingHost, AnswersEveryMessageInOrderWithTheEmptyReply) {
  const QByteArray input = frame(R"({"type":"hello"})") + frame("[1,2,3]") + frame("\"text\"") + frame("null");
  const HostRun run = runOn(input);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.messagesAnswered, 4);
  EXPECT_EQ(run.output, frame("{}").repeated(4));
}

TEST(NativeMessagingHost, EndOfInputBeforeAnyMessageEndsCleanly) {
  const HostRun run = runOn({});
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_TRUE(run.output.isEmpty());
}

TEST(NativeMessagingHost, AFrameThatIsNotOneJSONValueIsRefusedAndTheHostReadsOn) {
  const std::uint32_t over = extension::kMaxMessageBytes + 1;
  struct Case {
    const char* name;
    QByteArray body;
    const char* reason;
  } cases[] = {
      {"empty body", {}, "empty message"},
      {"white space", " \n", "empty message"},
      {"two values", "1,2", "message is not one JSON value"},
      {"two values without a comma", "1 2", "message is not one JSON value"},
      {"breaking out of the wrapper", "1],[2", "message is not one JSON value"},
      {"broken JSON", "{nope", "message is not one JSON value"},
      {"invalid UTF-8", "\"\xff\xfe\"", "message is not UTF-8"},
      {"over 64 MiB", QByteArray(over, ' '), "message of 67108865 bytes exceeds the limit of 67108864 bytes"},
  };
  for (const Case& c : cases) {
    const HostRun run = runOn(frame("{}") + frame(c.body) + frame("[1]"));
    EXPECT_EQ(run.result.exitCode, 0) << c.name << ": " << run.result.error.toStdString();
    EXPECT_EQ(run.result.messagesAnswered, 2) << c.name;
    EXPECT_EQ(run.result.messagesRefused, 1) << c.name;
    EXPECT_EQ(run.output, frame("{}") + frame(extension::errorReply(c.reason)) + frame("{}")) << c.name;
  }
  EXPECT_EQ(extension::errorReply("empty message"), R"({"error":"empty message"})");
}

TEST(NativeMessagingHost, InputEndingInsideAFrameEndsTheHost) {
  struct Case {
    const char* name;
    QByteArray input;
  } cases[] = {
      {"truncated header", frame("{}") + QByteArray("\x02\x00", 2)},
      {"truncated body", frame("{}") + frameWithLength(10, "{\"a\":")},
      {"truncated oversized body", frame("{}") + frameWithLength(extension::kMaxMessageBytes + 1, "{}")},
  };
  for (const Case& c : cases) {
    const HostRun run = runOn(c.input);
    EXPECT_NE(run.result.exitCode, 0) << c.name;
    EXPECT_FALSE(run.result.error.isEmpty()) << c.name;
    EXPECT_EQ(run.output, frame("{}")) << c.name;
  }
}

TEST(NativeMessagingHost, ProgramSpeaksTheProtocolOnItsStandardStreams) {
  QProcess host;
  host.start(testsupport::builtProgram("brimble-extension"), {});
  ASSERT_TRUE(host.waitForStarted());
  host.write(frame(R"({"a":1})") + frame("[]"));
  host.closeWriteChannel();
  ASSERT_TRUE(host.waitForFinished(10000));
  EXPECT_EQ(host.exitCode(), 0);
  EXPECT_EQ(host.readAllStandardOutput(), frame("{}") + frame("{}"));

  // A bad frame is answered and reported on standard error; the host reads on.
  QProcess bad;
  bad.start(testsupport::builtProgram("brimble-extension"), {});
  ASSERT_TRUE(bad.waitForStarted());
  bad.write(frame("not json") + frame("{}"));
  bad.closeWriteChannel();
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_EQ(bad.exitCode(), 0);
  EXPECT_EQ(bad.readAllStandardOutput(),
            frame(R"({"error":"message is not one JSON value"})") + frame("{}"));
  const QByteArray err = bad.readAllStandardError();
  EXPECT_EQ(err, "brimble-extension: refused a message: message is not one JSON value\n");
}
