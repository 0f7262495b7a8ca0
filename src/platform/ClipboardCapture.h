#pragma once
// Reading what the clipboard holds so that it can be put back later. Only what
// can be written back is read: the MIME formats the owner offers (the text
// once, whatever names it goes by), never the selection protocol's own
// targets (TARGETS, MULTIPLE, TIMESTAMP...), and at most one image format.
// Another program answers each format at its own pace, so the reading is
// bounded in time and size and never holds up the main thread.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace platform {

struct ClipboardContents {
  // MIME format -> data; the text as "text/plain" in UTF-8.
  QMap<QString, QByteArray> formats;
  // False when a bound left formats out.
  bool complete = true;
};

class ClipboardCapture {
 public:
  struct Bounds {
    std::chrono::milliseconds time{1000};
    qint64 bytes = 64 * 1024 * 1024;
    // When not empty, only these formats are read ("text/plain" for the
    // text), whether or not they could be written back; no image.
    QStringList formats;
    // The PRIMARY selection (the text last selected) in place of the clipboard.
    bool primarySelection = false;
  };
  virtual ~ClipboardCapture() = default;
  // Reads the clipboard away from the main thread; `done` runs on the main
  // thread (never after this object is gone).
  virtual void capture(Bounds bounds, std::function<void(ClipboardContents)> done) = 0;

  // Whether a format read from the clipboard can be written back as data:
  // a MIME type, not one of the toolkit's own conversions.
  static bool isRestorableFormat(const QString& format) {
    return format.contains(QLatin1Char('/')) && !format.startsWith(QLatin1String("application/x-qt-"));
  }
};

}  // namespace platform
