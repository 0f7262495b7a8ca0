/*
 * Filters a pasteboard's formats into one contents object and calls back on the caller's thread.
 */
#include "platform/sim/SimClipboardCapture.h"

namespace platform::sim {

void SimClipboardCapture::capture(Bounds bounds, std::function<void(ClipboardContents)> done) {
  ClipboardContents contents;
  const bool onlyAsked = !bounds.formats.isEmpty();
  for (const QString& type : m_pasteboard.types()) {
    if (onlyAsked ? !bounds.formats.contains(type) : !isRestorableFormat(type)) continue;
    if (const auto data = m_pasteboard.data(type)) contents.formats.insert(type, *data);
  }
  // A request that leaves out "text/plain" ends here, so it gets no text; otherwise the string is
  // inserted last, as UTF-8.
  if (onlyAsked && !bounds.formats.contains(QStringLiteral("text/plain"))) {
    done(std::move(contents));
    return;
  }
  if (const auto text = m_pasteboard.string()) contents.formats.insert(QStringLiteral("text/plain"), text->toUtf8());
  done(std::move(contents));
}

}  // namespace platform::sim
