#pragma once
// Where toasts go: bottom-right of the usable area of one screen, the newest
// lowest, older ones stacked above it. Top-left coordinates.
#include <QRect>
#include <QSize>
#include <vector>

namespace ToastLayout {

inline constexpr int kMaxVisible = 3;
inline constexpr int kSpacing = 10;
inline constexpr int kScreenEdgeInset = 24;
inline constexpr int kMaxWidth = 460;
inline constexpr int kSlideDistance = 16;
inline constexpr double kAnimationDuration = 0.22;

// One frame per size, in the order given (oldest first).
std::vector<QRect> targetFrames(const QRect& visibleArea, const std::vector<QSize>& sizesOldestFirst);

}  // namespace ToastLayout
