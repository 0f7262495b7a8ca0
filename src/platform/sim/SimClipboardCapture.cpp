#include "platform/sim/SimClipboardCapture.h"

namespace platform::sim {

void SimClipboardCapture::capture(Bounds, std::function<void(ClipboardContents)> done) {
  ClipboardContents contents;
  for (const QString& type : m_pasteboard.types()) {
    if (!isRestorableFormat(type)) continue;
    if (const auto data = m_pasteboard.data(type)) contents.formats.insert(type, *data);
  }
  if (const auto text = m_pasteboard.string()) contents.formats.insert(QStringLiteral("text/plain"), text->toUtf8());
  done(std::move(contents));
}

}  // namespace platform::sim
