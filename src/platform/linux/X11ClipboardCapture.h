#pragma once
#include <QObject>
#include <memory>

#include "common/SerialQueue.h"
#include "platform/ClipboardCapture.h"

namespace platform::linux_x11 {

// Reads the CLIPBOARD selection over an XCB connection of its own, on a worker
// thread, the way any pasting client does (ICCCM: TARGETS first, then each
// chosen target, large ones in INCR steps). The text is read once
// (UTF8_STRING, else text/plain;charset=utf-8, else STRING); images once, as
// PNG when offered. A format larger than what is left of the size bound is
// left out; once the time bound passes, the rest is. Captures run one at a
// time. Needs an X display; without one every capture is empty.
class X11ClipboardCapture final : public ClipboardCapture {
 public:
  X11ClipboardCapture();
  ~X11ClipboardCapture() override;  // waits for a capture in progress (bounded)
  void capture(Bounds bounds, std::function<void(ClipboardContents)> done) override;

  // The capture itself, on the calling thread (blocking, bounded).
  static ClipboardContents captureNow(Bounds bounds);

 private:
  QObject m_context;  // main thread: delivers the results, drops them once gone
  std::unique_ptr<common::SerialQueue> m_worker;
};

}  // namespace platform::linux_x11
