// The panel window offscreen: it never takes the focus, draws the countdown,
// resizes by its side edges only and runs no timer while hidden.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimeZone>

#include <QScreen>
#include <QTemporaryDir>

#include "common/Clock.h"
#include "HintWindowTestStores.h"
#include "hint/HintPanel.h"
#include "platform/sim/SimPanelWindowing.h"
#include "platform/FileUserDefaults.h"
#include "store/ConfigurationStore.h"
#include "store/PreferencesManager.h"

namespace {

// Panels offscreen: no compositor, and nothing to ask a window manager.
std::shared_ptr<platform::PanelWindowing> simWindowing() { return std::make_shared<platform::sim::SimPanelWindowing>(); }

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

HintWindowViewState listState(int rows) {
  HintWindowViewState state;
  for (int i = 0; i < rows; ++i) {
    HintWindowRow row;
    row.id = QString::number(i);
    row.keyName = QStringLiteral("K%1").arg(i);
    row.keyTokens = {row.keyName};
    row.hint = QStringLiteral("Row %1").arg(i);
    state.items.push_back(HintWindowListItem::row(row));
  }
  state.contextKeyNames = {QStringLiteral("Space")};
  state.scrollContentHeight = 26.0 * rows + 12;
  return state;
}

HintTapTimeoutPresentation countdown(double secondsLeft, double duration, bool expired = false) {
  return {{1, kNow.addMSecs(qint64((secondsLeft - duration) * 1000)), kNow.addMSecs(qint64(secondsLeft * 1000)),
           duration},
          HintTapTimeoutPresentation::Emphasis::normal,
          expired};
}

}  // namespace

TEST(HintPanelTest, WindowHintsNeverAskForTheFocus) {
  HintPanel flags(simWindowing());
  EXPECT_EQ(flags.objectName(), "hint-window");
  EXPECT_TRUE(flags.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(flags.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(flags.focusPolicy(), Qt::NoFocus);
  // The offscreen platform activates every window it shows: the focus itself
  // is checked in the test desktop (tests/desktop_hint).
}

TEST(HintPanelTest, CountdownBarAtHalfTime) {
  HintPanel panel(simWindowing());
  QPalette palette = panel.palette();
  palette.setColor(QPalette::Highlight, QColor(255, 0, 0));
  palette.setColor(QPalette::Window, QColor(255, 255, 255));
  panel.setPalette(palette);
  panel.setNow([] { return kNow; });
  panel.resize(480, 200);
  HintWindowViewState state = listState(3);
  state.tapTimeoutPresentation = countdown(1, 2);
  panel.render(state);
  const QImage image = panel.grab().toImage();
  // The bar runs from x 12 for half of the 456 points between the paddings.
  auto reddish = [&](int x) {
    const QColor c = image.pixelColor(x, 29);
    return c.red() > c.green() + 40;
  };
  EXPECT_TRUE(reddish(14));
  EXPECT_TRUE(reddish(12 + 228 - 3));
  EXPECT_FALSE(reddish(12 + 228 + 3));
  EXPECT_FALSE(reddish(400));
}

TEST(HintPanelTest, RedrawsOnItsOwnOnlyWhileAVisibleCountdownRuns) {
  HintPanel panel(simWindowing());
  HintWindowViewState state = listState(2);
  state.tapTimeoutPresentation = countdown(1, 2);
  panel.render(state);
  EXPECT_FALSE(panel.isAnimating());  // hidden
  panel.showWithoutActivating();
  EXPECT_TRUE(panel.isAnimating());
  state.tapTimeoutPresentation = countdown(0, 2, true);  // held: the bar stands still
  panel.render(state);
  EXPECT_FALSE(panel.isAnimating());
  state.tapTimeoutPresentation = countdown(1, 2);
  panel.render(state);
  panel.hide();
  EXPECT_FALSE(panel.isAnimating());
}

TEST(HintPanelTest, SideEdgesResizeTheWidthOnly) {
  HintPanel panel(simWindowing());
  panel.render(listState(4));
  panel.setGeometry(100, 100, 480, 200);
  panel.showWithoutActivating();
  auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, panel.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&panel, &event);
  };
  send(QEvent::MouseButtonPress, {8, 100}, Qt::LeftButton);
  send(QEvent::MouseMove, {58, 130}, Qt::LeftButton);
  EXPECT_EQ(panel.geometry(), QRect(150, 100, 430, 200));
  send(QEvent::MouseMove, {400, 130}, Qt::LeftButton);  // never below the minimum width
  EXPECT_EQ(panel.geometry(), QRect(580 - 320, 100, 320, 200));
  send(QEvent::MouseButtonRelease, {400, 130}, Qt::NoButton);

  const QRect before = panel.geometry();
  send(QEvent::MouseButtonPress, {9, 100}, Qt::LeftButton);  // not an edge: no resize
  send(QEvent::MouseMove, {60, 100}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {60, 100}, Qt::NoButton);
  EXPECT_EQ(panel.geometry().size(), before.size());
}

