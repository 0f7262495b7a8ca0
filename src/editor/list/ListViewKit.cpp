/*
 * Derives fonts, colours, labels and icons from what the caller passes in, so that the views
 * sharing these helpers look alike. Text styles are scaled from a base font and tones are looked
 * up in a palette, so both follow the caller's settings. The one piece of shared state that
 * callers can set is the icon provider, which, once set, replaces the whole lookup in iconForPath.
 */
#include "editor/list/ListViewKit.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>

#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {

PathIconProvider& provider() {
  // Built on first use and empty until setPathIconProvider fills it; iconForPath tests for that.
  static PathIconProvider instance;
  return instance;
}

double sizeFactor(TextStyle style) {
  switch (style) {
    case TextStyle::body: return 1.0;
    case TextStyle::headline: return 1.0;
    case TextStyle::callout: return 0.95;
    case TextStyle::footnote: return 0.9;
    case TextStyle::caption: return 0.84;
  }
  return 1.0;
}

}  // namespace

QFont styledFont(const QFont& base, TextStyle style, QFont::Weight weight) {
  QFont font = base;
  // A font sized in pixels reports -1 points, so 10 stands in for it.
  const double points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
  // The floor keeps small text readable: a base of 8 as caption gives 6.72 and is raised to 7.
  font.setPointSizeF(std::max(7.0, points * sizeFactor(style)));
  // Normal counts as "not chosen" for a headline, which then becomes semibold; any other weight is
  // kept.
  font.setWeight(style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
  return font;
}

QFont monospacedFont(const QFont& base, TextStyle style, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFont sized = styledFont(base, style, weight);
  // Only the size is taken from the styled font. The weight is the argument itself, so a
  // monospaced headline stays normal unless asked otherwise.
  font.setPointSizeF(sized.pointSizeF());
  font.setWeight(weight);
  return font;
}

void paintKeyboardFocusFrame(QPainter& painter, const QRectF& rect, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A clip set by the caller could cut the ring; restore() brings that clip back.
  painter.setClipping(false);
  painter.setPen(QPen(ui::SystemColors::withAlpha(accent, 0.8), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
  painter.restore();
}

QColor toneColor(const QPalette& palette, TextTone tone) {
  switch (tone) {
    case TextTone::primary: return ui::SystemColors::label(palette);
    case TextTone::secondary: return ui::SystemColors::secondaryLabel(palette);
    case TextTone::tertiary: return ui::SystemColors::tertiaryLabel(palette);
    case TextTone::accent: return ui::SystemColors::accent(palette);
  }
  return {};
}

QColor severityColor(const QPalette& palette, FindingSeverity severity) {
  switch (severity) {
    case FindingSeverity::blocking: return ui::SystemColors::red(palette);
    case FindingSeverity::warning: return ui::SystemColors::orange(palette);
    case FindingSeverity::information: return ui::SystemColors::accent(palette);
  }
  return {};
}

QLabel* styledLabel(const QString& text, TextStyle style, TextTone tone, QWidget* parent, bool wrap,
                    QFont::Weight weight) {
  auto* label = new QLabel(text, parent);
  // Markup in the text is shown as typed, not rendered.
  label->setTextFormat(Qt::PlainText);
  label->setFont(styledFont(label->font(), style, weight));
  label->setWordWrap(wrap);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, toneColor(palette, tone));
  label->setPalette(palette);
  return label;
}

void setPathIconProvider(PathIconProvider p) { provider() = std::move(p); }

QIcon iconForPath(const QString& path) {
  if (provider()) return provider()(path);
  if (path.endsWith(QStringLiteral(".desktop"))) {
    // The desktop entry names its icon in the theme.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
      while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QStringLiteral("Icon="))) continue;
        const QString name = line.mid(5);
        const QIcon icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
        // Only the first Icon= line counts; if it gives no icon, the generic one below is used.
        break;
      }
    }
    return ui::symbolIcon(QStringLiteral("app"));
  }
  if (!QFileInfo::exists(path)) return ui::symbolIcon(QStringLiteral("app"));
  static QFileIconProvider files;
  const QIcon icon = files.icon(QFileInfo(path));
  return icon.isNull() ? ui::symbolIcon(QStringLiteral("doc")) : icon;
}

}  // namespace editor
