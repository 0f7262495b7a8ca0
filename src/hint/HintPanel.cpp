#include "hint/HintPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>
#include <cmath>
#include <numeric>

#include "hint/HintApplicationIcons.h"

using namespace HintPanelMetrics;

namespace {

// Colours of the desktop palette in the roles the panel uses.
struct Colors {
  QColor label, secondary, tertiary, separator, controlBackground, background, accent;
  explicit Colors(const QPalette& p) {
    label = p.color(QPalette::WindowText);
    secondary = label;
    secondary.setAlphaF(0.62);
    tertiary = label;
    tertiary.setAlphaF(0.38);
    separator = label;
    separator.setAlphaF(0.16);
    controlBackground = p.color(QPalette::Base);
    background = p.color(QPalette::Window);
    accent = p.color(QPalette::Highlight);
  }
  static QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
  }
};

QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool monospace = false) {
  QFont f = monospace ? QFont(QStringLiteral("monospace")) : QApplication::font();
  if (monospace) f.setStyleHint(QFont::Monospace);
  f.setPixelSize(static_cast<int>(std::lround(pixelSize)));
  f.setWeight(weight);
  return f;
}

// Small vector symbols in the panel's style: drawn, so they stay crisp at any scale.
namespace Symbols {

void magnifier(QPainter& p, const QPointF& center, double size, const QColor& color) {
  p.save();
  QPen pen(color, std::max(1.2, size * 0.14));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double r = size * 0.32;
  const QPointF c = center + QPointF(-size * 0.08, -size * 0.08);
  p.drawEllipse(c, r, r);
  const QPointF from = c + QPointF(r * 0.72, r * 0.72);
  p.drawLine(from, from + QPointF(size * 0.26, size * 0.26));
  p.restore();
}

void chevronRight(QPainter& p, const QPointF& center, double size, const QColor& color) {
  p.save();
  QPen pen(color, std::max(1.3, size * 0.16));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  const double h = size * 0.36;
  const double w = size * 0.2;
  p.drawPolyline(QPolygonF{center + QPointF(-w, -h), center + QPointF(w, 0), center + QPointF(-w, h)});
  p.restore();
}

void xmarkCircle(QPainter& p, const QPointF& center, double size, const QColor& fill, const QColor& mark) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(center, size / 2, size / 2);
  QPen pen(mark, std::max(1.3, size * 0.12));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const double d = size * 0.18;
  p.drawLine(center + QPointF(-d, -d), center + QPointF(d, d));
  p.drawLine(center + QPointF(-d, d), center + QPointF(d, -d));
  p.restore();
}

void eyeSlash(QPainter& p, const QPointF& c, double size, const QColor& color) {
  p.save();
  QPen pen(color, std::max(1.2, size * 0.11));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath eye;
  const double w = size * 0.46, h = size * 0.28;
  eye.moveTo(c + QPointF(-w, 0));
  eye.quadTo(c + QPointF(0, -h * 1.6), c + QPointF(w, 0));
  eye.quadTo(c + QPointF(0, h * 1.6), c + QPointF(-w, 0));
  p.drawPath(eye);
  p.drawEllipse(c, size * 0.12, size * 0.12);
  p.drawLine(c + QPointF(-w * 0.8, -w * 0.8), c + QPointF(w * 0.8, w * 0.8));
  p.restore();
}

void uturnBackward(QPainter& p, const QPointF& c, double size, const QColor& color) {
  p.save();
  QPen pen(color, std::max(1.2, size * 0.11));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  const double s = size * 0.4;
  path.moveTo(c + QPointF(-s, -s * 0.4));
  path.lineTo(c + QPointF(s * 0.3, -s * 0.4));
  path.arcTo(QRectF(c.x() - s * 0.2, c.y() - s * 0.4, s, s * 1.2), 90, -180);
  path.lineTo(c + QPointF(-s * 0.2, s * 0.8));
  p.drawPath(path);
  p.drawPolyline(QPolygonF{c + QPointF(-s * 0.5, -s * 0.85), c + QPointF(-s, -s * 0.4), c + QPointF(-s * 0.5, s * 0.05)});
  p.restore();
}

void docOnDoc(QPainter& p, const QPointF& c, double size, const QColor& color) {
  p.save();
  QPen pen(color, 1.1);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double w = size * 0.5, h = size * 0.62;
  p.drawRoundedRect(QRectF(c.x() - w * 0.35, c.y() - h * 0.35, w, h), 1.5, 1.5);
  p.drawRoundedRect(QRectF(c.x() - w * 0.75, c.y() - h * 0.7, w, h), 1.5, 1.5);
  p.restore();
}

