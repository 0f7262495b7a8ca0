#pragma once
// A scripted desktop for the open and activate operations: it records every
// request as one line of text and answers as the test set it up.
#include <QMap>
#include <QSet>
#include <QStringList>
#include <mutex>

#include "platform/ApplicationControl.h"

namespace platform::sim {

class SimApplicationControl final : public ApplicationControl {
 public:
  bool open(const QUrl& url) override;
  bool open(const QUrl& url, const QString& applicationPath) override;
  bool launch(const QString& applicationPath, const QStringList& arguments) override;
  bool activate(const ApplicationInfo& application) override;
  bool hide(const ApplicationInfo& application) override;
  std::vector<quint64> windows(const ApplicationInfo& application) override;
  bool activateWindow(quint64 window) override;
  bool presentOwnWindow(quint64 window, const QString& startupId) override;
  bool openFileManager() override;

  // Requests, as "open <url>", "open <url> with <path>", "launch <path> [args]",
  // "activate <path>", "hide <path>", "activateWindow <id>", "presentOwnWindow <id> [startup id]",
  // "openFileManager".
  QStringList requests() const;
  // Requests naming this text fail (a URL, a path or "openFileManager").
  void setFailing(const QString& target);
  // Windows of the process, front to back.
  void setWindows(qint64 processId, std::vector<quint64> windows);

 private:
  bool record(const QString& request, const QString& target);

  mutable std::mutex m_mutex;
  QStringList m_requests;
  QSet<QString> m_failing;
  QMap<qint64, std::vector<quint64>> m_windows;
};

}  // namespace platform::sim
