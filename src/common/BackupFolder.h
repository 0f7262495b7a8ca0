#pragma once
// The temporary files of automatic backups in a "backups" folder, which every
// configuration file of one folder shares (config.json, and any file the tool
// is given with --config beside it). Each writer holds only its own file's
// lock, so a temporary backup of another file may be in the making while a
// writer sweeps the folder. A writer making a backup therefore marks the
// folder as in use (a shared flock(2) on the folder itself) from before its
// temporary file has a name until the file has its backup name or is gone; a
// sweep touches another writer's temporary files only while it can take the
// folder for itself. A holder that dies releases its mark at once.
#include <QString>

namespace common {

class BackupFolderUse {
 public:
  // Marks `folder` as in use, waiting a little while a sweep holds it. A
  // folder that cannot be opened or locked is used unmarked.
  explicit BackupFolderUse(const QString& folder);
  ~BackupFolderUse();
  BackupFolderUse(const BackupFolderUse&) = delete;
  BackupFolderUse& operator=(const BackupFolderUse&) = delete;

  bool isMarked() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Removes the temporary backup files ("<date>-<hash>.json.tmp-XXXXXX", regular
// files of this user, never what a link names) that writers killed before
// they named their backup left in `folder`, for a writer that holds the lock
// of `configPath` and has not marked the folder yet. A second name of
// `configPath` (symbolic links followed) goes: under its lock no writer of it
// is at work. Any other goes only while no writer has marked the folder: a
// second name of another file, and a copy that is its content's only name;
// a whole one (its bytes give the hash in its name) takes the name it was
// made for instead, unless something else holds that name. Returns how many
// temporary files went.
int removeStaleBackupTemporaryFiles(const QString& folder, const QString& configPath);

}  // namespace common
