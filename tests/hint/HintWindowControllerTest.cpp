// The panel controller on a fake window: when the panel shows and closes,
// what it lists, how tall it is and where it remembers to be.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "HintTestSupport.h"
#include "HintWindowTestStores.h"
#include "common/Clock.h"
#include "hint/HintWindowController.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

using namespace hinttest;
using namespace hinttest::keys;

namespace {

class FakeHost final : public HintPanelHost {
 public:
  bool visible = false;
  QRectF currentFrame{714, 100, 480, 270};
  std::vector<HintScreenInfo> screenList{{"one", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)}};
  QPointF pointer{-100, -100};
  bool buttonPressed = false;
  int shows = 0;
  int renders = 0;
  int frameChanges = 0;
  std::optional<QString> focusScreen;
  std::function<void()> onSetFrame;

  bool isVisible() const override { return visible; }
  QRectF frame() const override { return currentFrame; }
  void setFrame(const QRectF& frame) override {
    currentFrame = frame;
    ++frameChanges;
    if (onSetFrame) onSetFrame();
  }
  void showWithoutActivating() override {
    visible = true;
    ++shows;
  }
  void hide() override { visible = false; }
  std::optional<QString> onScreen;  // the panel's screen; the first when none is given
  std::optional<QString> screenName() const override {
    if (onScreen) return onScreen;
    return screenList.empty() ? std::nullopt : std::optional(screenList[0].name);
  }
  std::vector<HintScreenInfo> screens() const override { return screenList; }
  std::optional<QString> keyboardFocusScreenName() const override { return focusScreen; }
  QPointF pointerLocation() const override { return pointer; }
  bool isPrimaryButtonPressed() const override { return buttonPressed; }
  void render(const HintWindowViewState&) override { ++renders; }
};

class ControllerTest : public ::testing::Test, protected HintWindowTestStores {
 protected:
  ControllerTest() : HintWindowTestStores(std::make_shared<common::ManualClock>(), true) {}

  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::unique_ptr<HintWindowController> controller;

  void SetUp() override {
    Rows rows;
    for (int key : {A, S, D, F, G, H, J, K, L, Q}) rows.add(kSpace, {key}, "Row");
    rows.add(kSpace, {W, E}, "Deep").add(kOptionJ, {A}, "Option");
    setRows(rows);
    setDelay(0.5);
  }

  void setRows(const Rows& rows) { saveBindings(rows.rows); }
  void setDelay(double seconds) { defaults->setValue("HintWindowDelayAfterSpaceKeyDown", seconds); }

  HintWindowController& make() {
    controller = std::make_unique<HintWindowController>(dependencies(), host);
    return *controller;
  }

  QJsonObject storedLayout() const {
    const auto data = defaults->dataValue(HintWindowController::kRelativeLayoutKey);
    return data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
  }
};

}  // namespace

TEST_F(ControllerTest, OnlyTheNewestDelayedShowOpensThePanel) {
  auto& c = make();
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0.25);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0.375);  // the first show would have opened by now
  EXPECT_FALSE(host->visible);
  clock->advance(0.125);
  EXPECT_TRUE(host->visible);
  EXPECT_EQ(host->shows, 1);
  clock->advance(5);
  EXPECT_EQ(host->shows, 1);
}

TEST_F(ControllerTest, StopBeforeTheDelayKeepsThePanelClosed) {
  auto& c = make();
  c.showSharedWindowWithDelay(kSpace, {});
  c.stopShowingSharedWindow();
  clock->advance(1);
  EXPECT_FALSE(host->visible);
  EXPECT_FALSE(c.isShowPending());

  // close() alone leaves a pending show pending.
  c.showSharedWindowWithDelay(kSpace, {});
  c.close();
  clock->advance(1);
  EXPECT_TRUE(host->visible);
}

