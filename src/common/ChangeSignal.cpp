#include "common/ChangeSignal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <atomic>
#include <unistd.h>

#include "common/FolderWatch.h"
#include "common/LocalDatagram.h"
#include "common/Paths.h"

namespace common {
namespace {

// Older versions of the tool post to, and of the app listen in, the first;
// the second is for a runtime folder whose path leaves too little room for it.
QStringList directoriesIn(const QString& runtime, const QString& name) {
  if (runtime.isEmpty()) return {};
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
  return {runtime + QStringLiteral("/signals/") + QString::fromLatin1(hash.left(16)),
          runtime + QStringLiteral("/s/") + QString::fromLatin1(hash.left(6))};
}

// Where this process's registration `serial` listens in `runtime`.
QString socketIn(const QString& runtime, const QString& name, int serial) {
  const QStringList directories = directoriesIn(runtime, name);
  if (directories.isEmpty()) return {};
  const QString path = directories[0] + QStringLiteral("/%1-%2.sock").arg(::getpid()).arg(serial);
  if (fitsSocketAddress(path)) return path;
  return directories[1] + QStringLiteral("/%1-%2.sock").arg(::getpid(), 0, 36).arg(serial, 0, 36);
}

}  // namespace

// The runtime folder is chosen so that these names fit.
static_assert(sizeof("/s/123456/") - 1 + sizeof("2ygl4-zzz.sock") - 1 <= paths::kRuntimeSocketRoom);

ChangeSignalRegistration::ChangeSignalRegistration(QString name, std::function<void()> callback, QObject* context)
    : m_name(std::move(name)), m_callback(std::move(callback)), m_context(context) {
  static std::atomic<int> counter{0};
  m_serial = counter++;
  m_watch = std::make_unique<FolderWatch>([this] { return keep(); }, m_context);
  m_watch->look();
}

ChangeSignalRegistration::~ChangeSignalRegistration() {
  m_watch.reset();
  m_listener.reset();
}

bool ChangeSignalRegistration::isActive() const { return m_listener && m_listener->isListening(); }

bool ChangeSignalRegistration::keep() {
  const QString runtime = paths::runtimeDirectory();  // makes the runtime folder again, or chooses another
  const QString socket = socketIn(runtime, m_name, m_serial);
  if (!socket.isEmpty() && (!m_listener || m_listener->path() != socket || !m_listener->isBound())) {
    m_listener.reset();  // its socket file goes before one is made at another path
    m_listener = std::make_unique<DatagramListener>(
        socket, [callback = m_callback](const QByteArray&) { callback(); }, m_context);
  }
  // The runtime folder, and the places it is chosen from: its socket's own
  // folders are the listener's to watch.
  return m_watch->watch(paths::runtimeDirectoryPlaces(runtime)) && m_listener && m_listener->isBound();
}

QString ChangeSignal::directoryFor(const QString& name) {
  return directoriesIn(paths::runtimeDirectory(), name).value(0);
}

int ChangeSignal::post(const QString& name) {
  int reached = 0;
  for (const QString& dir : directoriesIn(paths::runtimeDirectory(), name)) {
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
  }
  return reached;
}

std::unique_ptr<ChangeSignalRegistration> ChangeSignal::registerListener(const QString& name,
                                                                        std::function<void()> callback,
                                                                        QObject* context) {
  auto registration = std::make_unique<ChangeSignalRegistration>(name, std::move(callback), context);
  if (!registration->isActive()) return nullptr;
  return registration;
}

}  // namespace common
