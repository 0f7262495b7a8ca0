#pragma once
// A deterministic fake desktop for tests: a US keyboard layout, a recording
// key-event poster and a scripted workspace. Every service records what was
// asked of it.
#include <QMap>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/KeyEventPoster.h"
#include "platform/KeyboardLayout.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/sim/SimActivationMonitor.h"
#include "platform/sim/SimAlerts.h"
#include "platform/sim/SimApplicationControl.h"
#include "platform/sim/SimInputSources.h"
#include "platform/sim/SimOpener.h"
#include "platform/sim/SimPasteboard.h"

namespace platform::sim {

// US ANSI layout; tests may override single keys or drop the layout data.
class SimKeyboardLayout final : public KeyboardLayout {
 public:
  SimKeyboardLayout();
  bool hasLayoutData() const override { return m_hasData; }
  KeyTranslation translate(int macKeyCode) const override;

  void setHasLayoutData(bool has) { m_hasData = has; }
  void setTranslation(int macKeyCode, KeyTranslation translation) { m_keys[macKeyCode] = translation; }

 private:
  bool m_hasData = true;
  QMap<int, KeyTranslation> m_keys;
};

struct PostedKeyEvent {
  int macKeyCode = 0;
  bool keyDown = false;
  std::uint64_t flags = 0;
  bool marked = true;  // every event the app posts carries the app's mark
  bool operator==(const PostedKeyEvent&) const = default;
};

class SimKeyEventPoster final : public KeyEventPoster {
 public:
  bool postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) override;
  std::vector<PostedKeyEvent> posted() const;
  void clear();
  // Makes the next posts fail (as when an event cannot be created).
  void setFailing(bool failing);

 private:
  mutable std::mutex m_mutex;
  std::vector<PostedKeyEvent> m_posted;
  bool m_failing = false;
};

class SimWorkspace final : public Workspace {
 public:
  std::optional<ApplicationInfo> frontmostApplication() const override;
  std::vector<ApplicationInfo> runningApplications() const override;
  bool applicationExists(const QString& path) const override;
  std::optional<QString> pathForBundleIdentifier(const QString& bundleIdentifier) const override;

  void setFrontmost(std::optional<ApplicationInfo> app);
  void setRunning(std::vector<ApplicationInfo> apps);
  // Installed applications: path and bundle identifier.
  void addInstalled(const ApplicationInfo& app);

 private:
  mutable std::mutex m_mutex;
  std::optional<ApplicationInfo> m_frontmost;
  std::vector<ApplicationInfo> m_running;
  std::vector<ApplicationInfo> m_installed;
};

// Windows in front-to-back order, set by the test; counts the reads.
class SimWindowList final : public WindowList {
 public:
  std::optional<std::vector<WindowInfo>> onScreenWindowsFrontToBack() const override;
  void setWindows(std::optional<std::vector<WindowInfo>> windows);
  int readCount() const;
  // A window entry with the given owner, layer and visibility.
  static WindowInfo window(qint64 ownerPID, int layer, bool isOnscreen = true);

 private:
  mutable std::mutex m_mutex;
  std::optional<std::vector<WindowInfo>> m_windows = std::vector<WindowInfo>{};
  mutable int m_reads = 0;
};

// All simulated services together, to hand to the code under test.
struct SimPlatform {
  std::shared_ptr<SimKeyboardLayout> keyboardLayout = std::make_shared<SimKeyboardLayout>();
  std::shared_ptr<SimKeyEventPoster> keyEventPoster = std::make_shared<SimKeyEventPoster>();
  std::shared_ptr<SimWorkspace> workspace = std::make_shared<SimWorkspace>();
  std::shared_ptr<SimWindowList> windowList = std::make_shared<SimWindowList>();
  std::shared_ptr<SimPasteboard> pasteboard = std::make_shared<SimPasteboard>();
  std::shared_ptr<SimAlerts> alerts = std::make_shared<SimAlerts>();
  std::shared_ptr<SimOpener> opener = std::make_shared<SimOpener>();
  std::shared_ptr<SimApplicationControl> applications = std::make_shared<SimApplicationControl>();
  std::shared_ptr<SimInputSources> inputSources = std::make_shared<SimInputSources>();
  std::shared_ptr<SimActivationMonitor> activationMonitor = std::make_shared<SimActivationMonitor>();
};

}  // namespace platform::sim
