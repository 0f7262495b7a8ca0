// The key-bindings window on the offscreen platform: its column and panes,
// the keyboard map through real key events, the search field's focus rules,
// the Edit menu's Delete route, the hints, the panels and the controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include "KeyBindingsWindowHarness.h"
#include "editor/list/KeyBindingTreeView.h"
#include "editor/list/CustomizableKeyBindingsTable.h"
#include "editor/window/KeyBindingInspectorView.h"
#include "editor/window/NewKeyBindingPanelView.h"
#include "ui/ElidingPushButton.h"
#include "ui/InspectorControls.h"
#include "editor/window/KeyBindingSearchBar.h"
#include "editor/window/KeyBindingShortcutLocatorView.h"
#include "editor/window/KeyBindingsBannerView.h"
#include "editor/window/KeyBindingsListControlsBar.h"
#include "editor/window/KeyBindingsShortcutBar.h"
#include "editor/window/KeyBindingsWorkspaceView.h"
#include "editor/window/WindowPanelOverlayView.h"
#include "platform/NativeKeyCodes.h"
#include "ui/KeyPressHistory.h"

using namespace editor;
using window_view_test::KeyBindingsWindowHarness;
namespace Key = KeyBindingsKeyCode;

namespace {

constexpr int kA = 0, kB = 11, kC = 8, kF = 3, kO = 31, kQ = 12, kSpace = 49;

FlatKeysAndActionRow makeRow(std::vector<int> keys, std::optional<QString> description = std::nullopt) {
  FlatKeysAndActionRow r;
  r.keys = std::move(keys);
  r.leaderKey = LeaderKey::hold(kSpace, true);
  r.action = Action(Action::Kind::RunShellCommand{QStringLiteral("true")}, std::move(description));
  return r;
}

// Whether a key press got past the application's filters to its widget.
struct ReachedTarget : QObject {
  bool reached = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) reached = true;
    return false;
  }
};

class KeyBindingsWindowTest : public ::testing::Test {
 protected:
  KeyBindingsWindow& show(KeyBindingsWindow& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    KeyBindingsWindowHarness::settle();
    w.refreshNow();
    return w;
  }
  KeyBindingsWindow& open(const std::vector<FlatKeysAndActionRow>& rows,
                          const std::function<void(KeyBindingsWindow::Dependencies&)>& adjust = {}) {
    return show(h.open(rows, adjust));
  }
  KeyBindingsWindow& window() { return *h.window; }
  KeyBindingsContentState& state() { return h.window->state(); }

  // One key as the desktop delivers it: the shortcut-override step, then the
  // press, both to the focused widget. True when the window's map consumed
  // the press (it never reached the widget).
  bool press(int macKey, Qt::Key qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QString text = {},
             bool autoRepeat = false) {
    const bool consumed = deliver(macKey, qtKey, modifiers, std::move(text), autoRepeat);
    KeyBindingsWindowHarness::settle();
    window().refreshNow();
    return consumed;
  }
  // The same with no turn of the event loop after it, as keys queued behind
  // one another arrive. `time`: the X server's time of the press (one of
  // its own when none is given).
  bool deliver(int macKey, Qt::Key qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QString text = {},
               bool autoRepeat = false, std::optional<quint64> time = std::nullopt) {
    const quint64 timestamp = time.value_or(++s_timestamp);
    shortcutOverride(macKey, qtKey, modifiers, text, autoRepeat, timestamp);
    return keyPress(macKey, qtKey, modifiers, text, autoRepeat, timestamp);
  }
  // The key's shortcut-override step alone, to the focused widget.
  void shortcutOverride(int macKey, Qt::Key qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                        bool autoRepeat, quint64 timestamp) {
    QKeyEvent override(QEvent::ShortcutOverride, qtKey, modifiers, nativeKey(macKey), 0, 0, text, autoRepeat);
    override.setTimestamp(timestamp);
    override.ignore();
    QApplication::sendEvent(target(), &override);
  }
  // The press alone (0 as `timestamp`: a copy handed in by the accessibility
  // bridge); true when it never reached the focused widget.
  bool keyPress(int macKey, Qt::Key qtKey, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat,
                quint64 timestamp) {
    QWidget* to = target();
    QKeyEvent keyPress(QEvent::KeyPress, qtKey, modifiers, nativeKey(macKey), 0, 0, text, autoRepeat);
    keyPress.setTimestamp(timestamp);
    ReachedTarget reached;
    to->installEventFilter(&reached);
    QApplication::sendEvent(to, &keyPress);
    to->removeEventFilter(&reached);
    return !reached.reached;
  }
  QWidget* target() { return QApplication::focusWidget() ? QApplication::focusWidget() : h.window.get(); }
  static quint32 nativeKey(int macKey) {
    return static_cast<quint32>(platform::nativeKeyCodeForKeyCode(macKey).value_or(0));
  }
  void focusList() {
    window().workspace()->listView()->setFocus();
    KeyBindingsWindowHarness::settle();
  }

