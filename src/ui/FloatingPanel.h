#pragma once
// A floating panel: a frameless window that never takes the focus and stays
// above the other windows on every workspace. It is translucent only while a
// compositing manager draws it; without one it paints opaque, and a panel with
// rounded corners is cut to its shape. The hint panel and the toasts are built
// on it.
#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <memory>

#include "platform/PanelWindowing.h"

class QPainter;

namespace ui {

class FloatingPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Kind {
    // A tool window the window manager places and the user can move.
    utility,
    // Shown over everything without the window manager, letting clicks through.
    overlay,
  };
  struct Shape {
    qreal cornerRadius = 8;
    // Without a compositor: cut the window to its rounded corners (else square).
    bool roundedWithoutCompositor = false;
  };

  FloatingPanel(std::shared_ptr<platform::PanelWindowing> windowing, Kind kind, Shape shape, QWidget* parent = nullptr);

  // Whether the panel draws itself translucent (only with a compositor).
  bool isTranslucent() const { return m_translucent; }
  // Shows the panel without activating it; a utility panel is kept on every
  // workspace and apart from the app's other windows from its first show.
  virtual void showWithoutActivating();

 protected:
  // The panel's outline as painted: rounded while translucent or cut to shape.
  QPainterPath surfacePath() const;
  // Fills the outline (at `translucentOpacity` of the fill while translucent)
  // and strokes it with a one-pixel border.
  void paintSurface(QPainter& painter, const QColor& fill, const QColor& border, double translucentOpacity) const;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<platform::PanelWindowing> m_windowing;
  Kind m_kind;
  Shape m_shape;
  bool m_translucent = false;
};

}  // namespace ui
