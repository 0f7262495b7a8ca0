#pragma once
// A clipboard capture for tests: reads a pasteboard at once, keeping what the
// desktop's capture keeps (the restorable formats, the text as "text/plain").
#include "platform/ClipboardCapture.h"
#include "platform/Pasteboard.h"

namespace platform::sim {

class SimClipboardCapture final : public ClipboardCapture {
 public:
  explicit SimClipboardCapture(const Pasteboard& pasteboard) : m_pasteboard(pasteboard) {}
  // Answers before it returns; of the bounds only the formats apply.
  void capture(Bounds bounds, std::function<void(ClipboardContents)> done) override;

 private:
  const Pasteboard& m_pasteboard;
};

}  // namespace platform::sim
