// The widget kit: event monitors, key translation, the hot-key recorder, icons
// and form controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include "platform/KeyEventPoster.h"
#include "ui/HotKeyRecorderControl.h"
#include "ui/InspectorControls.h"
#include "ui/LocalEventMonitor.h"
#include "ui/SymbolIcon.h"

using namespace ui;

namespace {

// X keycodes (evdev + 8) of the keys the tests press.
constexpr int kXKeyK = 45, kXKeyJ = 44, kXKeyShiftL = 50, kXKeyEscape = 9, kXKeyDelete = 22;

// Sends a key event straight to the target with the X keycode as its native scan code, so code
// that translates physical keys has one to work from. Passing it through sendEvent still lets
// event filters on the application see it first.
void sendKey(QWidget* target, QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, int xKeycode,
             const QString& text = {}) {
  // The counter lives across calls and rises before each use, so the first event carries 2 and no
  // two events sent here share a timestamp.
  static quint64 timestamp = 1;
  QKeyEvent event(type, qtKey, modifiers, static_cast<quint32>(xKeycode), 0, 0, text);
  event.setTimestamp(++timestamp);
  QApplication::sendEvent(target, &event);
}

}  // namespace

TEST(LocalEventMonitor, ConsumingMonitorKeepsWindowShortcutsFromFiringUntilRemoved) {
  QMainWindow window;
  auto* field = new QLineEdit(&window);
  window.setCentralWidget(field);
  int fired = 0;
  auto* action = new QAction(&window);
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  window.addAction(action);
  QObject::connect(action, &QAction::triggered, [&] { ++fired; });
  window.show();
  window.activateWindow();
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  std::vector<MonitoredEvent> seen;
  auto& monitor = LocalEventMonitor::instance();
  const auto id = monitor.add(LocalEventMonitor::keyEvents, LocalEventMonitor::Mode::consuming,
                              [&](const MonitoredEvent& event) { seen.push_back(event); });
  // Without the monitor, Ctrl+K would trigger the window's action and A would be typed into the
  // field, so the two clicks cover both ways a key can get through.
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_A);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(field->text(), "");  // the field never saw the keys either
  // Shows that the keys did arrive at the monitor; otherwise the zero count and the empty field
  // could just mean that no key was delivered.
  EXPECT_FALSE(seen.empty());

  monitor.remove(id);
  // The monitor object is shared through instance(), so a count of zero also means that no other
  // monitor is still registered in this process.
  EXPECT_EQ(monitor.count(), 0u);
  // The same click as before now fires the action, which proves that the monitor was what held it
  // back.
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);
}

TEST(LocalEventMonitor, ReportsKeysAsMacCodesAndModifierKeysAsFlagChanges) {
  QWidget widget;
  std::vector<MonitoredEvent> seen;
  const auto id = LocalEventMonitor::instance().add(LocalEventMonitor::keyEvents, LocalEventMonitor::Mode::observing,
                                                    [&](const MonitoredEvent& event) { seen.push_back(event); });
  // As in X events, the modifiers are those from before the key changed: none on the Shift press,
  // Shift on its release. The monitor has to report the state afterwards, so the flags expected
  // below are Shift and then 0.
  sendKey(&widget, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, kXKeyShiftL);
  sendKey(&widget, QEvent::KeyPress, Qt::Key_J, Qt::ShiftModifier, kXKeyJ, "J");
  sendKey(&widget, QEvent::KeyRelease, Qt::Key_J, Qt::ShiftModifier, kXKeyJ, "J");
  sendKey(&widget, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, kXKeyShiftL);
  // The callback writes to the local vector, so it must be removed before the test returns, or the
  // shared monitor would keep a dangling reference.
  LocalEventMonitor::instance().remove(id);

  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].type, MonitoredEvent::Type::flagsChanged);
  EXPECT_EQ(seen[0].flags, platform::kEventFlagShift);
  EXPECT_EQ(seen[1].type, MonitoredEvent::Type::keyDown);
  // X keycode 44 is J, and its Mac virtual key code is 38; the monitor reports the latter.
  EXPECT_EQ(seen[1].keyCode, 38);
  EXPECT_EQ(seen[2].type, MonitoredEvent::Type::keyUp);
  EXPECT_EQ(seen[3].type, MonitoredEvent::Type::flagsChanged);
  EXPECT_EQ(seen[3].flags, 0u);
}

