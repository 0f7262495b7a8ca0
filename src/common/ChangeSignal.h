#pragma once
// A process-to-process notification by name (the tool tells the running app
// that the configuration changed). Each listening process binds one datagram
// socket in <runtime>/signals/<name-hash>/; posting sends an empty datagram to
// every socket there.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace common {

class DatagramListener;

class ChangeSignalRegistration {
 public:
  explicit ChangeSignalRegistration(std::unique_ptr<DatagramListener> listener);
  ~ChangeSignalRegistration();  // cancels the registration
  bool isActive() const;

 private:
  std::unique_ptr<DatagramListener> m_listener;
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
  // The folder that holds the sockets of `name`.
  static QString directoryFor(const QString& name);
};

}  // namespace common
