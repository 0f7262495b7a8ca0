#pragma once
// Unix datagram sockets in the private runtime folder: the transport under the
// change signal and the instance hand-over.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace common {

class FolderWatch;

// The longest datagram a listener takes. A longer one is refused whole, with a
// warning, never handed on cut to this length.
inline constexpr qsizetype kLongestDatagram = 65536;

// Whether `path` fits in a socket address (107 bytes).
bool fitsSocketAddress(const QString& path);

// Binds a datagram socket at `path` (making its folder, private to the user,
// when missing) and calls `onMessage` for every datagram received, on the
// thread of `context`, or without one on the thread that creates the
// listener (its event loop watches the socket). A cleaner of old files may
// remove the socket file, or its folder, and its folder may be moved away
// while it listens: whenever the socket is missing at its path it is made
// again there, so senders keep reaching it. The socket file is removed on
// destruction.
class DatagramListener {
 public:
  DatagramListener(const QString& path, std::function<void(const QByteArray&)> onMessage,
                   QObject* context = nullptr);
  ~DatagramListener();
  DatagramListener(const DatagramListener&) = delete;
  DatagramListener& operator=(const DatagramListener&) = delete;
  bool isListening() const { return m_fd >= 0; }
  const QString& path() const { return m_path; }
  // Whether its socket is the one at its path now.
  bool isBound() const;

 private:
  void bind();
  void close();
  bool keep();
  void drain();
  QString m_path;
  QObject* m_context = nullptr;
  int m_fd = -1;
  quint64 m_inode = 0;
  std::function<void(const QByteArray&)> m_onMessage;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::unique_ptr<FolderWatch> m_watch;
};

enum class SendOutcome { Sent, NoListener, Busy, Failed };
// Sends one datagram to the socket at `path`. NoListener when nobody is bound
// there (the socket file of a dead process, or none at all).
SendOutcome sendDatagram(const QString& path, const QByteArray& payload);

}  // namespace common