void named(QPainter& p, const QString& name, const QPointF& center, double size, const QColor& color) {
  if (name == QLatin1String("eye.slash")) eyeSlash(p, center, size, color);
  else if (name == QLatin1String("arrow.uturn.backward")) uturnBackward(p, center, size, color);
  else if (name == QLatin1String("chevron.right")) chevronRight(p, center, size, color);
  else if (name == QLatin1String("magnifyingglass")) magnifier(p, center, size, color);
  else if (name == QLatin1String("doc.on.doc")) docOnDoc(p, center, size, color);
  else {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(center, size * 0.18, size * 0.18);
    p.restore();
  }
}

}  // namespace Symbols

// A text document that never loads anything: descriptions are not allowed to
// reach files or the network.
class OfflineTextDocument final : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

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
    p.setRenderHint(QPainter::Antialiasing);
    Colors colors(palette());
    QColor fill = colors.tertiary;
    if (underMouse()) fill = colors.secondary;
    Symbols::xmarkCircle(p, QPointF(10, 10), 14, fill, colors.background);
  }
};

QIcon applicationIcon(const HintApplicationIcon& icon) {
  static QHash<QString, QIcon> cache;
  if (auto it = cache.constFind(icon.source); it != cache.constEnd()) return it.value();
  QIcon result = icon.source.startsWith(QLatin1Char('/')) ? QIcon(icon.source) : QIcon::fromTheme(icon.source);
  cache.insert(icon.source, result);
  return result;
}

// Where the header's transitions stand, and what they fade out from.
struct HeaderMotion {
  double search = 0;       // 0 normal prompt, 1 search prompt
  double hintOpacity = 0;  // the search key hint
  QString hintKeyName;
  QString query;
};

// The modern rows' key column: at least this wide.
constexpr double kMinimumKeyColumn = 54;

// Key caps: 11-point medium text padded 7 points each side, at least 32 wide.
double keyCapWidth(const QString& text) {
  // Key names are few: each is measured once (main thread).
  static QHash<QString, double> widths;
  if (auto it = widths.constFind(text); it != widths.constEnd()) return it.value();
  const double w = std::max(32.0, QFontMetricsF(font(11, QFont::Medium)).horizontalAdvance(text) + 14);
  widths.insert(text, w);
  return w;
}

// The natural width of a key path's caps, 4 points apart.
double keyPathWidth(const QStringList& tokens) {
  double w = 0;
  for (const QString& token : tokens) w += keyCapWidth(token);
  return w + 4 * std::max<qsizetype>(0, tokens.size() - 1);
}

// The caps' widths in a column: the widest cap gives way first, down to the
// minimum cap width.
std::vector<double> keyCapWidths(const QStringList& tokens, double column) {
  std::vector<double> widths;
  for (const QString& token : tokens) widths.push_back(keyCapWidth(token));
  const double gaps = 4 * std::max<qsizetype>(0, tokens.size() - 1);
  for (;;) {
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0) + gaps;
    if (total <= column + 0.01 || widths.empty()) break;
    auto widest = std::max_element(widths.begin(), widths.end());
    if (*widest <= 32) break;
    *widest = std::max(32.0, *widest - (total - column));
  }
  return widths;
}

class PanelPainter {
 public:
  PanelPainter(QPainter& p, const HintWindowViewState& s, const QPalette& palette, double width, double barOpacity = 0.4,
               double keyColumn = kMinimumKeyColumn)
      : p(p), s(s), c(palette), width(width), barOpacity(barOpacity), keyColumn(keyColumn) {}

  void setKeyColumn(double column) { keyColumn = column; }

  // A key cap; returns its width. Given a width, the text is cut to fit it.
  double keyCap(double x, double centerY, QString text, bool primary, bool draw = true,
                std::optional<double> fixedWidth = std::nullopt) {
    const QFont f = font(11, QFont::Medium);
    const double w = fixedWidth ? *fixedWidth : keyCapWidth(text);
    if (fixedWidth && *fixedWidth < keyCapWidth(text))
      text = QFontMetricsF(f).elidedText(text, Qt::ElideRight, std::max(0.0, *fixedWidth - 14));
    if (!draw) return w;
    const QRectF r(x, centerY - 9, w, 18);
    p.setPen(QPen(Colors::withAlpha(c.separator, 0.8 * 1.6), 1));
    p.setBrush(Colors::withAlpha(c.controlBackground, primary ? 0.96 : 0.86));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setFont(f);
    p.setPen(primary ? c.label : c.secondary);
    p.drawText(r, Qt::AlignCenter, text);
    return w;
  }

  double miniKeyCap(double x, double centerY, const QString& text, double height) {
    const QFont f = font(9.5, QFont::Medium);
    const double w = std::max(20.0, QFontMetricsF(f).horizontalAdvance(text) + 8);
    const QRectF r(x, centerY - height / 2, w, height);
    p.setPen(QPen(Colors::withAlpha(c.separator, 0.8 * 1.6), 1));
    p.setBrush(Colors::withAlpha(c.controlBackground, 0.86));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(f);
    p.setPen(c.secondary);
    p.drawText(r, Qt::AlignCenter, text);
    return w;
  }

