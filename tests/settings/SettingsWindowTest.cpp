// The settings window: which panes it shows, its rebuilds on the developer
// notifications, and the delays pane's controls writing their preferences.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "model/PreferenceKeys.h"
#include "platform/FileUserDefaults.h"
#include "settings/DelayControlsWidget.h"
#include "settings/DelayOptionsView.h"
#include "settings/DelaySettingItemView.h"
#include "settings/DelaysPaneView.h"
#include "settings/SettingsPageView.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsWindowController.h"
#include "store/PreferencesManager.h"

using namespace settings;

namespace {

using P = SettingsPane;

// The first flag admits the developer pane, and the second adds the AI pane only together with the
// first. The vectors compare in order, so AI has to stand before Developer and the five common
// panes have to come first.
TEST(SettingsWindowPanePolicy, FiveOrSevenPanes) {
  const std::vector<P> five{P::general, P::delays, P::updates, P::support, P::about};
  std::vector<P> six = five, seven = five;
  six.push_back(P::developer);
  seven.insert(seven.end(), {P::aiIntegration, P::developer});
  EXPECT_EQ(SettingsWindowPanePolicy::visiblePanes(false, false), five);
  EXPECT_EQ(SettingsWindowPanePolicy::visiblePanes(false, true), five);
  EXPECT_EQ(SettingsWindowPanePolicy::visiblePanes(true, false), six);
  EXPECT_EQ(SettingsWindowPanePolicy::visiblePanes(true, true), seven);
}

// The controller is made on first use, so a test can fill the preferences beforehand, or drop the
// controller and get another over the same preferences and center. It is declared last and so
// destroyed first, while the center it was given and the counter its callback raises still exist.
class SettingsWindowTest : public ::testing::Test {
 protected:
  SettingsWindowController& controller() {
    if (!m_controller) {
      SettingsWindowController::Dependencies deps;
      deps.services.userDefaults = defaults;
      deps.services.notificationCenter = &center;
      // Counts activations where the app would bring the window forward, so the tests can tell
      // that each show() asked for it once.
      deps.activateWindow = [this](QWidget*) { ++activations; };
      m_controller = std::make_unique<SettingsWindowController>(std::move(deps));
    }
    return *m_controller;
  }
  // Reads m_controller directly and does not create it, so controller() must have been called and
  // a window must exist before this is used.
  std::vector<QString> toolbarTitles() const {
    std::vector<QString> titles;
    for (QAction* action : m_controller->window()->paneToolBar()->actions()) titles.push_back(action->text());
    return titles;
  }

  QTemporaryDir folder;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  NotificationCenter center;
  int activations = 0;
  std::unique_ptr<SettingsWindowController> m_controller;
};

// One window serves all three requests, and each of them activates it, hence the count of 3 at the
// end.
TEST_F(SettingsWindowTest, ShowsTheRequestedPaneAndReusesTheWindow) {
  controller().show(P::delays);
  SettingsWindow* window = controller().window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Delays");
  EXPECT_EQ(controller().selectedPane(), P::delays);
  EXPECT_EQ(toolbarTitles(), (std::vector<QString>{"General", "Delays", "Updates", "Support", "About"}));
  EXPECT_EQ(activations, 1);

  controller().show(std::nullopt);  // keeps the pane last shown
  EXPECT_EQ(controller().window(), window);
  EXPECT_EQ(controller().selectedPane(), P::delays);
  // The developer pane is hidden: the first pane instead.
  controller().show(P::developer);
  EXPECT_EQ(controller().window(), window);
  EXPECT_EQ(controller().selectedPane(), P::general);
  EXPECT_EQ(activations, 3);
}

// Each pane brings its own fixed size, on screen too (there the window
// manager's answer resizes the window).
TEST_F(SettingsWindowTest, SwitchingPanesGivesThePanesFixedSize) {
  controller().show(P::general);
  SettingsWindow* window = controller().window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // The pane sizes leave out the toolbar, so its height is added to each: the general pane's 660
  // becomes 660 plus whatever the toolbar asks for in the current style.
  const int toolBar = window->paneToolBar()->sizeHint().height();
  EXPECT_EQ(window->size(), QSize(700, 660 + toolBar));
  // From 660 down to 300, then up to 520 and 660, so the window has to shrink as well as grow; a
  // size that only ever rose would fail at the first step.
  for (const auto& step : {std::pair{P::updates, 300}, {P::delays, 520}, {P::general, 660}}) {
    controller().show(step.first);
    const QSize wanted(700, step.second + toolBar);
    // Polls instead of comparing at once, because the new size may arrive some events after show()
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == wanted; }))
        << step.second << ": " << window->width() << "x" << window->height();
    EXPECT_EQ(window->centralWidget()->width(), 700);
  }
}

