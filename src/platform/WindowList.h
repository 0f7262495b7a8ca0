#pragma once
// The windows on screen, front to back, as the window server reports them.
#include <QList>
#include <QVariantMap>
#include <optional>

namespace platform {

// Keys of one window entry.
inline constexpr const char* kWindowOwnerPID = "ownerPID";      // qint64
inline constexpr const char* kWindowLayer = "layer";            // int; above 0 floats over normal windows
inline constexpr const char* kWindowIsOnscreen = "isOnscreen";  // bool
inline constexpr const char* kWindowBounds = "bounds";          // QVariantMap {X, Y, Width, Height}

class WindowList {
 public:
  virtual ~WindowList() = default;
  // On-screen windows, desktop elements excluded, front to back; nullopt when
  // the window server gives no list.
  virtual std::optional<QList<QVariantMap>> onScreenWindowsFrontToBack() const = 0;
};

}  // namespace platform