  void separatorLine(double y) {
    p.fillRect(QRectF(12, y, width - 24, 1), Colors::withAlpha(c.separator, 0.55 * 1.6));
  }

  // Text on one line, elided; rich descriptions are drawn formatted.
  void text(const QRectF& r, const QString& text, const QFont& f, const QColor& color, bool allowRich = false) {
    if (allowRich && HintDescriptionText::isRichText(text)) {
      OfflineTextDocument document;
      document.setDefaultFont(f);
      document.setDocumentMargin(0);
      document.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(color.name(QColor::HexArgb)));
      document.setHtml(text);
      p.save();
      p.setClipRect(r);
      const double h = document.size().height();
      p.translate(r.x(), r.center().y() - std::min(h, QFontMetricsF(f).height()) / 2);
      QAbstractTextDocumentLayout::PaintContext context;
      context.palette.setColor(QPalette::Text, color);
      document.documentLayout()->draw(&p, context);
      p.restore();
      return;
    }
    p.setFont(f);
    p.setPen(color);
    const QString elided = QFontMetricsF(f).elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, elided);
  }

  // The header: the key path, the prompt ("Ready" or the search prompt, which
  // cross-fade as search mode changes), the search key hint and the close
  // button. The search prompt's magnifier glides in from the hint's one.
  void header(double progress, const HeaderMotion& motion, HintPanel::HeaderGeometry& out) {
    const double centerY = 15;
    double x = 12;
    auto chevron = [&] {
      Symbols::chevronRight(p, QPointF(x + 3, centerY), 9, c.tertiary);
      x += 6 + 6;
    };
    auto keyPath = [&] {
      for (int i = 0; i < s.contextKeyNames.size(); ++i) {
        if (i > 0) chevron();
        x += keyCap(x, centerY, s.contextKeyNames[i], i == 0) + 6;
      }
    };
    const QFont promptFont = font(12, QFont::Medium);
    auto label = [&](const QString& t, const QColor& color, double maxWidth) {
      const double w = std::min(maxWidth, QFontMetricsF(promptFont).horizontalAdvance(t) + 1);
      text(QRectF(x, 0, w, 30), t, promptFont, color);
      x += w + 6;
    };
    // The right side first: the prompt takes what is left.
    double right = width - 12;
    right -= 16 + 6;  // the close button is a child widget
    out = {};
    if (motion.hintOpacity > 0 && !motion.hintKeyName.isEmpty()) {
      const QString hint = HintViewTexts::searchTriggerHint(motion.hintKeyName);
      const QFont f = font(10, QFont::Medium);
      const double w = QFontMetricsF(f).horizontalAdvance(hint) + 1;
      const QPointF icon(right - w - 4 - 5, centerY);
      p.save();
      p.setOpacity(motion.hintOpacity);
      text(QRectF(right - w, 0, w, 30), hint, f, c.tertiary);
      Symbols::magnifier(p, icon, 10, c.tertiary);
      p.restore();
      if (s.searchTriggerKeyName) out.hintIcon = icon;
      right -= w + 4 + 10 + 6;
    }
    const double promptLimit = std::max(20.0, right - 8);
    keyPath();  // the same in both prompts: it stays put
    const double promptStart = x;
    out.promptIcon = QPointF(promptStart + 6, centerY);
    if (motion.search < 1 && s.contextKeyNames.isEmpty()) {
      p.save();
      p.setOpacity(1 - motion.search);
      label(HintViewTexts::ready(), c.secondary, promptLimit - x);
      p.restore();
    }
    if (motion.search > 0 || s.isSearchMode()) {
      p.save();
      p.setOpacity(motion.search);
      x = promptStart + 12 + 6;
      if (s.contextKeyNames.isEmpty()) label(HintViewTexts::search(), c.secondary, promptLimit - x);
      const std::optional<QString> query = motion.query;
      label(HintViewTexts::queryText(query), query->isEmpty() ? c.tertiary : c.label,
            std::max(10.0, promptLimit - x));
      p.restore();
      // From the hint's magnifier when there is one, else it fades in where it rests.
      HintPanel::SearchIconPlacement icon;
      const double t = motion.search;
      if (out.hintIcon) {
        icon.center = *out.hintIcon + (out.promptIcon - *out.hintIcon) * t;
        icon.size = 10 + t;
        icon.opacity = 1;
      } else {
        icon.center = out.promptIcon;
        icon.size = 11;
        icon.opacity = t;
      }
      QColor color = c.tertiary;
      color.setAlphaF(static_cast<float>(c.tertiary.alphaF() + (c.secondary.alphaF() - c.tertiary.alphaF()) * t));
      p.save();
      p.setOpacity(icon.opacity);
      Symbols::magnifier(p, icon.center, icon.size, color);
      p.restore();
      out.movingIcon = icon;
    }
    if (s.tapTimeoutPresentation) {
      const double barWidth = (width - 24) * progress;
      const QColor bar = Colors::withAlpha(c.accent, barOpacity);
      p.fillRect(QRectF(12, 28, barWidth, 2), bar);
    }
  }

  // Returns the height of one row.
  double modernRow(const HintWindowRow& row, double y) {
    const double rowHeight = row.hasSecondLine() ? 44 : 26;
    const double centerY = y + 13;
    if (row.isSelected) {
      p.setPen(Qt::NoPen);
      p.setBrush(Colors::withAlpha(c.accent, 0.18 / 0.18 * 0.22));
      p.drawRoundedRect(QRectF(6, y, width - 12, rowHeight), 6, 6);
    }
    double x = 12;
    // Every row's keys take the same column, so that the descriptions line up
    // however wide a key's name is; keys wider than the column are cut.
    const std::vector<double> caps = keyCapWidths(row.keyTokens, keyColumn);
    double capsX = x;
    for (int i = 0; i < row.keyTokens.size(); ++i)
      capsX += keyCap(capsX, centerY, row.keyTokens[i], false, true, caps[static_cast<size_t>(i)]) + 4;
    x += keyColumn + 10;
    if (row.targetApplicationIcon) {
      p.save();
      p.setOpacity(0.8 * p.opacity());
      applicationIcon(*row.targetApplicationIcon).paint(&p, QRect(int(x), int(centerY - 8), 16, 16));
      p.restore();
    }
    x += 16 + 10;
    double right = width - 12 - 12;  // the chevron column
    if (row.subrowCount > 0) Symbols::chevronRight(p, QPointF(right + 6, centerY), 10, c.tertiary);
    if (row.accessorySystemImageName) {
      right -= 10 + 16;
      Symbols::named(p, *row.accessorySystemImageName, QPointF(right + 8, centerY), 13, c.tertiary);
    }
    if (row.statusSystemImageName && row.statusLabel) {
      const QFont f = font(10, QFont::Medium);
      const double w = QFontMetricsF(f).horizontalAdvance(*row.statusLabel) + 1;
      right -= 10 + w + 14;
      Symbols::named(p, *row.statusSystemImageName, QPointF(right + 5, centerY), 10, c.tertiary);
      text(QRectF(right + 14, y, w, 26), *row.statusLabel, f, c.tertiary);
    }
    const QRectF description(x, y, std::max(0.0, right - 10 - x), 26);
    QColor textColor = Colors::withAlpha(c.label, alphaOf(row.textColor));
    if (row.hint.isEmpty() && row.subrowCount > 0 && !row.groupName) {
      previewLine(row.childPreviews, row.hiddenChildPreviewCount, x, centerY, 16);
    } else {
      text(description, row.classicHintText(), font(13, row.isBold ? QFont::DemiBold : QFont::Normal), textColor,
           true);
    }
    if (row.hasSecondLine()) previewLine(row.childPreviews, row.hiddenChildPreviewCount, 12 + 90, y + 26 + 8, 14);
    return rowHeight;
  }

  void previewLine(const std::vector<HintChildPreview>& previews, int hidden, double x, double centerY, double capHeight) {
    for (const auto& preview : previews) {
      x += miniKeyCap(x, centerY, preview.keyName, capHeight) + 3;
      if (preview.icon) {
        p.save();
        p.setOpacity(0.8 * p.opacity());
        applicationIcon(*preview.icon).paint(&p, QRect(int(x), int(centerY - 8), 16, 16));
        p.restore();
        x += 16;
      } else if (preview.label) {
        const QFont f = font(11);
        const double w = QFontMetricsF(f).horizontalAdvance(*preview.label) + 1;
        text(QRectF(x, centerY - 9, w, 18), *preview.label, f, c.secondary);
        x += w;
      }
      x += 8;
    }
    if (hidden > 0) {
      const QFont f = font(11, QFont::Medium);
      const QString more = QStringLiteral("+%1").arg(hidden);
      text(QRectF(x, centerY - 9, QFontMetricsF(f).horizontalAdvance(more) + 1, 18), more, f, c.tertiary);
    }
  }

  double classicRow(const HintWindowRow& row, double y) {
    if (row.isSelected) {
      p.setPen(Qt::NoPen);
      p.setBrush(Colors::withAlpha(c.accent, 0.22));
      p.drawRoundedRect(QRectF(6, y, width - 12, 26), 6, 6);
    }
    const QColor textColor = Colors::withAlpha(c.label, alphaOf(row.textColor));
    text(QRectF(12, y, 92, 26), row.keyName, font(13), textColor);
    text(QRectF(12 + 92 + 8, y, width - 24 - 100, 26), row.classicHintText(),
         font(13, row.isBold ? QFont::DemiBold : QFont::Normal), textColor, true);
    return 26;
  }

  double debugBlock(const HintWindowDebugInfo& info, double y) {
    const QFont mono = font(10, QFont::Normal, true);
    const double valueX = 12 + 54 + 8;
    const double valueWidth = width - valueX - 12;
    y += 6;
    text(QRectF(12, y, 200, 16), QStringLiteral("Debug Info"), font(10, QFont::DemiBold), c.tertiary);
    Symbols::docOnDoc(p, QPointF(width - 12 - 7, y + 8), 12, c.tertiary);
    y += 16 + 3;
    auto row = [&](const QString& title, const QString& value) {
      const QFont titleFont = font(10, QFont::Medium);
      p.setFont(titleFont);
      p.setPen(c.tertiary);
      // Right-aligned in its column; a long title may use the left padding.
      p.drawText(QRectF(4, y, 62, 13), Qt::AlignRight | Qt::AlignTop,
                 QFontMetricsF(titleFont).elidedText(title, Qt::ElideLeft, 62));
      p.setFont(mono);
      p.setPen(c.secondary);
      const QRectF bounds = p.boundingRect(QRectF(valueX, y, valueWidth, 10000), Qt::TextWrapAnywhere, value);
      p.drawText(QRectF(valueX, y, valueWidth, bounds.height()), Qt::TextWrapAnywhere, value);
      y += std::max(13.0, bounds.height()) + 3;
    };
    if (info.currentApplication) row(QStringLiteral("Current App"), *info.currentApplication);
    for (const auto& option : info.windowOptions) {
      y += 3;
      text(QRectF(12, y, width - 24, 16), option.label, font(10, QFont::DemiBold), c.tertiary);
      y += 16 + 3;
      if (option.windows.empty()) row(QStringLiteral("Window"), QStringLiteral("None"));
      for (size_t i = 0; i < option.windows.size(); ++i)
        row(QStringLiteral("#%1").arg(i + 1), option.windows[i].summary(static_cast<int>(i + 1)));
    }
    return y + 6;
  }

  void list(double top, double scrollOffset, double progress) {
    const double listHeight = s.scrollContentHeight;
    p.save();
    p.setClipRect(QRectF(0, top, width, listHeight));
    p.setOpacity(HintCountdownLook::listOpacity(s.tapTimeoutPresentation, progress));
    double y = top + 6 - scrollOffset;
    for (const auto& item : s.items) {
      if (y > top + listHeight) break;
      if (const auto* row = item.row()) {
        const double h = row->hasSecondLine() && s.layoutStyle == HintWindowLayoutStyle::modern ? 44 : 26;
        if (y + h >= top) {
          if (s.layoutStyle == HintWindowLayoutStyle::classic) classicRow(*row, y);
          else modernRow(*row, y);
        }
        y += h;
      } else {
        separatorLine(y + 6);
        y += 13;
      }
    }
    y += 6;
    if (s.debugInfo) {
      separatorLine(y);
      debugBlock(*s.debugInfo, y + 1);
    }
    p.restore();
  }

  void legend(double y) {
    separatorLine(y);
    y += 1;
    const auto entries = hintSearchShortcutEntries();
    const double cellWidth = (width - 24) / entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
      const double cellX = 12 + cellWidth * i;
      const QFont f = font(10, QFont::Medium);
      const double capWidth = keyCap(0, 0, entries[i].symbol, false, false);
      const double textWidth = QFontMetricsF(f).horizontalAdvance(entries[i].title) + 1;
      double x = cellX + (cellWidth - capWidth - 5 - textWidth) / 2;
      x += keyCap(x, y + 13, entries[i].symbol, false) + 5;
      text(QRectF(x, y, textWidth, 26), entries[i].title, f, c.tertiary);
    }
  }

 private:
  QPainter& p;
  const HintWindowViewState& s;
  Colors c;
  double width;
  double barOpacity;
  double keyColumn;
};