TEST_F(SettingsWindowTest, NoControlHasTheFocusAfterShowingAndTabReachesTheFields) {
  controller().show(P::delays);
  SettingsWindow* window = controller().window();
  // Without an active window QApplication::focusWidget() is null, and the key clicks below would
  // have no target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QApplication::processEvents();
  EXPECT_EQ(window->focusWidget(), window->centralWidget());
  // Tab, Tab: the activation delay's field (the reset buttons at their defaults are off).
  auto* pane = static_cast<DelaysPaneView*>(static_cast<SettingsPageView*>(window->selectedContent())->paneView());
  // The focus widget is looked up again for each key, since the first Tab moves it. The second Tab
  // reaches row 1's field directly because a disabled reset button is skipped.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), pane->options()->controls()[0]->field());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), pane->options()->controls()[1]->field());
}

// The notifications are expected to take effect before post() returns: everything is checked right
// after it, with no turn of the event loop between.
TEST_F(SettingsWindowTest, DeveloperNotificationsRebuildInTheSameFrame) {
  controller().show(P::general);
  controller().window()->setGeometry(120, 90, 730, 610);
  // Read back from the window instead of repeating the numbers above, so the later comparison
  // holds whatever geometry the window settled on.
  const QRect frame = controller().window()->geometry();
  // A QPointer turns null when its object is deleted, so it shows that the old window is gone and
  // not merely hidden, even if the new one got the same address.
  QPointer<SettingsWindow> old = controller().window();

  center.post(NotificationNames::OrvaneOpenDeveloperSettings);
  EXPECT_TRUE(defaults->boolValue("ShowsDeveloperDebugSettings"));
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(controller().selectedPane(), P::developer);
  EXPECT_EQ(controller().window()->geometry(), frame);
  EXPECT_EQ(toolbarTitles().size(), 6u);

  // Storing the flag is not enough to change the toolbar; the reload notification rebuilds the
  // window, and its value names the pane to select.
  defaults->setBool("ShowDebugAIIntegrationOptions", true);
  center.post(NotificationNames::OrvaneReloadSettingsPanes, QVariant::fromValue(P::aiIntegration));
  EXPECT_EQ(toolbarTitles(), (std::vector<QString>{"General", "Delays", "Updates", "Support", "About", "AI",
                                                   "Developer"}));
  EXPECT_EQ(controller().selectedPane(), P::aiIntegration);

  // The AI flag is still stored as true here, yet five panes remain, because hiding the developer
  // settings takes the AI pane away too. The selected pane no longer exists, and About is
  // selected, not the first pane.
  center.post(NotificationNames::OrvaneHideDeveloperSettings);
  EXPECT_FALSE(defaults->boolValue("ShowsDeveloperDebugSettings"));
  EXPECT_EQ(controller().selectedPane(), P::about);
  EXPECT_EQ(toolbarTitles().size(), 5u);

  // Visible, no pane named: the new window starts at its first pane.
  center.post(NotificationNames::OrvaneReloadSettingsPanes, QVariant(QStringLiteral("not a pane")));
  EXPECT_TRUE(controller().window()->isVisible());
  EXPECT_EQ(controller().selectedPane(), P::general);
}

// A reload replaces the window's content but must not bring a closed window back in front of the
// user.
TEST_F(SettingsWindowTest, ReloadWhileHiddenBuildsButDoesNotShow) {
  controller().show(P::delays);
  controller().window()->close();
  center.post(NotificationNames::OrvaneReloadSettingsPanes);
  ASSERT_TRUE(controller().window());
  EXPECT_FALSE(controller().window()->isVisible());
  // Before any window exists the same holds.
  m_controller.reset();
  // Called for its effect: the controller has to exist before the notification is posted, or there
  // would be nobody to receive it.
  controller();
  center.post(NotificationNames::OrvaneReloadSettingsPanes);
  ASSERT_TRUE(controller().window());
  EXPECT_FALSE(controller().window()->isVisible());
}