// The panel follows a drag of its background by itself, needing nothing of
// a window manager, and its next presentation opens where it was dropped. An
// edge drag that the panel's hiding cut short (no release comes) ends there:
// the pointer passing over the panel later resizes nothing.
TEST(HintPanelTest, DragsLastWhileTheButtonIsDownOnAPanelThatShows) {
  HintWindowTestStores stores(std::make_shared<common::ManualClock>());
  FlatKeysAndActionRow row;
  row.keys = {0};
  row.action = Action(Action::Kind::Sleep{}, QStringLiteral("Sleep"));
  stores.saveBindings({row});
  auto panel = std::make_shared<HintPanel>(simWindowing());
  HintWindowController controller(stores.dependencies(), panel);
  panel->setController(&controller);
  const auto present = [&] {
    controller.showSharedWindowWithDelay(LeaderKey(), {});
    stores.clock->advance(0);
  };
  // Events at global places: the panel moves under the pointer.
  const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, panel->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &event);
  };

  present();
  const QRect start = panel->geometry();
  QPointF pointer = panel->mapToGlobal(QPointF(start.width() / 2.0, 40));
  send(QEvent::MouseButtonPress, pointer, Qt::LeftButton);
  for (int step = 0; step < 5; ++step) send(QEvent::MouseMove, pointer += QPointF(10, 20), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, pointer, Qt::NoButton);
  const QRect dropped = start.translated(50, 100);
  EXPECT_EQ(panel->geometry(), dropped);
  send(QEvent::MouseMove, pointer + QPointF(30, 0), Qt::NoButton);  // the button is up: the drag is over
  EXPECT_EQ(panel->geometry(), dropped);
  controller.close();
  present();
  EXPECT_EQ(panel->geometry(), dropped);

  pointer = panel->mapToGlobal(QPointF(2, 40));
  send(QEvent::MouseButtonPress, pointer, Qt::LeftButton);
  EXPECT_TRUE(controller.viewModel().showsPlacementAnchor);
  controller.close();
  present();
  EXPECT_FALSE(controller.viewModel().showsPlacementAnchor);
  send(QEvent::MouseMove, pointer + QPointF(150, 0), Qt::NoButton);
  EXPECT_EQ(panel->geometry(), dropped);
  EXPECT_DOUBLE_EQ(controller.relativeLayout().preferredWidth, 480);
}

// A drag starts from where the panel is on screen, as the press tells it,
// even when the toolkit's own idea of the panel's place is behind.
TEST(HintPanelTest, ADragStartsFromThePlaceThePressTells) {
  HintPanel panel(simWindowing());
  panel.resize(480, 200);
  panel.setFrame(QRectF(0, 0, 480, 200));  // the toolkit's stale place
  const QPoint real(470, 190);             // where the window manager has it
  const auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, QPointF(real) + local, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&panel, &event);
  };
  send(QEvent::MouseButtonPress, {240, 100}, Qt::LeftButton);
  send(QEvent::MouseMove, {270, 120}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {270, 120}, Qt::NoButton);
  EXPECT_EQ(panel.geometry(), QRect(real + QPoint(30, 20), QSize(480, 200)));
}

TEST(HintPanelTest, LongListsScrollWithinTheirHeight) {
  HintPanel panel(simWindowing());
  HintWindowViewState state = listState(200);
  state.scrollContentHeight = 400;
  state.contentScrolls = true;
  panel.render(state);
  panel.setScrollOffset(1e9);
  EXPECT_DOUBLE_EQ(panel.scrollOffset(), 26.0 * 200 + 12 - 400);
  state.contentScrolls = false;
  panel.render(state);
  EXPECT_DOUBLE_EQ(panel.scrollOffset(), 0);
}

