#pragma once
// The browser native-messaging host of the reusable-tab option: it answers
// every message from the extension's web part with the empty reply "{}".
// Messages are framed as a 32-bit length in native byte order followed by that
// many bytes of UTF-8 JSON, on standard input and output.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace extension {

inline constexpr std::uint32_t kMaxMessageBytes = 64u * 1024u * 1024u;

struct HostResult {
  int exitCode = 0;
  QString error;  // one line for standard error when exitCode != 0
  int messagesAnswered = 0;
};

// Reads exactly `size` bytes; returns how many were read (less at end of input).
using ReadFunction = std::function<std::size_t(char* buffer, std::size_t size)>;
// Writes all bytes; false on failure.
using WriteFunction = std::function<bool(const char* data, std::size_t size)>;

// Serves messages until end of input. A clean end of input (between messages)
// ends with exit code 0; a truncated frame, an oversized length, a message that
// is not valid JSON or a failed write ends with a non-zero code and no reply to
// the bad message.
HostResult runNativeMessagingHost(const ReadFunction& read, const WriteFunction& write);

// The reply to every message: the empty JSON object.
QByteArray emptyReply();

}  // namespace extension
