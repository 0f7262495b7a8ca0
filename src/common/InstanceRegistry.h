#pragma once
// Which process is the running instance of a program (by bundle identifier),
// and handing a URL from a second instance to the first. A lock file in the
// runtime folder, locked with flock(2) by the running instance, marks it; a
// datagram socket beside it receives URLs. The kernel drops the lock when its
// holder ends however it ends, so a lock file no live process holds is taken
// over by the next start, whatever it holds.
//
// The running instance keeps both where later starts look: when a cleaner of
// old files removes them it makes them again, and when the runtime folder is
// moved, replaced or another one becomes the user's (Paths.h says how it is
// chosen) it takes its lock and makes its socket in the folder chosen now.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace common {

class DatagramListener;
class FolderWatch;
class InstanceLock;

class InstanceRegistry {
 public:
  // The longest URL a later start hands over, in bytes of UTF-8: the running
  // instance reads one datagram of at most this size, and refuses a longer
  // one whole rather than act on what fits.
  static constexpr qsizetype kLongestHandedOverURL = 65536;

  explicit InstanceRegistry(QString identifier);
  ~InstanceRegistry();  // releases the mark
  InstanceRegistry(const InstanceRegistry&) = delete;
  InstanceRegistry& operator=(const InstanceRegistry&) = delete;

  // Marks this process as the running instance. False when another live
  // process holds the mark (it runs, or is starting), or when the mark cannot
  // be taken at all (markProblem() says why).
  bool markRunning();
  bool isMarked() const { return m_marked; }
  // Why the last markRunning() failed although no other live process holds
  // the mark, as a sentence; empty when another instance holds it.
  const QString& markProblem() const { return m_markProblem; }
  // URLs handed over by later instances arrive here, on the thread of
  // `context`; an empty one is a start without a URL. From then on the
  // running instance watches its runtime folder and the places it is chosen
  // from (its event loop must run), and keeps its lock and socket there.
  void setHandOverHandler(std::function<void(const QString&)> handler, QObject* context = nullptr);

  // Whether another live process holds the mark for `identifier`.
  static bool isRunning(const QString& identifier);

  enum class HandOver {
    handedOver,
    notAnswered,  // no running instance took it
    tooLong,      // longer than kLongestHandedOverURL: not sent
  };
  // Hands `url` to the running instance (an empty one: a start without a
  // URL). A full queue is retried for up to 3 s, and a missing socket while
  // its owner lives (it is starting, or makes it again) for up to 30 s.
  static HandOver handOver(const QString& identifier, const QString& url);

 private:
  bool follow();  // whether all is in place
  void listenAt(const QString& socket);

  QString m_identifier;
  bool m_marked = false;
  QString m_markProblem;
  std::unique_ptr<InstanceLock> m_lock;
  std::function<void(const QString&)> m_handler;
  QObject* m_context = nullptr;
  std::unique_ptr<DatagramListener> m_listener;
  std::unique_ptr<FolderWatch> m_watch;
};

}  // namespace common
