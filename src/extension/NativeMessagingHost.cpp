#include "extension/NativeMessagingHost.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <vector>

#include "common/JSONCheck.h"

namespace extension {

QByteArray emptyReply() { return QByteArrayLiteral("{}"); }

QByteArray errorReply(const QString& reason) {
  return QJsonDocument(QJsonObject{{QStringLiteral("error"), reason}}).toJson(QJsonDocument::Compact);
}

namespace {

// Whether `bytes` holds only white space, as QByteArray::trimmed() sees it.
bool isBlank(QByteArrayView bytes) {
  for (const char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
  }
  return true;
}

// Whether `bytes` is UTF-8 as Qt's decoder reads it. The text is decoded a
// piece at a time, each piece ending before a byte that starts a character,
// so the answer is the one for the whole text without holding all of it.
bool isUtf8(QByteArrayView bytes) {
  constexpr qsizetype kPiece = 64 * 1024;
  const auto isContinuation = [&bytes](qsizetype i) { return (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };
  std::vector<QChar> buffer;
  qsizetype from = 0;
  while (from < bytes.size()) {
    qsizetype to = std::min(from + kPiece, bytes.size());
    // A character has at most three continuation bytes: a longer run is no UTF-8.
    for (int extra = 0; to < bytes.size() && isContinuation(to); ++extra, ++to) {
      if (extra == 4) return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArrayView piece = bytes.sliced(from, to - from);
    buffer.resize(static_cast<std::size_t>(decoder.requiredSpace(piece.size())));
    decoder.appendToBuffer(buffer.data(), piece);
    if (decoder.hasError()) return false;
    from = to;
  }
  return true;
}

// Why the message in `frame` (between the "[" and "]" around it) is not
// exactly one JSON value in UTF-8, or nothing when it is. Nothing is built:
// the message is only judged, as Qt's parser judges it.
std::optional<QString> messageProblem(const QByteArray& frame) {
  const QByteArrayView bytes(frame.constData() + 1, frame.size() - 2);
  if (isBlank(bytes)) return QStringLiteral("empty message");
  if (!isUtf8(bytes)) return QStringLiteral("message is not UTF-8");
  // Browsers send any JSON value, scalars too: read it as the one element of
  // an array, which also refuses "1,2" (two values) and "1]" tricks. A value
  // nested deeper than Qt's parser goes is still one value: nothing here
  // builds it.
  const common::JSONCheck check = common::checkJSONDocument(frame.constData(), frame.constData() + frame.size(),
                                                            common::JSONNesting::unlimited);
  if (!check.ok() || check.topLevelCount != 1) return QStringLiteral("message is not one JSON value");
  return std::nullopt;
}

bool writeFrame(const WriteFunction& write, const QByteArray& body) {
  const auto length = static_cast<std::uint32_t>(body.size());
  return write(reinterpret_cast<const char*>(&length), sizeof length) &&
         write(body.constData(), static_cast<std::size_t>(body.size()));
}

// Reads and drops `length` bytes; false when the input ends first.
bool skip(const ReadFunction& read, std::uint64_t length) {
  char buffer[65536];
  while (length > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof buffer));
    if (read(buffer, chunk) < chunk) return false;
    length -= chunk;
  }
  return true;
}

}  // namespace

HostResult runNativeMessagingHost(const ReadFunction& read, const WriteFunction& write, const ReportFunction& report) {
  HostResult result;
  const auto fail = [&result](const QString& error) {
    result.exitCode = 1;
    result.error = error;
    return result;
  };
  for (;;) {
    std::uint32_t length = 0;
    const std::size_t got = read(reinterpret_cast<char*>(&length), sizeof length);
    if (got == 0) return result;  // end of input between messages
    if (got < sizeof length) return fail(QStringLiteral("truncated message header (%1 of 4 bytes)").arg(got));

    std::optional<QString> problem;
    if (length > kMaxMessageBytes) {
      if (!skip(read, length)) return fail(QStringLiteral("truncated message of %1 bytes").arg(length));
      problem = QStringLiteral("message of %1 bytes exceeds the limit of %2 bytes").arg(length).arg(kMaxMessageBytes);
    } else {
      // The message is read between the brackets that make it an array.
      QByteArray frame(static_cast<qsizetype>(length) + 2, Qt::Uninitialized);
      frame[0] = '[';
      frame[frame.size() - 1] = ']';
      const std::size_t bodyGot = length ? read(frame.data() + 1, length) : 0;
      if (bodyGot < length) return fail(QStringLiteral("truncated message (%1 of %2 bytes)").arg(bodyGot).arg(length));
      problem = messageProblem(frame);
    }

    if (problem) {
      if (report) report(*problem);
      if (!writeFrame(write, errorReply(*problem))) return fail(QStringLiteral("could not write the reply"));
      ++result.messagesRefused;
    } else {
      if (!writeFrame(write, emptyReply())) return fail(QStringLiteral("could not write the reply"));
      ++result.messagesAnswered;
    }
  }
}

}  // namespace extension
