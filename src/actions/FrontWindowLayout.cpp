#include "actions/FrontWindowLayout.h"

#include <cmath>
#include <cstdlib>

namespace actions {

namespace {

qint64 intersectionArea(const QRect& a, const QRect& b) {
  const QRect overlap = a.intersected(b);
  if (overlap.isEmpty()) return 0;
  return qint64(overlap.width()) * overlap.height();
}

// Half-open, as a point on the shared edge of two monitors belongs to the one
// that starts there.
bool containsPoint(const QRect& r, double x, double y) {
  return x >= r.x() && x < r.x() + r.width() && y >= r.y() && y < r.y() + r.height();
}

}  // namespace

FrontWindowLayout::FrontWindowLayout(Dependencies dependencies) : d(std::move(dependencies)) {}

std::optional<platform::ScreenInfo> FrontWindowLayout::screenOverlappingMost(
    const QRect& frame, const std::vector<platform::ScreenInfo>& screens) {
  if (screens.empty()) return std::nullopt;
  const platform::ScreenInfo* best = &screens.front();
  for (size_t i = 1; i < screens.size(); ++i) {
    if (intersectionArea(frame, screens[i].frame) > intersectionArea(frame, best->frame)) best = &screens[i];
  }
  return *best;
}

std::optional<platform::ScreenInfo> FrontWindowLayout::screenContaining(
    const QRect& frame, const std::vector<platform::ScreenInfo>& screens) {
  const double centreX = frame.x() + frame.width() / 2.0;
  const double centreY = frame.y() + frame.height() / 2.0;
  for (const auto& screen : screens) {
    if (containsPoint(screen.frame, centreX, centreY)) return screen;
  }
  return screenOverlappingMost(frame, screens);
}

QRect FrontWindowLayout::targetFrame(WindowLayoutKind layout, const QRect& visibleFrame) {
  // The model computes with y growing upward; mirror the area into that space
  // and the result back. A mirror keeps sizes and roundings as they are.
  const QRectF up(visibleFrame.x(), -double(visibleFrame.y() + visibleFrame.height()), visibleFrame.width(),
                  visibleFrame.height());
  const QRectF t = ::targetFrame(layout, up);
  const double top = -(t.y() + t.height());
  const double left = std::floor(t.x());
  const double right = std::ceil(t.x() + t.width());
  const double y0 = std::floor(top);
  const double y1 = std::ceil(top + t.height());
  return QRect(int(left), int(y0), int(right - left), int(y1 - y0));
}

void FrontWindowLayout::internalFailure(WindowLayoutKind layout, const QString& operation,
                                        std::optional<int> code) {
  if (!d.reports.internalFailure) return;
  d.runOnMainThread([report = d.reports.internalFailure, layout, operation, code] { report(layout, operation, code); });
}

void FrontWindowLayout::actionFailed(WindowLayoutKind layout) {
  if (!d.reports.actionFailed) return;
  d.runOnMainThread([report = d.reports.actionFailed, layout] { report(layout); });
}

void FrontWindowLayout::moveResizeFrontWindow(WindowLayoutKind layout) {
  // Monitors are the GUI's to read; the rest waits for the window manager.
  d.runInBackground([this, layout, screens = d.screens.screens(), main = d.screens.mainScreen()] {
    layOut(layout, screens, main);
  });
}

void FrontWindowLayout::layOut(WindowLayoutKind layout, const std::vector<platform::ScreenInfo>& screens,
                               const std::optional<platform::ScreenInfo>& main) {
  // Without a window manager nothing would take the request: the user is told,
  // as for a window that refuses it.
  if (!d.windows.hasWindowManager()) return actionFailed(layout);
  // Accessibility trust is always granted on X11: no permission step.
  const auto app = d.workspace.frontmostApplication();
  if (!app || app->processId <= 0) return internalFailure(layout, QStringLiteral("frontmostApplication"));
  const auto window = d.windows.focusedWindow(app->processId);
  if (!window) return internalFailure(layout, QStringLiteral("focusedWindow"));
  const auto frame = d.windows.frame(*window);
  if (!frame) return internalFailure(layout, QStringLiteral("windowFrame"));

  if (!screenOverlappingMost(*frame, screens) && !main) return internalFailure(layout, QStringLiteral("windowFrame"));
  auto target = screenContaining(*frame, screens);
  if (!target) target = main;
  if (!target) return internalFailure(layout, QStringLiteral("screenVisibleFrame"));

  if (!applyWindowFrame(targetFrame(layout, target->visibleFrame), *window, layout)) actionFailed(layout);
}

bool FrontWindowLayout::applyWindowFrame(const QRect& target, platform::WindowControl::WindowId window,
                                         WindowLayoutKind layout) {
  // Size, position, size again: a window pushed against a monitor edge by the
  // first size request may have been shrunk or moved by the window manager.
  if (const int code = d.windows.setSize(window, target.size())) {
    internalFailure(layout, QStringLiteral("setWindowSizeInitial"), code);
    return false;
  }
  if (const int code = d.windows.setPosition(window, target.topLeft())) {
    internalFailure(layout, QStringLiteral("setWindowPosition"), code);
    return false;
  }
  if (const int code = d.windows.setSize(window, target.size())) {
    internalFailure(layout, QStringLiteral("setWindowSizeFinal"), code);
    return false;
  }
  const auto read = d.windows.settledFrame(window, target, kVerificationTolerance);
  const auto near = [](int a, int b) { return std::abs(a - b) <= kVerificationTolerance; };
  if (!read || !near(read->x(), target.x()) || !near(read->y(), target.y()) ||
      !near(read->width(), target.width()) || !near(read->height(), target.height())) {
    internalFailure(layout, QStringLiteral("verifyWindowFrame"));
  }
  return true;
}

}  // namespace actions
