#pragma once
// The browser native-messaging host of the reusable-tab option: it answers
// every message from the extension's web part with the empty reply "{}".
// Messages are framed as a 32-bit length in native byte order followed by that
// many bytes of UTF-8 JSON, on standard input and output.
//
// Every whole frame gets an answer: a frame that is not exactly one JSON value
// in UTF-8 (empty, "1,2", broken text, or longer than the limit) is answered
// with an error object and the host reads on. Only the end of input ends it.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace extension {

inline constexpr std::uint32_t kMaxMessageBytes = 64u * 1024u * 1024u;

struct HostResult {
  int exitCode = 0;
  QString error;  // one line for standard error when exitCode != 0
  int messagesAnswered = 0;  // with the empty reply
  int messagesRefused = 0;   // with an error reply
};

// Reads exactly `size` bytes; returns how many were read (less at end of input).
using ReadFunction = std::function<std::size_t(char* buffer, std::size_t size)>;
// Writes all bytes; false on failure.
using WriteFunction = std::function<bool(const char* data, std::size_t size)>;
// Says why one frame was refused (a line for standard error).
using ReportFunction = std::function<void(const QString& reason)>;

// Serves messages until end of input. A clean end of input (between messages)
// ends with exit code 0; an end inside a frame or a failed write ends with a
// non-zero code.
HostResult runNativeMessagingHost(const ReadFunction& read, const WriteFunction& write,
                                  const ReportFunction& report = {});

// The reply to every message: the empty JSON object.
QByteArray emptyReply();
// The reply to a refused frame: {"error": reason}.
QByteArray errorReply(const QString& reason);

}  // namespace extension
