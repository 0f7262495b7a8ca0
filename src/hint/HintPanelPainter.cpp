/*
 * Paints the panel's contents with a QPainter: the header, the list of items, the search legend,
 * the scroll indicator and the placement marker. list() walks the state's items, hands rows to
 * modernRow() or classicRow() by layout style and ends with the debug block. Both list() and
 * copyButtonRect() add up itemHeight(), so a vertical offset changed in one must change in the
 * other. text() (for plain text), keyCap() and miniKeyCap() leave their pen and font set on the
 * painter, so code that follows them sets its own. Cap widths and application icons sit in static
 * caches without a lock, which ties drawing to one thread.
 */
#include "hint/HintPanelPainter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QIcon>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "hint/HintPanelGeometry.h"
#include "model/DescriptionMarkup.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

using namespace HintPanelMetrics;
using ui::SystemColors;

namespace {

// Key caps: 11-point medium text padded 7 points each side, at least 32 wide,
// 18 high, 4 points apart.
constexpr double kKeyCapHeight = 18;
constexpr double kKeyCapPadding = 7;
constexpr double kMinimumKeyCapWidth = 32;
constexpr double kKeyCapGap = 4;
constexpr double kIconSize = 16;
constexpr double kColumnGap = 10;
// The symbols' drawings fill about three quarters of their square: a symbol
// drawn this much larger than its glyph size looks as large as the glyph.
constexpr double kSymbolScale = 1.2;
// The classic layout's key column.
constexpr double kClassicKeyColumn = 92;

// Sizes are rounded to whole pixels, halves upwards: the 9.5 that miniKeyCap() asks for becomes
// 10. The monospace style hint lets Qt pick another fixed-width family when none has that name.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool monospace = false) {
  QFont f = monospace ? QFont(QStringLiteral("monospace")) : QApplication::font();
  if (monospace) f.setStyleHint(QFont::Monospace);
  f.setPixelSize(static_cast<int>(std::lround(pixelSize)));
  f.setWeight(weight);
  return f;
}

// A text document that never loads anything: descriptions are not allowed to
// reach files or the network.
class OfflineTextDocument final : public QTextDocument {
 protected:
  // An invalid value stands in for the base class's loading, which can read local files, so an
  // image named in a description gets no data.
  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// A source starting with "/" is loaded as a file path, anything else is looked up as a name in the
// icon theme. The result is cached by source even when it is a null icon, so a failed lookup is
// not repeated for each paint.
QIcon applicationIcon(const HintApplicationIcon& icon) {
  static QHash<QString, QIcon> cache;
  if (auto it = cache.constFind(icon.source); it != cache.constEnd()) return it.value();
  QIcon result = icon.source.startsWith(QLatin1Char('/')) ? QIcon(icon.source) : QIcon::fromTheme(icon.source);
  cache.insert(icon.source, result);
  return result;
}

double keyCapWidth(const QString& text) {
  // Key names are few: each is measured once (main thread).
  static QHash<QString, double> widths;
  // The text alone is the key, which holds as long as the application font stays the same.
  if (auto it = widths.constFind(text); it != widths.constEnd()) return it.value();
  // Text 30 points wide gives 30 + 2 * 7 = 44; text 10 wide would give 24 and is raised to 32, so
  // short names share one cap size.
  const double w = std::max(kMinimumKeyCapWidth,
                            QFontMetricsF(font(11, QFont::Medium)).horizontalAdvance(text) + 2 * kKeyCapPadding);
  widths.insert(text, w);
  return w;
}

// The caps' widths in a column: the widest cap gives way first, down to the
// minimum cap width.
std::vector<double> keyCapWidths(const QStringList& tokens, double column) {
  std::vector<double> widths;
  for (const QString& token : tokens) widths.push_back(keyCapWidth(token));
  // The max() matters for a row without keys, where size() - 1 is -1 and the gaps would turn
  // negative.
  const double gaps = kKeyCapGap * std::max<qsizetype>(0, tokens.size() - 1);
  // Each pass takes the whole excess from the widest cap, but no further than 32. Caps of 60 and
  // 40 in a column of 90 total 104 with their gap; the excess of 14 turns 60 into 46 and the next
  // pass ends at exactly 90. Every pass either fits the column or brings one more cap down to the
  // minimum, so the loop ends.
  for (;;) {
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0) + gaps;
    // The 0.01 absorbs floating-point rounding, so that a column measured by keyPathWidth() for
    // these same keys does not shrink them.
    if (total <= column + 0.01 || widths.empty()) break;
    auto widest = std::max_element(widths.begin(), widths.end());
    // With the widest cap at the minimum nothing can give way any more: the caps then stay wider
    // than the column.
    if (*widest <= kMinimumKeyCapWidth) break;
    *widest = std::max(kMinimumKeyCapWidth, *widest - (total - column));
  }
  return widths;
}

}  // namespace

