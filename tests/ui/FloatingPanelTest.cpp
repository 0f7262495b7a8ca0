// The floating panel: never focused, kept on every workspace and apart from
// the app's other windows from its first show (asked before and after it is
// mapped), translucent only with a compositor.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/sim/SimPanelWindowing.h"
#include "ui/FloatingPanel.h"

using platform::sim::SimPanelWindowing;
using ui::FloatingPanel;

TEST(FloatingPanel, UtilityPanelIsKeptOnEveryWorkspaceFromItsFirstShow) {
  auto windowing = std::make_shared<SimPanelWindowing>();
  FloatingPanel panel(windowing, FloatingPanel::Kind::utility, {});
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);

  panel.showWithoutActivating();
  const auto window = static_cast<std::uintptr_t>(panel.winId());
  const std::vector<SimPanelWindowing::Request> once{{window, false}, {window, true}};
  EXPECT_EQ(windowing->requests(), once);
  EXPECT_EQ(windowing->keptApart(), std::vector<std::uintptr_t>{window});
  // Shown again while visible, or after hiding: only a new show asks again.
  panel.showWithoutActivating();
  EXPECT_EQ(windowing->requests(), once);
  panel.hide();
  panel.showWithoutActivating();
  EXPECT_EQ(windowing->requests().size(), 4u);
  EXPECT_EQ(windowing->keptApart().size(), 2u);
}

TEST(FloatingPanel, OverlayLetsClicksThroughAndNeedsNoWindowManager) {
  auto windowing = std::make_shared<SimPanelWindowing>();
  FloatingPanel panel(windowing, FloatingPanel::Kind::overlay, {});
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
  panel.showWithoutActivating();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_TRUE(windowing->requests().empty());
  EXPECT_TRUE(windowing->keptApart().empty());
}

TEST(FloatingPanel, TranslucentOnlyWithACompositorElseCutToItsCorners) {
  for (bool compositor : {false, true}) {
    SCOPED_TRACE(compositor);
    FloatingPanel rounded(std::make_shared<SimPanelWindowing>(compositor), FloatingPanel::Kind::overlay, {12, true});
    rounded.resize(200, 40);
    rounded.showWithoutActivating();
    EXPECT_EQ(rounded.isTranslucent(), compositor);
    EXPECT_EQ(rounded.testAttribute(Qt::WA_TranslucentBackground), compositor);
    // Without a compositor the corners are cut away; with one they are drawn transparent.
    EXPECT_EQ(rounded.mask().contains(QPoint(0, 0)), false);
    EXPECT_EQ(rounded.mask().isEmpty(), compositor);
    FloatingPanel square(std::make_shared<SimPanelWindowing>(compositor), FloatingPanel::Kind::utility, {8, false});
    square.resize(200, 40);
    square.showWithoutActivating();
    EXPECT_TRUE(square.mask().isEmpty());
  }
}