TEST(HotKeyRecorderControl, RecordsCodeAndCarbonMaskAndReportsFocus) {
  QWidget window;
  auto* control = new HotKeyRecorderControl(&window);
  std::vector<std::optional<HotKeyRecorderControl::Shortcut>> changes;
  std::vector<bool> focus;
  control->onChange = [&](const auto& shortcut) { changes.push_back(shortcut); };
  control->onFocusChange = [&](bool focused) { focus.push_back(focused); };
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  control->setFocus();
  sendKey(control, QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, kXKeyK, "k");  // a plain key is not a hot key
  EXPECT_TRUE(changes.empty());
  sendKey(control, QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, kXKeyK);
  // Exactly one change: the plain K before it must not have been recorded, and the index below
  // needs an entry to read.
  ASSERT_EQ(changes.size(), 1u);
  // X keycode 45 is K, which is 40 in Mac codes. In Carbon masks 0x100 is Command and 0x200 is
  // Shift, so Ctrl is kept in Command's bit and the whole mask is 0x300, yet the text still says
  // Ctrl.
  EXPECT_EQ(changes[0], (HotKeyRecorderControl::Shortcut{40, 0x100 | 0x200}));
  EXPECT_EQ(HotKeyRecorderControl::text(*changes[0]), "Ctrl+Shift+K");

  // Setting the focus again does nothing if the control still has it, so the next key arrives
  // whether or not recording a shortcut gave the focus up.
  control->setFocus();
  // Backspace without modifiers is not recorded as a key: it clears the shortcut, which is
  // reported as a change to no value.
  sendKey(control, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, kXKeyDelete);
  EXPECT_EQ(changes.back(), std::nullopt);
  sendKey(control, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, kXKeyEscape);
  EXPECT_FALSE(control->hasFocus());

  control->setFocus();
  control->hide();  // hidden while focused: the focus loss is still reported
  EXPECT_EQ(focus.back(), false);
  // The last entry alone would not show a loss reported twice or a gain left open; equal counts
  // show that gains and losses balance over the whole run.
  EXPECT_EQ(std::count(focus.begin(), focus.end(), true), std::count(focus.begin(), focus.end(), false));
}

TEST(HotKeyRecorderControl, DestroyedWhileFocusedReportsFocusLoss) {
  QWidget window;
  auto* control = new HotKeyRecorderControl(&window);
  std::vector<bool> focus;
  control->onFocusChange = [&](bool focused) { focus.push_back(focused); };
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  control->setFocus();
  ASSERT_EQ(focus, std::vector<bool>{true});
  // By the time QWidget's destructor runs, the control's own overrides can no longer be called, so
  // the loss has to be reported before that. The control is deleted here, not left to its window,
  // because the vector the callback writes to is destroyed before the window is.
  delete control;
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

TEST(SymbolIcon, EverySymbolRendersInTheGivenColour) {
  EXPECT_GE(symbolNames().size(), 30);
  for (const QString& name : {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("info.circle.fill"),
                              QStringLiteral("trash"), QStringLiteral("keyboard"), QStringLiteral("record.circle"),
                              QStringLiteral("pause.circle"), QStringLiteral("square"),
                              QStringLiteral("keyboard.badge.ellipsis"), QStringLiteral("arrow.up.to.line")}) {
    EXPECT_TRUE(hasSymbol(name)) << name.toStdString();
  }
  // Runs over the whole list of names, so a symbol added to it later is checked without a change
  // here.
  for (const QString& name : symbolNames()) {
    SCOPED_TRACE(name.toStdString());
    const QImage image = symbolPixmap(name, QColor(255, 0, 0), QSize(24, 24)).toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // Counts only pixels that are mostly opaque and clearly red, leaving out faint antialiased
        // edges. A symbol drawn blank or in another colour counts 0 and fails the check for more
        // than 10.
        if (pixel.alpha() > 128 && pixel.red() > 200 && pixel.green() < 60) ++red;
      }
    }
    EXPECT_GT(red, 10);
  }
  EXPECT_TRUE(symbolPixmap("no.such.symbol", Qt::red, QSize(8, 8)).toImage().pixelColor(4, 4).alpha() == 0);
}