// The colours are taken from the palette once, here, and the drawing methods use only these;
// another palette needs a new painter. keyColumn is the width that modernRow() gives to the keys
// of each row.
HintPanelPainter::HintPanelPainter(QPainter& painter, const HintWindowViewState& state, const QPalette& palette,
                                   double width, double barOpacity, double keyColumn)
    : p(painter),
      s(state),
      m_label(SystemColors::label(palette)),
      m_secondary(SystemColors::secondaryLabel(palette)),
      m_tertiary(SystemColors::tertiaryLabel(palette)),
      m_separator(SystemColors::separator(palette)),
      m_controlBackground(SystemColors::controlBackground(palette)),
      m_background(SystemColors::windowBackground(palette)),
      m_accent(SystemColors::accent(palette)),
      m_selection(SystemColors::selectedContentBackground(palette)),
      m_shadow(SystemColors::shadow(palette)),
      m_width(width),
      m_barOpacity(barOpacity),
      m_keyColumn(keyColumn) {}

double HintPanelPainter::itemHeight(const HintWindowListItem& item, HintWindowLayoutStyle style) {
  const auto* row = item.row();
  if (!row) return kSeparatorHeight;
  return row->hasSecondLine() && style == HintWindowLayoutStyle::modern ? kRowHeight + kSecondLineHeight : kRowHeight;
}

// The natural width of a row's caps, unshrunk: two caps of 32 need 32 + 32 + 4 = 68. No keys give
// 0.
double HintPanelPainter::keyPathWidth(const QStringList& tokens) {
  double w = 0;
  for (const QString& token : tokens) w += keyCapWidth(token);
  return w + kKeyCapGap * std::max<qsizetype>(0, tokens.size() - 1);
}

// Repeats the vertical walk of list() and debugBlock() without painting, so that the button lies
// over the symbol drawn in the debug title. With top 31, two plain rows and no scrolling, y is 31
// + 6 + 52 + 6 + 1 + 6 = 102. Without debug info the rectangle is empty.
QRectF HintPanelPainter::copyButtonRect(const HintWindowViewState& state, double top, double scrollOffset,
                                        double width) {
  if (!state.debugInfo) return {};
  double y = top + kListInset / 2;
  for (const auto& item : state.items) y += itemHeight(item, state.layoutStyle);
  y += kListInset / 2 + kDebugSpacing + 6 - scrollOffset;
  return QRectF(width - kHorizontalMargin - kIconSize, y, kIconSize, kIconSize);
}

// The pixmap is made for the size rounded up to whole points and the device's pixel ratio, then
// drawn into the exact size around the centre: 13 * 1.2 = 15.6 uses a 16-point pixmap. The smooth
// transform keeps that slight reduction from looking jagged.
void HintPanelPainter::symbol(const QString& name, const QPointF& center, double size, const QColor& color) {
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
  const int side = static_cast<int>(std::ceil(size));
  const QPixmap pixmap = ui::symbolPixmap(name, color, QSize(side, side), ratio);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(QRectF(center.x() - size / 2, center.y() - size / 2, size, size), pixmap, QRectF(pixmap.rect()));
  p.restore();
}

// Returns the cap's width, so that callers can move x along; with draw off it only measures, as
// legend() does. A fixed width below the natural one shortens the name to what the padding leaves:
// a cap cut to 32 has 32 - 14 = 18 points for its text.
double HintPanelPainter::keyCap(double x, double centerY, QString text, bool primary, bool draw,
                                std::optional<double> fixedWidth) {
  const QFont f = font(11, QFont::Medium);
  const double w = fixedWidth ? *fixedWidth : keyCapWidth(text);
  if (fixedWidth && *fixedWidth < keyCapWidth(text))
    text = QFontMetricsF(f).elidedText(text, Qt::ElideRight, std::max(0.0, *fixedWidth - 2 * kKeyCapPadding));
  if (!draw) return w;
  const QRectF r(x, centerY - kKeyCapHeight / 2, w, kKeyCapHeight);
  p.setPen(QPen(m_separator, 1));
  p.setBrush(SystemColors::withAlpha(m_controlBackground, primary ? 0.96 : 0.86));
  // A pen is centred on its path, so the half-point inset keeps the one-point outline inside r.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  p.setFont(f);
  p.setPen(primary ? m_label : m_secondary);
  p.drawText(r, Qt::AlignCenter, text);
  return w;
}