// A row of the list as an assistive tool sees it: one element with the row's
// label, read from the panel whenever asked.
class HintRowAccessible final : public QAccessibleInterface {
 public:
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
  int childCount() const override { return QAccessibleWidget::childCount() + panel()->accessibleRowCount(); }
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    return panel()->rowAccessible(index - widgets);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const auto* row = dynamic_cast<const HintRowAccessible*>(child))
      return row->panel() == panel() ? QAccessibleWidget::childCount() + row->index() : -1;
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  HintPanel* panel() const { return static_cast<HintPanel*>(widget()); }
};

QAccessibleInterface* hintPanelAccessibleFactory(const QString&, QObject* object) {
  if (auto* panel = qobject_cast<HintPanel*>(object)) return new HintPanelAccessible(panel);
  return nullptr;
}

void installAccessibleFactory() {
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
  m_shortcutBar = new QWidget(this);
  m_shortcutBar->setObjectName(QStringLiteral("hint-search-shortcut-bar"));
  m_shortcutBar->setAccessibleName(hintSearchShortcutBarAccessibilityLabel());
  m_shortcutBar->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_shortcutBar->hide();
  m_monotonic.start();
  m_frameTimer.setInterval(int(1000 / HintCountdownLook::kFramesPerSecond));
  connect(&m_frameTimer, &QTimer::timeout, this, [this] {
    update();
    updateAnimation();
  });
}