TEST(InspectorControls, PathRowsPickersAndBadges) {
  // The leading false is what disables the choose button and the picker below. There is no badge
  // text, so the picker's badge must stay inactive even though hints are on.
  InspectorControlOptions readOnly{false, std::nullopt, true};
  InspectorPathChooseRow empty(QString(), "Choose File", readOnly, [] {}, {});
  EXPECT_EQ(empty.pathLabel()->text(), "No path selected");
  EXPECT_FALSE(empty.chooseButton()->isEnabled());

  QString revealed;
  InspectorPathChooseRow app(QString("/opt/Tools/Editor.APP"), "Choose Application", {}, [] {},
                             [&](const QString& path) { revealed = path; });
  EXPECT_NE(app.iconLabel(), nullptr);
  EXPECT_EQ(app.pathLabel()->toolTip(), "/opt/Tools/Editor.APP");
  // The label's text carries zero-width spaces (U+200B) as places to wrap, so it no longer equals
  // the path. The tooltip above and the path passed on by the double click below must be free of
  // them.
  EXPECT_TRUE(app.pathLabel()->text().contains(QChar(0x200B)));
  QTest::mouseDClick(app.pathLabel(), Qt::LeftButton);
  EXPECT_EQ(revealed, "/opt/Tools/Editor.APP");
  InspectorPathChooseRow folder(QString("/home/me/Documents"), "Choose Folder", {}, [] {}, {});
  EXPECT_EQ(folder.iconLabel(), nullptr);

  auto* picker = makeInspectorPicker("Layout", "key-binding-inspector-layout-picker", readOnly);
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_EQ(picker->objectName(), "key-binding-inspector-layout-picker");
  EXPECT_FALSE(picker->findChild<KeyboardHintBadge*>()->isActive());  // no badge text
  // It was made without a parent, so nothing else would delete it; the same goes for the text
  // field below.
  delete picker;

  QStringList edits;
  auto* field = makeInspectorTextField("URL", "https://x", "url-field", {true, std::nullopt, true},
                                       [&](const QString& text) { edits << text; });
  EXPECT_FALSE(field->findChild<KeyboardHintBadge*>()->isActive());  // no focus target
  QTest::keyClicks(field, "y");
  EXPECT_EQ(edits, QStringList{"https://xy"});
  delete field;
}

#include <QComboBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/DesktopStyle.h"