TEST_F(ControllerTest, NeverShowDelayChangesNothing) {
  setDelay(-1);
  auto& c = make();
  c.showSharedWindowWithDelay(kSpace, {});
  c.setHint(kSpace, {});
  c.setHintSearch(kSpace, {}, "r");
  clock->advance(5);
  EXPECT_FALSE(host->visible);
  EXPECT_TRUE(c.viewModel().rootHintList.empty());
  EXPECT_EQ(c.viewModel().searchQuery(), std::nullopt);
}

TEST_F(ControllerTest, LeaderWithoutRowsClosesOrLeavesThePanel) {
  auto& c = make();
  setDelay(0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  ASSERT_TRUE(host->visible);
  const LeaderKey unused = LeaderKey::hold(Z, true);
  c.showSharedWindowWithDelay(unused, {});  // the show request leaves it alone
  EXPECT_TRUE(host->visible);
  c.setHint(unused, {});  // setHint closes it
  EXPECT_FALSE(host->visible);
}

TEST_F(ControllerTest, ContextNamesAndSearchMode) {
  auto& c = make();
  c.setHint(kSpace, {W});
  EXPECT_EQ(c.typedKeysDescription(), "Space -> W");
  EXPECT_EQ(c.viewModel().contextKeyNames, QStringList({"Space", "W"}));
  ASSERT_EQ(c.viewModel().displayRows().size(), 1u);

  c.setHintSearch(kSpace, {W}, "de");
  EXPECT_TRUE(host->visible);  // at once, without the delay
  EXPECT_EQ(c.viewModel().searchQuery(), "de");
  c.selectSearchResult(0);
  // Typing on with the same keys keeps the rows and drops the selection.
  const auto rowsBefore = c.viewModel().rootHintList.front().get();
  c.setHintSearch(kSpace, {W}, "dee");
  EXPECT_EQ(c.viewModel().rootHintList.front().get(), rowsBefore);
  EXPECT_EQ(c.viewModel().selectedSearchResultIndex(), std::nullopt);

  c.setHint(kSpace, {});
  EXPECT_EQ(c.viewModel().searchQuery(), std::nullopt);
  EXPECT_EQ(c.viewModel().displayRows().size(), 11u);
  EXPECT_EQ(HintWindowController::keyNames({Space, 300}), QStringList({"Space", "Unknown"}));
}

TEST(HintListHeight, SizingExamples) {
  struct Case {
    HintPanelGeometry::ListContent content;
    double visibleHeight;
    bool search;
    double height;
    bool scrolls;
  };
  const Case cases[] = {
      {{10, 0, 0, 0}, 900, false, 272, false},
      {{10, 0, 0, 0}, 300, false, 173, true},
      {{10, 0, 0, 0}, 250, false, 160, true},
      {{10, 0, 0, 40}, 900, false, 313, false},
      {{2, 1, 1, 0}, 900, true, 52 + 12 + 18 + 13, false},
  };
  for (const Case& c : cases) {
    const auto h = HintPanelGeometry::listHeight(c.content, c.visibleHeight, c.search);
    EXPECT_DOUBLE_EQ(h.scrollContentHeight, c.height);
    EXPECT_EQ(h.contentScrolls, c.scrolls);
  }
}

TEST_F(ControllerTest, PanelHeightFollowsTheRows) {
  auto& c = make();
  c.setHint(kSpace, {});  // ten first-level rows... plus W
  EXPECT_DOUBLE_EQ(c.viewModel().scrollContentHeight, 26 * 11 + 12);
  EXPECT_DOUBLE_EQ(host->currentFrame.height(), 26 * 11 + 12 + 31);
  EXPECT_DOUBLE_EQ(host->currentFrame.top(), 100);  // top edge kept
  c.setHintSearch(kSpace, {}, "");
  EXPECT_DOUBLE_EQ(host->currentFrame.height(), c.viewModel().scrollContentHeight + 58);
}

TEST(HintPanelGeometryTest, ResizeKeepsCentreAndTopAndStaysOnScreen) {
  using namespace HintPanelGeometry;
  EXPECT_EQ(resizedFrameKeepingTop(QRectF(100, 50, 480, 300), 481, 300).x(), 99);
  EXPECT_EQ(resizedFrameKeepingTop(QRectF(100, 50, 480, 300), 479, 300).x(), 101);
  const QRectF visible(0, 25, 1440, 875);
  EXPECT_EQ(clampedFrame(QRectF(100, 800, 480, 300), visible), QRectF(100, 892 - 300, 480, 300));
  EXPECT_EQ(clampedFrame(QRectF(100, 0, 480, 2000), visible), QRectF(100, 33, 480, 875 - 16));
}

TEST(HintPanelGeometryTest, FrameForLayout) {
  using namespace HintPanelGeometry;
  const QRectF visible(0, 25, 1440, 875);
  // Centred, top at 85 % of the usable height from its bottom.
  const QRectF fresh = frameForLayout(HintWindowRelativeLayout{}, visible, 300);
  EXPECT_DOUBLE_EQ(fresh.center().x(), 720);
  EXPECT_DOUBLE_EQ(fresh.top(), 900 - 0.85 * 875);
  EXPECT_DOUBLE_EQ(frameForLayout(HintWindowRelativeLayout::make(0.5, 0.85, 200), visible, 300).width(), 320);
  EXPECT_DOUBLE_EQ(frameForLayout(HintWindowRelativeLayout::make(0.5, 0.85, 200), QRectF(0, 0, 300, 800), 300).width(),
                   284);
  // A low top and a tall list: pushed up to 8 points above the bottom.
  const QRectF low = frameForLayout(HintWindowRelativeLayout::make(0.5, 0.1, 480), visible, 500);
  EXPECT_DOUBLE_EQ(low.bottom(), 900 - 8);
}

TEST(HintPanelGeometryTest, EdgeDrag) {
  using namespace HintPanelGeometry;
  const QSizeF bounds(480, 300);
  EXPECT_EQ(resizeEdge({8, 100}, bounds), ResizeEdge::left);
  EXPECT_EQ(resizeEdge({9, 100}, bounds), std::nullopt);
  EXPECT_EQ(resizeEdge({472, 100}, bounds), ResizeEdge::right);
  EXPECT_EQ(resizeEdge({471, 100}, bounds), std::nullopt);
  EXPECT_EQ(resizeEdge({-1, 100}, bounds), std::nullopt);
  const QRectF initial(100, 50, 480, 300);
  EXPECT_EQ(draggedFrame(ResizeEdge::left, initial, 50), QRectF(150, 50, 430, 300));
  EXPECT_EQ(draggedFrame(ResizeEdge::left, initial, 400), QRectF(580 - 320, 50, 320, 300));
  EXPECT_EQ(draggedFrame(ResizeEdge::right, initial, 20), QRectF(100, 50, 500, 300));
}

TEST(HintRelativeLayoutTest, SanitisingAndJSON) {
  EXPECT_EQ(HintWindowRelativeLayout::fromJSON(R"({"centerXRatio":1.7,"topYRatio":0.5,"preferredWidth":0})"),
            HintWindowRelativeLayout::make(1, 0.5, 480));
  EXPECT_EQ(HintWindowRelativeLayout::fromJSON(R"({"centerXRatio":-3,"topYRatio":0.5,"preferredWidth":-5})")
                ->preferredWidth,
            480);
  EXPECT_EQ(HintWindowRelativeLayout::fromJSON(R"({"centerXRatio":0.5,"topYRatio":0.5})"), std::nullopt);
  EXPECT_EQ(HintWindowRelativeLayout::fromJSON("not json"), std::nullopt);
  EXPECT_EQ(HintWindowRelativeLayout{}.toJSON(), R"({"centerXRatio":0.5,"preferredWidth":480,"topYRatio":0.85})");
  const auto autosave = HintPanelGeometry::legacyAutosaveFrame("100 200 500 300 0 0 1440 900");
  EXPECT_EQ(autosave, QRectF(100, 200, 500, 300));
  EXPECT_EQ(HintPanelGeometry::legacyAutosaveFrame("100 x 500 300"), std::nullopt);
  EXPECT_EQ(HintPanelGeometry::legacyAutosaveFrame("100 200 0 300"), std::nullopt);
}

TEST_F(ControllerTest, FreshInstallStoresTheDefaultPlacement) {
  defaults->setValue(HintWindowController::kLegacyAutosaveKey, QStringLiteral("1 2"));
  auto& c = make();
  EXPECT_EQ(storedLayout(), QJsonObject({{"centerXRatio", 0.5}, {"topYRatio", 0.85}, {"preferredWidth", 480}}));
  EXPECT_FALSE(defaults->value(HintWindowController::kLegacyAutosaveKey));
  setDelay(0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  EXPECT_DOUBLE_EQ(host->currentFrame.center().x(), 720);
  EXPECT_DOUBLE_EQ(host->currentFrame.top(), 900 - 0.85 * 875);
}

TEST_F(ControllerTest, MovingKeepsTheWidthResizingStoresIt) {
  auto& c = make();
  c.setHint(kSpace, {});
  c.showWindow();
  host->currentFrame.moveTo(100, 200);
  c.windowWillMove();
  c.windowDidMove();
  auto layout = storedLayout();
  EXPECT_DOUBLE_EQ(layout["centerXRatio"].toDouble(), 340.0 / 1440);
  EXPECT_DOUBLE_EQ(layout["topYRatio"].toDouble(), 700.0 / 875);
  EXPECT_DOUBLE_EQ(layout["preferredWidth"].toDouble(), 480);
  // The anchor shows while the button is down and goes on the next check after.
  EXPECT_TRUE(c.viewModel().showsPlacementAnchor);
  host->buttonPressed = true;
  clock->advance(0.2);
  EXPECT_TRUE(c.viewModel().showsPlacementAnchor);
  host->buttonPressed = false;
  clock->advance(0.08);
  EXPECT_FALSE(c.viewModel().showsPlacementAnchor);

  host->currentFrame.setWidth(600);
  c.windowWillStartLiveResize();
  c.windowDidResize();
  c.windowDidEndLiveResize();
  layout = storedLayout();
  EXPECT_DOUBLE_EQ(layout["preferredWidth"].toDouble(), 600);
  EXPECT_DOUBLE_EQ(layout["centerXRatio"].toDouble(), 400.0 / 1440);
}

// The panel hid under the user's edge drag, so no end of it comes: a later
// resize (the window manager's) is not the user's and stores no width.
TEST_F(ControllerTest, ClosingEndsTheUsersEdgeDrag) {
  auto& c = make();
  c.setHint(kSpace, {});
  c.showWindow();
  c.windowWillStartLiveResize();
  c.close();
  c.showWindow();
  host->currentFrame.setWidth(600);
  c.windowDidResize();
  EXPECT_DOUBLE_EQ(storedLayout()["preferredWidth"].toDouble(), 480);
}

// The window manager answers the controller's frames its own way: openbox
// confirms them (some while the panel is still hidden, then mapped), i3 puts
// a floating window a little right of and below the place asked for, and a
// stale report can put the panel at the origin. None of it is a move of the
// user's: nothing is remembered, nothing creeps from one presentation to the
// next, and the drag that ended before is not stretched over them.
TEST_F(ControllerTest, TheWindowManagersAnswersAreNeverRemembered) {
  auto& c = make();
  const QJsonObject stored = storedLayout();
  // A drag first, over once the button is up.
  c.setHint(kSpace, {});
  c.showWindow();
  c.windowWillMove();
  host->currentFrame.translate(-40, 30);
  c.windowDidMove();
  const QJsonObject dragged = storedLayout();
  EXPECT_NE(dragged, stored);
  clock->advance(0.08);
  std::optional<QRectF> first;
  for (int presentation = 1; presentation <= 3; ++presentation) {
    c.setHint(presentation % 2 ? kOptionJ : kSpace, {});
    c.showWindow();
    if (!first) first = host->currentFrame;
    EXPECT_EQ(host->currentFrame.topLeft(), first->topLeft()) << "presentation " << presentation;
    host->currentFrame.translate(2, 18);  // i3's placement inside its frame
    c.windowDidMove();
    host->currentFrame.moveTo(0, 0);  // a stale report
    c.windowDidMove();
    c.windowDidResize();
    EXPECT_EQ(storedLayout(), dragged) << "presentation " << presentation;
    c.close();
  }
}

// A short list, then a taller one on screen while the window manager's view
// of the panel is stale: the taller panel grows down from the short one's top
// edge, on its centre.
TEST_F(ControllerTest, ATallerListGrowsDownFromWhereThePanelStood) {
  auto& c = make();
  c.setHint(kOptionJ, {});
  c.showWindow();
  const QRectF small = host->currentFrame;
  host->currentFrame = QRectF(QPointF(0, 0), small.size());
  c.setHint(kSpace, {});
  c.viewModel();  // the pending rows applied
  EXPECT_GT(host->currentFrame.height(), small.height());
  EXPECT_DOUBLE_EQ(host->currentFrame.top(), small.top());
  EXPECT_DOUBLE_EQ(host->currentFrame.center().x(), small.center().x());
}

TEST_F(ControllerTest, LegacyRecordsConvertOnFirstPresentation) {
  defaults->setValue(HintWindowController::kRelativeLayoutKey,
                     QByteArray(R"({"centerXRatio":0.5,"centerYRatio":0.5,"widthRatio":0.3})"));
  auto& c = make();
  setDelay(0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  const double needed = c.viewModel().scrollContentHeight + 31;
  const auto layout = storedLayout();
  EXPECT_DOUBLE_EQ(layout["centerXRatio"].toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(layout["topYRatio"].toDouble(), 0.5 + needed / 1750);
  EXPECT_DOUBLE_EQ(layout["preferredWidth"].toDouble(), 432);
}

TEST_F(ControllerTest, AutosavedFrameBecomesARelativeLayout) {
  host->screenList = {{"one", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)}};
  defaults->setValue(HintWindowController::kLegacyAutosaveKey, QStringLiteral("100 200 500 300 0 0 1440 900"));
  make();
  const auto layout = storedLayout();
  EXPECT_DOUBLE_EQ(layout["centerXRatio"].toDouble(), 350.0 / 1440);
  EXPECT_DOUBLE_EQ(layout["topYRatio"].toDouble(), 500.0 / 875);
  EXPECT_DOUBLE_EQ(layout["preferredWidth"].toDouble(), 500);
  EXPECT_FALSE(defaults->value(HintWindowController::kLegacyAutosaveKey));
}

TEST_F(ControllerTest, SnapshotFollowsTheWindow) {
  auto& c = make();
  EXPECT_FALSE(c.interactionSnapshot().isVisible);
  c.setHint(kSpace, {});
  c.showWindow();
  EXPECT_TRUE(c.interactionSnapshot().isVisible);
  EXPECT_EQ(c.interactionSnapshot().frame, host->currentFrame);
  // The window manager puts the panel elsewhere than asked (xfwm4, across
  // two monitors): a press on it there is the panel's, not the engine's.
  host->currentFrame.moveTo(800, 115);
  c.windowDidMove();
  EXPECT_EQ(c.interactionSnapshot().frame, host->currentFrame);
  c.stopShowingSharedWindow();
  EXPECT_FALSE(c.interactionSnapshot().isVisible);
}

// The engine's request queue in front of the controller: a stop drawn after a
// show is applied after it, however the deliveries arrive.
TEST_F(ControllerTest, EngineRequestsApplyInTicketOrder) {
  auto& c = make();
  std::shared_ptr<EngineHintWindow> window(&c, [](EngineHintWindow*) {});
  HintRequestQueue queue(window);
  queue.request([](EngineHintWindow& w) { w.showSharedWindowWithDelay(kSpace, {}); });
  queue.request([](EngineHintWindow& w) { w.stopShowingSharedWindow(); });
  QCoreApplication::processEvents();
  clock->advance(1);
  EXPECT_FALSE(host->visible);
  EXPECT_FALSE(c.isShowPending());

  // The close button takes its turn through the same queue.
  c.setRequestStop([&queue] { queue.request([](EngineHintWindow& w) { w.stopShowingSharedWindow(); }); });
  c.setHintSearch(kSpace, {}, "r");
  ASSERT_TRUE(host->visible);
  c.closeButtonPressed();
  EXPECT_TRUE(host->visible);  // not before its turn on the main thread
  QCoreApplication::processEvents();
  EXPECT_FALSE(host->visible);
}

// A trigger key sends its hint to a panel that is mostly hidden: it costs a
// look-up, never a rebuild, and the panel shows the last level it was told.
TEST_F(ControllerTest, KeysOnAHiddenPanelOnlyLookTheirListsUp) {
  auto& c = make();
  c.prepareHintLists();
  c.setSharedHint(kSpace, {});
  const HintRow* first = c.viewModel().rootHintList.front().get();
  const int renders = host->renders, frames = host->frameChanges;
  for (int i = 0; i < 3; ++i) {
    c.setSharedHint(kSpace, {W});
    c.selectSharedRow(E);
    c.setSharedHint(kSpace, {});
  }
  c.setSharedHint(kSpace, {W});
  EXPECT_EQ(host->renders, renders);  // nothing drawn, nothing sized
  EXPECT_EQ(host->frameChanges, frames);

  c.showWindow();
  EXPECT_EQ(c.typedKeysDescription(), "Space -> W");
  ASSERT_EQ(c.viewModel().displayRows().size(), 1u);
  EXPECT_EQ(c.viewModel().displayRows().front().hint, "Deep");
  EXPECT_EQ(c.viewModel().rootHintList.front().get(), first);  // the same rows, not rebuilt
  EXPECT_DOUBLE_EQ(host->currentFrame.height(), 26 + 12 + 31);
  EXPECT_GT(host->renders, renders);

  // A changed configuration is read again.
  Rows changed;
  changed.add(kSpace, {A}, "Changed");
  setRows(changed);
  c.setSharedHint(kSpace, {});
  ASSERT_EQ(c.viewModel().displayRows().size(), 1u);
  EXPECT_EQ(c.viewModel().displayRows().front().hint, "Changed");
}

TEST_F(ControllerTest, HiddenLeaderWithoutRowsStillStopsAPendingShow) {
  auto& c = make();
  c.prepareHintLists();
  c.showSharedWindowWithDelay(kSpace, {});
  ASSERT_TRUE(c.isShowPending());
  c.setSharedHint(LeaderKey::hold(Z, true), {});
  EXPECT_FALSE(c.isShowPending());
  clock->advance(1);
  EXPECT_FALSE(host->visible);
}

TEST_F(ControllerTest, PresentsOnTheScreenWithKeyboardFocusBeforeThePointers) {
  host->screenList = {{"left", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)},
                      {"right", QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800)}};
  host->pointer = {100, 100};  // on the left screen
  host->focusScreen = "right";
  auto& c = make();
  setDelay(0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  EXPECT_EQ(c.presentationScreen(), "right");
  EXPECT_GE(host->currentFrame.left(), 1440);

  // Without a known focus the pointer decides.
  c.stopShowingSharedWindow();
  host->focusScreen.reset();
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  EXPECT_EQ(c.presentationScreen(), "left");
}

// Two monitors of different heights, the pointer in the strip below the
// shorter one, on no monitor: a screen change while the user drags the panel
// there keeps it on the monitor where the drag began.
TEST_F(ControllerTest, ADragKeepsItsScreenWhileThePointerIsOnNoMonitor) {
  host->screenList = {{"left", QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800)},
                      {"right", QRectF(1280, 0, 1024, 768), QRectF(1280, 0, 1024, 768)}};
  host->onScreen = "right";
  host->pointer = {1800, 400};
  auto& c = make();
  setDelay(0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  ASSERT_EQ(c.presentationScreen(), "right");
  const double left = host->currentFrame.left();
  c.windowWillMove();
  host->pointer = {1800, 790};
  host->currentFrame.translate(0, 300);
  c.windowDidMove();
  c.screenParametersDidChange();
  clock->advance(0);
  EXPECT_EQ(c.presentationScreen(), "right");
  EXPECT_EQ(host->currentFrame.left(), left);
}

// The user drags the panel straight down past the shorter monitor, the
// pointer ending on no monitor, then over to the other one: the panel keeps
// the place the pointer gives it, moved only as far as it must to lie wholly
// on the monitor the pointer is on or was last on. The place stored is the
// place shown: the next presentation opens the panel there.
TEST_F(ControllerTest, ADraggedPanelStaysWhollyOnThePointersMonitor) {
  host->screenList = {{"left", QRectF(0, 0, 1280, 800), QRectF(0, 24, 1280, 776)},
                      {"right", QRectF(1280, 0, 1024, 768), QRectF(1280, 0, 1024, 768)}};
  host->onScreen = "right";
  host->focusScreen = "right";
  auto& c = make();
  setDelay(0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  const QRectF shown = host->currentFrame;
  ASSERT_TRUE(QRectF(1280, 0, 1024, 768).contains(shown));
  c.windowWillMove();
  host->buttonPressed = true;
  const QRectF below = shown.translated(0, 674);
  struct Step {
    const char* what;
    QRectF wanted;
    QPointF pointer;
    QRectF expected;
  };
  const Step steps[] = {
      {"on the right monitor", shown.translated(0, 120), {1752, 245}, shown.translated(0, 120)},
      {"the pointer below the right monitor", below, {1752, 799},
       QRectF(QPointF(shown.left(), 760 - shown.height()), shown.size())},
      {"over to the left monitor", QRectF(QPointF(1000, 400), shown.size()), {1200, 410},
       QRectF(QPointF(1272 - shown.width(), 400), shown.size())},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(c.frameForUserDrag(step.wanted, step.pointer), step.expected);
  }
  // Below the right monitor again: the left one is kept while on none.
  EXPECT_EQ(c.frameForUserDrag(below, {1752, 799}),
            QRectF(QPointF(1272 - shown.width(), 792 - shown.height()), shown.size()));

  // Back on the right monitor and dropped below it: stored relative to it,
  // opened there.
  c.frameForUserDrag(shown, {1752, 125});
  host->currentFrame = c.frameForUserDrag(below, {1752, 799});
  c.windowDidMove();
  host->buttonPressed = false;
  clock->advance(0.08);
  const QRectF dropped = host->currentFrame;
  c.stopShowingSharedWindow();
  host->currentFrame.moveTo(0, 0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  EXPECT_EQ(host->currentFrame, dropped);
}

// On screen, the rows of a trigger key are redrawn after the action that the
// same key runs: the action was queued first and does not wait behind them.
TEST_F(ControllerTest, OnScreenTheKeysActionGoesBeforeItsRows) {
  auto& c = make();
  setDelay(0);
  c.showSharedWindowWithDelay(kSpace, {});
  clock->advance(0);
  ASSERT_TRUE(host->visible);
  const int before = host->renders;
  int rendersWhenTheActionRan = -1;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { rendersWhenTheActionRan = host->renders; }, Qt::QueuedConnection);
  c.setSharedHint(kSpace, {W});
  c.selectSharedRow(E);
  QCoreApplication::processEvents();
  EXPECT_EQ(rendersWhenTheActionRan, before);
  EXPECT_GT(host->renders, before);  // drawn on the next turn, without being asked
  ASSERT_EQ(c.viewModel().displayRows().size(), 1u);
  EXPECT_EQ(c.viewModel().displayRows().front().hint, "Deep");
  EXPECT_EQ(c.viewModel().selectionFlashState().selectedKeyCode, E);  // the flash lands on the new rows
}
