#include "extension/NativeMessagingHost.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cstring>
#include <vector>

namespace extension {

QByteArray emptyReply() { return QByteArrayLiteral("{}"); }

namespace {

bool isValidJsonMessage(const QByteArray& bytes) {
  QJsonParseError error{};
  // Browsers send any JSON value; wrap it so scalars parse too.
  QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("]"), &error);
  return error.error == QJsonParseError::NoError && !bytes.trimmed().isEmpty() &&
         QString::fromUtf8(bytes).toUtf8() == bytes;  // well-formed UTF-8
}

}  // namespace

HostResult runNativeMessagingHost(const ReadFunction& read, const WriteFunction& write) {
  HostResult result;
  for (;;) {
    std::uint32_t length = 0;
    const std::size_t got = read(reinterpret_cast<char*>(&length), sizeof length);
    if (got == 0) return result;  // end of input between messages
    if (got < sizeof length) {
      return {1, QStringLiteral("truncated message header (%1 of 4 bytes)").arg(got), result.messagesAnswered};
    }
    if (length > kMaxMessageBytes) {
      return {1, QStringLiteral("message of %1 bytes exceeds the limit of %2 bytes").arg(length).arg(kMaxMessageBytes),
              result.messagesAnswered};
    }
    QByteArray body(static_cast<qsizetype>(length), Qt::Uninitialized);
    const std::size_t bodyGot = length ? read(body.data(), length) : 0;
    if (bodyGot < length) {
      return {1, QStringLiteral("truncated message (%1 of %2 bytes)").arg(bodyGot).arg(length),
              result.messagesAnswered};
    }
    if (!isValidJsonMessage(body)) {
      return {1, QStringLiteral("message is not valid JSON"), result.messagesAnswered};
    }
    const QByteArray reply = emptyReply();
    const std::uint32_t replyLength = static_cast<std::uint32_t>(reply.size());
    if (!write(reinterpret_cast<const char*>(&replyLength), sizeof replyLength) ||
        !write(reply.constData(), static_cast<std::size_t>(reply.size()))) {
      return {1, QStringLiteral("could not write the reply"), result.messagesAnswered};
    }
    ++result.messagesAnswered;
  }
}

}  // namespace extension