// A smaller cap for the child previews, at least 20 wide with 4 points of padding on each side.
// Its widths are measured on each call and do not enter the cache of keyCapWidth().
double HintPanelPainter::miniKeyCap(double x, double centerY, const QString& text, double height) {
  const QFont f = font(9.5, QFont::Medium);
  const double w = std::max(20.0, QFontMetricsF(f).horizontalAdvance(text) + 8);
  const QRectF r(x, centerY - height / 2, w, height);
  p.setPen(QPen(m_separator, 1));
  p.setBrush(SystemColors::withAlpha(m_controlBackground, 0.86));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setFont(f);
  p.setPen(m_secondary);
  p.drawText(r, Qt::AlignCenter, text);
  return w;
}

void HintPanelPainter::separatorLine(double y) {
  p.fillRect(QRectF(kHorizontalMargin, y, m_width - 2 * kHorizontalMargin, kLineHeight), m_separator);
}

// Text on one line, elided; rich descriptions are drawn formatted.
void HintPanelPainter::text(const QRectF& r, const QString& text, const QFont& f, const QColor& color,
                            bool allowRich) {
  // Markup is interpreted only where the caller allows it; keys, labels and debug texts are drawn
  // literally even when they contain tags.
  if (allowRich && DescriptionMarkup::containsRecognizedHtmlTag(text)) {
    OfflineTextDocument document;
    document.setDefaultFont(f);
    document.setDocumentMargin(0);
    // The colour is given with its alpha, since a row's text colour can be translucent.
    document.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(color.name(QColor::HexArgb)));
    document.setHtml(text);
    p.save();
    p.setClipRect(r);
    const double h = document.size().height();
    // The height is capped at one line of the font. A description with several lines is thus
    // placed as if it had one: its first line sits near the middle and the others follow below, up
    // to the clip.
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

// Lays out the right side before the left, since the prompt gets only the space between the key
// path and the hint. The positions of both magnifiers, and of the one moving between them, go back
// through `out`, which is reset on each call.
void HintPanelPainter::header(double progress, const HintHeaderMotion& motion, HintHeaderGeometry& out) {
  const double centerY = kHeaderHeight / 2;
  double x = kHorizontalMargin;
  auto chevron = [&] {
    symbol(QStringLiteral("chevron.right"), QPointF(x + 3, centerY), 12, m_secondary);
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
    // The extra point keeps text() from eliding a label at its own measured width through
    // rounding.
    const double w = std::min(maxWidth, QFontMetricsF(promptFont).horizontalAdvance(t) + 1);
    text(QRectF(x, 0, w, kHeaderHeight), t, promptFont, color);
    x += w + 6;
  };
  // The right side first: the prompt takes what is left.
  double right = m_width - kHorizontalMargin;
  // 16 points for the button and 6 of gap: at a width of 480, right is now 480 - 12 - 22 = 446.
  right -= 16 + 6;  // the close button is a child widget
  out = {};
  if (motion.hintOpacity > 0 && !motion.hintKeyName.isEmpty()) {
    const QString hint = HintViewTexts::searchTriggerHint(motion.hintKeyName);
    const QFont f = font(10, QFont::Medium);
    const double w = QFontMetricsF(f).horizontalAdvance(hint) + 1;
    // The symbol takes 10 points and a gap of 4 before the hint's text. With right at 446 and w =
    // 100 the text starts at 346 and the symbol's centre is at 337.
    const QPointF icon(right - w - 4 - 5, centerY);
    p.save();
    p.setOpacity(motion.hintOpacity);
    text(QRectF(right - w, 0, w, kHeaderHeight), hint, f, m_tertiary);
    symbol(QStringLiteral("magnifyingglass"), icon, 10 * kSymbolScale, m_tertiary);
    p.restore();
    // The hint can still be drawn from the motion's key name when the state has none. The position
    // is then withheld, and the search symbol below fades in instead of travelling.
    if (s.searchTriggerKeyName) out.hintIcon = icon;
    right -= w + 4 + 10 + 6;
  }
  // At least 20, so that a long hint in a narrow panel cannot push the limit to zero or below.
  const double promptLimit = std::max(20.0, right - 8);
  keyPath();  // the same in both prompts: it stays put
  const double promptStart = x;
  out.promptIcon = QPointF(promptStart + 6, centerY);
  // The two prompts cross-fade from the same start: at a search value of 0.3 this one has opacity
  // 0.7 and the search prompt 0.3. With context keys present the path replaces the word in both.
  if (motion.search < 1 && s.contextKeyNames.isEmpty()) {
    p.save();
    p.setOpacity(1 - motion.search);
    label(HintViewTexts::ready(), m_secondary, promptLimit - x);
    p.restore();
  }
  // In search mode this also runs at a search value of 0: the text is invisible then, but
  // movingIcon must still be filled in.
  if (motion.search > 0 || s.isSearchMode()) {
    p.save();
    p.setOpacity(motion.search);
    // Leaves 12 points for the magnifier, centred on promptIcon, and 6 of gap.
    x = promptStart + 12 + 6;
    if (s.contextKeyNames.isEmpty()) label(HintViewTexts::search(), m_secondary, promptLimit - x);
    const std::optional<QString> query = motion.query;
    label(HintViewTexts::queryText(query), query->isEmpty() ? m_tertiary : m_label, std::max(10.0, promptLimit - x));
    p.restore();
    // From the hint's magnifier when there is one, else it fades in where it rests.
    HintSearchIconPlacement icon;
    const double t = motion.search;
    if (out.hintIcon) {
      // A straight line between the two places: from x = 337 to 18, halfway is 177.5, with the
      // size at 10.5 of its way from 10 to 11.
      icon.center = *out.hintIcon + (out.promptIcon - *out.hintIcon) * t;
      icon.size = 10 + t;
      icon.opacity = 1;
    } else {
      icon.center = out.promptIcon;
      icon.size = 11;
      icon.opacity = t;
    }
    QColor color = m_tertiary;
    // Only the alpha moves towards the secondary colour; red, green and blue stay those of the
    // tertiary one.
    color.setAlphaF(static_cast<float>(m_tertiary.alphaF() + (m_secondary.alphaF() - m_tertiary.alphaF()) * t));
    p.save();
    p.setOpacity(icon.opacity);
    symbol(QStringLiteral("magnifyingglass"), icon.center, icon.size * kSymbolScale, color);
    p.restore();
    out.movingIcon = icon;
  }
  if (s.tapTimeoutPresentation) {
    // The bar grows with progress from the left margin: at a width of 480 and progress 0.25 it is
    // 456 * 0.25 = 114 long, on the header's last two points.
    const double barWidth = (m_width - 2 * kHorizontalMargin) * progress;
    p.fillRect(QRectF(kHorizontalMargin, kHeaderHeight - 2, barWidth, 2),
               SystemColors::withAlpha(m_accent, m_barOpacity));
  }
}

// Columns from the left are keys, application icon and description; from the right chevron,
// accessory and status. The description takes what remains between them. All of these are centred
// on the first 26 points, and child previews may fill a second line below. Returns the row's
// height, the same as itemHeight() gives for the modern style.
double HintPanelPainter::modernRow(const HintWindowRow& row, double y) {
  const double rowHeight = row.hasSecondLine() ? kRowHeight + kSecondLineHeight : kRowHeight;
  const double centerY = y + kRowHeight / 2;
  // The highlight covers the second line too and reaches half a margin beyond the content on
  // either side.
  if (row.isSelected) {
    p.setPen(Qt::NoPen);
    p.setBrush(m_selection);
    p.drawRoundedRect(QRectF(kHorizontalMargin / 2, y, m_width - kHorizontalMargin, rowHeight), 6, 6);
  }
  double x = kHorizontalMargin;
  // Every row's keys take the same column, so that the descriptions line up
  // however wide a key's name is; keys wider than the column are cut.
  const std::vector<double> caps = keyCapWidths(row.keyTokens, m_keyColumn);
  // The caps advance their own x, so that the following columns do not depend on how many there
  // are or how wide.
  double capsX = x;
  for (int i = 0; i < row.keyTokens.size(); ++i)
    capsX += keyCap(capsX, centerY, row.keyTokens[i], false, true, caps[static_cast<size_t>(i)]) + kKeyCapGap;
  x += m_keyColumn + kColumnGap;
  if (row.targetApplicationIcon) {
    p.save();
    // setOpacity() replaces the current value instead of multiplying it; without p.opacity() the
    // icon would ignore the fading that list() applies during the countdown.
    p.setOpacity(0.8 * p.opacity());
    applicationIcon(*row.targetApplicationIcon)
        .paint(&p, QRect(int(x), int(centerY - kIconSize / 2), int(kIconSize), int(kIconSize)));
    p.restore();
  }
  // The icon's space is kept even for a row without one, so that descriptions start at the same x.
  x += kIconSize + kColumnGap;
  // The chevron's 12 points are always reserved, while accessory and status take space only when
  // present. At a width of 480 right is 456; an accessory moves it to 430 and the description ends
  // at 420.
  double right = m_width - kHorizontalMargin - 12;  // the chevron column
  if (row.subrowCount > 0) symbol(QStringLiteral("chevron.right"), QPointF(right + 6, centerY), 13, m_secondary);
  if (row.accessorySystemImageName) {
    right -= kColumnGap + kIconSize;
    symbol(*row.accessorySystemImageName, QPointF(right + 8, centerY), 13 * kSymbolScale, m_tertiary);
  }
  if (row.statusSystemImageName && row.statusLabel) {
    const QFont f = font(10, QFont::Medium);
    const double w = QFontMetricsF(f).horizontalAdvance(*row.statusLabel) + 1;
    // The 14 are a 10-point symbol and a gap of 4 before the label.
    right -= kColumnGap + w + 14;
    symbol(*row.statusSystemImageName, QPointF(right + 5, centerY), 10 * kSymbolScale, m_tertiary);
    text(QRectF(right + 14, y, w, kRowHeight), *row.statusLabel, f, m_tertiary);
  }
  const QRectF description(x, y, std::max(0.0, right - kColumnGap - x), kRowHeight);
  const QColor textColor = SystemColors::withAlpha(m_label, alphaOf(row.textColor));
  // An unnamed group without a hint has no text to show, so its children's keys take the
  // description's place.
  if (row.hint.isEmpty() && row.subrowCount > 0 && !row.groupName) {
    previewLine(row.childPreviews, row.hiddenChildPreviewCount, x, centerY, 16);
  } else {
    text(description, row.classicHintText(), font(13, row.isBold ? QFont::DemiBold : QFont::Normal), textColor, true);
  }
  if (row.hasSecondLine())
    previewLine(row.childPreviews, row.hiddenChildPreviewCount, kHorizontalMargin + 90, y + kRowHeight + 8, 14);
  return rowHeight;
}

// For each child its key, then its icon or, failing that, its label, then 8 points of gap. A child
// with neither shows just the key. Children left out are counted at the end as "+3".
void HintPanelPainter::previewLine(const std::vector<HintChildPreview>& previews, int hidden, double x,
                                   double centerY, double capHeight) {
  for (const auto& preview : previews) {
    x += miniKeyCap(x, centerY, preview.keyName, capHeight) + 3;
    if (preview.icon) {
      p.save();
      p.setOpacity(0.8 * p.opacity());
      applicationIcon(*preview.icon).paint(&p, QRect(int(x), int(centerY - kIconSize / 2), int(kIconSize), int(kIconSize)));
      p.restore();
      x += kIconSize;
    } else if (preview.label) {
      const QFont f = font(11);
      const double w = QFontMetricsF(f).horizontalAdvance(*preview.label) + 1;
      text(QRectF(x, centerY - kKeyCapHeight / 2, w, kKeyCapHeight), *preview.label, f, m_secondary);
      x += w;
    }
    x += 8;
  }
  if (hidden > 0) {
    const QFont f = font(11, QFont::Medium);
    const QString more = QStringLiteral("+%1").arg(hidden);
    text(QRectF(x, centerY - kKeyCapHeight / 2, QFontMetricsF(f).horizontalAdvance(more) + 1, kKeyCapHeight), more, f,
         m_tertiary);
  }
}

// Two text columns on a single line: the key at 12, the description from 12 + 92 + 8 = 112 to the
// right margin. Icons, status and child previews belong to the modern layout.
double HintPanelPainter::classicRow(const HintWindowRow& row, double y) {
  if (row.isSelected) {
    p.setPen(Qt::NoPen);
    p.setBrush(m_selection);
    p.drawRoundedRect(QRectF(kHorizontalMargin / 2, y, m_width - kHorizontalMargin, kRowHeight), 6, 6);
  }
  const QColor textColor = SystemColors::withAlpha(m_label, alphaOf(row.textColor));
  text(QRectF(kHorizontalMargin, y, kClassicKeyColumn, kRowHeight), row.keyName, font(13), textColor);
  text(QRectF(kHorizontalMargin + kClassicKeyColumn + 8, y, m_width - 2 * kHorizontalMargin - kClassicKeyColumn - 8,
              kRowHeight),
       row.classicHintText(), font(13, row.isBold ? QFont::DemiBold : QFont::Normal), textColor, true);
  return kRowHeight;
}

// Uses the same font as the values in debugBlock(), so that heights worked out from these numbers
// agree with the drawn lines. In a fixed-width font one letter's advance stands for all; keep the
// two fonts equal.
HintWindowDebugInfo::TextMetrics HintPanelPainter::debugTextMetrics() {
  const QFontMetricsF metrics(font(10, QFont::Normal, true));
  // Each wrapped line starts on a whole pixel, its leading above it.
  return {metrics.horizontalAdvance(QLatin1Char('M')), std::ceil(metrics.lineSpacing())};
}

// Draws the title, the current application and each option with its windows, moving y down as it
// goes, and returns the bottom with 6 points of padding. The first 6 points and the symbol's place
// are repeated in copyButtonRect().
double HintPanelPainter::debugBlock(const HintWindowDebugInfo& info, double y) {
  const QFont mono = font(10, QFont::Normal, true);
  const double valueX = kHorizontalMargin + 54 + 8;
  const double valueWidth = m_width - valueX - kHorizontalMargin;
  y += 6;
  text(QRectF(kHorizontalMargin, y, 200, 16), QStringLiteral("Debug Info"), font(10, QFont::DemiBold), m_tertiary);
  symbol(QStringLiteral("doc.on.doc"), QPointF(m_width - kHorizontalMargin - 7, y + 8), 12 * kSymbolScale, m_tertiary);
  y += 16 + 3;
  // Captures y by reference and moves it by the height used: a value wrapped to 36 points moves it
  // by 39, and one shorter than 13 still takes 13 + 3.
  auto row = [&](const QString& title, const QString& value) {
    const QFont titleFont = font(10, QFont::Medium);
    p.setFont(titleFont);
    p.setPen(m_tertiary);
    // Right-aligned in its column; a long title may use the left padding.
    p.drawText(QRectF(4, y, 62, 13), Qt::AlignRight | Qt::AlignTop,
               QFontMetricsF(titleFont).elidedText(title, Qt::ElideLeft, 62));
    p.setFont(mono);
    p.setPen(m_secondary);
    // Measured with the same font, width and wrapping as the drawing below, so the height fits;
    // 10000 merely leaves room for any number of lines.
    const QRectF bounds = p.boundingRect(QRectF(valueX, y, valueWidth, 10000), Qt::TextWrapAnywhere, value);
    p.drawText(QRectF(valueX, y, valueWidth, bounds.height()), Qt::TextWrapAnywhere, value);
    y += std::max(13.0, bounds.height()) + 3;
  };
  if (info.currentApplication) row(QStringLiteral("Current App"), *info.currentApplication);
  for (const auto& option : info.windowOptions) {
    y += 3;
    text(QRectF(kHorizontalMargin, y, m_width - 2 * kHorizontalMargin, 16), option.label, font(10, QFont::DemiBold),
         m_tertiary);
    y += 16 + 3;
    // An option without windows still gets a line, so that it does not look like a bare heading.
    if (option.windows.empty()) row(QStringLiteral("Window"), QStringLiteral("None"));
    for (size_t i = 0; i < option.windows.size(); ++i)
      row(QStringLiteral("#%1").arg(i + 1), option.windows[i].summary(static_cast<int>(i + 1)));
  }
  return y + 6;
}

// Starts above the top by the scrolled distance and paints what reaches the visible part. y must
// advance for skipped items too, or the later ones would move up. The clip trims items cut by an
// edge, and the opacity set here is the one that modernRow() and previewLine() multiply for their
// icons.
void HintPanelPainter::list(double top, double scrollOffset, double progress) {
  const double listHeight = s.scrollContentHeight;
  p.save();
  p.setClipRect(QRectF(0, top, m_width, listHeight));
  p.setOpacity(HintCountdownLook::listOpacity(s.tapTimeoutPresentation, progress));
  double y = top + kListInset / 2 - scrollOffset;
  for (const auto& item : s.items) {
    // Nothing below can be visible. y is already past the bottom edge here, so the debug block
    // after the loop falls outside the clip as well.
    if (y > top + listHeight) break;
    const double h = itemHeight(item, s.layoutStyle);
    if (const auto* row = item.row()) {
      if (y + h >= top) {
        if (s.layoutStyle == HintWindowLayoutStyle::classic)
          classicRow(*row, y);
        else
          modernRow(*row, y);
      }
    } else {
      separatorLine(y + (kSeparatorHeight - kLineHeight) / 2);
    }
    y += h;
  }
  y += kListInset / 2;
  if (s.debugInfo) {
    separatorLine(y);
    debugBlock(*s.debugInfo, y + kDebugSpacing);
  }
  p.restore();
}

// Divides the width into equal cells and centres a cap and its title in each. In a cell of 114
// with a cap of 32 and a title of 40, the free space is 114 - 32 - 5 - 40 = 37, so the cap starts
// 18.5 in.
void HintPanelPainter::legend(double y) {
  separatorLine(y);
  y += kLineHeight;
  const auto entries = hintSearchShortcutEntries();
  const double cellWidth = (m_width - 2 * kHorizontalMargin) / entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const double cellX = kHorizontalMargin + cellWidth * i;
    const QFont f = font(10, QFont::Medium);
    // Measuring only: the cap's place depends on its width, so it is drawn after x is known.
    const double capWidth = keyCap(0, 0, entries[i].symbol, false, false);
    const double textWidth = QFontMetricsF(f).horizontalAdvance(entries[i].title) + 1;
    double x = cellX + (cellWidth - capWidth - 5 - textWidth) / 2;
    x += keyCap(x, y + kLegendHeight / 2, entries[i].symbol, false) + 5;
    text(QRectF(x, y, textWidth, kLegendHeight), entries[i].title, f, m_tertiary);
  }
}

