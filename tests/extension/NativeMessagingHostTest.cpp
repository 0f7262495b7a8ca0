#include <gtest/gtest.h>

#include <QProcess>
#include <cstring>

#include "extension/NativeMessagingHost.h"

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

TEST(NativeMessagingHost, BadFramesEndTheHostWithoutAReply) {
  struct Case {
    const char* name;
    QByteArray input;
    int answeredBefore;
  } cases[] = {
      {"truncated header", frame("{}") + QByteArray("\x02\x00", 2), 1},
      {"truncated body", frameWithLength(10, "{\"a\":"), 0},
      {"over 64 MiB", frameWithLength(64u * 1024u * 1024u + 1u, "{}"), 0},
      {"invalid JSON", frame("{}") + frame("{nope"), 1},
      {"empty body", frameWithLength(0, {}), 0},
      {"invalid UTF-8", frame("\"\xff\xfe\""), 0},
  };
  for (const Case& c : cases) {
    const HostRun run = runOn(c.input);
    EXPECT_NE(run.result.exitCode, 0) << c.name;
    EXPECT_FALSE(run.result.error.isEmpty()) << c.name;
    EXPECT_EQ(run.result.messagesAnswered, c.answeredBefore) << c.name;
    EXPECT_EQ(run.output, frame("{}").repeated(c.answeredBefore)) << c.name;
  }
}

TEST(NativeMessagingHost, ProgramSpeaksTheProtocolOnItsStandardStreams) {
  QProcess host;
  host.start(QStringLiteral(ORVANE_BINARY_DIR "/brimble-extension"), {});
  ASSERT_TRUE(host.waitForStarted());
  host.write(frame(R"({"a":1})") + frame("[]"));
  host.closeWriteChannel();
  ASSERT_TRUE(host.waitForFinished(10000));
  EXPECT_EQ(host.exitCode(), 0);
  EXPECT_EQ(host.readAllStandardOutput(), frame("{}") + frame("{}"));

  QProcess bad;
  bad.start(QStringLiteral(ORVANE_BINARY_DIR "/brimble-extension"), {});
  ASSERT_TRUE(bad.waitForStarted());
  bad.write(frameWithLength(100, "{}"));
  bad.closeWriteChannel();
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_NE(bad.exitCode(), 0);
  EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
  const QByteArray err = bad.readAllStandardError();
  EXPECT_TRUE(err.startsWith("brimble-extension: ")) << err.constData();
  EXPECT_EQ(err.count('\n'), 1);
}
