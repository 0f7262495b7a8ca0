/*
 * Answers keyboard, workspace and window queries from values a test sets, and records posted key
 * events. The services are independent of each other. All but the keyboard layout guard their
 * state with a mutex of their own, so layout overrides belong before other threads start to
 * translate.
 */
#include "platform/sim/SimPlatform.h"


namespace platform::sim {

SimKeyboardLayout::SimKeyboardLayout() {
  // macOS virtual key codes of the US ANSI layout and what they type unshifted.
  static const std::pair<int, const char*> keys[] = {
      {0, "a"},  {1, "s"},  {2, "d"},  {3, "f"},  {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},
      {8, "c"},  {9, "v"},  {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"},
      {17, "t"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {24, "="},
      {25, "9"}, {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"}, {31, "o"}, {32, "u"},
      {33, "["}, {34, "i"}, {35, "p"}, {37, "l"}, {38, "j"}, {39, "'"}, {40, "k"}, {41, ";"},
      {42, "\\"}, {43, ","}, {44, "/"}, {45, "n"}, {46, "m"}, {47, "."}, {50, "`"},
  };
  for (const auto& [code, text] : keys) m_keys.insert(code, KeyTranslation{0, QString::fromUtf8(text)});
}

// Missing layout data gives a non-zero first field and no text, while a key outside the table
// gives 0 with empty text. So translate(0) yields 0 and "a", and translate(10) yields 0 and an
// empty string until a test sets that key.
KeyTranslation SimKeyboardLayout::translate(int macKeyCode) const {
  if (!m_hasData) return {-50, {}};
  return m_keys.value(macKeyCode, KeyTranslation{0, QString()});
}

bool SimKeyEventPoster::postKeyEvent(int macKeyCode, bool keyDown, std::uint64_t flags) {
  std::lock_guard lock(m_mutex);
  // A failed post leaves no entry in posted().
  if (m_failing) return false;
  m_posted.push_back({macKeyCode, keyDown, flags, true});
  return true;
}

std::vector<PostedKeyEvent> SimKeyEventPoster::posted() const {
  std::lock_guard lock(m_mutex);
  return m_posted;
}

void SimKeyEventPoster::clear() {
  std::lock_guard lock(m_mutex);
  m_posted.clear();
}

void SimKeyEventPoster::setFailing(bool failing) {
  std::lock_guard lock(m_mutex);
  m_failing = failing;
}

std::optional<ApplicationInfo> SimWorkspace::frontmostApplication() const {
  std::lock_guard lock(m_mutex);
  return m_frontmost;
}

std::vector<ApplicationInfo> SimWorkspace::runningApplications() const {
  std::lock_guard lock(m_mutex);
  return m_running;
}

bool SimWorkspace::applicationExists(const QString& path) const {
  std::lock_guard lock(m_mutex);
  // Only applications added with addInstalled() are searched; running ones do not count. The path
  // must match exactly.
  for (const auto& app : m_installed) {
    if (app.path == path) return true;
  }
  return false;
}

std::optional<QString> SimWorkspace::pathForBundleIdentifier(const QString& bundleIdentifier) const {
  std::lock_guard lock(m_mutex);
  for (const auto& app : m_installed) {
    // When several entries share the identifier, the one added first wins.
    if (app.bundleIdentifier == bundleIdentifier) return app.path;
  }
  return std::nullopt;
}

void SimWorkspace::setFrontmost(std::optional<ApplicationInfo> app) {
  std::lock_guard lock(m_mutex);
  m_frontmost = std::move(app);
}

void SimWorkspace::setRunning(std::vector<ApplicationInfo> apps) {
  std::lock_guard lock(m_mutex);
  m_running = std::move(apps);
}

void SimWorkspace::addInstalled(const ApplicationInfo& app) {
  std::lock_guard lock(m_mutex);
  m_installed.push_back(app);
}

std::optional<std::vector<WindowInfo>> SimWindowList::onScreenWindowsFrontToBack() const {
  std::lock_guard lock(m_mutex);
  // Counted even when the list is nullopt, which is returned as such and stays distinct from an
  // empty list.
  ++m_reads;
  return m_windows;
}

void SimWindowList::setWindows(std::optional<std::vector<WindowInfo>> windows) {
  std::lock_guard lock(m_mutex);
  m_windows = std::move(windows);
}

int SimWindowList::readCount() const {
  std::lock_guard lock(m_mutex);
  return m_reads;
}

// Fields not named here keep the defaults of WindowInfo.
WindowInfo SimWindowList::window(qint64 ownerPID, int layer, bool isOnscreen) {
  WindowInfo window;
  window.ownerPID = ownerPID;
  window.layer = layer;
  window.isOnscreen = isOnscreen;
  return window;
}


}  // namespace platform::sim
