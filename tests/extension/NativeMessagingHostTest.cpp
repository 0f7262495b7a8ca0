/*
 * Checks a native messaging host that reads length-prefixed JSON messages and answers each with an
 * empty object or an error. Most tests run the host in process through runOn, which feeds it a
 * byte array and collects what it writes; others start the built program and talk to it over its
 * standard streams. Expected output is built with the same framing helper as the input and
 * compared byte for byte. For odd messages the expected reply comes from a reference that parses
 * the whole body with Qt, and where Qt's nesting limit rules that out it is written by hand. The
 * last test compares peak memory between runs of the program.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringDecoder>
#include <cstring>

#include "extension/NativeMessagingHost.h"
#include "support/BuildPaths.h"
#include "support/PeakMemory.h"

namespace {

// Puts a 4-byte length in the machine's own byte order before the body, as the browsers' native
// messaging protocol has it. "{}" becomes six bytes: the number 2 in four bytes, then the two
// characters.
QByteArray frame(const QByteArray& body) {
  const std::uint32_t length = static_cast<std::uint32_t>(body.size());
  return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

// Takes the length separately so that a header can announce more than follows, which frame cannot
// express.
QByteArray frameWithLength(std::uint32_t length, const QByteArray& body) {
  return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

struct HostRun {
  extension::HostResult result;
  QByteArray output;
};

// Runs the host to its end over a fixed input. The two callbacks stand in for the standard streams
// and refer to locals, so they are valid only during this call.
HostRun runOn(const QByteArray& input) {
  HostRun run;
  qsizetype position = 0;
  auto read = [&](char* buffer, std::size_t size) {
    // Hands out at most what is left: with 6 bytes of input and position 4, a request for 100
    // yields 2. After that the result is 0, which is how the host learns that the input has ended.
    const std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(input.size() - position));
    std::memcpy(buffer, input.constData() + position, n);
    position += static_cast<qsizetype>(n);
    return n;
  };
  auto write = [&](const char* data, std::size_t size) {
    run.output.append(data, static_cast<qsizetype>(size));
    // Reports every write as successful, so a nonzero exit code in these tests comes from the
    // input.
    return true;
  };
  run.result = extension::runNativeMessagingHost(read, write);
  return run;
}

}  // namespace

TEST(NativeMessagingHost, AnswersEveryMessageInOrderWithTheEmptyReply) {
  // A message may be any JSON value, not just an object: an array, a bare string and null are
  // answered the same way.
  const QByteArray input = frame(R"({"type":"hello"})") + frame("[1,2,3]") + frame("\"text\"") + frame("null");
  const HostRun run = runOn(input);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.messagesAnswered, 4);
  EXPECT_EQ(run.output, frame("{}").repeated(4));
}

// Input that ends between frames is the normal way to stop, so the exit code is 0. An end inside a
// frame is an error, as a later test shows.
TEST(NativeMessagingHost, EndOfInputBeforeAnyMessageEndsCleanly) {
  const HostRun run = runOn({});
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_TRUE(run.output.isEmpty());
}

TEST(NativeMessagingHost, AFrameThatIsNotOneJSONValueIsRefusedAndTheHostReadsOn) {
  // One byte above the limit: 64 * 1024 * 1024 is 67108864, so this is the 67108865 quoted in the
  // expected reason.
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
    // The bad frame stands between two good ones. The last reply can appear only if the host
    // consumed exactly the refused body, even an oversized one, and found the next header where it
    // begins.
    const HostRun run = runOn(frame("{}") + frame(c.body) + frame("[1]"));
    EXPECT_EQ(run.result.exitCode, 0) << c.name << ": " << run.result.error.toStdString();
    // Refused messages do get a reply but are counted apart, so three replies go with two answered
    // and one refused.
    EXPECT_EQ(run.result.messagesAnswered, 2) << c.name;
    EXPECT_EQ(run.result.messagesRefused, 1) << c.name;
    EXPECT_EQ(run.output, frame("{}") + frame(extension::errorReply(c.reason)) + frame("{}")) << c.name;
  }
  EXPECT_EQ(extension::errorReply("empty message"), R"({"error":"empty message"})");
}

// The cases end after 2 of 4 header bytes, after 5 of 10 body bytes, and inside a body that would
// have been refused for its size anyway. The first frame's reply is still written, and the broken
// frame gets none.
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
  // Closing the channel gives the host its end of input. Without it the program would go on
  // waiting for a header and the wait below would run out after 10 seconds.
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
  // Standard output may carry nothing but frames, because the other side would read stray text as
  // a length. The diagnostic therefore goes to standard error.
  EXPECT_EQ(bad.readAllStandardOutput(),
            frame(R"({"error":"message is not one JSON value"})") + frame("{}"));
  const QByteArray err = bad.readAllStandardError();
  EXPECT_EQ(err, "brimble-extension: refused a message: message is not one JSON value\n");
}

namespace {

// The reply a message gets when its whole value is read by Qt's parser, the
// way the host judged messages before it judged them without building them;
// only Qt's nesting limit is not the host's (any depth is one value).
QByteArray replyOfAWholeRead(const QByteArray& body) {
  // The order of the checks decides which error wins. trimmed also strips form feeds, so a lone
  // "\f" is an empty message, while "1\f" goes on to the parser, where a form feed is not JSON
  // white space.
  if (body.trimmed().isEmpty()) return extension::errorReply("empty message");
  // Stateless makes the body a complete text: a character cut off at its end is an error rather
  // than something to be continued by a later call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The text itself is unused, but the variable has to be a QString: decode returns a lazy object,
  // and the conversion is what runs the decoder and sets hasError.
  [[maybe_unused]] const QString text = decoder.decode(body);
  if (decoder.hasError()) return extension::errorReply("message is not UTF-8");
  QJsonParseError error{};
  // The brackets let a bare value such as 1 be parsed as an array element, and the element count
  // exposes "1,2" as two values. "1],[2" becomes "[1],[2]", which the parser rejects for what
  // follows the first array.
  const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || document.array().size() != 1)
    return extension::errorReply("message is not one JSON value");
  return extension::emptyReply();
}

}  // namespace

// Which messages get "{}" and which an error (and which error) is exactly what
// reading each whole message with Qt's parser decides.
TEST(NativeMessagingHost, VerdictIsTheParsersWithoutBuildingTheMessage) {
  QByteArray longUtf8;  // characters across the pieces the text is decoded in
  // Each round adds characters of 2, 3 and 4 bytes, 9 bytes together and 360,000 in all, so cuts
  // at regular distances fall at changing places within characters.
  for (int i = 0; i < 40000; ++i) longUtf8.append("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Several sizes sit on an edge. After the opening quote and 65535 letters the euro sign starts
  // at offset 65536; with 65534 letters it starts one byte earlier and straddles that offset. The
  // 1023 nested arrays become 1024 with the reference's wrapper, the deepest Qt still parses. The
  // body with a zero byte needs its explicit length, as the literal would otherwise end there.
  const QByteArray bodies[] = {
      "0", "-0", "1.", "-.5", ".5", "01", "1e400", "1e-400", "9223372036854775808", "\"\\q\"", "\"\\ud800\"",
      "\"a\tb\"", QByteArray("\"a\0b\"", 5), "\"\\u12\"", "tru", "true", "null ", " null", "\v1", "1\f", "\f",
      "[1,]", "[,]", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":1,\"a\":2}", "[1]]", "[[1]", "1],[2", "]", "[",
      "\xEF\xBB\xBF" "1", "1\xEF\xBB\xBF", "\"\xEF\xBF\xBE\"", "\"\xED\xA0\x80\"", "\"\xC0\x80\"", "\xC3\xA9",
      "\"\xC3\"", "\"\\\xC3\xA9\"", "\"" + longUtf8 + "\"", "\"" + longUtf8 + "\xC3\"", longUtf8,
      "\"" + QByteArray(70000, 'a') + QByteArray(5, '\x80') + "\"", "\"" + QByteArray(65535, 'a') + "\xE2\x82\xAC\"",
      "\"" + QByteArray(65534, 'a') + "\xE2\x82\xAC\"", QByteArray(1023, '[') + QByteArray(1023, ']'),
      testsupport::repeatedValues("", "[[0]]", 1000, ""), testsupport::repeatedValues("[", "{\"a\":0}", 1000, "]"),
      testsupport::repeatedValues("[", "0", 1000, "]"), testsupport::repeatedValues("[", "0", 1000, "]x"),
  };
  for (const QByteArray& body : bodies) {
    const HostRun run = runOn(frame(body));
    EXPECT_EQ(run.result.exitCode, 0);
    // The failure text is percent-encoded and cut to 60 bytes because many bodies hold bytes that
    // cannot be printed.
    EXPECT_EQ(run.output, frame(replyOfAWholeRead(body))) << body.left(60).toPercentEncoding().constData();
  }
}

// Qt's parser stops at 1,024 levels; a valid message nested deeper is still
// one JSON value and gets the empty reply, a broken one the error.
TEST(NativeMessagingHost, AValueNestedBeyondQtsLimitIsOneValue) {
  const auto nested = [](int depth, const QByteArray& inner) {
    return QByteArray("[").repeated(depth) + inner + QByteArray("]").repeated(depth);
  };
  const QByteArray notOne = extension::errorReply("message is not one JSON value");
  // The replies are spelled out because the reference parser would fail on these depths. The
  // broken bodies go wrong only far inside or at the end: a second value after 3000 levels, one
  // missing bracket, a trailing comma at the centre.
  const struct {
    QByteArray body;
    QByteArray reply;
  } cases[] = {
      {nested(1024, ""), extension::emptyReply()},
      {nested(1025, "0"), extension::emptyReply()},
      {QByteArray("{\"a\":").repeated(5000) + "null" + QByteArray("}").repeated(5000), extension::emptyReply()},
      {nested(200000, "{\"k\":[\"v\",1.5]}"), extension::emptyReply()},
      {nested(3000, "") + "," + nested(3000, ""), notOne},
      {nested(3000, "").chopped(1), notOne},
      {nested(3000, "1,"), notOne},
  };
  for (const auto& c : cases) {
    const HostRun run = runOn(frame(c.body));
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.output, frame(c.reply)) << c.body.left(12).constData() << " (" << c.body.size() << " bytes)";
  }
}

// A message of many small values costs about its own size: the host keeps
// the message and judges it in place (reading its whole value took 13 to 60
// times the message). Measured on the program, against a one-byte message.
TEST(NativeMessagingHost, AMessageOfManySmallValuesTakesAboutItsOwnSize) {
  // 16 MiB stays below the message limit. The divisors below are the length of one value plus its
  // comma, such as 8 for {"a":0}, so each body comes out at about this size.
  const qsizetype size = 16 * 1024 * 1024;
  const QString host = testsupport::builtProgram("brimble-extension");
  // The one-byte run measures what the program needs by itself; subtracting it leaves the cost of
  // the message.
  const testsupport::MeasuredRun small = testsupport::runMeasured(host, {}, frame("0"), testsupport::hasFrame);
  ASSERT_EQ(small.exitCode, 0);
  struct Shape {
    QByteArray body;
    QByteArray reply;
  };
  const Shape shapes[] = {
      {testsupport::repeatedValues("", "[[0]]", size / 6, ""), extension::errorReply("message is not one JSON value")},
      {testsupport::repeatedValues("[", "{\"a\":0}", size / 8, "]"), extension::emptyReply()},
      {testsupport::repeatedValues("[", "0", size / 2, "]"), extension::emptyReply()},
      // Nested as deep as the size allows: judged without a call per level.
      {QByteArray(size / 2, '[') + QByteArray(size / 2, ']'), extension::emptyReply()},
  };
  for (const Shape& shape : shapes) {
    const testsupport::MeasuredRun run =
        testsupport::runMeasured(host, {}, frame(shape.body), testsupport::hasFrame);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, frame(shape.reply));
    const long grownKiB = run.peakResidentKiB - small.peakResidentKiB;
    // The bound is four times the body: for 16384 KiB the growth must stay below 65536 KiB.
    // Building the whole value at 13 times its size would take 212992 KiB and fail.
    EXPECT_LT(grownKiB, 4 * shape.body.size() / 1024) << shape.body.left(20).constData() << ": " << grownKiB
                                                      << " KiB more for " << shape.body.size() / 1024 << " KiB";
  }
}