TEST_F(SettingsWindowTest, KeyboardWalksEveryPane) {
  controller().show(P::general);
  SettingsWindow* window = controller().window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  std::vector<QString> seen;
  for (int i = 0; i < 5; ++i) {
    // The title is recorded before the key moves on, so the five turns note General to About and
    // the fifth Ctrl+Tab wraps round to General. Ctrl+PageUp then wraps the other way.
    seen.push_back(window->windowTitle());
    QTest::keyClick(window, Qt::Key_Tab, Qt::ControlModifier);
  }
  EXPECT_EQ(seen, (std::vector<QString>{"General", "Delays", "Updates", "Support", "About"}));
  EXPECT_EQ(window->windowTitle(), "General");
  QTest::keyClick(window, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(window->windowTitle(), "About");
}

// The shell is given its panes directly, without a controller or preferences. isHidden() tells
// whether the toolbar itself was hidden, so the answer does not depend on the window being on
// screen.
TEST(SettingsWindowShell, ASinglePaneHasNoToolbarAndAnUnknownIdentifierSelectsTheFirst) {
  SettingsWindow single({{"only", "Only", {}, new QLabel("x"), {700, 300}}});
  single.showPane(QStringLiteral("only"));
  EXPECT_TRUE(single.paneToolBar()->isHidden());
  SettingsWindow two({{"a", "A", {}, new QLabel("a"), {700, 300}}, {"b", "B", {}, new QLabel("b"), {700, 300}}});
  // "b" is selected first so that falling back to the first pane can be told from leaving the
  // selection as it was.
  two.showPane(QStringLiteral("b"));
  two.showPane(QStringLiteral("missing"));
  EXPECT_EQ(two.selectedIdentifier(), "a");
  EXPECT_FALSE(two.paneToolBar()->isHidden());
}

class DelaysPaneTest : public ::testing::Test {
 protected:
  // The delays pane as the window builds it, on screen.
  void build(std::optional<std::vector<FlatKeysAndActionRow>> bindings = std::nullopt) {
    SettingsServices services;
    services.userDefaults = defaults;
    // A second build() deletes the earlier page along with its widgets, so pointers taken from
    // pane or control() before it must not be used afterwards.
    page = std::make_unique<SettingsPageView>(
        std::make_unique<SettingsContent>(services, P::delays, std::move(bindings)),
        [](SettingsContent& content) -> QWidget* { return new DelaysPaneView(content); });
    page->resize(700, 520);
    // Showing is part of the setup: a delay is normalised and stored when its row comes on screen,
    // not when the pane is constructed.
    page->show();
    pane = static_cast<DelaysPaneView*>(page->paneView());
  }
  // Rows count from zero: 1 is the activation delay, 2 the idle timeout and 3 the single-modifier
  // duration in the advanced group. The index is not checked.
  BoundedDelayControl* control(size_t row) const { return pane->options()->controls()[row]; }
  // Nothing stored reads as -99, which no test expects as a value, so a missing number cannot pass
  // for a real one such as the -1 of "Never".
  double stored(const QString& key) const { return defaults->numberValue(key).value_or(-99); }

  QTemporaryDir folder;
  std::shared_ptr<platform::UserDefaults> defaults =
      std::make_shared<platform::FileUserDefaults>(folder.path(), QStringLiteral("name.tirl.Orvane"));
  std::unique_ptr<SettingsPageView> page;
  DelaysPaneView* pane = nullptr;
};

// Three ways to a stored value: 0.0 is raised to the minimum 0.05, 45 is lowered to the maximum
// 30, and a delay with nothing stored gets its default, 0.2, written out.
TEST_F(DelaysPaneTest, ShowingThePaneStoresEveryDelayNormalised) {
  defaults->setNumber(PreferenceKeys::TapPreservingHoldLeaderActivationDelay, 0.0);
  defaults->setNumber(PreferenceKeys::TapLeaderIdleTimeout, 45);
  build();
  EXPECT_EQ(stored(PreferenceKeys::TapPreservingHoldLeaderActivationDelay), 0.05);
  EXPECT_EQ(control(1)->field()->text(), "0.05");
  EXPECT_TRUE(pane->options()->items()[1]->warningLabel()->isVisible());
  EXPECT_EQ(stored(PreferenceKeys::TapLeaderIdleTimeout), 30.0);
  EXPECT_EQ(stored(PreferenceKeys::TapPreservingHoldLeaderSuppressionAfterTypingDelay), 0.2);
  // Row 5 comes on screen, and is stored, when "Advanced" opens.
  EXPECT_FALSE(defaults->numberValue(PreferenceKeys::SingleModifierTapMaximumDuration));
  pane->options()->advancedToggle()->click();
  EXPECT_EQ(stored(PreferenceKeys::SingleModifierTapMaximumDuration), 0.35);
}

TEST_F(DelaysPaneTest, StepperAndTypingWriteAtOnceAndTheWarningFollows) {
  build();
  QLabel* warning = pane->options()->items()[1]->warningLabel();
  EXPECT_FALSE(warning->isVisible());
  DelaySpinBox* activation = control(1)->field();
  activation->setFocus();
  QTest::keyClick(activation, Qt::Key_Down);
  // One step down is 0.05, from 0.2 to 0.15. The comparison is exact, so the stored number must be
  // a clean 0.15 without a rounding remainder from the subtraction.
  EXPECT_EQ(stored(PreferenceKeys::TapPreservingHoldLeaderActivationDelay), 0.15);
  EXPECT_TRUE(warning->isVisible());
  EXPECT_TRUE(control(1)->resetButton()->isEnabled());
  // Reset writes the default back, which also clears the warning and disables the button again, as
  // there is nothing left to reset.
  control(1)->resetButton()->click();
  EXPECT_EQ(stored(PreferenceKeys::TapPreservingHoldLeaderActivationDelay), 0.2);
  EXPECT_FALSE(warning->isVisible());
  EXPECT_FALSE(control(1)->resetButton()->isEnabled());

  DelaySpinBox* idle = control(2)->field();
  idle->setFocus();
  // Selecting the text makes the typed digits replace it; otherwise they would be added to the
  // number already there.
  idle->selectAll();
  QTest::keyClicks(idle, "45");
  QTest::keyClick(idle, Qt::Key_Return);
  EXPECT_EQ(stored(PreferenceKeys::TapLeaderIdleTimeout), 30.0);
  EXPECT_EQ(idle->text(), "30");
  // Already at the maximum, so a step up leaves 30 and does not wrap or pass the limit.
  QTest::keyClick(idle, Qt::Key_Up);
  EXPECT_EQ(stored(PreferenceKeys::TapLeaderIdleTimeout), 30.0);
}

TEST_F(DelaysPaneTest, AdvancedGroupRemembersItsStateAndHoldsTheSingleModifierRow) {
  build();
  EXPECT_FALSE(pane->options()->advancedContent()->isVisible());
  pane->options()->advancedToggle()->click();
  EXPECT_TRUE(pane->options()->advancedContent()->isVisible());
  EXPECT_TRUE(defaults->boolValue(PreferenceKeys::DelayOptionsAdvancedExpanded));
  DelaySpinBox* single = control(3)->field();
  EXPECT_FALSE(control(3)->resetButton()->isEnabled());
  single->setFocus();
  // This row moves in steps of 0.01, finer than the activation delay's 0.05: 0.35 becomes 0.36.
  QTest::keyClick(single, Qt::Key_Up);
  EXPECT_EQ(stored(PreferenceKeys::SingleModifierTapMaximumDuration), 0.36);
  build();  // a new pane opens the group as it was left
  EXPECT_TRUE(pane->options()->advancedContent()->isVisible());
}

TEST_F(DelaysPaneTest, NotesFollowTheBindingsTheContentWasMadeWith) {
  // An empty list and no list differ: with a list that holds no bindings each row can say
  // something about the current configuration, while with std::nullopt the rows have no note label
  // at all.
  build(std::vector<FlatKeysAndActionRow>{});
  for (size_t row : {0u, 1u, 2u, 3u}) {
    ASSERT_TRUE(pane->options()->items()[row]->noteLabel()) << row;
    EXPECT_TRUE(pane->options()->items()[row]->noteLabel()->text().startsWith("Current configuration")) << row;
  }
  build(std::nullopt);
  for (size_t row : {0u, 1u, 2u, 3u}) EXPECT_FALSE(pane->options()->items()[row]->noteLabel()) << row;
}

// "Never" stores -1 but leaves 1.5 in the greyed field, and that is the number the next click
// writes back. The stored value goes 1.5, -1, 1.5, -1 and finally 0 on reset.
TEST_F(DelaysPaneTest, HintWindowNeverGreysTheFieldAndResetTurnsItOff) {
  const QString key = PreferenceKeys::HintWindowDelayAfterSpaceKeyDown;
  defaults->setNumber(key, 1.5);
  HintWindowDelaySettingView view(defaults);
  view.show();
  HintWindowDelayControl* hint = view.control();
  hint->neverToggle()->click();
  EXPECT_EQ(stored(key), -1.0);
  EXPECT_EQ(hint->delayControl()->field()->text(), "1.5");
  EXPECT_FALSE(hint->delayControl()->field()->isEnabled());
  // Reset stays usable while the field is greyed, since it is a second way out of "Never": it
  // stores the default 0 and unchecks the box.
  EXPECT_TRUE(hint->delayControl()->resetButton()->isEnabled());
  hint->neverToggle()->click();
  EXPECT_EQ(stored(key), 1.5);
  EXPECT_TRUE(hint->delayControl()->field()->isEnabled());

  hint->neverToggle()->click();
  hint->delayControl()->resetButton()->click();
  EXPECT_EQ(stored(key), 0.0);
  EXPECT_FALSE(hint->neverToggle()->isChecked());
  EXPECT_FALSE(hint->delayControl()->resetButton()->isEnabled());
}

}  // namespace