void HintPanelPainter::scrollIndicator(double top, double contentHeight, double scrollOffset) {
  const double visible = s.scrollContentHeight;
  // The thumb has the share of the track that is visible: 300 of 900 points give 300 * 300 / 900 =
  // 100. Very long content still gets 24.
  const double thumb = std::max(24.0, visible * visible / contentHeight);
  // Maps the scroll range onto the track the thumb leaves free: at offset 300 of 600 the thumb of
  // 100 starts 200 * 0.5 = 100 below the top. The max() avoids dividing by zero when the content
  // just fits.
  const double y = top + (visible - thumb) * (scrollOffset / std::max(1.0, contentHeight - visible));
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(m_tertiary);
  p.drawRoundedRect(QRectF(m_width - 7, y + 2, 4, thumb - 4), 2, 2);
  p.restore();
}

void HintPanelPainter::placementAnchor(double visibility) {
  if (visibility <= 0) return;
  // Fades in and grows from 0.7 of its size.
  p.save();
  // The disc's radius is 4.5, so at full size it begins 4 points below the panel's top edge.
  const QPointF c(m_width / 2, 4 + 4.5);
  p.setOpacity(visibility);
  // Moving the origin to the centre and back makes the scaling work around the marker instead of
  // the panel's corner. At visibility 0.5 the factor is 0.85.
  p.translate(c);
  p.scale(0.7 + 0.3 * visibility, 0.7 + 0.3 * visibility);
  p.translate(-c);
  p.setPen(Qt::NoPen);
  p.setBrush(m_shadow);
  p.drawEllipse(c + QPointF(0, 0.5), 5, 5);
  p.setBrush(SystemColors::withAlpha(m_background, 0.9));
  p.drawEllipse(c, 4.5, 4.5);
  p.setPen(QPen(SystemColors::withAlpha(m_accent, 0.9), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(m_accent);
  p.drawEllipse(c, 1.5, 1.5);
  p.restore();
}
