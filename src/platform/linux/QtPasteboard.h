#pragma once
// The pasteboard on the desktop session: the Qt clipboard. Every item written
// between two clears is offered together, each under its own MIME format.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

#include "platform/Pasteboard.h"

namespace platform::linux_x11 {

// Use on the main (GUI) thread only, as the clipboard requires.
class QtPasteboard final : public Pasteboard {
 public:
  void clearContents() override;
  void setData(const QString& type, const QByteArray& data) override;
  void setString(const QString& text) override;
  std::optional<QByteArray> data(const QString& type) const override;
  std::optional<QString> string() const override;
  QStringList types() const override;

 private:
  void publish();

  QMap<QString, QByteArray> m_pending;
  std::optional<QString> m_pendingText;
};

}  // namespace platform::linux_x11
