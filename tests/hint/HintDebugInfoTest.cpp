// The hint window's debug block: overlay verdicts with their reasons, and the
// texts and height derived from them.
#include <gtest/gtest.h>

#include "hint/HintDebugInfo.h"

namespace {

// Only the owner, layer and on-screen flag are set here; a test that needs a title, number, alpha
// or frame fills it in on the returned value.
platform::WindowInfo window(std::optional<qint64> pid, int layer, bool onscreen = true) {
  platform::WindowInfo info;
  info.ownerPID = pid;
  info.layer = layer;
  info.isOnscreen = onscreen;
  return info;
}
using Windows = std::vector<platform::WindowInfo>;

// One fixed scene for the verdict tests: the panel's own process is 10, the editor with pid 20 is
// frontmost, and only the list of disabled paths varies.
HintWindowDebugInfo::DetectionContext context(QStringList disabled) {
  HintWindowDebugInfo::DetectionContext c;
  c.ownProcessId = 10;
  c.frontmostApplication = platform::ApplicationInfo{"/apps/editor.desktop", "editor", "Editor", 20};
  c.disabledApplicationPaths = std::move(disabled);
  // Pid 30 is the one process that matches a path, and only the game's, so its windows count as
  // disabled only when a test passes "/apps/game.desktop".
  c.isSameApplication = [](qint64 pid, const QString& path) { return pid == 30 && path == "/apps/game.desktop"; };
  // Pid 20 alone has a name; the other owners resolve to nothing, so the code under test also
  // meets owners without a name.
  c.ownerName = [](qint64 pid) { return pid == 20 ? std::optional<QString>("Editor") : std::nullopt; };
  return c;
}

// Joins verdict and reason into one string per snapshot, so a single comparison checks the number
// of rows, their order and both texts.
QStringList reasons(const std::vector<HintWindowDebugInfo::WindowSnapshot>& snapshots) {
  QStringList out;
  for (const auto& s : snapshots) out << s.verdict + ": " + s.reason;
  return out;
}

// Returns the entries a test assigns; left unset, it reports no list at all, which differs from an
// empty list.
class FixedWindowList final : public platform::WindowList {
 public:
  std::optional<Windows> entries;
  std::optional<Windows> onScreenWindowsFrontToBack() const override { return entries; }
};

}  // namespace

TEST(HintDebugInfoTest, VerdictsFrontToBack) {
  const Windows entries = {
      window(10, 0, false),  // the panel itself, even when hidden
      window(40, 5, false),
      window(30, 3),         // disabled, floating
      window(50, 3),         // another floating window
      window(30, 0),         // disabled, regular: everything below is behind it
      window(20, 0),
      window(std::nullopt, 0),  // no owner: left out
  };
  // Seven entries give six verdicts, since the ownerless window yields no row. The order of the
  // rules shows too: pid 40 is on layer 5 but is rejected as offscreen, and pid 20, though
  // frontmost, is reported as behind because pid 30's layer 0 window comes before it.
  EXPECT_EQ(reasons(HintWindowDebugInfo::detectionWindows(entries, context({"/apps/game.desktop"}))),
            QStringList({"ignored: self", "ignored: offscreen", "match: disabled owner and layer > 0",
                         "ignored: owner app is not disabled", "ignored: disabled owner but not likely overlay",
                         "ignored: behind the topmost regular window"}));
  // With nothing disabled, the frontmost app and the position behind a regular window are still
  // the reasons given; both win over the missing configuration.
  EXPECT_EQ(reasons(HintWindowDebugInfo::detectionWindows(Windows{window(20, 0), window(50, 0)}, context({}))),
            QStringList({"ignored: frontmost app", "ignored: behind the topmost regular window"}));
  // Pid 50 is neither frontmost nor behind another regular window, so the empty list of disabled
  // apps is what remains to report.
  EXPECT_EQ(reasons(HintWindowDebugInfo::detectionWindows(Windows{window(50, 0)}, context({}))),
            QStringList({"ignored: no disabled apps configured"}));
  // A window list that could not be obtained gives no rows instead of an error.
  EXPECT_TRUE(HintWindowDebugInfo::detectionWindows(std::nullopt, context({})).empty());
}

TEST(HintDebugInfoTest, AtMostTwentyWindowsAreListed) {
  FixedWindowList list;
  list.entries = Windows();
  // Pids 100 to 124 on a floating layer: 25 candidates, five more than the limit, and none dropped
  // for lack of an owner.
  for (int i = 0; i < 25; ++i) list.entries->push_back(window(100 + i, 3));
  const auto options = HintWindowDebugInfo::windowOptionSnapshots(list, context({}));
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(HintWindowDebugInfo::detectionWindows(Windows{window(20, 0)}, context({}))[0].ownerName, "Editor");
  EXPECT_EQ(options[0].id, "overlayDetection");
  EXPECT_EQ(options[0].label, "Overlay detection windows");
  EXPECT_EQ(options[0].windows.size(), 20u);
}

