/*
 * Turns named SVG sources into coloured pixmaps and icons. symbolPixmap and the icon engine both
 * end in renderSymbol, which finds the source, puts the colour in and draws it. The source table
 * is built on first use, parsed documents are cached per thread, and symbolPixmap also caches its
 * finished pixmaps. An unknown name draws nothing and so leaves a transparent picture.
 */
#include "ui/SymbolIcon.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

#include "ui/SymbolSvgs.h"

namespace ui {

namespace {

const QHash<QString, QByteArray>& sources() {
  static const QHash<QString, QByteArray> table = [] {
    QHash<QString, QByteArray> map;
    for (const auto& symbol : kSymbolSvgs) map.insert(QString::fromLatin1(symbol.name), QByteArray(symbol.svg));
    return map;
  }();
  return table;
}

void renderSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  const auto found = sources().constFind(name);
  if (found == sources().constEnd()) return;
  // Parsed documents are kept per symbol and colour: tables paint the same
  // few symbols in every row.
  thread_local QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  // The key leaves out alpha, so shades that differ only in opacity share one parsed document;
  // alpha is applied when drawing.
  const QString key = name + QLatin1Char('|') + color.name(QColor::HexRgb);
  std::shared_ptr<QSvgRenderer> renderer = renderers.value(key);
  if (!renderer) {
    QByteArray svg = *found;
    // Only parts written as currentColor take the colour; others keep their own.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    renderer = std::make_shared<QSvgRenderer>(svg);
    // Clearing bounds the cache, and the local shared pointer keeps the new renderer alive
    // meanwhile.
    if (renderers.size() >= 512) renderers.clear();
    renderers.insert(key, renderer);
  }
  painter.save();
  // The painter's opacity is multiplied, not replaced: 0.5 with a colour alpha of 0.4 draws at
  // 0.2.
  painter.setOpacity(painter.opacity() * color.alphaF());
  renderer->render(&painter, rect);
  painter.restore();
}

// Draws the symbol on request. Without a fixed colour it reads the application palette at each
// paint, so the icon follows palette changes.
class SymbolIconEngine final : public QIconEngine {
 public:
  SymbolIconEngine(QString name, std::optional<QColor> color, QPalette::ColorRole role)
      : m_name(std::move(name)), m_color(color), m_role(role) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = m_color.value_or(QGuiApplication::palette().color(
        mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, m_role));
    // A role colour already comes from the disabled palette group, so only a fixed colour is faded
    // here.
    if (mode == QIcon::Disabled && m_color) color.setAlphaF(color.alphaF() * 0.4f);
    const int side = std::min(rect.width(), rect.height());
    // Symbols stay square and centred: a 30 by 20 rect gives side 20, shifted right by 5.
    const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
    renderSymbol(*painter, square, m_name, color);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new pixmap's content is undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_color, m_role); }
  QString key() const override { return QStringLiteral("orvane-symbol"); }

 private:
  QString m_name;
  std::optional<QColor> m_color;
  QPalette::ColorRole m_role;
};

}  // namespace

bool hasSymbol(const QString& name) { return sources().contains(name); }

QStringList symbolNames() {
  QStringList names = sources().keys();
  // Hash order is arbitrary, so sorting gives callers a stable list.
  names.sort();
  return names;
}

QPixmap symbolPixmap(const QString& name, const QColor& color, QSize size, qreal devicePixelRatio) {
  // Panels draw the same few symbols in every frame: each is rendered once
  // (pixmaps live on the main thread; the cache starts over when it grows large).
  static QHash<QString, QPixmap> cache;
  // Everything that alters the pixels is in the key, alpha included: an opaque red "square" of 12
  // by 12 at ratio 2 is "square|ffff0000|12x12@2".
  const QString key = QStringLiteral("%1|%2|%3x%4@%5")
                          .arg(name)
                          .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                          .arg(size.width())
                          .arg(size.height())
                          .arg(devicePixelRatio);
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
  if (cache.size() > 512) cache.clear();
  // At ratio 2 a 12 by 12 symbol gets 24 by 24 pixels, while drawing below still uses 12 by 12
  // coordinates.
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderSymbol(painter, QRectF(QPointF(0, 0), QSizeF(size)), name, color);
  painter.end();
  cache.insert(key, pixmap);
  return pixmap;
}

QIcon symbolIcon(const QString& name, QPalette::ColorRole role) {
  // QIcon takes ownership of the engine.
  return QIcon(new SymbolIconEngine(name, std::nullopt, role));
}

QIcon symbolIcon(const QString& name, const QColor& color) { return QIcon(new SymbolIconEngine(name, color, {})); }

}  // namespace ui