TEST(HintPanelTest, NamedPartsAndHeaderLabel) {
  HintPanel panel(simWindowing());
  auto* close = panel.findChild<QWidget*>(QStringLiteral("hint-window-close-button"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->toolTip(), "Close hints");
  EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
  auto* bar = panel.findChild<QWidget*>(QStringLiteral("hint-search-shortcut-bar"));
  ASSERT_NE(bar, nullptr);

  HintWindowViewState state = listState(2);
  panel.render(state);
  EXPECT_EQ(panel.accessibleName(), "Space");
  EXPECT_TRUE(bar->isHidden());
  state.searchQuery = QString();
  panel.render(state);
  EXPECT_EQ(panel.accessibleName(), "Search, Space, Type to search");
  EXPECT_FALSE(bar->isHidden());
  state.contextKeyNames.clear();
  state.searchQuery.reset();
  panel.render(state);
  EXPECT_EQ(panel.accessibleName(), "Ready");
}

// The real panel behind the controller: placed from the remembered layout on
// the screen's usable area, and its width remembered after an edge drag.
TEST(HintPanelTest, PlacementOnTheScreen) {
  HintWindowTestStores stores(std::make_shared<common::ManualClock>());
  FlatKeysAndActionRow row;
  row.keys = {0};
  row.action = Action(Action::Kind::Sleep{}, QStringLiteral("Sleep"));
  stores.saveBindings({row});
  const auto& clock = stores.clock;
  auto panel = std::make_shared<HintPanel>(simWindowing());
  HintWindowController controller(stores.dependencies(), panel);
  panel->setController(&controller);

  controller.showSharedWindowWithDelay(LeaderKey(), {});
  clock->advance(0);
  ASSERT_TRUE(panel->isVisible());
  const QRectF usable = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = panel->geometry();
  EXPECT_NEAR(frame.center().x() + 0.5, usable.center().x(), 1);
  EXPECT_NEAR(frame.top(), usable.bottom() - 0.85 * usable.height(), 1);
  EXPECT_EQ(frame.height(), 26 + 12 + 31);
  EXPECT_TRUE(controller.interactionSnapshot().isVisible);

  auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, panel->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &event);
  };
  const double right = panel->width() - 2;
  send(QEvent::MouseButtonPress, {right, 40}, Qt::LeftButton);
  send(QEvent::MouseMove, {right + 60, 40}, Qt::LeftButton);
  EXPECT_TRUE(controller.viewModel().showsPlacementAnchor);
  send(QEvent::MouseButtonRelease, {right + 60, 40}, Qt::NoButton);
  EXPECT_FALSE(controller.viewModel().showsPlacementAnchor);
  EXPECT_DOUBLE_EQ(controller.relativeLayout().preferredWidth, 540);
  EXPECT_EQ(panel->height(), 26 + 12 + 31);  // the height follows the rows
}

namespace {

// A shown panel whose transitions read a hand-stepped clock.
struct SteppedPanel {
  HintPanel panel{simWindowing()};
  double seconds = 0;
  SteppedPanel() {
    panel.setAnimationClock([this] { return seconds; });
    panel.setNow([] { return kNow; });
    panel.resize(480, 200);
  }
  const HintPanel::HeaderGeometry& frameAt(double time) {
    seconds = time;
    panel.grab();
    return panel.lastHeader();
  }
};

HintWindowViewState headerState(bool search, std::optional<QString> searchKey = QStringLiteral("Tab")) {
  HintWindowViewState state = listState(2);
  state.contextKeyNames = {};
  state.searchTriggerKeyName = searchKey;
  if (search) state.searchQuery = QStringLiteral("ter");
  return state;
}

}  // namespace

