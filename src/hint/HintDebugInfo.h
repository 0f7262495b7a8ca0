#pragma once
// The hint window's debug block, a developer aid: which application the app
// takes to be frontmost, and how the disabled-application overlay check
// classifies each window on screen. The same facts can be copied as text.
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "platform/WindowList.h"
#include "platform/Workspace.h"

// The monospaced font the debug block's values are drawn in: one
// character's width and one line's height, as the painter lays them out.
struct HintDebugTextMetrics {
  double characterWidth = 6;
  double lineHeight = 13;
};

struct HintWindowDebugInfo {
  struct WindowInfo {
    QString id;
    QString name;
    QString ownerName;
    qint32 ownerPID = 0;
    std::optional<qint64> windowID;
    qint64 layer = 0;
    bool isOnscreen = false;
    std::optional<double> alpha;
    QString frame;
    QString verdict;  // "match" or "ignored"
    QString reason;
    bool operator==(const WindowInfo&) const = default;

    // The same for every index: callers put the number in front.
    QString summary(int index) const;
  };

  struct WindowOptionSnapshot {
    QString id;
    QString label;
    std::vector<WindowInfo> windows;
    bool operator==(const WindowOptionSnapshot&) const = default;
    QString summary() const;
  };

  // One window-list entry with its verdict, before it is made readable.
  struct WindowSnapshot {
    qint32 ownerPID = 0;
    std::optional<QString> ownerName;
    std::optional<QString> windowName;
    std::optional<qint64> windowID;
    qint64 layer = 0;
    bool isOnscreen = false;
    std::optional<double> alpha;
    std::optional<QRectF> bounds;
    QString verdict;
    QString reason;
    WindowInfo windowInfo() const;
  };

  // What the window classification needs to know.
  struct DetectionContext {
    qint64 ownProcessId = 0;
    std::optional<platform::ApplicationInfo> frontmostApplication;
    QStringList disabledApplicationPaths;
    // Whether a process runs the application at a path.
    std::function<bool(qint64 processId, const QString& applicationPath)> isSameApplication;
    // The name of the application a process runs, when it is one.
    std::function<std::optional<QString>(qint64 processId)> ownerName;
  };

  std::optional<QString> currentApplication;
  std::vector<WindowOptionSnapshot> windowOptions;
  bool operator==(const HintWindowDebugInfo&) const = default;

  // "None", or name | bundle id | path | "pid: N".
  static QString applicationDescription(const std::optional<platform::ApplicationInfo>& application);
  // The windows of the on-screen list (at most 20), as the overlay check sees them.
  static std::vector<WindowOptionSnapshot> windowOptionSnapshots(const platform::WindowList& windowList,
                                                                 const DetectionContext& context);
  static std::vector<WindowSnapshot> detectionWindows(const std::optional<std::vector<platform::WindowInfo>>& entries,
                                                      const DetectionContext& context);

  QString copyText() const;
  using TextMetrics = HintDebugTextMetrics;
  // The height the debug block needs at a content width, from character counts.
  double estimatedDisplayHeight(double contentWidth, TextMetrics metrics = {}) const;
  QString accessibilityLabel() const;
};
