// The settings window's panes as a screen reader reaches them: each toolbar
// item's action switches to its pane, as a click does, and the pane's
// controls are then on the accessibility bus.
#include <gtest/gtest.h>

#include "desktop/KeyBindingsWindow.h"

namespace {

using namespace orvanetest;

class SettingsPanes : public KeyBindingsWindowTest {};

// The press on a checkable toolbar item toggled the item alone: it showed as
// selected, and the window stayed on General. Each item in turn, and back.
TEST_F(SettingsPanes, AScreenReadersPressOnAToolbarItemSwitchesToItsPane) {
  ASSERT_NO_FATAL_FAILURE(startApp({"--debug-show-settings-window"}));
  ASSERT_TRUE(waitFor([&] { return viewableWindow("General", app.processId()).has_value(); }, 30s))
      << "no settings window";
  QString shown = "General";
  for (const QString pane : {"Delays", "Updates", "Support", "About", "General"}) {
    std::optional<testatspi::Node> item;
    ASSERT_TRUE(waitFor([&] { return (item = settingsToolbarItem(shown, pane)).has_value(); }))
        << "no toolbar item " << pane.toStdString() << " on " << shown.toStdString();
    ASSERT_TRUE(item->press()) << pane.toStdString();
    EXPECT_TRUE(waitFor([&] { return viewableWindow(pane, app.processId()).has_value(); }, 20s))
        << "the press on " << pane.toStdString() << " left the window on " << shown.toStdString();
    // The pane's page, named after it, is what shows below the toolbar.
    EXPECT_TRUE(waitFor([&] {
      for (const auto& node : inside(pane)) {
        if (node.showing && node.name == pane && node.role != "check box" && node.role != "frame") return true;
      }
      return false;
    })) << "no page of " << pane.toStdString() << " on the accessibility bus";
    shown = pane;
  }
  // A press on the selected pane's item leaves it selected, the only one.
  auto selected = settingsToolbarItem("General", "General");
  ASSERT_TRUE(selected && selected->press());
  for (const QString pane : {"General", "Delays", "Updates", "Support", "About"}) {
    const auto item = settingsToolbarItem("General", pane);
    ASSERT_TRUE(item) << "no toolbar item " << pane.toStdString() << " on General";
    EXPECT_EQ(item->checked, pane == "General") << pane.toStdString();
  }
}

}  // namespace
