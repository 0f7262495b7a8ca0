#include "common/FolderWatch.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

FolderWatch::FolderWatch(std::function<bool()> keep, QObject* context)
    : m_keep(std::move(keep)), m_watcher(std::make_unique<QFileSystemWatcher>()) {
  if (context) m_watcher->moveToThread(context->thread());
  QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                   [this](const QString&) { queueLook(); });
  // The mount table reports a change to poll() as an exceptional condition
  // (POLLPRI), once per change: nothing is read, and nothing runs while no
  // mount changes.
  m_mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (m_mountTable >= 0) {
    m_mountTableChanged = std::make_unique<QSocketNotifier>(m_mountTable, QSocketNotifier::Exception);
    if (context) m_mountTableChanged->moveToThread(context->thread());
    QObject::connect(m_mountTableChanged.get(), &QSocketNotifier::activated, m_watcher.get(), [this] { queueLook(); });
  }
}

FolderWatch::~FolderWatch() {
  m_mountTableChanged.reset();
  if (m_mountTable >= 0) ::close(m_mountTable);
  // The watcher takes its queued looks with it.
}

void FolderWatch::queueLook() {
  if (m_lookQueued) return;
  m_lookQueued = true;  // one look for a burst of changes
  QTimer::singleShot(0, m_watcher.get(), [this] { look(); });
}

void FolderWatch::look() {
  m_lookQueued = false;
  if (m_keep()) {
    m_retryDelay = 200;
    return;
  }
  if (m_retryQueued) return;
  m_retryQueued = true;
  QTimer::singleShot(m_retryDelay, m_watcher.get(), [this] {
    m_retryQueued = false;
    look();
  });
  m_retryDelay = std::min(m_retryDelay * 2, 60000);
}

std::optional<FolderWatch::Identity> FolderWatch::identityOf(const QString& folder) {
  // As the watch sees it: through a link.
  struct stat st {};
  if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Identity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

bool FolderWatch::watch(const QStringList& folders) {
  // A removed folder is let go by the watcher itself; one moved away or
  // replaced is still watched under its old path, and is let go here.
  for (const QString& path : m_watcher->directories()) {
    if (!folders.contains(path) || identityOf(path) != m_watched.value(path)) {
      m_watcher->removePath(path);
      m_watched.remove(path);
    }
  }
  bool all = true;
  for (const QString& folder : folders) {
    if (m_watcher->directories().contains(folder)) continue;
    // Known before it is added: should it be replaced in between, the next
    // look finds it changed and watches the new one.
    const auto identity = identityOf(folder);
    if (identity && m_watcher->addPath(folder)) {
      m_watched.insert(folder, *identity);
    } else {
      all = false;
    }
  }
  return all;
}

}  // namespace common
