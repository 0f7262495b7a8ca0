#pragma once
// Records every URL it is asked to open; opening succeeds unless told to fail.
#include <QList>
#include <QStringList>
#include <QUrl>
#include <mutex>

#include "platform/Opener.h"

namespace platform::sim {

class SimOpener final : public Opener {
 public:
  bool openURL(const QUrl& url) override;
  bool revealFile(const QString& path) override;
  QList<QUrl> opened() const;
  QStringList revealed() const;
  void clear();
  void setFailing(bool failing);

 private:
  mutable std::mutex m_mutex;
  QList<QUrl> m_opened;
  QStringList m_revealed;
  bool m_failing = false;
};

}  // namespace platform::sim