TEST(HintPanelTest, SearchModeGlidesTheMagnifierFromTheHintIntoThePrompt) {
  SteppedPanel stepped;
  HintPanel& panel = stepped.panel;
  panel.render(headerState(false));
  panel.showWithoutActivating();
  const auto normal = stepped.frameAt(0);
  ASSERT_TRUE(normal.hintIcon);
  EXPECT_FALSE(normal.movingIcon);
  EXPECT_FALSE(panel.isAnimating());

  panel.render(headerState(true));
  EXPECT_TRUE(panel.isAnimating());
  const QPointF from = *normal.hintIcon;
  const auto start = stepped.frameAt(0);
  ASSERT_TRUE(start.movingIcon);
  EXPECT_EQ(start.movingIcon->center, from);
  // Half of 0.16 s is half of the way on the ease-in-out curve.
  const auto half = stepped.frameAt(0.08);
  ASSERT_TRUE(half.movingIcon);
  EXPECT_NEAR(panel.searchTransition(), 0.5, 1e-9);
  EXPECT_NEAR(half.movingIcon->center.x(), (from.x() + half.promptIcon.x()) / 2, 1e-6);
  EXPECT_LT(half.promptIcon.x(), from.x());
  const auto done = stepped.frameAt(0.16);
  ASSERT_TRUE(done.movingIcon);
  EXPECT_EQ(done.movingIcon->center, done.promptIcon);
  EXPECT_EQ(done.movingIcon->size, 11);
  EXPECT_FALSE(panel.isAnimating());  // the last frame stops the redraws

  // Leaving search glides back, still drawing the query it fades out.
  panel.render(headerState(false));
  EXPECT_TRUE(panel.isAnimating());
  const auto back = stepped.frameAt(0.24);
  ASSERT_TRUE(back.movingIcon);
  EXPECT_NEAR(back.movingIcon->center.x(), (from.x() + back.promptIcon.x()) / 2, 1e-6);
  EXPECT_FALSE(stepped.frameAt(0.32).movingIcon);
  EXPECT_FALSE(panel.isAnimating());
}

TEST(HintPanelTest, SearchModeSwitchesAtOnceWhenHiddenOrWithReducedMotion) {
  struct Case {
    const char* name;
    bool shown;
    bool reduceMotion;
  };
  for (const Case& c : {Case{"hidden", false, false}, Case{"reduced motion", true, true}}) {
    SCOPED_TRACE(c.name);
    SteppedPanel stepped;
    stepped.panel.setReduceMotion(c.reduceMotion);
    stepped.panel.render(headerState(false));
    if (c.shown) stepped.panel.showWithoutActivating();
    stepped.panel.render(headerState(true));
    EXPECT_EQ(stepped.panel.searchTransition(), 1);
    EXPECT_FALSE(stepped.panel.isAnimating());
    const auto frame = stepped.frameAt(0);
    ASSERT_TRUE(frame.movingIcon);
    EXPECT_EQ(frame.movingIcon->center, frame.promptIcon);
  }
}

TEST(HintPanelTest, SearchKeyHintFadesInAndOut) {
  SteppedPanel stepped;
  HintPanel& panel = stepped.panel;
  panel.render(headerState(false, std::nullopt));
  EXPECT_EQ(panel.searchHintOpacity(), 0);
  panel.showWithoutActivating();
  const QImage without = panel.grab().toImage();

  panel.render(headerState(false));
  EXPECT_EQ(panel.searchHintOpacity(), 0);
  EXPECT_TRUE(panel.isAnimating());
  stepped.seconds = 0.08;
  EXPECT_NEAR(panel.searchHintOpacity(), 0.5, 1e-9);
  EXPECT_TRUE(stepped.frameAt(0.16).hintIcon);
  EXPECT_EQ(panel.searchHintOpacity(), 1);
  EXPECT_FALSE(panel.isAnimating());

  // Once the key is gone the hint still shows, fading, then leaves no trace.
  panel.render(headerState(false, std::nullopt));
  stepped.seconds = 0.24;
  EXPECT_NE(panel.grab().toImage(), without);
  stepped.seconds = 0.32;
  EXPECT_EQ(panel.grab().toImage(), without);
  EXPECT_FALSE(panel.isAnimating());

  // It stays through search mode.
  panel.render(headerState(true));
  EXPECT_TRUE(stepped.frameAt(0.5).hintIcon);
}