  KeyBindingsWindowHarness h;
  // Times of the key events, never the same twice in the program (the X
  // server's key history is the program's).
  static inline quint64 s_timestamp = 1000;
};

TEST_F(KeyBindingsWindowTest, WindowColumnShowsBannersInOrderAndTheFilterBarWhileItHoldsText) {
  const QString file = h.dir.path() + QStringLiteral("/debug.json");
  AppConfiguration configuration;
  configuration.setBindings({makeRow({kA}, QStringLiteral("Starter: show this window")), makeRow({kB})});
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(configuration.encode());
  }
  auto& w = show(h.open(configuration, {}, [file](ConfigurationStore& s) { s.configureDebugKeyBindingsFile(file); }));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Key Bindings"));
  EXPECT_EQ(w.minimumSize(), QSize(852, 568));
  state().preferences().setGlobalEnabled(false);
  w.refreshNow();

  auto y = [&](QWidget* widget) { return widget->mapTo(w.contentColumn(), QPoint()).y(); };
  ASSERT_TRUE(w.globalDisabledBanner()->isVisible());
  ASSERT_TRUE(w.debugFileBanner()->isVisible());
  ASSERT_TRUE(w.starterBanner()->isVisible());
  EXPECT_LT(y(w.globalDisabledBanner()), y(w.debugFileBanner()));
  EXPECT_LT(y(w.debugFileBanner()), y(w.starterBanner()));
  EXPECT_LT(y(w.starterBanner()), y(w.workspace()));
  // A writable debug file: its title without "read-only", the path as tool tip.
  EXPECT_EQ(w.debugFileBanner()->titleLabel()->text(), QStringLiteral("Debug key bindings config"));
  EXPECT_EQ(w.debugFileBanner()->subtitleLabel()->toolTip(), file);

  // "Enable Orvane" turns the engine on and the banner goes.
  w.globalDisabledBanner()->findChild<QPushButton*>(QStringLiteral("global-enable-button"))->click();
  w.refreshNow();
  EXPECT_FALSE(w.globalDisabledBanner()->isVisible());
  EXPECT_EQ(h.engineSwitches, (std::vector<bool>{false, true}));
  // "Got it" hides the starter banner for good.
  w.starterBanner()->findChild<QPushButton*>(QStringLiteral("starter-key-bindings-banner-dismiss-button"))->click();
  w.refreshNow();
  EXPECT_FALSE(w.starterBanner()->isVisible());
  EXPECT_TRUE(state().preferences().starterKeyBindingsBannerDismissed());

  EXPECT_TRUE(w.searchBar()->isVisible());  // on screen from the start, so a person finds it
  state().view().setSearchText(QStringLiteral("zzz"));
  state().view().setSearchVisible(false);
  w.refreshNow();
  EXPECT_TRUE(w.searchBar()->isVisible());  // text keeps the bar
  EXPECT_EQ(w.searchBar()->field()->text(), QStringLiteral("zzz"));
  EXPECT_EQ(w.workspace()->overlay()->objectName(), QStringLiteral("key-bindings-no-results"));
}

