#pragma once
// The hint panel window: a floating tool window that never takes the focus,
// drawn in one pass from HintWindowViewState. It reports moves, resizes, the
// pointer and the close button to HintWindowController, which owns every
// decision; the edges resize the width only.
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "hint/HintPanelGeometry.h"
#include "hint/HintPanelPainter.h"
#include "hint/HintWindowController.h"
#include "platform/Screens.h"
#include "ui/FloatingPanel.h"

class QAbstractButton;
class QAccessibleInterface;

class HintPanel final : public ui::FloatingPanel, public HintPanelHost {
  Q_OBJECT

 public:
  // The window system keeps the panel on every workspace and tells whether it
  // may be translucent.
  explicit HintPanel(std::shared_ptr<platform::PanelWindowing> windowing, QWidget* parent = nullptr);
  ~HintPanel() override;

  // The controller that receives the panel's events (set once).
  void setController(HintWindowController* controller) { m_controller = controller; }
  const HintWindowViewState& state() const { return m_state; }
  // The clock the countdown bar reads (tests and screenshots fix it).
  void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }
  // The monotonic clock, in seconds, the panel's fades and glides read (tests
  // step it by hand).
  void setAnimationClock(std::function<double()> seconds) { m_animationClock = std::move(seconds); }
  // The desktop's "reduce motion" choice: search mode then switches at once.
  void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
  // Whether the panel redraws on its own right now (countdown, fades, glides).
  bool isAnimating() const { return m_frameTimer.isActive(); }
  // How far the header has gone into search mode (0 normal, 1 search).
  double searchTransition() const { return m_searchFade.value(animationNow()); }
  // The opacity of the "Press <key> to search" hint.
  double searchHintOpacity() const { return m_hintFade.value(animationNow()); }
  // The header's magnifiers as the last frame drew them: the hint's own (when
  // the hint shows), the search prompt's resting place, and the prompt's icon
  // on its way there (none outside search mode).
  using SearchIconPlacement = HintSearchIconPlacement;
  using HeaderGeometry = HintHeaderGeometry;
  const HeaderGeometry& lastHeader() const { return m_lastHeader; }
  // The list's scroll position in points.
  double scrollOffset() const { return m_scrollOffset; }
  void setScrollOffset(double offset);
  // Called after each paint (benchmarks wait for the first frame).
  std::function<void()> onPainted;

  // HintPanelHost
  bool isVisible() const override { return QWidget::isVisible(); }
  QRectF frame() const override { return QRectF(geometry()); }
  void setFrame(const QRectF& frame) override;
  void showWithoutActivating() override;
  void hide() override;
  std::optional<QString> screenName() const override;
  std::vector<HintScreenInfo> screens() const override;
  // The monitor of the desktop's active window (see setActiveWindowFrame).
  std::optional<QString> keyboardFocusScreenName() const override;
  void setPresentationScreen(const QString& name) override;
  // Where the window with the keyboard focus is, in device pixels; without
  // it, the panel opens on the pointer's monitor.
  void setActiveWindowFrame(std::function<std::optional<platform::FocusedWindowPlace>()> frame) {
    m_activeWindowFrame = std::move(frame);
  }
  QPointF pointerLocation() const override;
  bool isPrimaryButtonPressed() const override;
  std::uintptr_t nativeWindow() const override { return static_cast<std::uintptr_t>(internalWinId()); }
  HintWindowDebugInfo::TextMetrics debugTextMetrics() const override { return HintPanelPainter::debugTextMetrics(); }
  void render(const HintWindowViewState& state) override;

  // The modern rows' key column: the widest key path listed, at least 54
  // points, at most 40 % of the content width.
  double keyColumnWidth() const;

  // The rows as accessible elements (children of the panel's own element,
  // after its child widgets), made when an assistive tool asks for them.
  int accessibleRowCount() const { return static_cast<int>(m_rowItems.size()); }
  const HintWindowRow* accessibleRow(int index) const;
  QString accessibleRowLabel(int index) const;
  // In global coordinates; empty when scrolled out of the list.
  QRect accessibleRowRect(int index) const;
  QAccessibleInterface* rowAccessible(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The user's drag: of a side edge (the width), or of the background (the
  // place). The panel follows the pointer itself: window managers that take
  // the keyboard for a move of their own cannot while a key sequence holds it.
  struct Drag {
    std::optional<HintPanelGeometry::ResizeEdge> edge;  // none: a move
    QRectF initialFrame;
    QPointF initialMouse;  // global
  };
  // Ends the drag under way, if any: the button is up, or the panel went
  // away under it (then no release comes).
  void endDrag();
  void updateCursor(const QPointF& position);
  void updateAnimation();
  QRectF closeButtonRect() const;
  QRectF copyButtonRect() const;
  void placeShortcutBar();
  double listContentHeight() const;
  QString toolTipAt(const QPointF& position) const;
  // The row items' list positions changed: stale row elements go.
  void updateAccessibleRows();

  HintWindowController* m_controller = nullptr;
  std::function<std::optional<platform::FocusedWindowPlace>()> m_activeWindowFrame;
  HintWindowViewState m_state;
  std::function<QDateTime()> m_now;
  std::optional<Drag> m_drag;
  bool m_applyingFrame = false;
  // Asks the window system for `frame`; for a hidden panel, less the window
  // manager's known displacement, so that the panel lands there.
  void moveTo(const QRect& frame);
  // Some window managers (i3) put a window that comes on screen beside the
  // place asked for, by the frame they give it (a shown window goes where it
  // is asked): learnt from their answer as the panel comes up, put right at
  // once, and taken off every later presentation.
  QPoint m_mapOffset;
  std::optional<QPoint> m_requestedMapPosition;  // asked for while hidden
  double m_scrollOffset = 0;
  double animationNow() const;
  // A value easing towards its target over a short time (ease in and out).
  struct Fade {
    double from = 0, to = 0, duration = 0, start = 0;
    void retarget(double target, double seconds, double now);
    double value(double now) const;
    bool isRunning(double now) const;
  };
  std::function<double()> m_animationClock;
  QElapsedTimer m_monotonic;
  bool m_reduceMotion = false;
  Fade m_anchorFade;
  Fade m_barFade;
  Fade m_searchFade;
  Fade m_hintFade;
  // What the header fades out from: the last query and search key shown.
  QString m_lastQuery;
  QString m_lastSearchKeyName;
  HeaderGeometry m_lastHeader;
  QTimer m_frameTimer;
  QAbstractButton* m_closeButton = nullptr;
  QWidget* m_shortcutBar = nullptr;  // the search legend's accessible stand-in
  QWidget* m_debugInfo = nullptr;    // the debug block's accessible stand-in
  double m_widestKeyPath = 0;
  std::vector<int> m_rowItems;  // positions of the row items in m_state.items
  std::vector<const void*> m_rowIdentities;  // the rows the row elements stood for
  mutable std::vector<unsigned> m_rowAccessibles;  // QAccessible ids, 0 when not made
};