// Screen readers find one element per row, labelled as the row reads aloud,
// after the panel's own buttons; the selected row says so.
TEST(HintPanelTest, RowsAreAccessibleElements) {
  HintPanel panel(simWindowing());
  HintWindowViewState state = listState(3);
  HintWindowRow group;
  group.id = QStringLiteral("g");
  group.keyName = QStringLiteral("G");
  group.keyTokens = {group.keyName};
  group.hint = QStringLiteral("Graphics");
  group.subrowCount = 2;
  group.isSelected = true;
  state.items.push_back({HintWindowListItem::Separator{QStringLiteral("between")}});
  state.items.push_back(HintWindowListItem::row(group));
  state.scrollContentHeight = 26 * 4 + 13 + 12;
  panel.resize(480, 300);
  panel.render(state);

  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&panel);
  ASSERT_NE(element, nullptr);
  QStringList labels;
  std::vector<bool> selected;
  for (int i = 0; i < element->childCount(); ++i) {
    QAccessibleInterface* child = element->child(i);
    ASSERT_NE(child, nullptr) << i;
    EXPECT_EQ(element->indexOfChild(child), i);
    if (child->role() != QAccessible::ListItem) continue;
    EXPECT_EQ(child->parent(), element);
    labels << child->text(QAccessible::Name);
    selected.push_back(child->state().selected);
  }
  EXPECT_EQ(labels, QStringList({"K0, Row 0", "K1, Row 1", "K2, Row 2", "G, Graphics, continues to 2 shortcuts"}));
  EXPECT_EQ(selected, std::vector<bool>({false, false, false, true}));

  // Classic rows read as they show; fewer rows leave no stale element behind.
  state = listState(1);
  state.layoutStyle = HintWindowLayoutStyle::classic;
  panel.render(state);
  int rows = 0;
  for (int i = 0; i < element->childCount(); ++i) {
    if (element->child(i)->role() != QAccessible::ListItem) continue;
    ++rows;
    EXPECT_EQ(element->child(i)->text(QAccessible::Name), "K0, Row 0");
  }
  EXPECT_EQ(rows, 1);
}

// A description is HTML in the hint window exactly when it is in the editor's
// list: a blank inside a tag changes nothing.
TEST(HintPanelTest, DescriptionsWithTagsDrawFormatted) {
  HintPanel panel(simWindowing());
  panel.resize(480, 200);
  const auto drawn = [&](const QString& hint) {
    HintWindowViewState state = listState(1);
    state.layoutStyle = HintWindowLayoutStyle::classic;
    HintWindowRow row = *state.items.front().row();
    row.hint = hint;
    state.items.front() = HintWindowListItem::row(row);
    panel.render(state);
    return panel.grab().toImage();
  };
  const QImage tagged = drawn(QStringLiteral("<b>Bold tail"));
  EXPECT_NE(tagged, drawn(QStringLiteral("Bold tail")));
  EXPECT_EQ(drawn(QStringLiteral("< b >Bold tail")), tagged) << "the spaced tag was drawn as text";
}

// The descriptions start at one place in every row, however wide a row's keys.
TEST(HintPanelTest, KeyColumnFitsTheWidestKeys) {
  HintPanel panel(simWindowing());
  panel.resize(480, 300);
  HintWindowViewState state = listState(2);
  panel.render(state);
  EXPECT_DOUBLE_EQ(panel.keyColumnWidth(), 54);  // short keys keep the minimum

  HintWindowRow wide;
  wide.id = QStringLiteral("w");
  wide.keyName = QStringLiteral("Command S Space");
  wide.keyTokens = {QStringLiteral("Command"), QStringLiteral("S"), QStringLiteral("Space")};
  wide.hint = QStringLiteral("Wide");
  state.items.push_back(HintWindowListItem::row(wide));
  panel.render(state);
  const double column = panel.keyColumnWidth();
  EXPECT_GT(column, 54 + 32 + 4);  // three caps at least
  EXPECT_LE(column, 0.4 * (480 - 24));

  // A key name no column could hold is cut at 40 % of the content width.
  wide.keyTokens = {QString(80, QLatin1Char('W'))};
  state.items.back() = HintWindowListItem::row(wide);
  panel.render(state);
  EXPECT_DOUBLE_EQ(panel.keyColumnWidth(), 0.4 * (480 - 24));
}
