#pragma once
// The window's in-window panels. WindowTrailingPanelView slides a panel in
// from the trailing edge over a dimming scrim; the panel's leading edge can
// be dragged to resize it within a range, and a click on the scrim runs the
// caller's action (it never closes the panel itself). WindowCenteredModalView
// shows a card centred over a scrim, sized to its content whenever that
// changes. Both cover the widget they are made in and follow its size.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "editor/window/PaneResizeDrag.h"
#include "editor/window/WindowPanelGeometry.h"

namespace editor {

class WindowTrailingPanelView : public QWidget {
 public:
  struct Options {
    std::optional<WidthRange> resizeRange;
    QMarginsF panelInsets;
    QString scrimAccessibilityIdentifier = QStringLiteral("window-trailing-panel-scrim");
    QString panelAccessibilityIdentifier = QStringLiteral("window-trailing-panel");
    std::function<void()> scrimAction;
    // The stored width: read on every layout, written once per drag.
    std::function<double()> width;
    std::function<void(double)> setWidth;
  };

  WindowTrailingPanelView(Options options, QWidget* parent);

  // The panel's content; the view owns it. Replaces (and deletes) the earlier one.
  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }
  QWidget* panel() const { return m_panel; }
  QWidget* resizeHandle() const { return m_handle; }
  void setPresented(bool presented, bool animated = true);
  bool isPresented() const { return m_presented; }
  void setWindowCornerRadius(double radius);
  // The panel's width in the current container.
  double panelWidth() const;
  WindowTrailingPanelGeometry& geometry() { return m_geometry; }
  // Lays the panel out at its final place now (ends a running slide).
  void layoutNow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect panelRect(double progress) const;
  void place();

  Options m_options;
  WindowTrailingPanelGeometry m_geometry;
  QWidget* m_panel;
  QWidget* m_handle;
  QPointer<QWidget> m_content;
  bool m_presented = false;
  double m_progress = 0;  // 0 hidden .. 1 shown
  double m_cornerRadius = 10;
  QVariantAnimation m_slide;
  PaneResizeDrag m_drag;
};

class WindowCenteredModalView : public QWidget {
 public:
  WindowCenteredModalView(std::function<void()> scrimAction, QWidget* parent);
  // The card's content; the view owns it. Replaces (and deletes) the earlier one.
  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }
  QWidget* card() const { return m_card; }
  void setPresented(bool presented);
  bool isPresented() const { return m_presented; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void place();

  std::function<void()> m_scrimAction;
  QWidget* m_card;
  QPointer<QWidget> m_content;
  bool m_presented = false;
};

}  // namespace editor