HintPanel::~HintPanel() {
  for (unsigned id : m_rowAccessibles) {
    if (id) QAccessible::deleteAccessibleInterface(id);
  }
}

double HintPanel::keyColumnWidth() const {
  return std::clamp(m_widestKeyPath, kMinimumKeyColumn, std::max(kMinimumKeyColumn, 0.4 * (width() - 24)));
}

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

QRect HintPanel::accessibleRowRect(int index) const {
  if (index < 0 || index >= accessibleRowCount()) return {};
  const int itemIndex = m_rowItems[static_cast<size_t>(index)];
  double y = 31 + 6 - m_scrollOffset;
  double h = 0;
  for (int i = 0; i <= itemIndex; ++i) {
    const auto* row = m_state.items[static_cast<size_t>(i)].row();
    h = row ? (row->hasSecondLine() && m_state.layoutStyle == HintWindowLayoutStyle::modern ? 44 : 26) : 13;
    if (i < itemIndex) y += h;
  }
  const QRectF list(0, 31, width(), m_state.scrollContentHeight);
  const QRectF local = QRectF(6, y, width() - 12, h).intersected(list);
  if (local.isEmpty()) return {};
  return QRect(mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

QAccessibleInterface* HintPanel::rowAccessible(int index) const {
  if (index < 0 || index >= accessibleRowCount()) return nullptr;
  if (m_rowAccessibles.size() <= static_cast<size_t>(index)) m_rowAccessibles.resize(static_cast<size_t>(index) + 1, 0);
  unsigned& id = m_rowAccessibles[static_cast<size_t>(index)];
  if (!id) id = QAccessible::registerAccessibleInterface(new HintRowAccessible(const_cast<HintPanel*>(this), index));
  return QAccessible::accessibleInterface(id);
}

void HintPanel::updateAccessibleRows() {
  // Nobody asked and nobody listens: nothing to keep up to date.
  if (!QAccessible::isActive() && m_rowAccessibles.empty()) {
    m_rowIdentities.clear();
    return;
  }
  std::vector<const void*> identities;
  identities.reserve(m_rowItems.size());
  for (int item : m_rowItems) identities.push_back(m_state.items[static_cast<size_t>(item)].row());
  if (identities == m_rowIdentities) return;
  m_rowIdentities = std::move(identities);
  // Elements beyond the rows go; the others now speak for whatever row is at their place.
  const size_t count = m_rowItems.size();
  bool changed = false;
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

std::optional<QString> HintPanel::keyboardFocusScreenName() const {
  const auto window = m_activeWindowFrame ? m_activeWindowFrame() : std::nullopt;
  if (!window || window->isEmpty()) return std::nullopt;
  // Device pixels to the screens' coordinates.
  const double ratio = qGuiApp->devicePixelRatio();
  const QRectF frame(window->x() / ratio, window->y() / ratio, window->width() / ratio, window->height() / ratio);
  QScreen* best = nullptr;
  double bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(frame.center().toPoint())) return screen->name();
    const QRectF overlap = frame.intersected(QRectF(screen->geometry()));
    if (overlap.width() * overlap.height() > bestArea) {
      bestArea = overlap.width() * overlap.height();
      best = screen;
    }
  }
  return best ? std::optional<QString>(best->name()) : std::nullopt;
}

void HintPanel::setFrame(const QRectF& frame) {
  m_applyingFrame = true;
  // Whole pixels, keeping the size: an aligned rectangle could grow by one.
  setGeometry(QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height())));
  m_applyingFrame = false;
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
  if (QScreen* s = screen()) return s->name();
  return std::nullopt;
}

