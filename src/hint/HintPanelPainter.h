#pragma once
// Draws the hint panel's content from a HintWindowViewState: the header with
// its key path, prompt and search hint, the rows in the modern or classic
// layout, the debug block, the search legend, the scroll indicator and the
// placement anchor. Sizes come from HintPanelMetrics, the same the controller
// sizes the window with; colours and symbols from the kit (ui::SystemColors,
// ui::symbolPixmap).
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "hint/HintWindowViewState.h"

// Where the header's transitions stand, and what they fade out from.
struct HintHeaderMotion {
  double search = 0;       // 0 normal prompt, 1 search prompt
  double hintOpacity = 0;  // the search key hint
  QString hintKeyName;
  QString query;
};

// The header's magnifiers as a frame drew them: the hint's own (when the hint
// shows), the search prompt's resting place, and the prompt's icon on its way
// there (none outside search mode).
struct HintSearchIconPlacement {
  QPointF center;
  double size = 0;
  double opacity = 0;
};
struct HintHeaderGeometry {
  std::optional<QPointF> hintIcon;
  QPointF promptIcon;
  std::optional<HintSearchIconPlacement> movingIcon;
};

class HintPanelPainter {
 public:
  // The modern rows' key column: at least this wide.
  static constexpr double kMinimumKeyColumn = 54;

  HintPanelPainter(QPainter& painter, const HintWindowViewState& state, const QPalette& palette, double width,
                   double barOpacity, double keyColumn);

  // The header: the key path, the prompt ("Ready" or the search prompt, which
  // cross-fade as search mode changes), the search key hint and the countdown
  // bar. The search prompt's magnifier glides in from the hint's one.
  void header(double progress, const HintHeaderMotion& motion, HintHeaderGeometry& out);
  void separatorLine(double y);
  // The rows from `top`, scrolled by `scrollOffset`, then the debug block.
  void list(double top, double scrollOffset, double progress);
  // The search legend: its separator at `y`, the shortcuts under it.
  void legend(double y);
  // A thin overlay scroll indicator beside the list.
  void scrollIndicator(double top, double contentHeight, double scrollOffset);
  // The placement anchor at the top centre, `visibility` 0…1 (it fades in and grows).
  void placementAnchor(double visibility);

  // The height of a row or separator in the list.
  static double itemHeight(const HintWindowListItem& item, HintWindowLayoutStyle style);
  // The natural width of a key path's caps.
  static double keyPathWidth(const QStringList& tokens);
  // Where the debug block's copy button is, for a list starting at `top`.
  static QRectF copyButtonRect(const HintWindowViewState& state, double top, double scrollOffset, double width);
  // The font the debug block's values are drawn in, as its height is reckoned.
  static HintWindowDebugInfo::TextMetrics debugTextMetrics();

 private:
  double keyCap(double x, double centerY, QString text, bool primary, bool draw = true,
                std::optional<double> fixedWidth = std::nullopt);
  double miniKeyCap(double x, double centerY, const QString& text, double height);
  void text(const QRectF& rect, const QString& text, const QFont& font, const QColor& color, bool allowRich = false);
  void symbol(const QString& name, const QPointF& center, double size, const QColor& color);
  double modernRow(const HintWindowRow& row, double y);
  void previewLine(const std::vector<HintChildPreview>& previews, int hidden, double x, double centerY,
                   double capHeight);
  double classicRow(const HintWindowRow& row, double y);
  double debugBlock(const HintWindowDebugInfo& info, double y);

  QPainter& p;
  const HintWindowViewState& s;
  QColor m_label, m_secondary, m_tertiary, m_separator, m_controlBackground, m_background, m_accent, m_selection,
      m_shadow;
  double m_width;
  double m_barOpacity;
  double m_keyColumn;
};