// A key cap shows as its owner says (no Ctrl needed), whole, over the corner
// of a control narrower than itself, inside the scrolling content that holds
// the control; it goes with the control.
TEST(KeyboardHintBadge, ShowsWholeOverItsControlsCornerAndGoesWithIt) {
  QScrollArea area;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  auto* button = new QPushButton("D");
  // The button is narrower than the cap's text on purpose, so a cap clipped to its control would
  // fail the width check below.
  button->setFixedSize(24, 22);
  column->addWidget(button, 0, Qt::AlignRight);
  area.setWidget(content);
  area.setWidgetResizable(true);
  area.resize(300, 200);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

  // The badge is given the button but ends up a child of the scrolled content. The QPointer turns
  // null when the badge is deleted, which the last check reads without touching freed memory.
  QPointer<KeyboardHintBadge> badge = new KeyboardHintBadge("Ctrl+Backspace", button);
  EXPECT_FALSE(badge->isVisible());
  badge->setActive(true);
  ASSERT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->parentWidget(), content) << "drawn inside the control, it is cut to the control's size";
  const QRect drawn(badge->pos(), badge->size());
  EXPECT_GT(drawn.width(), button->width());
  EXPECT_TRUE(content->rect().contains(drawn));
  // The badge's position is already relative to the content, its parent, so the button is mapped
  // into the same coordinates before the edges are compared.
  const QRect control(button->mapTo(content, QPoint(0, 0)), button->size());
  EXPECT_EQ(drawn.right(), control.right() + 7) << "7 px right of the control's corner";
  EXPECT_EQ(drawn.top(), control.top() - 9) << "9 px above it";

  KeyboardHintBadge::setActiveWithin(content, false);
  EXPECT_FALSE(badge->isVisible());
  KeyboardHintBadge::setActiveWithin(content, true);
  EXPECT_TRUE(badge->isVisible());
  // The badge is not the button's child, so Qt's deletion of children does not cover it; it has to
  // follow its control's end by itself.
  delete button;
  EXPECT_TRUE(badge.isNull()) << "the badge outlived its control";
}

// Over a path row's choose button the cap reaches up only to where the
// wrapped path (or "No path selected") ends, so no text hides behind it.
TEST(KeyboardHintBadge, LeavesTheWrappedPathAboveItsButtonReadable) {
  for (const bool withPath : {true, false}) {
    SCOPED_TRACE(withPath ? "path" : "no path");
    QWidget content;
    auto* column = new QVBoxLayout(&content);
    column->setContentsMargins(20, 20, 20, 20);
    InspectorControlOptions options;
    options.badge = "Ctrl+3";
    options.hintsEnabled = true;
    auto* row = new InspectorPathChooseRow(
        withPath ? std::optional<QString>("/usr/share/applications/org.example.Terminal.desktop") : std::nullopt,
        "Choose App", options, [] {}, {});
    column->addWidget(row);
    // A width of 200 less the two 20 px margins asks the row to fit in 160 px, so the long path
    // has to wrap over several lines above the button.
    content.resize(200, 200);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    auto* badge = content.findChild<KeyboardHintBadge*>();
    ASSERT_TRUE(badge);
    badge->setActive(true);
    ASSERT_TRUE(badge->isVisible());
    QWidget* host = badge->parentWidget();
    const QRect cap(badge->pos(), badge->size());
    const QRect path(row->pathLabel()->mapTo(host, QPoint(0, 0)), row->pathLabel()->size());
    const QRect button(row->chooseButton()->mapTo(host, QPoint(0, 0)), row->chooseButton()->size());
    // The two checks bound the cap from both sides: too high and it covers the text, too low and
    // it has slid down off the button's top edge.
    EXPECT_FALSE(cap.intersects(path)) << "the cap covers the path";
    EXPECT_LE(cap.top(), button.top()) << "the cap left its button's corner";
  }
}