std::vector<HintScreenInfo> HintPanel::screens() const {
  std::vector<HintScreenInfo> out;
  for (QScreen* s : QGuiApplication::screens())
    out.push_back({s->name(), QRectF(s->geometry()), QRectF(s->availableGeometry())});
  return out;
}

QPointF HintPanel::pointerLocation() const { return QPointF(QCursor::pos()); }

bool HintPanel::isPrimaryButtonPressed() const { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

double HintPanel::animationNow() const {
  return m_animationClock ? m_animationClock() : m_monotonic.elapsed() / 1000.0;
}

void HintPanel::Fade::retarget(double target, double seconds, double now) {
  if (target == to) return;
  from = value(now);
  to = target;
  duration = seconds;
  start = now;
}

double HintPanel::Fade::value(double now) const {
  if (duration <= 0) return to;
  const double t = std::clamp((now - start) / duration, 0.0, 1.0);
  const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
  return from + (to - from) * eased;
}

bool HintPanel::Fade::isRunning(double now) const { return duration > 0 && now - start < duration; }

void HintPanel::render(const HintWindowViewState& state) {
  const bool wasVisible = QWidget::isVisible();
  m_state = state;
  // Fades only on screen; a hidden panel takes the new look at once.
  const double now = animationNow();
  m_anchorFade.retarget(m_state.showsPlacementAnchor ? 1 : 0, wasVisible ? 0.14 : 0, now);
  if (m_state.tapTimeoutPresentation)
    m_barFade.retarget(HintCountdownLook::barOpacity(m_state.tapTimeoutPresentation->emphasis), wasVisible ? 0.12 : 0,
                       now);
  m_searchFade.retarget(m_state.isSearchMode() ? 1 : 0, wasVisible && !m_reduceMotion ? 0.16 : 0, now);
  m_hintFade.retarget(m_state.searchTriggerKeyName ? 1 : 0, wasVisible ? 0.16 : 0, now);
  if (m_state.searchQuery) m_lastQuery = *m_state.searchQuery;
  if (m_state.searchTriggerKeyName) m_lastSearchKeyName = *m_state.searchTriggerKeyName;
  setAccessibleName(HintViewTexts::headerAccessibilityLabel(m_state));
  m_shortcutBar->setVisible(m_state.isSearchMode());
  m_shortcutBar->setGeometry(QRectF(0, 31 + m_state.scrollContentHeight + 1, width(), 26).toAlignedRect());
  if (!m_state.contentScrolls) m_scrollOffset = 0;
  m_widestKeyPath = 0;
  m_rowItems.clear();
  for (size_t i = 0; i < m_state.items.size(); ++i) {
    if (const auto* row = m_state.items[i].row()) {
      m_rowItems.push_back(static_cast<int>(i));
      if (m_state.layoutStyle == HintWindowLayoutStyle::modern)
        m_widestKeyPath = std::max(m_widestKeyPath, keyPathWidth(row->keyTokens));
    }
  }
  updateAccessibleRows();
  setScrollOffset(m_scrollOffset);
  updateAnimation();
  if (QWidget::isVisible()) update();
}

void HintPanel::setScrollOffset(double offset) {
  const double maximum = std::max(0.0, listContentHeight() - m_state.scrollContentHeight);
  m_scrollOffset = std::clamp(offset, 0.0, maximum);
  if (QWidget::isVisible()) update();
}

double HintPanel::listContentHeight() const {
  double h = 12;
  for (const auto& item : m_state.items) {
    if (const auto* row = item.row())
      h += row->hasSecondLine() && m_state.layoutStyle == HintWindowLayoutStyle::modern ? 44 : 26;
    else
      h += 13;
  }
  if (m_state.debugInfo) h += 1 + m_state.debugInfo->estimatedDisplayHeight(width() - kDebugWidthInset);
  return h;
}

void HintPanel::updateAnimation() {
  // The countdown is the only thing that redraws on its own, and only while
  // it runs on a visible panel.
  const double now = animationNow();
  const bool ticking = QWidget::isVisible() && (HintCountdownLook::isTicking(m_state.tapTimeoutPresentation) ||
                                                m_anchorFade.isRunning(now) || m_barFade.isRunning(now) ||
                                                m_searchFade.isRunning(now) || m_hintFade.isRunning(now));
  if (ticking && !m_frameTimer.isActive()) m_frameTimer.start();
  if (!ticking && m_frameTimer.isActive()) m_frameTimer.stop();
}

void HintPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double width = this->width();
  const Colors colors(palette());

  paintSurface(p, colors.background, Colors::withAlpha(colors.separator, 0.55 * 1.8), 0.94);

  const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
  const double progress = m_state.tapTimeoutPresentation ? m_state.tapTimeoutPresentation->progress(now) : 1;
  const double animationTime = animationNow();
  PanelPainter painter(p, m_state, palette(), width, m_barFade.value(animationTime));
  const HeaderMotion motion{m_searchFade.value(animationTime), m_hintFade.value(animationTime), m_lastSearchKeyName,
                            m_lastQuery};
  painter.setKeyColumn(keyColumnWidth());
  painter.header(progress, motion, m_lastHeader);
  painter.separatorLine(30);
  painter.list(31, m_scrollOffset, progress);
  if (m_state.isSearchMode()) painter.legend(31 + m_state.scrollContentHeight);

  if (m_state.contentScrolls) {
    // A thin overlay scroll indicator.
    const double content = listContentHeight();
    const double visible = m_state.scrollContentHeight;
    const double thumb = std::max(24.0, visible * visible / content);
    const double y = 31 + (visible - thumb) * (m_scrollOffset / std::max(1.0, content - visible));
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::withAlpha(colors.label, 0.28));
    p.drawRoundedRect(QRectF(width - 7, y + 2, 4, thumb - 4), 2, 2);
  }
  if (const double anchor = m_anchorFade.value(animationTime); anchor > 0) {
    // Fades in and grows from 0.7 of its size.
    p.save();
    const QPointF c(width / 2, 4 + 4.5);
    p.setOpacity(anchor);
    p.translate(c);
    p.scale(0.7 + 0.3 * anchor, 0.7 + 0.3 * anchor);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 46));
    p.drawEllipse(c + QPointF(0, 0.5), 5, 5);
    p.setBrush(Colors::withAlpha(colors.background, 0.9));
    p.drawEllipse(c, 4.5, 4.5);
    p.setPen(QPen(Colors::withAlpha(colors.accent, 0.9), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.accent);
    p.drawEllipse(c, 1.5, 1.5);
    p.restore();
  }
  // The frame that ends the last fade also ends the redraws.
  updateAnimation();
  if (onPainted) onPainted();
}

