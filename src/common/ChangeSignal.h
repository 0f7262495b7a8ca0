#pragma once
// A process-to-process notification by name (the tool tells the running app
// that the configuration changed). Each listening process binds one datagram
// socket in <runtime>/signals/<name-hash>/; posting sends an empty datagram to
// every socket there. Where the runtime folder's path leaves too little room
// in a socket address for these names, shorter ones in <runtime>/s/ are used.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace common {

class DatagramListener;
class FolderWatch;

// A listening process's socket, kept where posts look: made again when it is
// removed or moved away, and in the runtime folder chosen now when another
// one is chosen (Paths.h).
class ChangeSignalRegistration {
 public:
  ChangeSignalRegistration(QString name, std::function<void()> callback, QObject* context);
  ~ChangeSignalRegistration();  // cancels the registration
  ChangeSignalRegistration(const ChangeSignalRegistration&) = delete;
  ChangeSignalRegistration& operator=(const ChangeSignalRegistration&) = delete;
  bool isActive() const;

 private:
  bool keep();

  QString m_name;
  int m_serial;  // tells this process's registrations apart
  std::function<void()> m_callback;
  QObject* m_context = nullptr;
  std::unique_ptr<DatagramListener> m_listener;
  std::unique_ptr<FolderWatch> m_watch;
};

class ChangeSignal {
 public:
  // Sends the signal to every registered process. Succeeds with no listener;
  // sockets whose process is gone are removed. Returns how many were reached.
  static int post(const QString& name);
  // Registers this process; `callback` runs once per post, on the thread of
  // `context`, or without one on the thread that registers (which needs a
  // running event loop). Destroy the result on that same thread to cancel.
  // Returns null when the runtime folder or the socket cannot be made.
  static std::unique_ptr<ChangeSignalRegistration> registerListener(const QString& name,
                                                                    std::function<void()> callback,
                                                                    QObject* context = nullptr);
  // The folder that holds the sockets of `name` where the runtime folder
  // leaves room for them.
  static QString directoryFor(const QString& name);
};

}  // namespace common