// In a scrolling panel a drop-down or spin box without the focus leaves a
// wheel turn to the panel (ignored, it goes on to the parents: the desktop
// test sees the panel scroll); with the focus it steps its value.
TEST(DesktopStyle, WheelOverAnUnfocusedPickerInAScrollingPanelIsLeftToThePanel) {
  // setStyle does not take ownership, so the style is declared first and thereby destroyed after
  // the widgets that use it.
  DesktopStyle style;
  QScrollArea area;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* picker = new QComboBox;
  picker->addItems({"One", "Two", "Three"});
  auto* spin = new QSpinBox;
  auto* other = new QLineEdit;
  column->addWidget(other);
  column->addWidget(picker);
  column->addWidget(spin);
  area.setWidget(content);
  QComboBox outside;
  outside.addItems({"One", "Two"});
  for (QWidget* w : std::initializer_list<QWidget*>{picker, spin, &outside}) w->setStyle(&style);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  QApplication::setActiveWindow(&area);
  EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus) << "a wheel turn would give it the focus";
  // Puts the focus on a third widget, so that neither the picker nor the spin box holds it when
  // the wheel turns.
  other->setFocus();

  // Sends one wheel notch downwards (an angle delta of -120) at the middle of the widget and tells
  // whether the event was accepted.
  const auto turn = [](QWidget* target) {
    const QPointF at = QPointF(target->rect().center());
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    return wheel.isAccepted();
  };
  EXPECT_FALSE(turn(picker));
  EXPECT_FALSE(turn(spin));
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_EQ(spin->value(), 0);
  EXPECT_FALSE(DesktopStyle::leavesWheelToPanel(&outside)) << "outside a scrolling panel nothing changes";

  picker->setFocus();
  ASSERT_TRUE(picker->hasFocus());
  turn(picker);
  // One notch down moves the picker from index 0 to 1; the same turn left it at 0 without the
  // focus.
  EXPECT_EQ(picker->currentIndex(), 1) << "a focused picker takes the wheel";
}

// A path shown in a narrow row wraps within it, whether its long part is a
// folder name or a file name without separators; short names stay whole.
TEST(InspectorControls, LongPathsWrapWithinTheirWidth) {
  // Sixty letters in a row offer no place to break, so they fit the 120 px lines below only if
  // break characters are put inside the name.
  const QString longName(60, QLatin1Char('x'));
  for (const QString& path : {QStringLiteral("/home/me/") + longName + QStringLiteral(".txt"),
                              QStringLiteral("/srv/") + longName + QStringLiteral("/a"),
                              QStringLiteral("/opt/some-tool/bin/run-it")}) {
    const QString shown = wrappedPathDisplayText(path);
    // Taking the zero-width spaces out must give back the exact path, so wrapping may add break
    // points but change nothing else.
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)), path);
    // Laid out as a word-wrapping label lays it out, every line fits.
    QTextLayout layout(shown, QApplication::font());
    QTextOption option;
    // WordWrap breaks only where the text allows it, so a missing break point shows up as a line
    // wider than 120; a mode that breaks anywhere would hide it.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(120);
      EXPECT_LE(line.naturalTextWidth(), 120.0) << path.toStdString();
    }
    layout.endLayout();
  }
  // Short names break only after a separator.
  EXPECT_EQ(wrappedPathDisplayText("/opt/tool"), QString("/") + QChar(0x200B) + "opt/" + QChar(0x200B) + "tool");
}

#include <QScreen>

#include "ui/Popover.h"

TEST(Popover, OpensUnderItsAnchorOrAboveWhenThereIsNoRoom) {
  QWidget window;
  auto* anchor = new QLineEdit(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect screen = window.screen()->availableGeometry();

  window.move(screen.left() + 40, screen.top() + 40);
  // Lets the move take effect before the anchor is mapped to the screen; the popover would
  // otherwise be placed and checked against an old position.
  QCoreApplication::processEvents();
  auto* below = new Popover(new QLabel("Conflicts"));
  below->showAt(anchor);
  EXPECT_TRUE(below->isVisible());
  EXPECT_GE(below->y(), anchor->mapToGlobal(QPoint(0, anchor->height())).y());

  // Puts the window at the bottom edge of the usable screen, leaving no room below the anchor, so
  // the popover has to open upwards.
  window.move(screen.left() + 40, screen.bottom() - window.height());
  QCoreApplication::processEvents();
  auto* above = new Popover(new QLabel("Conflicts"));
  above->showAt(anchor);
  // Compares the popover's lowest row with the anchor's top edge, both in screen coordinates, so
  // the popover may touch the field but not cover it.
  EXPECT_LE(above->geometry().bottom(), anchor->mapToGlobal(QPoint(0, 0)).y());
  delete below;
  delete above;
}