QRectF HintPanel::closeButtonRect() const { return QRectF(m_closeButton->geometry()); }

QRectF HintPanel::copyButtonRect() const {
  if (!m_state.debugInfo) return {};
  double y = 31 + 6;
  for (const auto& item : m_state.items)
    y += item.row() ? (item.row()->hasSecondLine() && m_state.layoutStyle == HintWindowLayoutStyle::modern ? 44 : 26)
                    : 13;
  y += 6 + 1 + 6 - m_scrollOffset;
  return QRectF(width() - 12 - 16, y, 16, 16);
}

void HintPanel::mousePressEvent(QMouseEvent* event) {
  const QPointF position = event->position();
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (auto edge = HintPanelGeometry::resizeEdge(position, size())) {
    m_drag = Drag{*edge, QRectF(geometry()), event->globalPosition().x()};
    if (m_controller) {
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
  if (m_controller) m_controller->windowWillMove();
  m_movingByDrag = true;
  if (windowHandle() && !windowHandle()->startSystemMove()) m_movingByDrag = false;
}

void HintPanel::mouseMoveEvent(QMouseEvent* event) {
  if (m_drag) {
    const double offset = event->globalPosition().x() - m_drag->initialMouseX;
    setGeometry(HintPanelGeometry::draggedFrame(m_drag->edge, m_drag->initialFrame, offset).toAlignedRect());
    setCursor(Qt::SizeHorCursor);
    return;
  }
  updateCursor(event->position());
}

void HintPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (m_drag) {
    m_drag.reset();
    if (m_controller) {
      m_controller->resizeInteractionChanged(false);
      m_controller->windowDidEndLiveResize();
    }
  }
  m_movingByDrag = false;
  updateCursor(event->position());
}

void HintPanel::wheelEvent(QWheelEvent* event) {
  if (!m_state.contentScrolls) return;
  const QPoint pixels = event->pixelDelta();
  const double delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 3 * 26;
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

void HintPanel::updateCursor(const QPointF& position) {
  if (HintPanelGeometry::resizeEdge(position, size()))
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
}

void HintPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!m_applyingFrame && m_controller && QWidget::isVisible()) m_controller->windowDidMove();
}

