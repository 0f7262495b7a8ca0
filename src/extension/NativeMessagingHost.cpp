#include "extension/NativeMessagingHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>
#include <optional>

namespace extension {

QByteArray emptyReply() { return QByteArrayLiteral("{}"); }

QByteArray errorReply(const QString& reason) {
  return QJsonDocument(QJsonObject{{QStringLiteral("error"), reason}}).toJson(QJsonDocument::Compact);
}

namespace {

// Why `bytes` is not exactly one JSON value in UTF-8, or nothing when it is.
std::optional<QString> messageProblem(const QByteArray& bytes) {
  if (bytes.trimmed().isEmpty()) return QStringLiteral("empty message");
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  [[maybe_unused]] const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return QStringLiteral("message is not UTF-8");
  // Browsers send any JSON value, scalars too: read it as the one element of
  // an array, which also refuses "1,2" (two values) and "1]" tricks.
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("]"), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
    return QStringLiteral("message is not one JSON value");
  }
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
      QByteArray body(static_cast<qsizetype>(length), Qt::Uninitialized);
      const std::size_t bodyGot = length ? read(body.data(), length) : 0;
      if (bodyGot < length) return fail(QStringLiteral("truncated message (%1 of %2 bytes)").arg(bodyGot).arg(length));
      problem = messageProblem(body);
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
