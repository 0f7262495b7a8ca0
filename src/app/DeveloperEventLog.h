#pragma once
// The developer's key event log, asked for with "--runtime-smoke-debug-log
// PATH": one line for each event the key engine handles. It holds the key
// codes of everything typed, so it is readable by its owner only (an
// existing file is narrowed to mode 0600), never written through a symbolic
// or hard link planted at its path, and only into a regular file of the user's
// own. The file is opened with its first line and kept open (the
// engine thread must not reopen it for every event).
#include <QString>
#include <QStringList>
#include <optional>

class DeveloperEventLog {
 public:
  // The path after the first "--runtime-smoke-debug-log"; none without one.
  static std::optional<QString> path(const QStringList& arguments);

  explicit DeveloperEventLog(QString path);
  ~DeveloperEventLog();
  DeveloperEventLog(const DeveloperEventLog&) = delete;
  DeveloperEventLog& operator=(const DeveloperEventLog&) = delete;

  // Writes one line; from one thread at a time. A file that cannot be opened
  // is tried again with the next line.
  void append(const QString& line);

 private:
  QString m_path;
  int m_fd = -1;
};