void HintPanel::resizeEvent(QResizeEvent* event) {
  FloatingPanel::resizeEvent(event);
  m_closeButton->move(width() - 12 - 18, 15 - 10);
  m_shortcutBar->setGeometry(QRectF(0, 31 + m_state.scrollContentHeight + 1, width(), 26).toAlignedRect());
  if (!m_applyingFrame && m_controller && QWidget::isVisible()) m_controller->windowDidResize();
}

void HintPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateAnimation();
}

void HintPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateAnimation();
}

QString HintPanel::toolTipAt(const QPointF& position) const {
  if (position.y() < 30 && m_state.searchTriggerKeyName)
    return position.x() > width() / 2 ? HintViewTexts::searchTriggerHint(*m_state.searchTriggerKeyName) : QString();
  if (copyButtonRect().contains(position)) return QStringLiteral("Copy debug info");
  double y = 31 + 6 - m_scrollOffset;
  for (const auto& item : m_state.items) {
    const auto* row = item.row();
    const double h = row ? (row->hasSecondLine() && m_state.layoutStyle == HintWindowLayoutStyle::modern ? 44 : 26) : 13;
    if (row && position.y() >= y && position.y() < y + h && position.y() < 31 + m_state.scrollContentHeight) {
      if (row->accessorySystemImageName && position.x() > width() - 12 - 12 - 10 - 16 &&
          position.x() < width() - 24)
        return row->accessoryHelpText.value_or(QString());
      return HintViewTexts::rowToolTip(*row);
    }
    y += h;
  }
  return QString();
}

bool HintPanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}