TEST_F(KeyBindingsWindowTest, KeyboardMapMovesTogglesAndSwallowsTypingOnlyWhileTheListHasFocus) {
  const auto a = makeRow({kA}), b = makeRow({kB}), c = makeRow({kC});
  open({a, b, c});
  focusList();
  ASSERT_TRUE(window().isKeyBindingsListFocused());

  EXPECT_TRUE(press(Key::j, Qt::Key_J, Qt::NoModifier, QStringLiteral("j")));
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{a.id});
  press(Key::downArrow, Qt::Key_Down);
  press(Key::j, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"), true);  // held: repeats
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{c.id});
  press(Key::j, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));  // no wrap-around
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{c.id});
  press(Key::g, Qt::Key_G, Qt::NoModifier, QStringLiteral("g"));
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{a.id});

  // X toggles once however long it is held.
  EXPECT_TRUE(press(Key::x, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
  EXPECT_TRUE(press(Key::x, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true));
  KeyBindingsWindowHarness::settle();
  EXPECT_FALSE(state().mirror().flatKeysAndActionRows()->front().enabled);

  // Unmapped letters are swallowed; Space and Tab pass on.
  EXPECT_TRUE(press(kQ, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
  EXPECT_FALSE(press(kSpace, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));

  // With the filter focused, letters and Escape belong to the field.
  state().view().focusQuickFilter();
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  KeyBindingsWindowHarness::settle();
  KeyBindingSearchField* field = window().searchBar()->field();
  ASSERT_TRUE(field->hasFocus());
  EXPECT_FALSE(press(Key::j, Qt::Key_J, Qt::NoModifier, QStringLiteral("j")));
  EXPECT_FALSE(press(Key::x, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
  EXPECT_EQ(field->text(), QStringLiteral("jx"));
  EXPECT_EQ(state().view().searchText(), QStringLiteral("jx"));
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{a.id});
}

// A key held down is one press for the map: X toggles once however its
// repeats come (a release and a press at one time from the X server,
// presses alone under a grab, the toolkit's flag lost on the way, or left
// on a fresh press); J moves
// on with every repeat; X pressed again toggles again.
TEST_F(KeyBindingsWindowTest, AHeldKeyActsOncePerPressAndMovesRepeat) {
  const auto a = makeRow({kA}), b = makeRow({kB}), c = makeRow({kC});
  open({a, b, c});
  focusList();
  ui::KeyPressHistory& server = ui::KeyPressHistory::instance();
  server.forgetHeldKeys();
  // Each press as the X server makes it, then as the window gets it.
  const auto held = [&](int macKey, Qt::Key qtKey, const QString& text, std::vector<bool> withRelease) {
    for (const bool release : withRelease) {
      const quint64 time = ++s_timestamp;
      if (release) server.released(nativeKey(macKey), static_cast<quint32>(time));
      server.pressed(nativeKey(macKey), static_cast<quint32>(time));
      EXPECT_TRUE(deliver(macKey, qtKey, Qt::NoModifier, text, false, time));
    }
    server.released(nativeKey(macKey), static_cast<quint32>(++s_timestamp));
    KeyBindingsWindowHarness::settle();
    window().refreshNow();
  };
  held(Key::j, Qt::Key_J, QStringLiteral("j"), {false});
  ASSERT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{a.id});
  held(Key::x, Qt::Key_X, QStringLiteral("x"), {false, false, true, false, true});
  const auto enabled = [&] {
    std::vector<bool> flags;
    for (const auto& row : *state().mirror().flatKeysAndActionRows()) flags.push_back(row.enabled);
    return flags;
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(state().editing().undoStack().count(), 1);
  held(Key::x, Qt::Key_X, QStringLiteral("x"), {false});
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
  // A fresh press the toolkit still flags as a repeat (its key's last repeat
  // ended with a release that went to another window): the history heard it
  // begin, and it acts.
  {
    const quint64 time = ++s_timestamp;
    server.pressed(nativeKey(Key::x), static_cast<quint32>(time));
    EXPECT_TRUE(deliver(Key::x, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true, time));
    server.released(nativeKey(Key::x), static_cast<quint32>(++s_timestamp));
    KeyBindingsWindowHarness::settle();
    window().refreshNow();
  }
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
  held(Key::j, Qt::Key_J, QStringLiteral("j"), {false, false, true});
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{c.id});
}

// A reader on the accessibility bus holds each press back and hands it in
// later, after the next keys' shortcut-override steps came: every key acts
// once, in its order, and its press (or the copy) is swallowed.
TEST_F(KeyBindingsWindowTest, KeysHandedBackLateActOnceEach) {
  const auto a = makeRow({kA}), b = makeRow({kB}), c = makeRow({kC});
  open({a, b, c});
  focusList();
  press(Key::j, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
  ASSERT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{a.id});
  struct Typed {
    int macKey;
    Qt::Key qtKey;
    QString text;
  };
  // Off, down, off and on again, up: the first binding off, the first row again.
  const std::vector<Typed> keys{{Key::x, Qt::Key_X, "x"}, {Key::j, Qt::Key_J, "j"}, {Key::x, Qt::Key_X, "x"},
                                {Key::x, Qt::Key_X, "x"}, {Key::k, Qt::Key_K, "k"}};
  for (const Typed& key : keys) shortcutOverride(key.macKey, key.qtKey, Qt::NoModifier, key.text, false, ++s_timestamp);
  for (const Typed& key : keys) EXPECT_TRUE(keyPress(key.macKey, key.qtKey, Qt::NoModifier, key.text, false, 0));
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  std::vector<bool> flags;
  for (const auto& row : *state().mirror().flatKeysAndActionRows()) flags.push_back(row.enabled);
  EXPECT_EQ(flags, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{a.id});
  // Nothing is left waiting: a later press the map passes on is not swallowed.
  EXPECT_FALSE(press(kSpace, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
}

TEST_F(KeyBindingsWindowTest, SearchFieldTakesFocusOnRequestAndEscapeClearsThenLeaves) {
  open({makeRow({kA}), makeRow({kO})});
  focusList();
  KeyBindingSearchField* field = window().searchBar()->field();
  EXPECT_EQ(field->focusPolicy(), Qt::ClickFocus);  // never through Tab
  EXPECT_FALSE(field->hasFocus());

  QTest::keyClick(&window(), Qt::Key_F, Qt::ControlModifier);  // the window's Find
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  KeyBindingsWindowHarness::settle();
  ASSERT_TRUE(window().searchBar()->isVisible());
  ASSERT_TRUE(field->hasFocus());
  QTest::keyClicks(field, QStringLiteral("zz"));
  EXPECT_EQ(state().view().searchText(), QStringLiteral("zz"));

  press(Key::escape, Qt::Key_Escape);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(state().view().searchText().isEmpty());
  EXPECT_TRUE(field->hasFocus());
  EXPECT_TRUE(window().searchBar()->isVisible());

  press(Key::escape, Qt::Key_Escape);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_FALSE(window().searchBar()->isVisible());

  // A request number already applied does nothing; a click elsewhere leaves
  // an empty field and hides the bar.
  state().view().focusQuickFilter();
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  KeyBindingsWindowHarness::settle();
  ASSERT_TRUE(field->hasFocus());
  const int applied = field->lastAppliedFocusRequestID();
  field->clearFocus();
  field->applyFocusRequest(applied);
  KeyBindingsWindowHarness::settle();
  EXPECT_FALSE(field->hasFocus());
  field->setFocus();
  QTest::mouseClick(window().workspace()->table()->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  EXPECT_FALSE(field->hasFocus());
  EXPECT_FALSE(window().searchBar()->isVisible());
}

// Keys queued behind "/" or Escape go where that key sent the focus, though
// the loop has not turned in between.
TEST_F(KeyBindingsWindowTest, KeysRightBehindAFocusKeyReachItsTarget) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  open({a, b});
  focusList();
  KeyBindingSearchField* field = window().searchBar()->field();
  EXPECT_TRUE(deliver(Key::slash, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/")));
  EXPECT_FALSE(deliver(kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("f")));
  EXPECT_FALSE(deliver(kA, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  EXPECT_EQ(field->text(), QStringLiteral("fa"));
  KeyBindingsWindowHarness::settle();
  EXPECT_EQ(state().view().searchText(), QStringLiteral("fa"));
  EXPECT_EQ(field->selectedText(), QString());  // the word typed stays whole

  // Escape twice: the field empties, then the list has the keys again.
  deliver(Key::escape, Qt::Key_Escape);
  deliver(Key::escape, Qt::Key_Escape);
  EXPECT_TRUE(deliver(Key::j, Qt::Key_J, Qt::NoModifier, QStringLiteral("j")));
  KeyBindingsWindowHarness::settle();
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{a.id});
}

TEST_F(KeyBindingsWindowTest, EditMenuDeleteFollowsTheRouteAndUndoRestores) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  open({a, b});
  focusList();
  QAction* del = window().deleteMenuAction();
  EXPECT_EQ(del->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
  EXPECT_FALSE(del->isEnabled());

  state().selection().setSelectedRowIDs({b.id});
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  EXPECT_TRUE(del->isEnabled());
  // A focused text field takes Delete for itself.
  state().view().focusQuickFilter();
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  KeyBindingsWindowHarness::settle();
  EXPECT_FALSE(del->isEnabled());
  focusList();
  EXPECT_TRUE(del->isEnabled());

  h.alerts.answers = {0};  // "Delete"
  del->trigger();
  KeyBindingsWindowHarness::settle();
  ASSERT_EQ(h.alerts.shown.size(), 1u);
  ASSERT_EQ(state().mirror().flatKeysAndActionRows()->size(), 1u);
  EXPECT_EQ(h.store->configuration().bindings().size(), 1u);

  window().refreshNow();
  ASSERT_TRUE(window().undoMenuAction()->isEnabled());
  window().undoMenuAction()->trigger();
  KeyBindingsWindowHarness::settle();
  EXPECT_EQ(h.store->configuration().bindings().size(), 2u);
  EXPECT_EQ(state().mirror().flatKeysAndActionRows()->size(), 2u);
}

TEST_F(KeyBindingsWindowTest, DeleteKeyAsksFirstAndRespectsTheAnswer) {
  const auto a = makeRow({kA}), b = makeRow({kB});
  open({a, b});
  focusList();
  state().selection().setSelectedRowIDs({a.id});
  h.alerts.answers = {1};  // "Cancel"
  EXPECT_TRUE(press(Key::deleteKey, Qt::Key_Backspace));
  EXPECT_EQ(state().mirror().flatKeysAndActionRows()->size(), 2u);
  h.alerts.answers = {0};
  EXPECT_TRUE(press(Key::forwardDelete, Qt::Key_Delete));
  EXPECT_EQ(state().mirror().flatKeysAndActionRows()->size(), 1u);
  EXPECT_EQ(h.alerts.shown.size(), 2u);
}

TEST_F(KeyBindingsWindowTest, HintsShowTheBarInItsContextAndTheBadges) {
  open({makeRow({kA})});
  focusList();
  KeyBindingsShortcutBar* bar = window().shortcutBar();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(window().newKeyBindingBadge()->isVisible());

  EXPECT_TRUE(press(Key::slash, Qt::Key_Slash, Qt::ControlModifier, QStringLiteral("/")));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->entries().size(), 6u);
  EXPECT_TRUE(window().newKeyBindingBadge()->isVisible());
  EXPECT_TRUE(window().settingsBadge()->isVisible());
  EXPECT_EQ(window().settingsBadge()->symbol(), QStringLiteral("Ctrl+,"));
  auto* more = window().workspace()->header()->moreButton();
  EXPECT_TRUE(more->toggleShortcutHintsItem()->text().startsWith(QStringLiteral("Hide Keyboard Shortcuts")));

  state().preferences().setKeyBindingsViewMode(KeyBindingsViewMode::tree);
  window().refreshNow();
  EXPECT_EQ(bar->entries().size(), 8u);
  state().newBindingPanel().open();
  window().refreshNow();
  EXPECT_EQ(bar->entries().size(), 1u);
  state().newBindingPanel().dismiss();
  window().refreshNow();
  EXPECT_EQ(bar->entries().size(), 8u);

  // The close button hides the bar and the badges; holding Ctrl shows the badges alone.
  bar->closeButton()->click();
  window().refreshNow();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(window().newKeyBindingBadge()->isVisible());
  EXPECT_TRUE(more->toggleShortcutHintsItem()->text().startsWith(QStringLiteral("Show Keyboard Shortcuts")));
  state().view().setCommandModifierPressed(true);
  window().refreshNow();
  EXPECT_TRUE(window().newKeyBindingBadge()->isVisible());
  EXPECT_FALSE(bar->isVisible());
  // Leaving the window clears the held Ctrl.
  QApplication::setActiveWindow(nullptr);
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  EXPECT_FALSE(state().view().isCommandModifierPressed());
}

TEST_F(KeyBindingsWindowTest, NewBindingPanelOpensOverAScrimAndSavesTheDraft) {
  const auto a = makeRow({kA});
  open({a});
  auto* add = window().workspace()->header()->newKeyBindingButton();
  EXPECT_EQ(add->text(), QStringLiteral("Add"));
  EXPECT_EQ(add->toolTip(), QStringLiteral("New key bindings are added to All applications."));
  add->click();
  window().refreshNow();
  WindowTrailingPanelView* panel = window().newKeyBindingPanel();
  ASSERT_TRUE(state().newBindingPanel().isPresented());
  EXPECT_TRUE(panel->isPresented());
  panel->layoutNow();
  ASSERT_NE(panel->content(), nullptr);
  EXPECT_EQ(panel->panelWidth(), 380);

  // A click on the scrim with an unchanged draft closes at once.
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 20));
  window().refreshNow();
  EXPECT_FALSE(state().newBindingPanel().isPresented());

  // Escape outside a text field asks to close the panel, which the window
  // keeps from the list behind it.
  state().newBindingPanel().open();
  window().refreshNow();
  KeyBindingsWindowHarness::settle();
  EXPECT_FALSE(press(Key::x, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
  EXPECT_TRUE(state().mirror().flatKeysAndActionRows()->front().enabled);
  EXPECT_TRUE(press(Key::escape, Qt::Key_Escape));
  EXPECT_FALSE(state().newBindingPanel().isPresented());

  // The placeholder's Save adds the draft and selects it.
  state().newBindingPanel().open();
  window().refreshNow();
  const QUuid draftID = state().newBindingPanel().draft()->id;
  auto buttons = panel->content()->findChildren<QPushButton*>();
  auto save = std::find_if(buttons.begin(), buttons.end(), [](auto* b) { return b->text() == "Save"; });
  ASSERT_NE(save, buttons.end());
  (*save)->click();
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  EXPECT_EQ(state().mirror().flatKeysAndActionRows()->size(), 2u);
  EXPECT_EQ(state().selection().selectedRowIDs(), QSet<QUuid>{draftID});
  EXPECT_FALSE(state().newBindingPanel().isPresented());
}

TEST_F(KeyBindingsWindowTest, PanelResizeHandleStoresTheWidthOnceAtTheEnd) {
  open({makeRow({kA})});
  state().newBindingPanel().open();
  window().refreshNow();
  WindowTrailingPanelView* panel = window().newKeyBindingPanel();
  panel->layoutNow();
  QWidget* handle = panel->resizeHandle();
  ASSERT_TRUE(handle->isVisible());
  const QPoint start = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(60, 0)), handle->mapToGlobal(QPointF(start - QPoint(60, 0))),
                   Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &move);
  EXPECT_EQ(panel->panelWidth(), 440);
  EXPECT_EQ(state().preferences().newKeyBindingPanelWidth(), 380);  // not stored while dragging
  QTest::mouseRelease(handle, Qt::LeftButton, {}, start - QPoint(60, 0));
  EXPECT_EQ(state().preferences().newKeyBindingPanelWidth(), 440);
}

TEST_F(KeyBindingsWindowTest, FindByShortcutSelectsTheMatchesOrRecordsAgain) {
  const auto a = makeRow({kA}), o = makeRow({kO}), o2 = makeRow({kO});
  open({a, o, o2});
  window().workspace()->header()->moreButton()->findByShortcutItem()->trigger();
  window().refreshNow();
  ASSERT_TRUE(window().shortcutLocator()->isPresented());
  auto* locator = dynamic_cast<KeyBindingShortcutLocatorView*>(window().shortcutLocator()->content());
  ASSERT_NE(locator, nullptr);

  locator->handleRecordedShortcut({LeaderKey::hold(kSpace, true), {kB}});
  EXPECT_TRUE(locator->noMatchLabel()->isVisibleTo(locator));
  EXPECT_EQ(locator->restartToken(), 1);
  EXPECT_TRUE(state().view().isShortcutLocatorPresented());
  // The card grows for the answer: the recorder's box, its help line, the
  // answer and Close stand one below another on it, each whole.
  KeyBindingsWindowHarness::settle();
  QWidget* card = window().shortcutLocator()->card();
  const auto onCard = [card](const QWidget* part) { return QRect(part->mapTo(card, QPoint(0, 0)), part->size()); };
  const std::pair<const char*, const QWidget*> parts[] = {
      {"recorder box", locator->recorder()->primaryButton()->parentWidget()},
      {"help line", locator->recorder()->helperLabel()},
      {"answer", locator->noMatchLabel()},
      {"Close", locator->findChild<QPushButton*>(QStringLiteral("key-binding-shortcut-locator-close"))},
  };
  int bottom = 0;
  for (const auto& [name, part] : parts) {
    ASSERT_NE(part, nullptr) << name;
    const QRect rect = onCard(part);
    EXPECT_TRUE(card->rect().contains(rect)) << name << " is not wholly on the card";
    EXPECT_GE(rect.top(), bottom) << name << " overlaps what stands above it";
    EXPECT_GE(rect.height(), part->heightForWidth(rect.width())) << name << " is cut";
    bottom = rect.bottom() + 1;
  }

  state().view().setSearchText(QStringLiteral("nothing"));
  locator->handleRecordedShortcut({LeaderKey::hold(kSpace, true), {kO}});
  KeyBindingsWindowHarness::settle();
  window().refreshNow();
  EXPECT_FALSE(state().view().isShortcutLocatorPresented());
  EXPECT_FALSE(window().shortcutLocator()->isPresented());
  EXPECT_TRUE(state().view().searchText().isEmpty());
  EXPECT_EQ(state().selection().selectedRowIDs(), (QSet<QUuid>{o.id, o2.id}));
}

TEST_F(KeyBindingsWindowTest, LocatorWaitsWhileALongerBindingContinuesTheKeys) {
  const std::vector<FlatKeysAndActionRow> rows{makeRow({kO, kA}), makeRow({kB})};
  ShortcutRecordingState state = ShortcutRecordingState::forRecording(false, {});
  EXPECT_EQ(KeyBindingShortcutLocatorView::automaticCompletionDelay(state, rows), std::nullopt);  // no leader yet
  using Down = ShortcutRecordingState::KeyDown;
  using Up = ShortcutRecordingState::KeyUp;
  state.handle(Down{kSpace, {}});
  state.handle(Down{kO, {}});
  state.handle(Up{kO});
  EXPECT_EQ(KeyBindingShortcutLocatorView::automaticCompletionDelay(state, rows), std::nullopt);
  state.handle(Down{kA, {}});
  state.handle(Up{kA});
  EXPECT_EQ(KeyBindingShortcutLocatorView::automaticCompletionDelay(state, rows), std::optional<double>(0.0));
}

TEST_F(KeyBindingsWindowTest, BottomControlsShowDisabledAppsAndSwitchTheEngine) {
  AppConfiguration configuration;
  configuration.setBindings({makeRow({kA})});
  for (int i = 0; i < 5; ++i) configuration.disabledApplications << QStringLiteral("/opt/app%1.desktop").arg(i);
  auto& w = show(h.open(configuration));
  auto* bottom = w.workspace()->bottomBar();
  DisabledApplicationsButtonWidget* apps = bottom->disabledApplicationsButton();
  EXPECT_EQ(apps->previewPaths().size(), 3);
  EXPECT_EQ(apps->overflowText(), QStringLiteral("+2"));
  EXPECT_EQ(apps->accessibleName(), QStringLiteral("Disabled applications, 5 configured"));
  apps->click();
  w.refreshNow();
  EXPECT_TRUE(w.sheet()->isPresented());
  auto buttons = w.sheet()->content()->findChildren<QPushButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  buttons.back()->click();  // "Done"
  w.refreshNow();
  EXPECT_FALSE(w.sheet()->isPresented());

  EXPECT_EQ(KeyBindingsListControlTexts::disabledApplicationsAccessibilityLabel(0),
            QStringLiteral("Disabled applications"));
  EXPECT_TRUE(KeyBindingsListControlTexts::disabledApplicationsOverflowText(3, 3).isEmpty());

  KeyBindingsSwitchWidget* global = bottom->globalEnabledToggle();
  EXPECT_TRUE(global->isChecked());
  EXPECT_EQ(global->toolTip(), QStringLiteral("Disable Orvane"));
  global->click();
  w.refreshNow();
  EXPECT_EQ(h.engineSwitches, std::vector<bool>{false});
  EXPECT_EQ(global->toolTip(), QStringLiteral("Enable Orvane"));
  EXPECT_TRUE(w.globalDisabledBanner()->isVisible());

  bottom->settingsButton()->click();
  EXPECT_EQ(h.settingsShown, 1);
}

TEST_F(KeyBindingsWindowTest, ViewModeSwitchesBetweenTableAndOutlineAndIsStored) {
  const auto a = makeRow({kA});
  open({a});
  auto* control = window().workspace()->header()->viewModeControl();
  EXPECT_TRUE(control->listSegment()->isChecked());
  EXPECT_TRUE(window().workspace()->table()->isVisible());
  control->outlineSegment()->click();
  window().refreshNow();
  EXPECT_EQ(state().preferences().keyBindingsViewMode(), KeyBindingsViewMode::tree);
  EXPECT_EQ(h.preferences.userDefaults().value(QStringLiteral("KeyBindingsViewMode"))->toString(),
            QStringLiteral("Outline"));
  EXPECT_TRUE(window().workspace()->outline()->isVisible());
  EXPECT_FALSE(window().workspace()->table()->isVisible());
  EXPECT_EQ(window().workspace()->listView(), window().workspace()->outline());
}

TEST_F(KeyBindingsWindowTest, HostedInspectorFollowsTheStateAndTheDividerResizesIt) {
  int told = 0;
  open({makeRow({kA}), makeRow({kB})},
       [&](KeyBindingsWindow::Dependencies& d) { d.inspector = KeyBindingInspectorViewDependencies{}; });
  QWidget* made = dynamic_cast<KeyBindingInspectorView*>(window().workspace()->inspector());
  state().addChangeObserver([&told] { ++told; });
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(window().workspace()->inspector(), made);
  const int before = told;
  state().selection().setSelectedRowIDs({state().mirror().flatKeysAndActionRows()->front().id});
  state().view().setSearchText(QStringLiteral("x"));
  KeyBindingsWindowHarness::settle();
  EXPECT_EQ(told, before + 1);  // once for the turn, not once per change

  QWidget* pane = window().workspace()->inspectorPane();
  EXPECT_EQ(pane->width(), 320);
  QWidget* divider = window().workspace()->divider();
  QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(4, 50));
  QMouseEvent move(QEvent::MouseMove, QPointF(-36, 50), divider->mapToGlobal(QPointF(-36, 50)), Qt::LeftButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(divider, &move);
  QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(-36, 50));
  EXPECT_EQ(pane->width(), 360);
  EXPECT_EQ(state().preferences().inspectorPanelWidth(), 360);
}

}  // namespace

namespace {

// The inspector the window makes: an edit in it reaches the window's editing
// road, and the new-binding panel is the real one, refusing an empty draft.
TEST_F(KeyBindingsWindowTest, TheWindowsOwnInspectorAndPanelEditThroughItsState) {
  const FlatKeysAndActionRow row = makeRow({kA});
  open({row, makeRow({kB})}, [](KeyBindingsWindow::Dependencies& d) { d.inspector = KeyBindingInspectorViewDependencies{}; });
  show(window());
  auto* inspector = dynamic_cast<KeyBindingInspectorView*>(window().workspace()->inspector());
  ASSERT_NE(inspector, nullptr);
  state().selection().setSelectedRowIDs({row.id});
  KeyBindingsWindowHarness::settle();
  ASSERT_EQ(inspector->panel().model().content(), KeyBindingInspectorContent::singleBinding);

  inspector->panel().enabledCheckbox()->click();
  KeyBindingsWindowHarness::settle();
  EXPECT_FALSE(state().mirror().flatKeysAndActionRows()->front().enabled);
  EXPECT_EQ(state().editing().undoStack().undoText(), QStringLiteral("Disable Key Binding"));
  EXPECT_TRUE(inspector->panel().enabledCheckbox()->isVisible());
  EXPECT_FALSE(inspector->panel().enabledCheckbox()->isChecked()) << "the inspector shows the stored row again";

  state().newBindingPanel().open();
  window().refreshNow();
  auto* panel = dynamic_cast<NewKeyBindingPanelView*>(window().newKeyBindingPanel()->content());
  ASSERT_NE(panel, nullptr);
  panel->saveButton()->click();
  KeyBindingsWindowHarness::settle();
  EXPECT_EQ(state().mirror().flatKeysAndActionRows()->size(), 2u);
  EXPECT_TRUE(state().newBindingPanel().isPresented());
  EXPECT_EQ(panel->validationMessage()->message(), QStringLiteral("Record a shortcut before saving."));
}

}  // namespace

// A long App Scope in the header: the Add button and the scope menu end
// their titles in "…" at the window's narrowest, never show them cut at both
// ends, and screen readers still get the whole scope.
TEST_F(KeyBindingsWindowTest, LongAppScopeTitlesEndInAnEllipsisWhenTheHeaderIsNarrow) {
  auto row = makeRow({kA});
  row.applicationScope = ApplicationScope::only({"/usr/share/applications/org.example.LongApplicationName.desktop",
                                                 "/usr/share/applications/org.example.AnotherLongName.desktop",
                                                 "/usr/share/applications/org.example.ThirdLongName.desktop"});
  open({row});
  window().resize(window().minimumSize());
  state().preferences().setShowsDebugAppScopeEditingMode(true);
  state().appScope().setAppScopeContext(KeyBindingAppScopeContext::scoped(row.applicationScope));
  window().refreshNow();
  KeyBindingsWindowHarness::settle();
  auto* header = window().workspace()->header();
  for (QPushButton* button : {header->newKeyBindingButton(), header->appScopeMenuButton()}) {
    const auto* eliding = static_cast<ui::ElidingPushButton*>(button);
    const QString text = button->text();
    const bool ellipsis = text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."));
    EXPECT_TRUE(ellipsis) << text.toStdString();
    EXPECT_TRUE(eliding->title().startsWith(text.chopped(text.endsWith(QChar(0x2026)) ? 1 : 3))) << text.toStdString();
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width());
  }
  EXPECT_EQ(header->appScopeMenuButton()->accessibleName(), state().appScope().appScopeContextTitle());
  EXPECT_EQ(header->newKeyBindingButton()->accessibleName(), "New key binding");
}
