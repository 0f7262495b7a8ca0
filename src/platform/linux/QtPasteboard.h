#pragma once
// The pasteboard on the desktop session: the Qt clipboard. Every item written
// between two clears is offered together, each under its own MIME format.
#include <QByteArray>
#include <QClipboard>
#include <QMap>
#include <QString>
#include <optional>

#include "platform/Pasteboard.h"

namespace platform::linux_x11 {

// Use on the main (GUI) thread only, as the clipboard requires.
class QtPasteboard final : public Pasteboard {
 public:
  // The clipboard, or the PRIMARY selection (the text last selected).
  enum class Selection { clipboard, primary };
  explicit QtPasteboard(Selection selection = Selection::clipboard) : m_selection(selection) {}

  void clearContents() override;
  void setData(const QString& type, const QByteArray& data) override;
  void setString(const QString& text) override;
  void setContents(const QMap<QString, QByteArray>& data, const std::optional<QString>& text) override;
  std::optional<QByteArray> data(const QString& type) const override;
  std::optional<QString> string() const override;
  QStringList types() const override;
  bool holdsLastWrite() const override;

 private:
  void publish();
  QClipboard::Mode mode() const;

  Selection m_selection;
  QMap<QString, QByteArray> m_pending;
  std::optional<QString> m_pendingText;
};

}  // namespace platform::linux_x11
