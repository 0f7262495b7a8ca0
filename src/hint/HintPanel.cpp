/*
 * Shows the hint window from a state the controller hands over, and reports the pointer, moves and
 * resizes back to it. render() stores the state, aims the fades, indexes the rows and limits the
 * scroll offset; paintEvent, tool tips and the accessible elements then all read from that stored
 * state. A frame timer redraws only while a countdown or fade runs on a visible panel. Frames set
 * through setFrame() are flagged while they are applied, so that the move and resize handlers can
 * tell them from the user's own.
 */
#include "hint/HintPanel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <cmath>

#include "hint/HintPanelPainter.h"
#include "platform/UsableScreenArea.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

using namespace HintPanelMetrics;

namespace {
// What tells a screen apart: its name, unless another screen has it too (the
// monitors of two X screens are all called alike), then also its place.
QString screenKey(const QScreen* screen) {
  // Two screens both named "DP-1" at places 0 and 1 become "DP-1#0" and "DP-1#1". The place comes
  // from the current screen list, so such a key holds only as long as that list does.
  const auto screens = QGuiApplication::screens();
  const auto alike = std::count_if(screens.begin(), screens.end(),
                                   [screen](const QScreen* other) { return other->name() == screen->name(); });
  if (alike < 2) return screen->name();
  return screen->name() + QLatin1Char('#') + QString::number(screens.indexOf(screen));
}

// The close button: a real button so that it has its name, tooltip and
// accessible label, but it never takes the focus.
class HintCloseButton final : public QAbstractButton {
 public:
  explicit HintCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("hint-window-close-button"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(HintViewTexts::closeHints());
    setAccessibleName(HintViewTexts::closeHints());
    setFixedSize(20, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Opaque, so that the symbol's cross stays white over it.
    const QColor fill = underMouse() ? ui::SystemColors::secondaryLabel(palette()) : ui::SystemColors::tertiaryLabel(palette());
    // The label colour is blended with the window background first, which makes it opaque.
    const QColor color = ui::SystemColors::composited(fill, ui::SystemColors::windowBackground(palette()));
    const QPixmap symbol = ui::symbolPixmap(QStringLiteral("xmark.circle.fill"), color, QSize(17, 17), devicePixelRatioF());
    // The 17-pixel symbol is centred in the 20-pixel button: its corner lies at 10 - 8.5 = 1.5
    // both ways.
    p.drawPixmap(QPointF(10 - 8.5, 10 - 8.5), symbol);
  }
};

// A row of the list as an assistive tool sees it: one element with the row's
// label, read from the panel whenever asked.
class HintRowAccessible final : public QAccessibleInterface {
 public:
  // Holds a place in the list, not a row. After a new state the same element speaks for whatever
  // row is then at that place, and it turns invalid when the list gets shorter than that or the
  // panel is gone.
  HintRowAccessible(HintPanel* panel, int index) : m_panel(panel), m_index(index) {}
  bool isValid() const override { return m_panel && m_index < m_panel->accessibleRowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_panel ? m_panel->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return m_panel ? QAccessible::queryAccessibleInterface(m_panel.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!m_panel || t != QAccessible::Name) return QString();
    return m_panel->accessibleRowLabel(m_index);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return m_panel ? m_panel->accessibleRowRect(m_index) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    const HintWindowRow* row = m_panel ? m_panel->accessibleRow(m_index) : nullptr;
    state.selected = row && row->isSelected;
    // A row scrolled out of the list has an empty rectangle, as does a place without a row; both
    // are reported as invisible and off screen.
    state.invisible = !row || rect().isEmpty();
    state.offscreen = state.invisible;
    return state;
  }
  HintPanel* panel() const { return m_panel.data(); }
  int index() const { return m_index; }

