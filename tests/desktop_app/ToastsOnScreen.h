#pragma once
// Toasts shown for a desktop test: put on screen at once, and where the
// layout says they go.
#include <QRect>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/ToastLayout.h"
#include "app/Toasts.h"
#include "desktop/TestDesktop.h"

namespace testdesktop {

// Shows a toast for each message, without animation, and waits until every
// one is on screen; false when one never shows.
inline bool showToasts(ToastCenter& center, const QStringList& messages) {
  center.setAnimated(false);
  for (const QString& message : messages) center.show(message, 60, std::nullopt);
  return waitFor([&] {
    for (auto* panel : center.visiblePanels()) {
      if (!panel->isVisible()) return false;
    }
    return true;
  });
}

// Where the layout puts the visible toasts, in their order, on `area`.
inline std::vector<QRect> laidOutToastFrames(ToastCenter& center, const QRect& area) {
  std::vector<QSize> sizes;
  for (auto* panel : center.visiblePanels()) sizes.push_back(panel->size());
  return ToastLayout::targetFrames(area, sizes);
}

}  // namespace testdesktop