// What the window list knows of a window reaches its row: title, number,
// alpha and frame.
TEST(HintDebugInfoTest, ListedWindowsKeepTheirNamesNumbersAndFrames) {
  platform::WindowInfo named = window(20, 0);
  named.name = QStringLiteral("Notes");
  named.windowID = 7;
  named.alpha = 0.5;
  named.bounds = QRectF(10, 20, 300, 200);
  // The ownerless window lies in front on layer 0, yet it does not count as the topmost regular
  // window: the named one behind it still gets "frontmost app", not "behind the topmost regular
  // window".
  const auto snapshots = HintWindowDebugInfo::detectionWindows(Windows{window(std::nullopt, 0), named}, context({}));
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].windowInfo().summary(1),
            "ignored | Notes | owner Editor | pid 20 | window 7 | layer 0 | onscreen true | alpha 0.50 | "
            "frame 10,20 300x200 | reason frontmost app");
}

TEST(HintDebugInfoTest, WindowTexts) {
  // The frame has a fractional origin and a negative width on purpose: 10.7 is cut to 10, not
  // rounded to 11, and -300 is shown as 300 without moving the origin.
  HintWindowDebugInfo::WindowSnapshot full{42, QString("Files"), QString("Notes"), 7, 0, true, 0.5,
                                           QRectF(10.7, 20, -300, 200), "ignored", "frontmost app"};
  const auto info = full.windowInfo();
  EXPECT_EQ(info.frame, "10,20 300x200");
  EXPECT_EQ(info.summary(1),
            "ignored | Notes | owner Files | pid 42 | window 7 | layer 0 | onscreen true | alpha 0.50 | "
            "frame 10,20 300x200 | reason frontmost app");
  // Empty and missing values take different paths: an empty owner and a missing title both read
  // "(untitled)", a missing window number or alpha drops its whole field, and a missing frame
  // reads "unknown".
  HintWindowDebugInfo::WindowSnapshot bare{42, QString(""), std::nullopt, std::nullopt, 3, true, std::nullopt,
                                           std::nullopt, "match", "disabled owner and layer > 0"};
  const auto bareInfo = bare.windowInfo();
  // The id still has all five parts: "unknown" for the window number, then pid 42 and layer 3,
  // then two empty parts that leave the trailing dashes.
  EXPECT_EQ(bareInfo.id, "unknown-42-3--");
  EXPECT_EQ(bareInfo.summary(2),
            "match | (untitled) | owner (untitled) | pid 42 | layer 3 | onscreen true | frame unknown | "
            "reason disabled owner and layer > 0");

  HintWindowDebugInfo debug;
  // Without an application or options the text is the heading alone, with no "Current App" line.
  EXPECT_EQ(debug.copyText(), "Hint Window Debug Info");
  debug.currentApplication = HintWindowDebugInfo::applicationDescription(platform::ApplicationInfo{
      "/apps/editor.desktop", "editor", "Editor", 20});
  EXPECT_EQ(*debug.currentApplication, "Editor | editor | /apps/editor.desktop | pid: 20");
  EXPECT_EQ(HintWindowDebugInfo::applicationDescription(std::nullopt), "None");
  debug.windowOptions = {{"overlayDetection", "Overlay detection windows", {info, bareInfo}}, {"empty", "Empty", {}}};
  // The "#1: " prefixes come from copyText, not from summary, whose number argument does not show
  // up in these texts. An option without windows keeps its label and gets "Window: None".
  EXPECT_EQ(debug.copyText(), "Hint Window Debug Info\nCurrent App: Editor | editor | /apps/editor.desktop | pid: 20\n"
                              "Overlay detection windows\n#1: " + info.summary(1) + "\n#2: " + bareInfo.summary(2) +
                                  "\nEmpty\nWindow: None");
  // The short form puts the title first and separates windows with " / ".
  EXPECT_EQ(debug.windowOptions[0].summary(), "Notes owner: Files pid: 42 / (untitled) owner: (untitled) pid: 42");
  EXPECT_EQ(debug.accessibilityLabel(),
            "Debug info. Current app " + *debug.currentApplication + ". Overlay detection windows: " +
                debug.windowOptions[0].summary() + ". Empty: None");
}

TEST(HintDebugInfoTest, EstimatedHeight) {
  HintWindowDebugInfo debug;
  // 16 and 12 are the fixed part, there even when the block has nothing to list.
  EXPECT_DOUBLE_EQ(debug.estimatedDisplayHeight(480), 16 + 12);
  // Sixty characters, chosen to fit one line at the default width and wrap at the narrower or
  // wider-character settings below.
  debug.currentApplication = QString(60, 'x');
  // 480 - 62 = 418 -> 69 characters a line: one line.
  EXPECT_DOUBLE_EQ(debug.estimatedDisplayHeight(480), 16 + 13 + 12 + 3);
  // Below 74 points one character a line: 60 lines.
  EXPECT_DOUBLE_EQ(debug.estimatedDisplayHeight(70), 16 + 13 * 60 + 12 + 3);
  // A font with wider characters and taller lines: 418 / 7 -> 59 characters a
  // line, so two lines of 15.
  EXPECT_DOUBLE_EQ(debug.estimatedDisplayHeight(480, {7, 15}), 16 + 2 * 15 + 12 + 3);
  debug.windowOptions = {{"o", "Options", {}}};
  // Even an empty option takes room: 16 and 13 points plus two more gaps of 3, so 44 grows to 79.
  EXPECT_DOUBLE_EQ(debug.estimatedDisplayHeight(480), 16 + 13 + 16 + 13 + 12 + 3 * 3);
}