 private:
  QPointer<HintPanel> m_panel;
  int m_index;
};

// The panel's own element: its child widgets, then one element per row.
class HintPanelAccessible final : public QAccessibleWidget {
 public:
  explicit HintPanelAccessible(HintPanel* panel) : QAccessibleWidget(panel, QAccessible::Window) {}
  // Widgets come first and rows after them, and child() and indexOfChild() must keep the same
  // split. With three child widgets, index 5 is row 2.
  int childCount() const override { return QAccessibleWidget::childCount() + panel()->accessibleRowCount(); }
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    return panel()->rowAccessible(index - widgets);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // A row element of another panel is not a child of this one and gives -1.
    if (const auto* row = dynamic_cast<const HintRowAccessible*>(child))
      return row->panel() == panel() ? QAccessibleWidget::childCount() + row->index() : -1;
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  HintPanel* panel() const { return static_cast<HintPanel*>(widget()); }
};

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* hintPanelAccessibleFactory(const QString&, QObject* object) {
  if (auto* panel = qobject_cast<HintPanel*>(object)) return new HintPanelAccessible(panel);
  return nullptr;
}

void installAccessibleFactory() {
  // The static makes the installation happen once, however many panels are created.
  static const bool installed = [] {
    QAccessible::installFactory(hintPanelAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

HintPanel::HintPanel(std::shared_ptr<platform::PanelWindowing> windowing, QWidget* parent)
    : FloatingPanel(std::move(windowing), Kind::utility, Shape{8, false}, parent) {
  // The panel never becomes the active window: without this, no tool tip would show.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  installAccessibleFactory();
  setMouseTracking(true);
  setObjectName(QStringLiteral("hint-window"));
  setWindowTitle(QStringLiteral("Orvane Hints"));
  setMinimumSize(int(kMinimumWidth), 40);
  resize(int(kDefaultWidth), 270);
  m_closeButton = new HintCloseButton(this);
  connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
    if (m_controller) m_controller->closeButtonPressed();
  });
  // Paints nothing itself: the painter draws the legend, and this widget only lends that place a
  // name and a rectangle. Being transparent for the mouse, it lets presses through to the panel.
  m_shortcutBar = new QWidget(this);
  m_shortcutBar->setObjectName(QStringLiteral("hint-search-shortcut-bar"));
  m_shortcutBar->setAccessibleName(hintSearchShortcutBarAccessibilityLabel());
  m_shortcutBar->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_shortcutBar->hide();
  // The debug block reads as one element, for assistive tools and for tests.
  m_debugInfo = new QWidget(this);
  m_debugInfo->setObjectName(QStringLiteral("hint-window-debug-info"));
  m_debugInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_debugInfo->hide();
  m_monotonic.start();
  // Whole milliseconds, rounded down: 60 frames a second would give 16.
  m_frameTimer.setInterval(int(1000 / HintCountdownLook::kFramesPerSecond));
  // updateAnimation() runs on every tick, so the timer stops itself once nothing moves any more.
  connect(&m_frameTimer, &QTimer::timeout, this, [this] {
    update();
    updateAnimation();
  });
}

HintPanel::~HintPanel() {
  // Qt's registry holds the row elements under these ids, so they are deleted through it. An id of
  // 0 is a place nobody has asked about.
  for (unsigned id : m_rowAccessibles) {
    if (id) QAccessible::deleteAccessibleInterface(id);
  }
}

// As wide as the widest key path, but at most 40 percent of the width between the margins. With
// margins of 10, a panel 400 wide would allow 152. The inner max keeps the upper bound from
// falling below the minimum on a narrow panel, which std::clamp does not permit.
double HintPanel::keyColumnWidth() const {
  constexpr double minimum = HintPanelPainter::kMinimumKeyColumn;
  return std::clamp(m_widestKeyPath, minimum, std::max(minimum, 0.4 * (width() - 2 * kHorizontalMargin)));
}

// Translates a row number into a place among the items, since items can also be entries that are
// not rows. The pointer belongs to the current state and should not be kept across a render().
const HintWindowRow* HintPanel::accessibleRow(int index) const {
  if (index < 0 || index >= accessibleRowCount()) return nullptr;
  return m_state.items[static_cast<size_t>(m_rowItems[static_cast<size_t>(index)])].row();
}

QString HintPanel::accessibleRowLabel(int index) const {
  const HintWindowRow* row = accessibleRow(index);
  if (!row) return QString();
  return m_state.layoutStyle == HintWindowLayoutStyle::classic ? HintViewTexts::classicRowAccessibilityLabel(*row)
                                                               : HintViewTexts::rowAccessibilityLabel(*row);
}

// Adds up the heights of the items before the row, then cuts the result to the visible part of the
// list. The starting height must match the one in toolTipAt(), or assistive tools and tool tips
// would disagree about where a row is.
QRect HintPanel::accessibleRowRect(int index) const {
  if (index < 0 || index >= accessibleRowCount()) return {};
  const int itemIndex = m_rowItems[static_cast<size_t>(index)];
  double y = kChromeHeight + kListInset / 2 - m_scrollOffset;
  double h = 0;
  for (int i = 0; i <= itemIndex; ++i) {
    h = HintPanelPainter::itemHeight(m_state.items[static_cast<size_t>(i)], m_state.layoutStyle);
    // On the last pass h is the row's own height and is not added. Heights 20, 30 and 25 put the
    // third row 50 below the start, 25 high.
    if (i < itemIndex) y += h;
  }
  const QRectF list(0, kChromeHeight, width(), m_state.scrollContentHeight);
  const QRectF local = QRectF(kHorizontalMargin / 2, y, width() - kHorizontalMargin, h).intersected(list);
  if (local.isEmpty()) return {};
  return QRect(mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

// Creates the element on the first request and finds it by its id afterwards, so asking twice for
// a row gives the same element.
QAccessibleInterface* HintPanel::rowAccessible(int index) const {
  if (index < 0 || index >= accessibleRowCount()) return nullptr;
  // The gap is filled with 0, which keeps each id at the index of its row even when a later row is
  // asked for first.
  if (m_rowAccessibles.size() <= static_cast<size_t>(index)) m_rowAccessibles.resize(static_cast<size_t>(index) + 1, 0);
  unsigned& id = m_rowAccessibles[static_cast<size_t>(index)];
  if (!id) id = QAccessible::registerAccessibleInterface(new HintRowAccessible(const_cast<HintPanel*>(this), index));
  return QAccessible::accessibleInterface(id);
}

// Needs m_rowItems to match m_state already, so render() calls it after indexing the rows.
void HintPanel::updateAccessibleRows() {
  // Nobody asked and nobody listens: nothing to keep up to date.
  if (!QAccessible::isActive() && m_rowAccessibles.empty()) {
    m_rowIdentities.clear();
    return;
  }
  // The addresses are only compared and never followed, so those kept from the last state may
  // outlast its rows.
  std::vector<const void*> identities;
  identities.reserve(m_rowItems.size());
  for (int item : m_rowItems) identities.push_back(m_state.items[static_cast<size_t>(item)].row());
  if (identities == m_rowIdentities) return;
  m_rowIdentities = std::move(identities);
  // Elements beyond the rows go; the others now speak for whatever row is at their place.
  const size_t count = m_rowItems.size();
  bool changed = false;
  // Must run before the resize below, which drops the ids that are needed to delete the elements.
  for (size_t i = count; i < m_rowAccessibles.size(); ++i) {
    if (!m_rowAccessibles[i]) continue;
    QAccessible::deleteAccessibleInterface(m_rowAccessibles[i]);
    changed = true;
  }
  if (m_rowAccessibles.size() > count) m_rowAccessibles.resize(count);
  for (unsigned id : m_rowAccessibles) {
    if (!id) continue;
    changed = true;
    QAccessibleEvent nameChanged(QAccessible::accessibleInterface(id), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
  }
  if (QAccessible::isActive() && (changed || count > 0)) {
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
}

// Names the screen that holds the active window: the one containing the window's centre, otherwise
// the one it overlaps most. Gives nothing when no active window is known or none of the screens
// can be settled on.
std::optional<QString> HintPanel::keyboardFocusScreenName() const {
  const auto focus = m_activeWindowFrame ? m_activeWindowFrame() : std::nullopt;
  if (!focus) return std::nullopt;
  // An empty list of screens means that the window may be on any of them.
  const QList<QScreen*> candidates = focus->screens.isEmpty() ? QGuiApplication::screens() : focus->screens;
  const QRect& window = focus->frame;
  if (window.isEmpty()) {
    // Another X screen with no active window there still holds the focus.
    if (focus->screens.isEmpty()) return std::nullopt;
    return screenKey(candidates.front());
  }
  // Device pixels to the screens' coordinates.
  const double ratio = qGuiApp->devicePixelRatio();
  // At a ratio of 2, a window at 1000, 200 of size 800 by 600 becomes 500, 100 and 400 by 300.
  const QRectF frame(window.x() / ratio, window.y() / ratio, window.width() / ratio, window.height() / ratio);
  QScreen* best = nullptr;
  double bestArea = 0;
  for (QScreen* screen : candidates) {
    if (screen->geometry().contains(frame.center().toPoint())) return screenKey(screen);
    const QRectF overlap = frame.intersected(QRectF(screen->geometry()));
    // Without an overlap the area is 0, which is not above the starting best, so a screen the
    // window doesn't touch is never picked here.
    if (overlap.width() * overlap.height() > bestArea) {
      bestArea = overlap.width() * overlap.height();
      best = screen;
    }
  }
  // A window outside all of the screens named with it still belongs to them, so the first one
  // stands in.
  if (!best && !focus->screens.isEmpty()) best = candidates.front();
  return best ? std::optional<QString>(screenKey(best)) : std::nullopt;
}

// Expects a name as screenKey() makes it. A name that fits no current screen changes nothing.
void HintPanel::setPresentationScreen(const QString& name) {
  QScreen* current = screen();
  for (QScreen* target : QGuiApplication::screens()) {
    if (screenKey(target) != name) continue;
    // Monitors of one X screen share its coordinates: the frame picks one.
    // Another X screen is another root, which only a new native window reaches.
    if (!current || !current->virtualSiblings().contains(target)) QWidget::setScreen(target);
    return;
  }
}

void HintPanel::setFrame(const QRectF& frame) {
  // Keeps move and resize events that arrive during the call from being reported as the user's
  // doing.
  m_applyingFrame = true;
  // Whole pixels, keeping the size: an aligned rectangle could grow by one.
  moveTo(QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height())));
  m_applyingFrame = false;
}

// Before the panel is shown, the request is shifted by the displacement learned from earlier
// presentations. With a learned offset of 2, 24, a panel meant for 100, 100 asks for 98, 76 and
// the window manager's frame brings it to the right place. The request is kept so that moveEvent()
// can check the outcome.
void HintPanel::moveTo(const QRect& frame) {
  QRect request = frame;
  if (QWidget::isVisible()) {
    // A visible panel is moved directly, so an older request must not be compared with the move
    // this causes.
    m_requestedMapPosition.reset();
  } else {
    request.translate(-m_mapOffset);
    m_requestedMapPosition = request.topLeft();
  }
  setGeometry(request);
}

void HintPanel::showWithoutActivating() {
  FloatingPanel::showWithoutActivating();
  updateAnimation();
}

void HintPanel::hide() {
  QWidget::hide();
  updateAnimation();
}

std::optional<QString> HintPanel::screenName() const {
  if (!QWidget::isVisible()) return std::nullopt;
  if (QScreen* s = screen()) return screenKey(s);
  return std::nullopt;
}

std::vector<HintScreenInfo> HintPanel::screens() const {
  std::vector<HintScreenInfo> out;
  for (QScreen* s : QGuiApplication::screens())
    out.push_back({screenKey(s), QRectF(s->geometry()), QRectF(platform::usableScreenArea(*s))});
  return out;
}

QPointF HintPanel::pointerLocation() const { return QPointF(QCursor::pos()); }

bool HintPanel::isPrimaryButtonPressed() const { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

double HintPanel::animationNow() const {
  // Seconds in both cases; the panel's own clock counts in milliseconds.
  return m_animationClock ? m_animationClock() : m_monotonic.elapsed() / 1000.0;
}

// Does nothing when the target stays the same, so rendering again in the middle of a fade doesn't
// restart it.
void HintPanel::Fade::retarget(double target, double seconds, double now) {
  if (target == to) return;
  // Must come first, because value() reads the fields overwritten below. Starting from the present
  // value lets a fade turn round halfway without a jump.
  from = value(now);
  to = target;
  duration = seconds;
  start = now;
}

// Eases in and out: a quarter of the way through the time gives 0.125 of the change, three
// quarters give 0.875. A duration of 0 means the target applies at once.
double HintPanel::Fade::value(double now) const {
  if (duration <= 0) return to;
  const double t = std::clamp((now - start) / duration, 0.0, 1.0);
  const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
  return from + (to - from) * eased;
}

bool HintPanel::Fade::isRunning(double now) const { return duration > 0 && now - start < duration; }

// Takes over a new state. The steps build on each other: the fades compare with their previous
// targets, the row index must be ready before the accessible rows are updated, and the scroll
// offset is limited last, against the new content.
void HintPanel::render(const HintWindowViewState& state) {
  const bool wasVisible = QWidget::isVisible();
  m_state = state;
  // Fades only on screen; a hidden panel takes the new look at once.
  const double now = animationNow();
  m_anchorFade.retarget(m_state.showsPlacementAnchor ? 1 : 0, wasVisible ? 0.14 : 0, now);
  // Without a countdown the bar keeps its last target, so its opacity isn't faded towards a
  // made-up value.
  if (m_state.tapTimeoutPresentation)
    m_barFade.retarget(HintCountdownLook::barOpacity(m_state.tapTimeoutPresentation->emphasis), wasVisible ? 0.12 : 0,
                       now);
  // Switched without a fade when motion is to be reduced.
  m_searchFade.retarget(m_state.isSearchMode() ? 1 : 0, wasVisible && !m_reduceMotion ? 0.16 : 0, now);
  m_hintFade.retarget(m_state.searchTriggerKeyName ? 1 : 0, wasVisible ? 0.16 : 0, now);
  // The last query and key name are kept so that the header still has something to draw while they
  // fade out.
  if (m_state.searchQuery) m_lastQuery = *m_state.searchQuery;
  if (m_state.searchTriggerKeyName) m_lastSearchKeyName = *m_state.searchTriggerKeyName;
  setAccessibleName(HintViewTexts::headerAccessibilityLabel(m_state));
  m_shortcutBar->setVisible(m_state.isSearchMode());
  placeShortcutBar();
  if (m_state.debugInfo) m_debugInfo->setAccessibleName(m_state.debugInfo->accessibilityLabel());
  m_debugInfo->setVisible(m_state.debugInfo.has_value());
  if (!m_state.contentScrolls) m_scrollOffset = 0;
  // Stays 0 in the classic layout, where keyColumnWidth() then gives its minimum.
  m_widestKeyPath = 0;
  m_rowItems.clear();
  for (size_t i = 0; i < m_state.items.size(); ++i) {
    if (const auto* row = m_state.items[i].row()) {
      m_rowItems.push_back(static_cast<int>(i));
      if (m_state.layoutStyle == HintWindowLayoutStyle::modern)
        m_widestKeyPath = std::max(m_widestKeyPath, HintPanelPainter::keyPathWidth(row->keyTokens));
    }
  }
  updateAccessibleRows();
  // The new list may be shorter than the old one, so the old offset is put through the limits
  // again.
  setScrollOffset(m_scrollOffset);
  updateAnimation();
  if (QWidget::isVisible()) update();
}

void HintPanel::setScrollOffset(double offset) {
  // Content 500 high in a space of 300 scrolls by at most 200. Shorter content gives 0 and not a
  // negative limit, which the clamp could not take.
  const double maximum = std::max(0.0, listContentHeight() - m_state.scrollContentHeight);
  m_scrollOffset = std::clamp(offset, 0.0, maximum);
  if (QWidget::isVisible()) update();
}

// The full height of the scrolled content, with the debug block after the rows. Its text wraps, so
// its height depends on the panel's present width.
double HintPanel::listContentHeight() const {
  double h = kListInset;
  for (const auto& item : m_state.items) h += HintPanelPainter::itemHeight(item, m_state.layoutStyle);
  if (m_state.debugInfo)
    h += kDebugSpacing + m_state.debugInfo->estimatedDisplayHeight(width() - kDebugWidthInset, debugTextMetrics());
  return h;
}

void HintPanel::updateAnimation() {
  // The countdown is the only thing that redraws on its own, and only while
  // it runs on a visible panel.
  const double now = animationNow();
  const bool ticking = QWidget::isVisible() && (HintCountdownLook::isTicking(m_state.tapTimeoutPresentation) ||
                                                m_anchorFade.isRunning(now) || m_barFade.isRunning(now) ||
                                                m_searchFade.isRunning(now) || m_hintFade.isRunning(now));
  // Started only when idle: starting a running timer again would restart its interval, and calls
  // coming often enough could keep it from firing.
  if (ticking && !m_frameTimer.isActive()) m_frameTimer.start();
  if (!ticking && m_frameTimer.isActive()) m_frameTimer.stop();
}

void HintPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double width = this->width();
  const QPalette& palette = this->palette();
  paintSurface(p, ui::SystemColors::windowBackground(palette), ui::SystemColors::separator(palette), 0.94);

  // The countdown runs on the date and time, the fades on the animation clock; the two are not
  // interchangeable. Without a countdown the progress counts as full.
  const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
  const double progress = m_state.tapTimeoutPresentation ? m_state.tapTimeoutPresentation->progress(now) : 1;
  // Read once, so that all the fades in one frame are drawn for the same moment.
  const double animationTime = animationNow();
  HintPanelPainter painter(p, m_state, palette, width, m_barFade.value(animationTime), keyColumnWidth());
  const HintHeaderMotion motion{m_searchFade.value(animationTime), m_hintFade.value(animationTime),
                                m_lastSearchKeyName, m_lastQuery};
  painter.header(progress, motion, m_lastHeader);
  painter.separatorLine(kHeaderHeight);
  painter.list(kChromeHeight, m_scrollOffset, progress);
  if (m_state.isSearchMode()) painter.legend(kChromeHeight + m_state.scrollContentHeight);
  if (m_state.contentScrolls) painter.scrollIndicator(kChromeHeight, listContentHeight(), m_scrollOffset);
  // Painted last, so it lies over everything else.
  painter.placementAnchor(m_anchorFade.value(animationTime));
  // The frame that ends the last fade also ends the redraws.
  updateAnimation();
  if (onPainted) onPainted();
}

QRectF HintPanel::closeButtonRect() const { return QRectF(m_closeButton->geometry()); }

QRectF HintPanel::copyButtonRect() const {
  return HintPanelPainter::copyButtonRect(m_state, kChromeHeight, m_scrollOffset, width());
}

void HintPanel::placeShortcutBar() {
  m_shortcutBar->setGeometry(
      QRectF(0, kChromeHeight + m_state.scrollContentHeight + kLineHeight, width(), kLegendHeight).toAlignedRect());
  if (m_state.debugInfo) {
    const double top = copyButtonRect().top() - 6;  // the block's title row
    // Keeps at least one pixel of height when the block starts below the panel's lower edge: a top
    // of 300 in a panel 270 high gives 1, not -30.
    m_debugInfo->setGeometry(QRectF(0, top, width(), std::max(1.0, height() - top)).toAlignedRect());
  }
}

// A press is tried as a resize at an edge first, then as a click on the copy button, and otherwise
// moves the panel. Only the left button counts.
void HintPanel::mousePressEvent(QMouseEvent* event) {
  const QPointF position = event->position();
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // If an earlier drag never saw its release, the controller is told of its end before a new one
  // begins.
  endDrag();
  // What moves the panel from here on is the user's drag.
  m_requestedMapPosition.reset();
  // The frame the panel has on screen, as the press itself tells it (where
  // the pointer is, less where it is in the panel): the toolkit's geometry
  // can lag behind the window manager's last answer after a presentation.
  const QRectF startFrame(event->globalPosition() - position, QSizeF(size()));
  if (auto edge = HintPanelGeometry::resizeEdge(position, size())) {
    m_drag = Drag{*edge, startFrame, event->globalPosition()};
    if (m_controller) {
      // endDrag() makes the two matching calls, so the controller sees each resize begin and end.
      m_controller->resizeInteractionChanged(true);
      m_controller->windowWillStartLiveResize();
    }
    setCursor(Qt::SizeHorCursor);
    return;
  }
  if (copyButtonRect().contains(position) && m_state.debugInfo) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(m_state.debugInfo->copyText());
    return;
  }
  // The background moves the panel.
  m_drag = Drag{std::nullopt, startFrame, event->globalPosition()};
  if (m_controller) m_controller->windowWillMove();
}

// Without a drag this only updates the cursor. The frames set here are not flagged as the panel's
// own, so the controller hears of them as the user's moves and resizes.
void HintPanel::mouseMoveEvent(QMouseEvent* event) {
  // A drag whose release went elsewhere ends at the first motion without the button.
  if (m_drag && !(event->buttons() & Qt::LeftButton)) endDrag();
  if (!m_drag) return updateCursor(event->position());
  // Measured from the press and not from the previous event, so rounding to whole pixels doesn't
  // add up over a long drag.
  const QPointF offset = event->globalPosition() - m_drag->initialMouse;
  if (m_drag->edge) {
    // Only the horizontal part counts: the panel is resized in width alone.
    setGeometry(HintPanelGeometry::draggedFrame(*m_drag->edge, m_drag->initialFrame, offset.x()).toAlignedRect());
    setCursor(Qt::SizeHorCursor);
  } else {
    const QRectF wanted = m_drag->initialFrame.translated(offset);
    // The controller may answer with another frame than the pointer asks for.
    setGeometry((m_controller ? m_controller->frameForUserDrag(wanted, event->globalPosition()) : wanted).toRect());
  }
}

void HintPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) endDrag();
  updateCursor(event->position());
}

// Does nothing without a drag, so the press, move, release and hide handlers can all call it
// freely. Only a resize is reported as ended.
void HintPanel::endDrag() {
  if (!m_drag) return;
  const bool resizing = m_drag->edge.has_value();
  // Cleared before the controller is told, so that a call leading back here, such as one that
  // hides the panel, doesn't report the end twice.
  m_drag.reset();
  if (resizing && m_controller) {
    m_controller->resizeInteractionChanged(false);
    m_controller->windowDidEndLiveResize();
  }
}

void HintPanel::wheelEvent(QWheelEvent* event) {
  if (!m_state.contentScrolls) return;
  const QPoint pixels = event->pixelDelta();
  // Touchpads give pixels, which are used as they are. A wheel gives 120 per notch, which makes
  // three rows: one notch down gives a negative delta and so raises the offset by three rows.
  const double delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 3 * kRowHeight;
  setScrollOffset(m_scrollOffset - delta);
}

void HintPanel::enterEvent(QEnterEvent* event) {
  if (m_controller) m_controller->mouseEntered();
  updateCursor(event->position());
}

void HintPanel::leaveEvent(QEvent*) {
  unsetCursor();
  if (m_controller) m_controller->mouseExited();
}

// The same edge test as in mousePressEvent(), so the resize cursor shows exactly where a press
// would start a resize.
void HintPanel::updateCursor(const QPointF& position) {
  if (HintPanelGeometry::resizeEdge(position, size()))
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
}

void HintPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!QWidget::isVisible()) return;
  if (m_requestedMapPosition) {
    // The window manager's answer as the panel comes up: a small displacement
    // is the frame it adds (a user's move through it goes further). The panel
    // goes where it was meant to be, and later presentations ask for less.
    const QPoint requested = *std::exchange(m_requestedMapPosition, std::nullopt);
    // On a first presentation, a request for 100, 100 that ends up at 102, 124 gives 2, 24. That
    // becomes the learned offset, and the panel is moved back to 100, 100.
    const QPoint displacement = pos() - requested;
    constexpr int kMostFrame = 64;
    // A displacement equal to the learned one means the panel is already where it should be, and a
    // larger one than the limit is no window frame; both go on as ordinary moves.
    if (displacement != m_mapOffset && std::abs(displacement.x()) <= kMostFrame &&
        std::abs(displacement.y()) <= kMostFrame) {
      // Uses the old offset to undo the shift made in moveTo(), so it has to be computed before
      // the new one is stored.
      const QRect meant(requested + m_mapOffset, size());
      m_mapOffset = displacement;
      // The earlier value is put back rather than false, because this can run inside a setFrame()
      // that still needs the flag.
      const bool applying = std::exchange(m_applyingFrame, true);
      moveTo(meant);
      m_applyingFrame = applying;
      // Not a move of the user's; but a press lands where the panel is now.
      if (m_controller) m_controller->windowDidMove();
      return;
    }
  }
  if (!m_applyingFrame && m_controller) m_controller->windowDidMove();
}

