#pragma once
// Which process is the running instance of a program (by bundle identifier),
// and handing a URL from a second instance to the first. A lock file in the
// runtime folder marks the running instance; a datagram socket beside it
// receives URLs. The running instance makes its socket and takes its lock
// again when they are removed (a cleaner of old files in the runtime folder).
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QLockFile;

namespace common {

class DatagramListener;

class InstanceRegistry {
 public:
  explicit InstanceRegistry(QString identifier);
  ~InstanceRegistry();  // releases the mark

  // Marks this process as the running instance. False when another live
  // process already holds the mark, or when the mark cannot be taken at all
  // (markProblem() says why).
  bool markRunning();
  bool isMarked() const { return m_marked; }
  // Why the last markRunning() failed although no other live process holds
  // the mark, as a sentence; empty when another instance holds it.
  const QString& markProblem() const { return m_markProblem; }
  // URLs handed over by later instances arrive here, on the thread of
  // `context`; an empty one is a start without a URL. From then on the
  // running instance watches its runtime folder (its event loop must run):
  // a removed socket is made again and a removed lock taken again.
  void setHandOverHandler(std::function<void(const QString&)> handler, QObject* context = nullptr);

  // Whether another live process holds the mark for `identifier`.
  static bool isRunning(const QString& identifier);
  // Hands `url` to the running instance (an empty one: a start without a
  // URL); false when none receives it. A full queue is retried for up to
  // 3 s, and a missing socket while its owner lives (it is being made) for
  // up to 10 s.
  static bool handOver(const QString& identifier, const QString& url);

 private:
  void watchLock();
  void lockAgainIfRemoved();

  QString m_identifier;
  bool m_marked = false;
  QString m_markProblem;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<DatagramListener> m_listener;
  std::unique_ptr<QFileSystemWatcher> m_lockWatcher;
  int m_retryDelay = 200;  // ms until a failed remake is tried again
};

}  // namespace common
