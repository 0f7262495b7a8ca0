#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform::linux_x11 {

namespace {
// The clipboard exists only in a GUI application; without one there is nothing to use.
QClipboard* clipboard() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard();
}
}  // namespace

QClipboard::Mode QtPasteboard::mode() const {
  return m_selection == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

void QtPasteboard::clearContents() {
  m_pending.clear();
  m_pendingText.reset();
  if (QClipboard* clipboard = linux_x11::clipboard()) clipboard->clear(mode());
}

void QtPasteboard::setData(const QString& type, const QByteArray& data) {
  m_pending[type] = data;
  publish();
}

void QtPasteboard::setString(const QString& text) {
  m_pendingText = text;
  publish();
}

void QtPasteboard::setContents(const QMap<QString, QByteArray>& data, const std::optional<QString>& text) {
  if (data.isEmpty() && !text) {
    clearContents();
    return;
  }
  // One new owner's offer in place of the last: the clipboard is never
  // without an owner between the two.
  m_pending = data;
  m_pendingText = text;
  publish();
}

void QtPasteboard::publish() {
  QClipboard* clipboard = linux_x11::clipboard();
  if (!clipboard) return;
  // The clipboard owns the mime data it is given, so build a fresh one holding
  // every representation written since the last clear.
  auto* mime = new QMimeData;
  for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) mime->setData(it.key(), it.value());
  if (m_pendingText) mime->setText(*m_pendingText);
  clipboard->setMimeData(mime, mode());
}

std::optional<QByteArray> QtPasteboard::data(const QString& type) const {
  QClipboard* clipboard = linux_x11::clipboard();
  if (!clipboard) return std::nullopt;
  const QMimeData* mime = clipboard->mimeData(mode());
  if (!mime || !mime->hasFormat(type)) return std::nullopt;
  return mime->data(type);
}

std::optional<QString> QtPasteboard::string() const {
  QClipboard* clipboard = linux_x11::clipboard();
  if (!clipboard) return std::nullopt;
  const QMimeData* mime = clipboard->mimeData(mode());
  if (!mime || !mime->hasText()) return std::nullopt;
  return mime->text();
}

bool QtPasteboard::holdsLastWrite() const {
  // Qt lets the clipboard go when the X server tells it another client took it.
  QClipboard* clipboard = linux_x11::clipboard();
  if (!clipboard) return false;
  return m_selection == Selection::primary ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

QStringList QtPasteboard::types() const {
  QClipboard* clipboard = linux_x11::clipboard();
  if (!clipboard) return {};
  const QMimeData* mime = clipboard->mimeData(mode());
  if (!mime) return {};
  QStringList types;
  for (const QString& format : mime->formats()) {
    // Qt's own conversions (image objects, aliases of other formats) are not
    // what the owner offered and cannot be written back as data.
    if (format.startsWith(QLatin1String("application/x-qt-"))) continue;
    types << format;
  }
  return types;
}

}  // namespace platform::linux_x11