void HintPanel::resizeEvent(QResizeEvent* event) {
  FloatingPanel::resizeEvent(event);
  // Half the header less half the 20-pixel button centres it vertically.
  m_closeButton->move(int(width() - kHorizontalMargin - 18), int(kHeaderHeight / 2 - 10));
  placeShortcutBar();
  if (!m_applyingFrame && m_controller && QWidget::isVisible()) m_controller->windowDidResize();
}

void HintPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateAnimation();
  // Told once the window system has the panel on screen.
  if (QWindow* window = windowHandle()) {
    // Taken off first, so that several shows without an expose in between leave a single filter.
    // This can't be done in the constructor, since the native window may not exist yet.
    window->removeEventFilter(this);
    window->installEventFilter(this);
  }
}

bool HintPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
    // Only the first expose after a show counts; later ones, as when another window uncovers the
    // panel, are not an appearance.
    watched->removeEventFilter(this);
    // After the expose is handled: the controller may draw and resize.
    QTimer::singleShot(0, this, [this] {
      // Checked again because the panel may have been hidden before the timer ran.
      if (m_controller && QWidget::isVisible()) m_controller->windowDidAppear();
    });
  }
  return FloatingPanel::eventFilter(watched, event);
}

void HintPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden panel may never see the button's release, so the drag ends here and the controller
  // isn't left in a resize.
  endDrag();
  updateAnimation();
}

