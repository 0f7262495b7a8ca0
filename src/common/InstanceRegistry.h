#pragma once
// Which process is the running instance of a program (by bundle identifier),
// and handing a URL from a second instance to the first. A lock file in the
// runtime folder marks the running instance; a datagram socket beside it
// receives URLs.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;

namespace common {

class DatagramListener;

class InstanceRegistry {
 public:
  explicit InstanceRegistry(QString identifier);
  ~InstanceRegistry();  // releases the mark

  // Marks this process as the running instance. False when another live
  // process already holds the mark.
  bool markRunning();
  bool isMarked() const { return m_marked; }
  // URLs handed over by later instances arrive here, on the thread of `context`.
  void setHandOverHandler(std::function<void(const QString&)> handler, QObject* context = nullptr);

  // Whether another live process holds the mark for `identifier`.
  static bool isRunning(const QString& identifier);
  // Hands `url` to the running instance; false when none receives it (a full
  // queue is retried for up to 3 s).
  static bool handOver(const QString& identifier, const QString& url);

 private:
  QString m_identifier;
  bool m_marked = false;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<DatagramListener> m_listener;
};

}  // namespace common
