#include "common/ChangeSignal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <atomic>
#include <unistd.h>

#include "common/LocalDatagram.h"
#include "common/Paths.h"

namespace common {

ChangeSignalRegistration::ChangeSignalRegistration(std::unique_ptr<DatagramListener> listener)
    : m_listener(std::move(listener)) {}
ChangeSignalRegistration::~ChangeSignalRegistration() = default;
bool ChangeSignalRegistration::isActive() const { return m_listener && m_listener->isListening(); }

QString ChangeSignal::directoryFor(const QString& name) {
  const QString runtime = paths::runtimeDirectory();
  if (runtime.isEmpty()) return {};
  // Hash the name: socket paths are limited to 107 bytes.
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return runtime + QStringLiteral("/signals/") + QString::fromLatin1(hash);
}

int ChangeSignal::post(const QString& name) {
  const QString dir = directoryFor(name);
  if (dir.isEmpty()) return 0;
  int reached = 0;
  const QStringList entries = QDir(dir).entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files);
  for (const QString& entry : entries) {
    const QString path = dir + QLatin1Char('/') + entry;
    switch (sendDatagram(path, QByteArray())) {
      case SendOutcome::Sent: ++reached; break;
      case SendOutcome::NoListener: QFile::remove(path); break;  // its process is gone
      case SendOutcome::Busy:
      case SendOutcome::Failed: break;
    }
  }
  return reached;
}

std::unique_ptr<ChangeSignalRegistration> ChangeSignal::registerListener(const QString& name,
                                                                        std::function<void()> callback,
                                                                        QObject* context) {
  const QString dir = directoryFor(name);
  if (dir.isEmpty() || !QDir().mkpath(dir)) return nullptr;
  static std::atomic<int> counter{0};
  const QString path = dir + QStringLiteral("/%1-%2.sock").arg(::getpid()).arg(counter++);
  auto listener = std::make_unique<DatagramListener>(
      path, [callback = std::move(callback)](const QByteArray&) { callback(); }, context);
  if (!listener->isListening()) return nullptr;
  return std::make_unique<ChangeSignalRegistration>(std::move(listener));
}

}  // namespace common
