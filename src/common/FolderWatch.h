#pragma once
// Keeps something in place in folders that others may empty, remove, move
// away or replace (a cleaner of old files, a user tidying up): `keep` runs at
// every change in the watched folders, on the thread of `context` (or the
// one that makes the watch), and says whether all is in place. While it is
// not, it runs again after a growing delay: a cleaner still at work can
// remove what was just made, and a folder that cannot be made is not polled
// hard.
//
// A folder is watched by path: one moved away or replaced is let go at the
// next look, and the one at its path then is watched. A folder moved away
// tells nothing itself; the folder above it does. A file system mounted over
// a folder or one above it (or unmounted) tells nothing to either: every
// change of the process's mount table brings a look too.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QSocketNotifier;

namespace common {

class FolderWatch {
 public:
  FolderWatch(std::function<bool()> keep, QObject* context = nullptr);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Runs `keep` now, and again later while it is not settled.
  void look();
  // For `keep`: watches the folders now at these paths and no others; true
  // when every one of them is watched.
  bool watch(const QStringList& folders);

 private:
  struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> identityOf(const QString& folder);

  void queueLook();

  std::function<bool()> m_keep;
  std::unique_ptr<QFileSystemWatcher> m_watcher;
  int m_mountTable = -1;  // /proc/self/mountinfo, open while watched
  std::unique_ptr<QSocketNotifier> m_mountTableChanged;
  QHash<QString, Identity> m_watched;  // the folder each path named when it was added
  bool m_lookQueued = false;
  bool m_retryQueued = false;
  int m_retryDelay = 200;  // ms until an unsettled look is made again
};

}  // namespace common