// An empty answer means no tip. The rows are walked in the same way as in accessibleRowRect(),
// adding each item's height until one contains the position.
QString HintPanel::toolTipAt(const QPointF& position) const {
  if (position.y() < kHeaderHeight && m_state.searchTriggerKeyName)
    return position.x() > width() / 2 ? HintViewTexts::searchTriggerHint(*m_state.searchTriggerKeyName) : QString();
  if (copyButtonRect().contains(position)) return QStringLiteral("Copy debug info");
  double y = kChromeHeight + kListInset / 2 - m_scrollOffset;
  for (const auto& item : m_state.items) {
    const auto* row = item.row();
    const double h = HintPanelPainter::itemHeight(item, m_state.layoutStyle);
    // The last condition leaves out the parts of rows that lie below the visible list, where the
    // legend is.
    if (row && position.y() >= y && position.y() < y + h && position.y() < kChromeHeight + m_state.scrollContentHeight) {
      // The accessory symbol's column, left of the chevron's.
      const double accessoryRight = width() - 2 * kHorizontalMargin;
      // The symbol's column is 26 wide: with margins of 10, a panel 400 wide has it between 354
      // and 380.
      if (row->accessorySystemImageName && position.x() > accessoryRight - 10 - 16 && position.x() < accessoryRight)
        return row->accessoryHelpText.value_or(QString());
      return HintViewTexts::rowToolTip(*row);
    }
    // Items that are not rows have no tip but still take up height, so they are added too.
    y += h;
  }
  return QString();
}

bool HintPanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Worked out anew for each request, because the rows are painted and have no widgets to carry
    // tips. An empty text also takes down a tip still showing for another row.
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}
